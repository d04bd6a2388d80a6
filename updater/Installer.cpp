#include "Installer.h"

#include "Executables.h"
#include "InstallPlan.h"
#include "Log.h"
#include "WorkFolder.h"

// The permissions the new file gets: those of the file it replaces, and run
// permission when it replaces a program or is named as one of ours. Fresh
// downloads start as owner-only temporaries, which would lock others out.
quint32 Installer::modeFor(const QString& file) const
{
    const WorkFolder::Entry old = folder_.entry(file);
    const bool replacesFile = old.kind == WorkFolder::Kind::File;
    quint32 mode = replacesFile ? old.mode : 0644;
    const bool program = Executables::isProgramName(WorkFolder::fileNameOf(file)) || (replacesFile && (old.mode & 0100));
    if (program) {
        mode |= 0100;
        if (mode & 040)
            mode |= 010;
        if (mode & 04)
            mode |= 01;
    }
    return mode;
}

bool Installer::install(InstallPlan& plan, QString* why, bool* restored)
{
    *restored = true;
    bool ok = true;
    for (InstallPlan::Item& item : plan.items) {
        // Only files (or links) are replaced. A folder in the way stays where
        // it is and makes the rename fail: an update never moves a user's
        // folder.
        const WorkFolder::Entry old = folder_.entry(item.file);
        item.hadOld = old.kind == WorkFolder::Kind::File || old.kind == WorkFolder::Kind::Link;
        ok = folder_.setMode(item.fresh, modeFor(item.file), why);
        // The old file keeps a second name until every new one is in: the
        // way back, without a moment in which its name is missing.
        if (ok && item.hadOld) {
            ok = folder_.link(item.file, item.aside, why);
            if (ok)
                InstallPlan::step(QStringLiteral("kept old ") + item.file);
        }
        if (!ok)
            break;
    }
    // New files, second names and the folders that hold them on the disk
    // before the plan says they are there.
    if (ok)
        ok = plan.syncFolders(folder_, why);
    if (ok) {
        InstallPlan::step(QStringLiteral("synced"));
        plan.state = InstallPlan::State::Installing;
        ok = plan.write(folder_, why);
    }
    if (ok)
        ok = plan.finish(folder_, why);
    if (ok) {
        qCInfo(lcUpdater) << "install:" << plan.items.size() << "files in place";
        return true;
    }
    qCWarning(lcUpdater).noquote() << "install:" << *why << "- putting the old files back";
    QString undoWhy;
    if (!plan.undo(folder_, &undoWhy)) {
        *restored = false;
        *why += QLatin1Char('\n') + undoWhy;
    }
    return false;
}
