#pragma once

#include <QString>

class InstallPlan;
class WorkFolder;

// Puts the downloaded files in place all at once, or not at all, in a way
// that survives being killed at any instant (see InstallPlan): each new file
// gets the permissions of the one it replaces, each old file a second name
// beside it, and only when all of that is on the disk does the plan say
// "installing" and the renames begin. When a step fails here, the old files
// are put back at once; when the process dies, the next start finishes or
// undoes what was begun.
class Installer
{
public:
    explicit Installer(WorkFolder& folder)
        : folder_(folder)
    {
    }

    // `plan` lists every file with the digest of what arrived. True when
    // everything is in place and the plan is gone. Otherwise `why` names
    // the step that failed, and `restored` says whether the folder is as
    // it was (when not, `why` names the old files kept aside and the plan
    // stays for the next start).
    bool install(InstallPlan& plan, QString* why, bool* restored);

private:
    quint32 modeFor(const QString& file) const;

    WorkFolder& folder_;
};
