#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringList>

// The program's folder as the updater writes into it: opened once, and every
// name below it reached from that descriptor one folder at a time without
// following a symbolic link (openat/renameat/linkat with O_NOFOLLOW). A
// folder that someone swaps for a link while an update is downloading makes
// the next write or rename fail, instead of leading it out of the folder.
// Names are relative, with "/" between folders, already cleaned (no "." or
// ".." segments); the manifest reader resolves links inside the folder
// before they get here.
class WorkFolder
{
    Q_DECLARE_TR_FUNCTIONS(WorkFolder)

public:
    enum class Kind { Missing, File, Folder, Link, Other };
    struct Entry
    {
        Kind kind = Kind::Missing;
        qint64 size = 0;
        quint32 mode = 0;  // permission bits
        quint64 device = 0;
        quint64 inode = 0;
    };

    // A file being written; closed when it goes.
    class File
    {
    public:
        File() = default;
        ~File();
        File(const File&) = delete;
        File& operator=(const File&) = delete;

        bool isOpen() const { return fd_ >= 0; }
        bool write(const QByteArray& data, QString* why);
        // Data on the disk, not only in the system's cache: a power cut
        // after the install must not leave an empty program behind.
        bool sync(QString* why);
        void close();

    private:
        friend class WorkFolder;
        int fd_ = -1;
        QString name_;
    };

    explicit WorkFolder(const QString& path);
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    bool isOpen() const { return root_ >= 0; }
    QString path() const { return path_; }
    // Why the folder could not be opened.
    QString error() const { return error_; }

    // What `name` is, the link itself for a link; Missing also when a link
    // or a file stands where a folder on the way should be.
    Entry entry(const QString& name) const;
    // The folders on the way to `name` that do not exist yet, outermost first.
    QStringList missingFolders(const QString& name) const;
    bool makeFolder(const QString& name, QString* why);

    // Creates (or empties) `name` for writing, owner-only until installed.
    bool create(const QString& name, File* file, QString* why);
    bool rename(const QString& from, const QString& to, QString* why);
    // A second name for the file (or the link) `existing`, replacing `name`.
    bool link(const QString& existing, const QString& name, QString* why);
    bool setMode(const QString& name, quint32 mode, QString* why);
    // Files and links only; a missing name counts as removed.
    bool remove(const QString& name, QString* why = nullptr);
    // Only when empty; false (and nothing logged) otherwise.
    bool removeFolder(const QString& name);
    // Makes the folder's entries (renames, new and removed names) durable.
    bool syncFolder(const QString& folder, QString* why);

    // The digest of a regular file, empty when it cannot be read.
    QByteArray sha256(const QString& name) const;
    // Reads a regular file of at most `limit` bytes.
    bool read(const QString& name, qint64 limit, QByteArray* content, QString* why) const;
    // Replaces `name` with `content` so that a reader finds the old or the
    // new content, never a part: a synced temporary renamed over it.
    bool replace(const QString& name, const QByteArray& content, QString* why);

    // The folder part of a name ("" for the top).
    static QString folderOf(const QString& name);
    static QString fileNameOf(const QString& name);
    // An errno in words a user can act on ("the disk is full").
    static QString describe(int error);

private:
    // A descriptor of `folder` (the top for ""), -1 with `why` set.
    int openFolder(const QString& folder, QString* why) const;
    bool failed(int error, const QString& what, const QString& name, QString* why) const;

    QString path_;
    int root_ = -1;
    QString error_;
};
