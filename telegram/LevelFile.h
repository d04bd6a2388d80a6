#pragma once

#include "SymbolLebel.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVector>

class Data;
class QTimer;

// The user's price levels, spot and futures (typed in the level dialog or
// placed on a chart), across restarts: "./data/levels.json". A trader's
// alerts must not vanish with a reboot, so the file is read at start and
// written, all at once (QSaveFile), whenever the store's lists change; the
// lists are looked at twice a second, which catches every writer of them
// (the dialog, the charts, the alert watcher dropping a fired level)
// without each having to remember to say so.
//
// Each level keeps its direction: one decided before the restart fires at
// the first live price past it (the price may have crossed it meanwhile);
// one still undecided is decided by the first live price, as ever.
//
// A file that is not a level file, or holds entries that are no levels, is
// kept aside as "levels.json.bad" before anything overwrites it, and said so
// in the log; the levels that could be read are used. A file that cannot be
// read at all is never overwritten.
class LevelFile : public QObject
{
    Q_OBJECT

public:
    static constexpr int kCheckMs = 500;

    explicit LevelFile(const QString& path = defaultPath(), QObject* parent = nullptr);

    static QString defaultPath(); // "./data/levels.json"
    QString path() const { return path_; }

    // Reads the file into the store's two level lists (replacing what they
    // held) and from then on keeps the file in step with them.
    void start(Data* data);
    // Writes the lists now if they differ from what the file holds. False
    // when they could not be written (logged).
    bool save();
    QTimer* timer() const { return timer_; }

    // The file's text for two lists, and back. `decode` gives false when the
    // text is no level file at all; entries that are no levels are left out
    // and counted in `skipped`.
    static QByteArray encode(const QVector<SymbolLebel>& spot, const QVector<SymbolLebel>& futures);
    static bool decode(const QByteArray& text, QVector<SymbolLebel>& spot, QVector<SymbolLebel>& futures,
                       int* skipped, QString* why);

private:
    void load();
    bool keepAside(const QByteArray& raw, const QString& problem);

    QString path_;
    Data* data_ = nullptr;
    QTimer* timer_;
    QVector<SymbolLebel> savedSpot_;
    QVector<SymbolLebel> savedFutures_;
    // False while the file on disk holds what could not be read or kept
    // aside: writing would lose it.
    bool writable_ = true;
    bool failing_ = false; // the last write failed and was logged
};
