/*
 * Answers chart questions about past walls from the journal's SQLite file on a background thread.
 * ask() stores each question under the mutex, replacing an earlier one from the same asker, and
 * queues answerWaiting() on reader_ only when no drain is already queued or running.
 * answerWaiting() takes the questions one at a time, opens the read-only connection lazily, runs
 * query() and posts each result back to this object's thread, where a QPointer shows whether the
 * asker still exists. A failure drops the connection so the next question reopens it, and the
 * destructor closes it on the reader thread before ending that thread.
 */
#include "WallHistory.h"

#include "Log.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <algorithm>

namespace {

// QSqlDatabase keeps connections by name across the whole process, so each instance needs a name
// of its own. The atomic counter keeps names distinct even when instances are made on several
// threads.
QString nextConnectionName()
{
    static QAtomicInt serial;
    return QStringLiteral("wall-history-%1").arg(serial.fetchAndAddRelaxed(1));
}

// Prefers the driver's own message and falls back to Qt's combined text when that message is
// blank.
QString describe(const QSqlError& e)
{
    const QString text = e.databaseText().trimmed();
    return text.isEmpty() ? e.text().trimmed() : text;
}

} // namespace

WallHistory::WallHistory(const QString& path, QObject* parent)
    : QObject(parent)
    , path_(path)
    , connection_(nextConnectionName())
    , reader_(new QObject)
{
    // reader_ is made without a parent so it can be moved to thread_. The destructor deletes it by
    // hand once the thread has ended.
    reader_->moveToThread(&thread_);
    thread_.setObjectName(QStringLiteral("wall-history"));
    thread_.start(QThread::LowPriority);
}

WallHistory::~WallHistory()
{
    // The connection is closed on the thread that opened it.
    QMetaObject::invokeMethod(reader_, [this] { closeDatabase(); }, Qt::BlockingQueuedConnection);
    // The blocking call returns only after the close has run, so quitting and waiting here leaves
    // nothing of reader_ pending when it is deleted.
    thread_.quit();
    thread_.wait();
    delete reader_;
}

void WallHistory::ask(QObject* asker, Market market, const QString& pair, qint64 fromMs, qint64 toMs, Answer answer)
{
    QMutexLocker lock(&mutex_);
    // key keeps the raw pointer for matching, while asker is a QPointer that becomes null once the
    // asker is destroyed.
    Question q{asker, asker, market, pair, fromMs, toMs, std::move(answer)};
    const auto same = std::find_if(waiting_.begin(), waiting_.end(), [asker](const Question& w) { return w.key == asker; });
    if (same != waiting_.end())
        *same = std::move(q);
    else
        waiting_.push_back(std::move(q));
    // A drain that is queued or running checks the queue under this same mutex before it returns,
    // so it also picks up this question. Queuing a second drain is therefore never needed.
    if (!running_) {
        running_ = true;
        QMetaObject::invokeMethod(reader_, [this] { answerWaiting(); }, Qt::QueuedConnection);
    }
}

void WallHistory::answerWaiting()
{
    for (;;) {
        Question q;
        {
            QMutexLocker lock(&mutex_);
            if (waiting_.empty()) {
                running_ = false;
                return;
            }
            // The question is taken out under the lock and handled without it, so ask() can add
            // questions while a query runs.
            q = std::move(waiting_.front());
            waiting_.erase(waiting_.begin());
        }
        QString error;
        Walls walls;
        bool ok = openDatabase(&error)
            && query(QSqlDatabase::database(connection_, false), q.market, q.pair, q.fromMs, q.toMs, &walls, &error);
        if (!ok) {
            // A later question opens it afresh: the journal may have made
            // the file, or set a broken one aside, meanwhile.
            closeDatabase();
            // Logs only when the reason differs from the previous one, so a file that stays
            // missing warns once.
            if (error != lastProblem_)
                qCWarning(lcJournal).noquote() << "wall history: cannot read" << path_ << "-" << error;
            lastProblem_ = error;
            // This question gets no answer; the loop goes on to the next one.
            continue;
        }
        lastProblem_.clear();
        // Handed to the asker's side here, where the asker may be checked.
        QMetaObject::invokeMethod(
            this,
            [asker = q.asker, answer = std::move(q.answer), walls = std::move(walls)] {
                // A null QPointer means the asker was destroyed after asking, so its answer is not
                // called.
                if (asker)
                    answer(walls);
            },
            Qt::QueuedConnection);
    }
}

bool WallHistory::openDatabase(QString* error)
{
    // An open connection is reused. One that is registered but closed is reopened below under the
    // same name.
    if (QSqlDatabase::contains(connection_) && QSqlDatabase::database(connection_, false).isOpen())
        return true;
    // Read-only, and never made: a missing file is the journal's to create.
    if (!QFileInfo::exists(path_)) {
        *error = QStringLiteral("no such file");
        return false;
    }
    QSqlDatabase db = QSqlDatabase::contains(connection_) ? QSqlDatabase::database(connection_, false)
                                                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db.setDatabaseName(path_);
    // The busy timeout lets a read wait up to kBusyTimeoutMs for the writer's lock before it fails
    // as locked.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    if (!db.open()) {
        *error = describe(db.lastError());
        return false;
    }
    return true;
}

void WallHistory::closeDatabase()
{
    if (!QSqlDatabase::contains(connection_))
        return;
    {
        // The handle lives in its own scope so that no QSqlDatabase copy is still alive when
        // removeDatabase runs; Qt warns about a connection that is still in use.
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

bool WallHistory::query(const QSqlDatabase& db, Market market, const QString& pair, qint64 fromMs, qint64 toMs,
                        Walls* walls, QString* error)
{
    // The traded share came with a later schema; an older file has none.
    const QSqlRecord columns = db.record(QStringLiteral("walls"));
    if (columns.isEmpty()) {
        *error = QStringLiteral("no walls table");
        return false;
    }
    // Without the column, the query selects a literal NULL in its place, and the reading loop
    // turns that into -1.
    const bool hasShare = columns.contains(QStringLiteral("filled_share"));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // A wall that stands has no end kind (or 0); one that ended has its end
    // time, or only its last sighting in files of runs cut short.
    const bool prepared = q.prepare(
        QStringLiteral("SELECT side, price, first_seen, COALESCE(ended, last_seen), COALESCE(end_kind, 0), "
                       "times_typical, %1 FROM walls "
                       "WHERE market = ? AND pair = ? AND first_seen <= ? "
                       "AND (COALESCE(end_kind, 0) = 0 OR COALESCE(ended, last_seen) >= ?) "
                       "ORDER BY max_usd DESC LIMIT %2")
            .arg(hasShare ? QStringLiteral("filled_share") : QStringLiteral("NULL"))
            .arg(kMaxWalls));
    if (!prepared) {
        *error = describe(q.lastError());
        return false;
    }
    // Values are bound in placeholder order: market, pair, toMs for first_seen, then fromMs for
    // the end.
    q.addBindValue(marketLetter(market));
    q.addBindValue(pair);
    q.addBindValue(toMs);
    q.addBindValue(fromMs);
    if (!q.exec()) {
        *error = describe(q.lastError());
        return false;
    }
    walls->clear();
    while (q.next()) {
        Wall w;
        w.side = q.value(0).toInt();
        w.price = q.value(1).toDouble();
        w.firstSeenMs = q.value(2).toLongLong();
        w.end = q.value(4).toInt();
        // For a standing wall the end column holds its last sighting, not an end, so endedMs stays
        // 0.
        w.endedMs = w.end == 0 ? 0 : q.value(3).toLongLong();
        w.timesTypical = q.value(5).isNull() ? -1 : q.value(5).toDouble();
        w.filledShare = q.value(6).isNull() ? -1 : q.value(6).toDouble();
        walls->push_back(w);
    }
    // An error can also arise while stepping through rows. The rows read so far are then reported
    // as a failure.
    if (q.lastError().isValid()) {
        *error = describe(q.lastError());
        return false;
    }
    return true;
}
