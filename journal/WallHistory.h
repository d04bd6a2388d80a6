#pragma once

#include "Market.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSqlDatabase>
#include <QString>
#include <QThread>

#include <functional>
#include <vector>

// The journal's walls of one pair over a span of time, for the charts: read
// from the journal's database over a connection of its own, opened read-only
// on a thread of its own, so a chart scrolled back over a month of walls
// never stalls the window. Files of every schema so far are read; what a
// file does not hold yet (the traded share) reads as unknown.
//
// Each asker has at most one question waiting: a newer one replaces it, so
// a chart dragged across history is answered for where it stopped. Answers
// come on the asker's thread, and none once the asker is gone. A database
// that cannot be read now (missing, locked, broken) answers nothing and logs
// why once; the next question tries again.
class WallHistory : public QObject
{
    Q_OBJECT

public:
    // At most this many walls per answer, the largest first: a month of a
    // busy pair drawn at its widest is more than a chart can show.
    static constexpr int kMaxWalls = 5000;
    static constexpr int kBusyTimeoutMs = 250;

    struct Wall
    {
        int side = 0; // 0 bid, 1 ask
        double price = 0;
        qint64 firstSeenMs = 0;
        qint64 endedMs = 0; // 0 while it stands
        int end = 0;        // the journal's end kind (WallEndRule::End); 0 standing
        double timesTypical = -1; // -1 unknown
        double filledShare = -1;  // -1 unknown
    };
    using Walls = std::vector<Wall>;
    using Answer = std::function<void(const Walls&)>;

    explicit WallHistory(const QString& path, QObject* parent = nullptr);
    ~WallHistory() override;

    QString path() const { return path_; }
    // Asks for the walls of `pair` on `market` that stood at any moment of
    // [fromMs, toMs]: first seen by its end, and ended (or still standing)
    // after its start. `answer` runs on this object's thread, unless
    // `asker` is gone by then.
    void ask(QObject* asker, Market market, const QString& pair, qint64 fromMs, qint64 toMs, Answer answer);

    // The same question on an open connection, at once; false (with the
    // reason) when it could not be read.
    static bool query(const QSqlDatabase& db, Market market, const QString& pair, qint64 fromMs, qint64 toMs,
                      Walls* walls, QString* error);

private:
    struct Question
    {
        QObject* key = nullptr;
        QPointer<QObject> asker;
        Market market = Market::Spot;
        QString pair;
        qint64 fromMs = 0;
        qint64 toMs = 0;
        Answer answer;
    };

    // On the reading thread.
    void answerWaiting();
    bool openDatabase(QString* error);
    void closeDatabase();

    QString path_;
    QString connection_;
    QThread thread_;
    QObject* reader_; // lives on thread_
    QMutex mutex_;
    std::vector<Question> waiting_; // one per asker
    bool running_ = false;          // answerWaiting() is queued or running
    QString lastProblem_;           // logged once until it changes
};
