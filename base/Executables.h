#pragma once

#include <QCoreApplication>
#include <QString>

// The two programs of the install hand over to each other by starting one
// another from the working directory, the folder the user started them in,
// so "./data" and "./template" are found again. Only the platform's own
// names are tried ("Update" and "Tidemarker", with ".exe" on Windows only).
class Executables
{
    Q_DECLARE_TR_FUNCTIONS(Executables)

public:
    static QString mainProgram();
    static QString updater();
    // True when `fileName` (a bare name, no folder) is one of the two.
    static bool isProgramName(const QString& fileName);

    // Starts `name` from `workDir`, detached and without arguments, with
    // `workDir` as its working directory. On failure `why` says what a user
    // can act on (missing, not runnable, refused by the system).
    static bool start(const QString& name, const QString& workDir, QString* why);

    // True when the system's package manager, not our updater, keeps the
    // program: the folder of the running program (`programDir`) or the
    // folder an update would write into (`workDir`) is not writable by this
    // user, or carries the package's mark. The package's mark covers root,
    // who may write anywhere but must not change files the package manager
    // keeps track of.
    static bool updatedBySystem(const QString& programDir, const QString& workDir);
    // The name of the mark the package leaves in the program's folder.
    static QString packageMark();
    // What both programs say instead of updating there.
    static QString updatedBySystemText();
};
