#pragma once

// A folder that the calling thread cannot write while this object lives,
// root included: the folder loses its write permission, and the thread
// loses root's right to write where permissions forbid it
// (CAP_DAC_OVERRIDE), which Linux keeps per thread. Both come back when the
// object goes. Processes started meanwhile are not bound by it.
//
//   ReadOnlyFolder readOnly(path);
//   QVERIFY2(readOnly.isReady(), qPrintable(readOnly.error()));

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString& path)
        : path_(path)
        , saved_(QFile::permissions(path))
    {
        const QFile::Permissions writable =
            QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther;
        if (!QFile::setPermissions(path_, saved_ & ~writable)) {
            error_ = QStringLiteral("the permissions of %1 could not be changed").arg(path_);
            return;
        }
        chmodded_ = true;
        if (!setOverride(false, &overrideWas_)) {
            error_ = QStringLiteral("root's right to write anywhere could not be dropped");
            return;
        }
        if (::faccessat(AT_FDCWD, QFile::encodeName(path_).constData(), W_OK, AT_EACCESS) == 0)
            error_ = QStringLiteral("%1 is still writable").arg(path_);
    }

    ~ReadOnlyFolder()
    {
        bool unused = false;
        if (overrideWas_)
            setOverride(true, &unused);
        if (chmodded_)
            QFile::setPermissions(path_, saved_);
    }

    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool isReady() const { return chmodded_ && error_.isEmpty(); }
    QString error() const { return error_; }

private:
    // Sets CAP_DAC_OVERRIDE in the thread's effective set; `was` tells
    // whether it was there.
    static bool setOverride(bool on, bool* was)
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
        if (::syscall(SYS_capget, &header, data) != 0)
            return false;
        const __u32 bit = 1u << CAP_DAC_OVERRIDE;
        *was = (data[0].effective & bit) != 0;
        if (*was == on)
            return true;
        data[0].effective = on ? (data[0].effective | bit) : (data[0].effective & ~bit);
        return ::syscall(SYS_capset, &header, data) == 0;
    }

    QString path_;
    QFile::Permissions saved_;
    bool chmodded_ = false;
    bool overrideWas_ = false;
    QString error_;
};
