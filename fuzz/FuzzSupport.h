#pragma once

// What every fuzz target shares: a Qt application object for the classes
// that want one, log output swallowed (the readers log one line per bad
// input, which would drown the fuzzer's own output and slow it down by far),
// and a private working folder for the readers of files.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace FuzzSupport {

inline void swallow(QtMsgType, const QMessageLogContext&, const QString&) {}

// Called from LLVMFuzzerInitialize. Leaves the process in a fresh temporary
// folder, so relative paths ("./data/...") land there.
inline void init(int* argc, char*** argv)
{
    static QCoreApplication* app = new QCoreApplication(*argc, *argv);
    Q_UNUSED(app);
    static QTemporaryDir* dir = new QTemporaryDir;
    QDir::setCurrent(dir->path());
    QDir().mkpath(QStringLiteral("data"));
    if (qEnvironmentVariableIsEmpty("TM_FUZZ_LOG"))
        qInstallMessageHandler(swallow);
}

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), int(size));
}

// Replaces `path` with exactly these bytes.
inline void writeFile(const QString& path, const uint8_t* data, size_t size)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char*>(data), qint64(size));
}

// Whether a file target also writes this input back: a write ends in an
// fsync, far slower than the read it follows, so only one input in eight
// (chosen by its length, hence reproducible) takes that path.
inline bool writeBack(size_t size)
{
    return size % 8 == 0;
}

} // namespace FuzzSupport

#define TM_FUZZ_INIT                                                                                              \
    extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)                                                  \
    {                                                                                                             \
        FuzzSupport::init(argc, argv);                                                                            \
        return 0;                                                                                                 \
    }
