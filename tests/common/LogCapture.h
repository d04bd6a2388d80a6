#pragma once

// Collects the program's log lines while it lives (passing them on to the
// handler that was there before), so a test can wait for, or count, what the
// program said instead of sleeping and hoping.
//
//   LogCapture log;
//   ... QTRY_VERIFY(log.count("exchange information failed") >= 3);

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class LogCapture
{
public:
    LogCapture()
    {
        QMutexLocker lock(&mutex());
        active() = this;
        previous_ = qInstallMessageHandler(handler);
    }
    ~LogCapture()
    {
        QMutexLocker lock(&mutex());
        qInstallMessageHandler(previous_);
        active() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines so far that contain `text`.
    int count(const QString& text) const
    {
        QMutexLocker lock(&mutex());
        int n = 0;
        for (const QString& line : lines_)
            n += line.contains(text) ? 1 : 0;
        return n;
    }
    QStringList lines() const
    {
        QMutexLocker lock(&mutex());
        return lines_;
    }
    void clear()
    {
        QMutexLocker lock(&mutex());
        lines_.clear();
    }

private:
    static QMutex& mutex()
    {
        static QMutex m(QMutex::Recursive);
        return m;
    }
    static LogCapture*& active()
    {
        static LogCapture* current = nullptr;
        return current;
    }
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        QtMessageHandler previous = nullptr;
        {
            QMutexLocker lock(&mutex());
            if (LogCapture* self = active()) {
                self->lines_ << QString::fromLatin1(context.category ? context.category : "") + QStringLiteral(": ")
                                    + message;
                previous = self->previous_;
            }
        }
        if (previous)
            previous(type, context, message);
    }

    QtMessageHandler previous_ = nullptr;
    QStringList lines_;
};
