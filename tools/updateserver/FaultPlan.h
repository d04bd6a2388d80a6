#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <mutex>

// The update server's knobs: paths that fail (and how, and how often) and
// paths whose replies are held back. "*" stands for every path; a knob for
// the exact path wins over "*". Thread-safe.
class FaultPlan
{
public:
    enum class Mode { None, NotFound, ServerError, Close };

    static bool parseMode(const QString& text, Mode* mode);  // "404", "500", "close", "none"
    static QString modeName(Mode mode);

    // `count` failures, then the path recovers; a negative count never ends.
    // Mode None removes the knob.
    void setFault(const QString& path, Mode mode, int count = -1);
    // 0 removes the knob.
    void setDelay(const QString& path, int ms);
    void clear();

    // The failure due for this request, counted down.
    Mode takeFault(const QString& path);
    int delayFor(const QString& path) const;

    QJsonObject state() const;

private:
    struct Fault
    {
        Mode mode = Mode::None;
        int remaining = -1;
    };

    mutable std::mutex mutex_;
    QHash<QString, Fault> faults_;
    QHash<QString, int> delays_;
};
