#include "Installer.h"

#include "Executables.h"
#include "Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// A free name beside `path` for its old copy while the new one goes in.
QString asideName(const QString& path)
{
    const QFileInfo info(path);
    const QString stem = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".old");
    QString candidate = stem;
    for (int n = 1; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = stem + QString::number(n);
    return candidate;
}

// The permissions the new file gets: those of the file it replaces, and run
// permission when it replaces a program or is named as one of ours. Fresh
// downloads start as owner-only temporaries, which would lock others out.
QFileDevice::Permissions permissionsFor(const QString& destination)
{
    const QFileInfo old(destination);
    const bool replacesFile = old.exists() && old.isFile();
    QFileDevice::Permissions permissions = replacesFile
        ? old.permissions()
        : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser
            | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const bool program = Executables::isProgramName(old.fileName())
        || (replacesFile && (old.permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeUser)));
    if (program) {
        permissions |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
        if (permissions & QFileDevice::ReadGroup)
            permissions |= QFileDevice::ExeGroup;
        if (permissions & QFileDevice::ReadOther)
            permissions |= QFileDevice::ExeOther;
    }
    return permissions;
}

} // namespace

bool Installer::install(const QList<Item>& items, QString* why)
{
    QList<Step> steps;
    for (const Item& item : items) {
        steps.append(Step{item.destination, QString(), false});
        if (installOne(item, steps.last(), why))
            continue;
        qCWarning(lcUpdater).noquote() << "install:" << *why << "- putting the old files back";
        const QStringList lost = rollBack(steps);
        // Temporaries of this and the later files were never placed.
        for (int i = steps.size() - 1; i < items.size(); ++i)
            QFile::remove(items[i].staged);
        if (!lost.isEmpty())
            *why += QLatin1Char('\n') + tr("These old files could not be put back and are kept as: %1").arg(lost.join(QStringLiteral(", ")));
        return false;
    }
    for (const Step& step : steps) {
        if (!step.aside.isEmpty() && !QFile::remove(step.aside))
            qCWarning(lcUpdater).noquote() << "install: the old copy" << step.aside << "could not be removed";
    }
    qCInfo(lcUpdater) << "install:" << items.size() << "files in place";
    return true;
}

bool Installer::installOne(const Item& item, Step& step, QString* why)
{
    const QString& destination = item.destination;
    if (!QFile::setPermissions(item.staged, permissionsFor(destination))) {
        *why = tr("the permissions of %1 could not be set").arg(native(destination));
        return false;
    }
    const QFileInfo old(destination);
    // Only files (or links to them) are set aside. A folder in the way stays
    // where it is and makes the rename below fail: an update never moves a
    // user's folder.
    if ((old.exists() || old.isSymLink()) && !old.isDir()) {
        const QString aside = asideName(destination);
        if (!QFile::rename(destination, aside)) {
            *why = tr("the old %1 could not be moved aside").arg(native(destination));
            return false;
        }
        step.aside = aside;
    }
    if (!QFile::rename(item.staged, destination)) {
        *why = tr("the new %1 could not be put in place").arg(native(destination));
        return false;
    }
    step.placed = true;
    return true;
}

QStringList Installer::rollBack(const QList<Step>& steps)
{
    QStringList lost;
    for (auto it = steps.crbegin(); it != steps.crend(); ++it) {
        if (it->placed && !QFile::remove(it->destination))
            qCWarning(lcUpdater).noquote() << "install: the new" << it->destination << "could not be removed";
        if (it->aside.isEmpty())
            continue;
        if (QFile::rename(it->aside, it->destination)) {
            qCInfo(lcUpdater).noquote() << "install: put back" << it->destination;
        } else {
            qCCritical(lcUpdater).noquote() << "install: the old" << it->destination << "could not be put back; it is kept as"
                                            << it->aside;
            lost << native(it->aside);
        }
    }
    return lost;
}
