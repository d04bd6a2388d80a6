/*
 * Names the two programs of the install, starts one from a working directory as a detached
 * process, and decides whether a system package manager owns the install. start and the ownership
 * check only inspect the file system; every failure is logged once.
 */
#include "Executables.h"

#include "Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

namespace {
// The ".exe" suffix is added on Windows only.
QString withSuffix(const char* base)
{
#ifdef Q_OS_WIN
    return QString::fromLatin1(base) + QStringLiteral(".exe");
#else
    return QString::fromLatin1(base);
#endif
}
} // namespace

QString Executables::mainProgram()
{
    return withSuffix("Tidemarker");
}

QString Executables::updater()
{
    return withSuffix("Update");
}

bool Executables::isProgramName(const QString& fileName)
{
#ifdef Q_OS_WIN
    const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
    // Windows file names ignore case, so the comparison there does too.
    return fileName.compare(mainProgram(), cs) == 0 || fileName.compare(updater(), cs) == 0;
}

// why must not be null: every failure path writes it before the warning reads it.
bool Executables::start(const QString& name, const QString& workDir, QString* why)
{
    const QString path = QDir(workDir).absoluteFilePath(name);
    const QFileInfo info(path);
    // Checks run in order: missing, then not a regular executable file, then a start the system
    // refused.
    if (!info.exists()) {
        *why = tr("%1 is missing").arg(QDir::toNativeSeparators(path));
    } else if (!info.isFile() || !info.isExecutable()) {
        *why = tr("%1 is not a runnable program").arg(QDir::toNativeSeparators(path));
    } else {
        qint64 pid = 0;
        if (QProcess::startDetached(path, QStringList(), workDir, &pid)) {
            qCInfo(lcApp).noquote() << "started" << path << "in" << workDir << "as process" << pid;
            return true;
        }
        *why = tr("%1 could not be started").arg(QDir::toNativeSeparators(path));
    }
    qCWarning(lcApp).noquote() << "hand-over:" << *why;
    return false;
}

namespace {
bool ownedBySystem(const QString& folder)
{
    // The effective user's rights, as the updater would meet them.
    const bool writable = ::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS) == 0;
    // A writable folder still counts as system-owned when the mark file is in it, which covers
    // root.
    return !writable || QFileInfo::exists(QDir(folder).filePath(Executables::packageMark()));
}
} // namespace

bool Executables::updatedBySystem(const QString& programDir, const QString& workDir)
{
    return ownedBySystem(programDir) || ownedBySystem(workDir);
}

QString Executables::packageMark()
{
    return QStringLiteral(".package-managed");
}

QString Executables::updatedBySystemText()
{
    return tr("A new version of the program is available. This installation belongs to the system's package "
              "manager, which installs the new version.");
}
