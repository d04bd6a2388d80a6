#include "ConfinedPath.h"

#include "Log.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

bool ConfinedPath::isInside(const QString& root, const QString& path)
{
    if (path == root)
        return true;
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return path.startsWith(prefix);
}

QString ConfinedPath::resolve(const QString& root, const QString& name, QString* why)
{
    const QString quoted = QStringLiteral("\"%1\"").arg(Log::printable(name));
    if (name.trimmed().isEmpty()) {
        *why = tr("an entry has no file name");
        return QString();
    }
    // Backslashes and drive colons are separators or roots on Windows; a NUL
    // would cut the name short below Qt; a line break would forge lines in
    // the log.
    if (std::any_of(name.cbegin(), name.cend(), Log::isControl) || name.contains(QLatin1Char('\\'))
        || name.contains(QLatin1Char(':'))) {
        *why = tr("%1 holds characters not allowed in a file name").arg(quoted);
        return QString();
    }
    if (name.startsWith(QLatin1Char('/')) || QDir::isAbsolutePath(name)) {
        *why = tr("%1 is an absolute path").arg(quoted);
        return QString();
    }
    if (name.endsWith(QLatin1Char('/'))) {
        *why = tr("%1 names a folder, not a file").arg(quoted);
        return QString();
    }
    QStringList segments;
    for (const QString& segment : name.split(QLatin1Char('/'))) {
        if (segment == QLatin1String("..")) {
            *why = tr("%1 leads out of the program's folder").arg(quoted);
            return QString();
        }
        if (!segment.isEmpty() && segment != QLatin1String("."))
            segments << segment;
    }
    if (segments.isEmpty()) {
        *why = tr("%1 names the program's folder itself").arg(quoted);
        return QString();
    }

    const QString base = QFileInfo(root).canonicalFilePath();
    if (base.isEmpty()) {
        *why = tr("the program's folder %1 does not exist").arg(QDir::toNativeSeparators(root));
        return QString();
    }
    // `real` is where the name has led so far, without links.
    QString real = base;
    for (int i = 0; i < segments.size(); ++i) {
        const bool last = i + 1 == segments.size();
        const QString candidate = real + QLatin1Char('/') + segments[i];
        const QFileInfo info(candidate);
        if (info.isSymLink()) {
            // A dangling link gives no canonical path: it could be made to
            // point anywhere before the install, so it counts as outside.
            const QString target = info.canonicalFilePath();
            if (target.isEmpty() || !isInside(base, target)) {
                *why = tr("%1 leads out of the program's folder through a symbolic link").arg(quoted);
                return QString();
            }
            if (last) {
                real = candidate;
                break;
            }
            real = target;
        } else if (!info.exists()) {
            // The rest is created by the update, inside.
            real = QStringList(segments.mid(i)).join(QLatin1Char('/')).prepend(real + QLatin1Char('/'));
            break;
        } else {
            real = candidate;
        }
        if (!last && !QFileInfo(real).isDir()) {
            *why = tr("%1 needs %2 to be a folder, but it is a file").arg(quoted, segments.mid(0, i + 1).join(QLatin1Char('/')));
            return QString();
        }
    }
    if (real == base) {
        *why = tr("%1 names the program's folder itself").arg(quoted);
        return QString();
    }
    return real.mid(base.size() + 1);
}
