/*
 * Carries out the updater's file work below one program folder. The constructor opens that folder
 * once, and every call reaches its target through openFolder, which duplicates the root descriptor
 * and opens each folder segment with openat and O_NOFOLLOW. Descriptors held for one call live in
 * the local Fd wrapper, so each early return closes them. Failures become one user-facing sentence
 * through failed and describe, stored only when `why` is non-null. Writing runs create,
 * File::write, File::sync, close; replace adds a rename of a ".new" temporary and a sync of its
 * folder.
 */
#include "WorkFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Used for every folder segment: O_DIRECTORY fails on a file, O_NOFOLLOW fails on a symbolic link,
// and O_CLOEXEC keeps the descriptor out of started processes.
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A descriptor that closes itself.
class Fd
{
public:
    // The default of -1 holds nothing, so ok() is false and the destructor closes nothing.
    explicit Fd(int fd = -1)
        : fd_(fd)
    {
    }
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // Not copyable, so one descriptor is never closed twice.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_;
};

// Converts to the local 8-bit file-name encoding that the system calls take.
QByteArray encoded(const QString& segment)
{
    return QFile::encodeName(segment);
}

// Reads until the end or an error, retrying interrupted calls.
bool readAllFrom(int fd, QCryptographicHash* hash, QByteArray* content, qint64 limit, int* error)
{
    // One 64 KiB chunk at a time; each chunk goes to the hash, the content or both.
    char buffer[65536];
    qint64 total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = errno;
            return false;
        }
        // A zero-byte read is the end of the file.
        if (n == 0)
            return true;
        total += n;
        // A negative limit means none. The total is checked before the chunk is kept: with limit
        // 100 and a 150-byte file, the first read gives 150, so EFBIG is returned and nothing is
        // appended.
        if (limit >= 0 && total > limit) {
            *error = EFBIG;
            return false;
        }
        if (hash)
            hash->addData(buffer, int(n));
        if (content)
            content->append(buffer, int(n));
    }
}

} // namespace

WorkFolder::File::~File()
{
    close();
}

bool WorkFolder::File::write(const QByteArray& data, QString* why)
{
    const char* p = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        // A write may take fewer bytes than asked, so the loop advances past what was taken.
        const ssize_t n = ::write(fd_, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A zero return sets no errno, so it is reported as a full disk.
            const int error = n < 0 ? errno : ENOSPC;
            *why = tr("%1 could not be written: %2").arg(QDir::toNativeSeparators(name_), describe(error));
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

bool WorkFolder::File::sync(QString* why)
{
    if (::fsync(fd_) == 0)
        return true;
    *why = tr("%1 could not be written: %2").arg(QDir::toNativeSeparators(name_), describe(errno));
    return false;
}

void WorkFolder::File::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    // Resetting to -1 makes a later close, including the one in the destructor, do nothing.
    fd_ = -1;
}

WorkFolder::WorkFolder(const QString& path)
    : path_(QDir::cleanPath(QDir(path).absolutePath()))
{
    // The top path is opened as given; only the names below it are walked with kDirectoryFlags.
    root_ = ::open(encoded(path_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The message is kept, and openFolder hands it to every later call.
    if (root_ < 0)
        error_ = tr("the program's folder %1 cannot be opened: %2").arg(QDir::toNativeSeparators(path_), describe(errno));
}

WorkFolder::~WorkFolder()
{
    if (root_ >= 0)
        ::close(root_);
}

QString WorkFolder::folderOf(const QString& name)
{
    const int slash = name.lastIndexOf(QLatin1Char('/'));
    // "a/b/c" gives "a/b"; "c" gives "".
    return slash < 0 ? QString() : name.left(slash);
}

QString WorkFolder::fileNameOf(const QString& name)
{
    // With no slash, lastIndexOf gives -1, so the whole name is returned.
    return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}

QString WorkFolder::describe(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return tr("the disk is full");
    case EFBIG:
        return tr("the file is larger than the system allows");
    case ELOOP:
        return tr("a symbolic link is in the way");
    case ENOTDIR:
        return tr("a file is in the way of a folder");
    case EISDIR:
    case ENOTEMPTY:
        return tr("a folder is in the way");
    case EACCES:
    case EPERM:
        return tr("permission denied");
    case EROFS:
        return tr("the disk is read-only");
    case EIO:
        return tr("the disk reported an input/output error");
    case ENOENT:
        return tr("it does not exist");
    default:
        // Any other errno gets the system's own text.
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

bool WorkFolder::failed(int error, const QString& what, const QString& name, QString* why) const
{
    // `what` takes the full native path as %1 and the cause as %2. The result is always false, so
    // callers can return it directly.
    if (why)
        *why = what.arg(QDir::toNativeSeparators(path_ + QLatin1Char('/') + name), describe(error));
    return false;
}

int WorkFolder::openFolder(const QString& folder, QString* why) const
{
    if (root_ < 0) {
        if (why)
            *why = error_;
        return -1;
    }
    // A duplicate lets the walk close each descriptor it leaves, the first included, without
    // closing root_; an empty folder returns this duplicate.
    int fd = ::fcntl(root_, F_DUPFD_CLOEXEC, 0);
    if (folder.isEmpty() || fd < 0)
        return fd;
    QString walked;
    for (const QString& segment : folder.split(QLatin1Char('/'))) {
        walked += (walked.isEmpty() ? QString() : QStringLiteral("/")) + segment;
        // Empty, "." and ".." segments are refused as "does not exist", so the walk only ever goes
        // down.
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")) {
            ::close(fd);
            failed(ENOENT, tr("%1 cannot be reached: %2"), walked, why);
            return -1;
        }
        const int next = ::openat(fd, encoded(segment).constData(), kDirectoryFlags);
        // Saved before fstatat can change errno.
        int error = errno;
        // Linux says "not a folder" for a link opened as one: say which it is.
        struct stat st{};
        // For "a/b" where "a" is a link, openat fails with ENOTDIR; fstatat finds the link, and
        // the message says a symbolic link is in the way.
        if (next < 0 && error == ENOTDIR && ::fstatat(fd, encoded(segment).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISLNK(st.st_mode))
            error = ELOOP;
        ::close(fd);
        if (next < 0) {
            failed(error, tr("%1 cannot be reached: %2"), walked, why);
            return -1;
        }
        fd = next;
    }
    return fd;
}

WorkFolder::Entry WorkFolder::entry(const QString& name) const
{
    Entry e;
    // No message is wanted: any failure on the way leaves the entry Missing.
    const Fd folder(openFolder(folderOf(name), nullptr));
    struct stat st{};
    if (!folder.ok() || ::fstatat(folder.get(), encoded(fileNameOf(name)).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return e;
    e.kind = S_ISREG(st.st_mode) ? Kind::File : S_ISDIR(st.st_mode) ? Kind::Folder : S_ISLNK(st.st_mode) ? Kind::Link : Kind::Other;
    e.size = st.st_size;
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type.
    e.mode = st.st_mode & 07777;
    e.device = st.st_dev;
    e.inode = st.st_ino;
    return e;
}

QStringList WorkFolder::missingFolders(const QString& name) const
{
    QStringList missing;
    // Walks outward from the nearest folder and stops at the first one present. For "a/b/c/f" with
    // only "a" present, the result is "a/b", "a/b/c".
    for (QString folder = folderOf(name); !folder.isEmpty(); folder = folderOf(folder)) {
        if (entry(folder).kind != Kind::Missing)
            break;
        missing.prepend(folder);
    }
    return missing;
}

bool WorkFolder::makeFolder(const QString& name, QString* why)
{
    const Fd folder(openFolder(folderOf(name), why));
    if (!folder.ok())
        return false;
    // An entry already at the name counts as made.
    if (::mkdirat(folder.get(), encoded(fileNameOf(name)).constData(), 0755) == 0 || errno == EEXIST)
        return true;
    return failed(errno, tr("the folder %1 could not be created: %2"), name, why);
}

bool WorkFolder::create(const QString& name, File* file, QString* why)
{
    // Any earlier descriptor in `file` is closed first, so one File can be reused.
    file->close();
    const Fd folder(openFolder(folderOf(name), why));
    if (!folder.ok())
        return false;
    // O_TRUNC empties an existing file, O_NOFOLLOW fails on a link at the name, and 0600 stays
    // until setMode changes it.
    const int fd = ::openat(folder.get(), encoded(fileNameOf(name)).constData(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return failed(errno, tr("%1 could not be written: %2"), name, why);
    file->fd_ = fd;
    // The full path is used only in the messages of write and sync.
    file->name_ = path_ + QLatin1Char('/') + name;
    return true;
}

bool WorkFolder::rename(const QString& from, const QString& to, QString* why)
{
    const Fd source(openFolder(folderOf(from), why));
    // The target folder is opened only when the source folder was, so `why` holds the first
    // failure.
    const Fd target(source.ok() ? openFolder(folderOf(to), why) : -1);
    if (!target.ok())
        return false;
    if (::renameat(source.get(), encoded(fileNameOf(from)).constData(), target.get(),
                   encoded(fileNameOf(to)).constData())
        == 0)
        return true;
    return failed(errno, tr("%1 could not be put in place: %2"), to, why);
}

bool WorkFolder::link(const QString& existing, const QString& name, QString* why)
{
    const Fd source(openFolder(folderOf(existing), why));
    const Fd target(source.ok() ? openFolder(folderOf(name), why) : -1);
    if (!target.ok())
        return false;
    const QByteArray to = encoded(fileNameOf(name));
    // linkat does not replace an existing name, so it is removed first; a missing name is fine.
    if (::unlinkat(target.get(), to.constData(), 0) != 0 && errno != ENOENT)
        return failed(errno, tr("%1 could not be made: %2"), name, why);
    // No AT_SYMLINK_FOLLOW: a link gets a second name, its target nothing.
    if (::linkat(source.get(), encoded(fileNameOf(existing)).constData(), target.get(), to.constData(), 0) == 0)
        return true;
    const int linkError = errno;
    // File systems without hard links get a copy.
    struct stat st{};
    // Only these errors are taken to mean the file system lacks hard links; any other fails.
    if ((linkError != EPERM && linkError != EOPNOTSUPP && linkError != EMLINK)
        || ::fstatat(source.get(), encoded(fileNameOf(existing)).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return failed(linkError, tr("%1 could not be made: %2"), name, why);
    if (S_ISLNK(st.st_mode)) {
        // readlinkat writes no terminator, so only the first n bytes are used.
        QByteArray targetPath(PATH_MAX, '\0');
        const ssize_t n = ::readlinkat(source.get(), encoded(fileNameOf(existing)).constData(), targetPath.data(),
                                       size_t(targetPath.size()));
        if (n < 0 || ::symlinkat(targetPath.left(int(n)).constData(), target.get(), to.constData()) != 0)
            return failed(errno, tr("%1 could not be made: %2"), name, why);
        return true;
    }
    // A regular file is copied whole into memory, with no size limit.
    const Fd in(::openat(source.get(), encoded(fileNameOf(existing)).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    File out;
    QByteArray content;
    int error = 0;
    if (!in.ok() || !readAllFrom(in.get(), nullptr, &content, -1, &error))
        return failed(in.ok() ? error : errno, tr("%1 could not be made: %2"), name, why);
    // The copy is created as 0600, written, synced, then given the source's permission bits;
    // failed returns false, so the chain ends false.
    return create(name, &out, why) && out.write(content, why) && out.sync(why)
        && (::fchmod(out.fd_, st.st_mode & 07777) == 0 || failed(errno, tr("%1 could not be made: %2"), name, why));
}

bool WorkFolder::setMode(const QString& name, quint32 mode, QString* why)
{
    const Fd folder(openFolder(folderOf(name), why));
    if (!folder.ok())
        return false;
    const Fd file(::openat(folder.get(), encoded(fileNameOf(name)).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    // Permissions are set through an opened descriptor, and O_NOFOLLOW refuses a link at the name.
    if (file.ok() && ::fchmod(file.get(), mode) == 0)
        return true;
    return failed(errno, tr("the permissions of %1 could not be set: %2"), name, why);
}

bool WorkFolder::remove(const QString& name, QString* why)
{
    const Fd folder(openFolder(folderOf(name), why));
    if (!folder.ok())
        return false;
    // Flag 0 removes only non-folders; ENOENT counts as removed.
    if (::unlinkat(folder.get(), encoded(fileNameOf(name)).constData(), 0) == 0 || errno == ENOENT)
        return true;
    return failed(errno, tr("%1 could not be removed: %2"), name, why);
}

bool WorkFolder::removeFolder(const QString& name)
{
    const Fd folder(openFolder(folderOf(name), nullptr));
    // AT_REMOVEDIR fails on a folder that still has entries.
    return folder.ok() && ::unlinkat(folder.get(), encoded(fileNameOf(name)).constData(), AT_REMOVEDIR) == 0;
}

bool WorkFolder::syncFolder(const QString& folder, QString* why)
{
    const Fd fd(openFolder(folder, why));
    if (!fd.ok())
        return false;
    if (::fsync(fd.get()) == 0)
        return true;
    // The top folder is named "." in the message.
    return failed(errno, tr("%1 could not be written: %2"), folder.isEmpty() ? QStringLiteral(".") : folder, why);
}

QByteArray WorkFolder::sha256(const QString& name) const
{
    const Fd folder(openFolder(folderOf(name), nullptr));
    // O_NOFOLLOW and the S_ISREG check leave links, folders and other kinds with an empty digest.
    const Fd file(folder.ok() ? ::openat(folder.get(), encoded(fileNameOf(name)).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1);
    struct stat st{};
    if (!file.ok() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    int error = 0;
    return readAllFrom(file.get(), &hash, nullptr, -1, &error) ? hash.result() : QByteArray();
}

bool WorkFolder::read(const QString& name, qint64 limit, QByteArray* content, QString* why) const
{
    // Cleared first; a read error after some chunks can leave those chunks in `content`.
    content->clear();
    const Fd folder(openFolder(folderOf(name), why));
    if (!folder.ok())
        return false;
    const Fd file(::openat(folder.get(), encoded(fileNameOf(name)).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st{};
    if (!file.ok() || ::fstat(file.get(), &st) != 0)
        return failed(errno, tr("%1 could not be read: %2"), name, why);
    // Anything but a regular file is reported with the EISDIR sentence.
    if (!S_ISREG(st.st_mode))
        return failed(EISDIR, tr("%1 could not be read: %2"), name, why);
    int error = 0;
    if (!readAllFrom(file.get(), nullptr, content, limit, &error))
        return failed(error, tr("%1 could not be read: %2"), name, why);
    return true;
}

bool WorkFolder::replace(const QString& name, const QByteArray& content, QString* why)
{
    // The temporary sits in the same folder as the target, so the rename stays within one folder.
    const QString temporary = name + QStringLiteral(".new");
    File file;
    if (create(temporary, &file, why) && file.write(content, why) && file.sync(why)) {
        file.close();
        // Syncing the folder makes the rename itself durable.
        if (rename(temporary, name, why))
            return syncFolder(folderOf(name), why);
    }
    // On a failure before the rename, the temporary is closed and removed, and the target keeps
    // its old content.
    file.close();
    remove(temporary);
    return false;
}
