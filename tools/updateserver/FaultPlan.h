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
    // How a reply goes wrong. Close: the headers promise the whole file,
    // half is sent, the connection is cut (a client sees the shortfall).
    // The rest are answers a client must refuse although no error shows:
    // Redirect302/307 to another page (with an HTML body), NoContent (204),
    // Empty (a 200 with no body), NoLength (the whole file with no
    // Content-Length, ended by closing), NoLengthCut (the same cut after
    // half), Endless (a 200 that never ends) and Trickle (the file with its
    // length, one byte at a time, trickleMs apart).
    enum class Mode { None, NotFound, ServerError, Close, Redirect302, Redirect307, NoContent, Empty, NoLength,
                      NoLengthCut, Endless, Trickle };

    // "404", "500", "close", "302", "307", "204", "empty", "nolength",
    // "nolength-cut", "endless", "trickle", "none"
    static bool parseMode(const QString& text, Mode* mode);
    static QString modeName(Mode mode);

    // `count` failures, then the path recovers; a negative count never ends.
    // Mode None removes the knob.
    void setFault(const QString& path, Mode mode, int count = -1);
    // 0 removes the knob.
    void setDelay(const QString& path, int ms);
    // The time between two bytes of a trickle (default 1000 ms).
    void setTrickleMs(int ms);
    int trickleMs() const;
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
    int trickleMs_ = 1000;
};
