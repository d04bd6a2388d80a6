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
};
