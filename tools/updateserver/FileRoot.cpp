/*
 * Maps a request path onto a regular file under a canonical root, doing text checks first and then
 * asking the file system, with links resolved before the containment test.
 */
#include "FileRoot.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

bool FileRoot::setDirectory(const QString& directory)
{
    const QFileInfo info(directory);
    if (!info.isDir())
        return false;
    root_ = info.canonicalFilePath();
    return !root_.isEmpty();
}

FileRoot::Lookup FileRoot::find(const QString& path) const
{
    Lookup result;
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0))) {
        result.status = Status::Forbidden;
        return result;
    }
    const QStringList segments = path.split(QLatin1Char('/'));
    for (const QString& s : segments) {
        if (s == QLatin1String("..")) {
            result.status = Status::Forbidden;
            return result;
        }
    }

    const QFileInfo info(root_ + path);
    if (!info.exists())
        return result;
    const QString canonical = info.canonicalFilePath();
    // A path that resolves to the root itself, such as "/" or "/.", is reported as NotFound rather
    // than served.
    if (canonical.isEmpty() || canonical == root_)
        return result;
    // The added slash keeps a sibling directory whose name only starts with the root's name from
    // passing as inside.
    if (!canonical.startsWith(root_ + QLatin1Char('/'))) {
        result.status = Status::Forbidden;
        return result;
    }
    if (!QFileInfo(canonical).isFile())
        return result;
    result.status = Status::Found;
    result.filePath = canonical;
    return result;
}
