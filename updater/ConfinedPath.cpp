#include "ConfinedPath.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

bool ConfinedPath::isInside(const QString& root, const QString& path)
{
    if (path == root)
        return true;
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return path.startsWith(prefix);
}

QString ConfinedPath::resolve(const QString& root, const QString& name, QString* why)
{
    const QString quoted = QStringLiteral("\"%1\"").arg(name);
    if (name.trimmed().isEmpty()) {
        *why = tr("an entry has no file name");
        return QString();
    }
    // Backslashes and drive colons are separators or roots on Windows; a NUL
    // would cut the name short below Qt.
    if (name.contains(QChar(0)) || name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char(':'))) {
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
    QString prefix = base;
    for (int i = 0; i < segments.size(); ++i) {
        prefix += QLatin1Char('/') + segments[i];
        const QFileInfo info(prefix);
        if (info.isSymLink()) {
            // A dangling link gives no canonical path: it could be made to
            // point anywhere before the install, so it counts as outside.
            const QString target = info.canonicalFilePath();
            if (target.isEmpty() || !isInside(base, target)) {
                *why = tr("%1 leads out of the program's folder through a symbolic link").arg(quoted);
                return QString();
            }
        } else if (!info.exists()) {
            break; // the rest is created by the update, inside
        }
        if (i + 1 < segments.size() && !info.isDir()) {
            *why = tr("%1 needs %2 to be a folder, but it is a file").arg(quoted, segments.mid(0, i + 1).join(QLatin1Char('/')));
            return QString();
        }
    }
    const QString path = base + QLatin1Char('/') + segments.join(QLatin1Char('/'));
    return path;
}
