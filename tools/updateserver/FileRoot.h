#pragma once

#include <QString>

// The directory the update server serves. A request path is only ever turned
// into a regular file that really lies inside it: ".." segments are refused
// before the file system is asked, and symbolic links are followed and must
// land inside the directory too.
class FileRoot
{
public:
    enum class Status { Found, NotFound, Forbidden };

    struct Lookup
    {
        Status status = Status::NotFound;
        QString filePath;  // canonical path of the file when found
    };

    // False when `directory` does not exist or is not a directory.
    bool setDirectory(const QString& directory);
    QString directory() const { return root_; }

    // `path` is the decoded request path ("/update.json", "/files/a.bin").
    Lookup find(const QString& path) const;

private:
    QString root_;  // canonical, without a trailing slash
};
