/*
 * Keeps an update's plan as JSON in the work folder and carries an install that was cut short
 * either forward or back. write() stores the state, the folders made and each item's names and
 * digest. recover() reads the plan back under the folder's lock and refuses one whose names differ
 * from what itemFor() gives. It then calls finish() when canFinish() finds every new file whole,
 * and undo() otherwise or when finishing fails. Each change to the folder goes through step(), so
 * a test hook can stop the process between any two changes.
 */
#include "InstallPlan.h"

#include "Log.h"
#include "WorkFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QRegularExpression>

namespace {

// A function-local static is built on first use, so setStepHook() works whatever the order in
// which static objects are made; an empty function means no hook.
std::function<void(const QString&)>& stepHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

const QString kFetching = QStringLiteral("fetching");
const QString kInstalling = QStringLiteral("installing");
// A plan is a few lines per file; anything larger is not one of ours.
constexpr qint64 kLargestPlan = 16 * 1024 * 1024;

// The result is the same folder as `file`, then a dot, the file's name and the suffix: "bin/app"
// with ".part" gives "bin/.app.part", and a top-level "app", whose folder is empty, gives
// ".app.part".
QString beside(const QString& file, const QString& suffix)
{
    const QString folder = WorkFolder::folderOf(file);
    return (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + QLatin1Char('.') + WorkFolder::fileNameOf(file)
        + suffix;
}

// A name read back from a plan: relative, cleaned, inside.
bool soundName(const QString& name)
{
    // Refuses an absolute name and any empty, "." or ".." segment, so "a//b", "a/", "../x" and
    // "x/./y" all fail and no segment of the name can lead out of the folder.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')))
        return false;
    for (const QString& segment : name.split(QLatin1Char('/')))
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            return false;
    return true;
}

} // namespace

QString InstallPlan::fileName()
{
    return QStringLiteral(".update-plan.json");
}

QString InstallPlan::lockName()
{
    return QStringLiteral(".update.lock");
}

QString InstallPlan::freshName(const QString& file)
{
    return beside(file, QStringLiteral(".part"));
}

QString InstallPlan::asideName(const QString& file)
{
    return beside(file, QStringLiteral(".old"));
}

bool InstallPlan::isReserved(const QString& file)
{
    // Only the file's own name is matched against the pattern, so "sub/.x.old" is reserved in any
    // folder. The plan, its ".new" and ".bad" copies and the lock are compared as whole names, so
    // they are reserved only at the top.
    static const QRegularExpression hidden(QStringLiteral("^\\..+\\.(part|old)$"));
    const QString name = WorkFolder::fileNameOf(file);
    if (file == fileName() || file == fileName() + QStringLiteral(".new") || file == fileName() + QStringLiteral(".bad")
        || file == lockName())
        return true;
    return hidden.match(name).hasMatch();
}

InstallPlan::Item InstallPlan::itemFor(const QString& file)
{
    Item item;
    item.file = file;
    item.fresh = freshName(file);
    item.aside = asideName(file);
    return item;
}

void InstallPlan::setStepHook(std::function<void(const QString&)> hook)
{
    stepHook() = std::move(hook);
}

void InstallPlan::step(const QString& what)
{
    if (stepHook())
        stepHook()(what);
}

// A digest is written, as hex, only once it is known, so the items of a plan written while
// fetching have no "sha256". recover() reads that as empty, and canFinish() then refuses the plan.
// step() reports only a plan that the folder accepted.
bool InstallPlan::write(WorkFolder& folder, QString* why) const
{
    QJsonArray files;
    for (const Item& item : items) {
        QJsonObject o{{QStringLiteral("file"), item.file},
                      {QStringLiteral("fresh"), item.fresh},
                      {QStringLiteral("aside"), item.aside},
                      {QStringLiteral("hadOld"), item.hadOld}};
        if (!item.sha256.isEmpty())
            o.insert(QStringLiteral("sha256"), QString::fromLatin1(item.sha256.toHex()));
        files.append(o);
    }
    const QJsonObject plan{{QStringLiteral("state"), state == State::Fetching ? kFetching : kInstalling},
                           {QStringLiteral("folders"), QJsonArray::fromStringList(folders)},
                           {QStringLiteral("files"), files}};
    if (!folder.replace(fileName(), QJsonDocument(plan).toJson(QJsonDocument::Indented), why))
        return false;
    step(QStringLiteral("plan ") + (state == State::Fetching ? kFetching : kInstalling));
    return true;
}

bool InstallPlan::syncFolders(WorkFolder& folder, QString* why) const
{
    // The folders holding the files, and those holding the folders made for
    // them: a new folder's own name is an entry of its parent.
    QStringList parents{QString()};
    for (const Item& item : items)
        parents << WorkFolder::folderOf(item.file);
    for (const QString& made : folders)
        parents << WorkFolder::folderOf(made);
    parents.removeDuplicates();
    for (const QString& parent : qAsConst(parents)) {
        // Undone, a folder made for the update is gone with its entries.
        if (folders.contains(parent) && folder.entry(parent).kind == WorkFolder::Kind::Missing)
            continue;
        if (!folder.syncFolder(parent, why))
            return false;
    }
    return true;
}

bool InstallPlan::removePlan(WorkFolder& folder, QString* why)
{
    if (!folder.remove(fileName(), why) || !folder.syncFolder(QString(), why))
        return false;
    step(QStringLiteral("plan removed"));
    return true;
}

bool InstallPlan::finish(WorkFolder& folder, QString* why)
{
    for (const Item& item : qAsConst(items)) {
        // Gone when an earlier run renamed it already.
        if (folder.entry(item.fresh).kind == WorkFolder::Kind::Missing)
            continue;
        // A failed rename returns before any tidying. Items renamed already are put back by
        // undo(), which finds their second names still there and a different file in their place.
        if (!folder.rename(item.fresh, item.file, why))
            return false;
        step(QStringLiteral("renamed ") + item.file);
    }
    // Every new file is in. The rest is tidying; what fails of it now, the
    // next start repeats, since the plan stays until the end. Every new
    // name is on the disk before an old file loses its second one.
    QString tidying;
    // Each later step is chained with &&, so after the first failure none of the rest runs and
    // `tidying` holds that failure's reason.
    bool clean = syncFolders(folder, &tidying);
    if (clean)
        step(QStringLiteral("synced"));
    for (const Item& item : qAsConst(items)) {
        clean = clean && folder.remove(item.aside, &tidying);
        if (clean)
            step(QStringLiteral("removed old ") + item.file);
    }
    clean = clean && syncFolders(folder, &tidying) && removePlan(folder, &tidying);
    if (!clean)
        qCWarning(lcUpdater).noquote() << "install: the new files are in place, but tidying up failed (" + tidying
                + "); the next start tries again";
    // Returns true even when tidying failed. The plan stays, so the next recover() finds every new
    // file in place and runs finish() again, with nothing left to rename.
    return true;
}

// Items are undone in reverse order, and the made folders innermost first, since the plan lists
// them outermost first. Only an old file that could not be put back changes the result; the other
// removals are attempted without affecting it.
bool InstallPlan::undo(WorkFolder& folder, QString* why)
{
    QStringList kept;
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        const Item& item = *it;
        const WorkFolder::Entry aside = folder.entry(item.aside);
        if (state == State::Installing && item.hadOld && aside.kind != WorkFolder::Kind::Missing) {
            const WorkFolder::Entry now = folder.entry(item.file);
            QString reason;
            // The same device and inode mean the name is still a link to the old file itself,
            // which a comparison of content could not tell apart from a new file with equal bytes.
            if (now.kind != WorkFolder::Kind::Missing && now.device == aside.device && now.inode == aside.inode) {
                folder.remove(item.aside); // the old file never left its place
            } else if (folder.rename(item.aside, item.file, &reason)) {
                qCInfo(lcUpdater).noquote() << "install: put back" << item.file;
            } else {
                qCCritical(lcUpdater).noquote() << "install: the old" << item.file << "could not be put back (" + reason
                        + "); it is kept as" << item.aside;
                kept << QDir::toNativeSeparators(folder.path() + QLatin1Char('/') + item.aside);
            }
        } else {
            // Fetching, the old files were never touched: a second name is
            // only a second name.
            folder.remove(item.aside);
            // A file that the install added is removed only while its digest is the planned one;
            // anything else now at that name is left alone.
            if (state == State::Installing && !item.hadOld && folder.entry(item.file).kind == WorkFolder::Kind::File
                && folder.sha256(item.file) == item.sha256)
                folder.remove(item.file);
        }
        folder.remove(item.fresh);
        step(QStringLiteral("undone ") + item.file);
    }
    for (auto it = folders.crbegin(); it != folders.crend(); ++it)
        folder.removeFolder(*it);
    QString syncWhy;
    if (!syncFolders(folder, &syncWhy))
        qCWarning(lcUpdater).noquote() << "install:" << syncWhy;
    if (!kept.isEmpty()) {
        *why = tr("these old files could not be put back and are kept as: %1").arg(kept.join(QStringLiteral(", ")));
        return false;
    }
    return removePlan(folder, why);
}

// A plan qualifies only while it is installing and every digest is known. Each item must then be
// whole in one of two places, with the planned digest: waiting under its fresh name, or already
// renamed into place. A single new file that was cut short or changed sends recovery to undo().
bool InstallPlan::canFinish(WorkFolder& folder) const
{
    if (state != State::Installing)
        return false;
    for (const Item& item : items) {
        if (item.sha256.isEmpty())
            return false;
        const bool waiting = folder.entry(item.fresh).kind == WorkFolder::Kind::File && folder.sha256(item.fresh) == item.sha256;
        if (!waiting && !(folder.entry(item.file).kind == WorkFolder::Kind::File && folder.sha256(item.file) == item.sha256))
            return false;
    }
    return true;
}

InstallPlan::Outcome InstallPlan::recover(const QString& workDir)
{
    // Nothing to do is by far the common case; no lock for it. A lock
    // without a plan is a dead updater's leftover, removed on the way.
    const QDir dir(workDir);
    // A dangling link counts as present too, so the usual start, with neither name there, takes no
    // lock and opens nothing.
    const auto present = [&dir](const QString& name) {
        const QFileInfo info(dir.filePath(name));
        return info.exists() || info.isSymLink();
    };
    if (!present(fileName()) && !present(lockName()))
        return Outcome::Nothing;
    QLockFile lock(dir.filePath(lockName()));
    // Only a dead updater's lock is taken over, never a live one's however old.
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0)) {
        if (present(fileName()))
            qCInfo(lcUpdater) << "install: an updater is at work in this folder; its plan is left to it";
        return Outcome::Busy;
    }
    // The lock object lives until this function returns, so the whole recovery runs under it.
    WorkFolder folder(workDir);
    if (!folder.isOpen()) {
        qCWarning(lcUpdater).noquote() << "install:" << folder.error();
        return Outcome::Failed;
    }
    return recover(folder);
}

InstallPlan::Outcome InstallPlan::recover(WorkFolder& folder)
{
    QByteArray text;
    QString why;
    if (folder.entry(fileName()).kind == WorkFolder::Kind::Missing)
        return Outcome::Nothing;
    if (!folder.read(fileName(), kLargestPlan, &text, &why)) {
        qCWarning(lcUpdater).noquote() << "install: the plan of an earlier update cannot be read:" << why;
        return Outcome::Failed;
    }

    InstallPlan plan;
    // Text that is not a JSON object gives an empty object, whose missing "state" makes the plan
    // unsound. So does a folder such as "../x", or an item whose hidden names are not the ones
    // freshName() and asideName() make.
    const QJsonObject o = QJsonDocument::fromJson(text).object();
    const QString state = o.value(QStringLiteral("state")).toString();
    bool sound = state == kFetching || state == kInstalling;
    plan.state = state == kInstalling ? State::Installing : State::Fetching;
    for (const QJsonValue& v : o.value(QStringLiteral("folders")).toArray()) {
        sound = sound && soundName(v.toString());
        plan.folders << v.toString();
    }
    for (const QJsonValue& v : o.value(QStringLiteral("files")).toArray()) {
        const QJsonObject f = v.toObject();
        Item item;
        item.file = f.value(QStringLiteral("file")).toString();
        item.fresh = f.value(QStringLiteral("fresh")).toString();
        item.aside = f.value(QStringLiteral("aside")).toString();
        item.sha256 = QByteArray::fromHex(f.value(QStringLiteral("sha256")).toString().toLatin1());
        item.hadOld = f.value(QStringLiteral("hadOld")).toBool();
        // Only the names the updater gives its own files are ever removed.
        sound = sound && soundName(item.file) && item.fresh == freshName(item.file) && item.aside == asideName(item.file);
        plan.items << item;
    }
    if (!sound) {
        // Proven broken: kept for whoever wants to look, out of the way.
        const QString bad = fileName() + QStringLiteral(".bad");
        qCCritical(lcUpdater).noquote() << "install: the plan of an earlier update is not readable; it is kept as" << bad
                                        << "and nothing is changed";
        folder.rename(fileName(), bad, &why);
        return Outcome::Failed;
    }

    // Finishing is tried first. When it fails, undo() can still restore everything, since finish()
    // tidies nothing until every rename is done.
    if (plan.canFinish(folder)) {
        if (plan.finish(folder, &why)) {
            qCInfo(lcUpdater) << "install: an update cut short was finished:" << plan.items.size() << "files in place";
            return Outcome::Finished;
        }
        qCWarning(lcUpdater).noquote() << "install: an update cut short could not be finished:" << why
                                       << "- putting the old files back";
    }
    if (plan.undo(folder, &why)) {
        qCInfo(lcUpdater) << "install: an update cut short was undone:" << plan.items.size() << "files as they were";
        return Outcome::Undone;
    }
    qCCritical(lcUpdater).noquote() << "install: an update cut short could not be undone:" << why;
    return Outcome::Failed;
}
