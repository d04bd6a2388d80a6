/*
 * Keeps the journal's walls in a SQLite file, reached through a named Qt connection of its own.
 * open() clears the last outcome and opens the file. It quick-checks a file that already existed,
 * sets a corrupt one aside and starts a new one, then brings the schema to the current version and
 * ends walls left standing; any failure removes the connection again. save() writes a batch in one
 * transaction, and only after the commit does it give new rows their ids and mark every record
 * written. Each error goes through failed(), which notes whether retrying can help and returns
 * false, so callers can return its result directly.
 */
#include "WallStore.h"

#include "Log.h"

#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// A process-wide counter gives each store its own connection name ("walls-0", then "walls-1",
// ...), so two stores never share or remove each other's connection.
QString nextConnectionName()
{
    static QAtomicInt serial;
    return QStringLiteral("walls-%1").arg(serial.fetchAndAddRelaxed(1));
}

// A negative value means unknown in WallRecord and is written as a typed SQL NULL of type double;
// 0 and above go in as they are. Example: a nearestPercent of -1 is stored as NULL, 0.4 as 0.4.
QVariant known(double v)
{
    return v < 0 ? QVariant(QVariant::Double) : QVariant(v);
}

// SQLite's primary result code behind a Qt error (the low byte of an
// extended one), -1 when there is none.
int sqliteCode(const QSqlError& e)
{
    // The native code is text; when it does not parse as a number, ok stays false and the result
    // is -1. Example: an extended code of 1034 gives 1034 & 0xff = 10.
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok);
    return ok ? code & 0xff : -1;
}

// SQLITE_CORRUPT and SQLITE_NOTADB: the file itself is broken.
bool isCorrupt(const QSqlError& e)
{
    const int code = sqliteCode(e);
    return code == 11 || code == 26;
}

// Conditions that pass: SQLITE_PERM, _BUSY, _LOCKED, _NOMEM, _READONLY,
// _IOERR, _FULL, _CANTOPEN, _PROTOCOL, _AUTH, and a failure Qt gives no
// code for (it may well pass; retrying costs nothing).
bool isPassing(const QSqlError& e)
{
    // Any code not listed, the two corrupt ones included, makes the failure Lasting.
    switch (sqliteCode(e)) {
    case -1:
    case 3:
    case 5:
    case 6:
    case 7:
    case 8:
    case 10:
    case 13:
    case 14:
    case 15:
    case 23:
        return true;
    default:
        return false;
    }
}

QString describe(const QSqlError& e)
{
    // Prefers the driver's own message, and falls back to Qt's combined text when the driver gave
    // none.
    const QString text = e.databaseText().trimmed();
    return text.isEmpty() ? e.text().trimmed() : text;
}

// Whether a statement ran, with its error kept (QSqlDatabase::transaction()
// and commit() drop SQLite's result code).
bool run(QSqlDatabase& db, const QString& sql, QSqlError* error)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    *error = q.lastError();
    return false;
}

} // namespace

QString WallStore::defaultPath()
{
    return QStringLiteral("./data/walls.sqlite");
}

WallStore::WallStore(const QString& path)
    : path_(path)
    , connection_(nextConnectionName())
{
}

WallStore::~WallStore()
{
    closeFile();
}

bool WallStore::isOpen() const
{
    // Checks that the name is registered before asking for it, and passes false so that asking
    // never reopens a closed connection.
    return QSqlDatabase::contains(connection_) && QSqlDatabase::database(connection_, false).isOpen();
}

QSqlDatabase WallStore::database() const
{
    // Returns the connection as it stands, never opening it; before open(), or after a failed one,
    // queries on it fail.
    return QSqlDatabase::database(connection_, false);
}

void WallStore::closeFile()
{
    if (!QSqlDatabase::contains(connection_))
        return;
    {
        // The handle is confined to this scope so that it is gone before removeDatabase(); Qt
        // warns when a connection is removed while a handle to it still exists.
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

bool WallStore::failed(const QSqlError& e, QString* error)
{
    // Sorts the error with isPassing(); the result is always false.
    failure_ = isPassing(e) ? Failure::Passing : Failure::Lasting;
    if (error)
        *error = describe(e);
    return false;
}

bool WallStore::keepAside(QString* error)
{
    closeFile();
    // A free name: an earlier broken file keeps its own.
    QString bad = path_ + QStringLiteral(".bad");
    // Tries ".bad", then ".bad.2", ".bad.3" and so on. A name counts as taken when the file or
    // either of its side files exists.
    for (int n = 2; QFileInfo::exists(bad) || QFileInfo::exists(bad + QStringLiteral("-wal"))
                    || QFileInfo::exists(bad + QStringLiteral("-shm"));
         ++n)
        bad = path_ + QStringLiteral(".bad.%1").arg(n);
    // The log first: a new database must never find the old one's log
    // beside it and replay it. Whatever cannot move puts the rest back.
    QStringList moved;
    // The order is "-wal", then "-shm", then the database file itself (the empty suffix).
    for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm"), QString()}) {
        QFile file(path_ + suffix);
        if (!file.exists())
            continue;
        if (!file.rename(bad + suffix)) {
            if (error)
                *error = QStringLiteral("%1 could not be moved aside (%2)").arg(path_ + suffix, file.errorString());
            // Only what already moved is put back, under its old name.
            for (const QString& back : moved)
                QFile::rename(bad + back, path_ + back);
            // A file that cannot move stays where it was, so the failure counts as Passing and a
            // later open may succeed.
            failure_ = Failure::Passing;
            return false;
        }
        moved << suffix;
    }
    // Read back through setAside() and setAsideAs() after open().
    setAside_ = true;
    setAsideAs_ = bad;
    return true;
}

bool WallStore::openFile(QString* error)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db.setDatabaseName(path_);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    // A failed open is classed like any other error.
    if (!db.open())
        return failed(db.lastError(), error);
    return true;
}

WallStore::Check WallStore::check(QString* error)
{
    QSqlDatabase db = database();
    QSqlQuery q(db);
    // The quick check reads every page, as the full one does, without
    // cross-checking the indexes against the table: seconds saved at start
    // on a month of walls.
    if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next()) {
        const QSqlError e = q.lastError();
        if (isCorrupt(e)) {
            if (error)
                *error = describe(e);
            // A corrupt error from the check itself is treated like a report other than "ok":
            // open() sets the file aside.
            return Check::Corrupt;
        }
        // Other errors, such as a lock, leave the file in place and note the failure.
        failed(e, error);
        return Check::Failed;
    }
    // The check answers "ok" in one row when the file is sound; otherwise only its first reported
    // problem is kept as the reason.
    if (q.value(0).toString() != QLatin1String("ok")) {
        if (error)
            *error = q.value(0).toString();
        return Check::Corrupt;
    }
    return Check::Sound;
}

bool WallStore::createSchema(QString* error)
{
    QSqlDatabase db = database();
    QSqlQuery version(db);
    // A new file reads 0.
    if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next())
        return failed(version.lastError(), error);
    const int found = version.value(0).toInt();
    version.finish();
    // A file written under a later schema is left untouched and counted Lasting, since retrying
    // cannot help.
    if (found > kSchemaVersion) {
        failure_ = Failure::Lasting;
        if (error)
            *error = QStringLiteral("written by a newer version (schema %1)").arg(found);
        return false;
    }
    QSqlError e;
    if (!run(db, QStringLiteral("PRAGMA journal_mode=WAL"), &e) || !run(db, QStringLiteral("PRAGMA synchronous=NORMAL"), &e))
        return failed(e, error);
    if (found == kSchemaVersion)
        return true;
    // A new file gets the whole schema; one of version 1 is brought forward
    // in place. Either way in one transaction: on any failure the file is
    // left as it was and says so, and nothing is moved aside or deleted.
    QStringList steps;
    // A new file (version 0) gets the whole table; any other older version only gains the
    // filled_share column.
    if (found == 0)
        steps << QStringLiteral("CREATE TABLE IF NOT EXISTS walls ("
                                "id INTEGER PRIMARY KEY, market TEXT NOT NULL, pair TEXT NOT NULL, "
                                "side INTEGER NOT NULL, price REAL NOT NULL, "
                                "first_seen INTEGER NOT NULL, last_seen INTEGER NOT NULL, "
                                "max_qty REAL, max_usd REAL, now_qty REAL, now_usd REAL, "
                                "nearest_pct REAL, seen INTEGER, times_typical REAL, eat_min REAL, "
                                "end_kind INTEGER, ended INTEGER, filled_share REAL)")
              << QStringLiteral("CREATE INDEX IF NOT EXISTS walls_last_seen ON walls(last_seen)")
              << QStringLiteral("CREATE INDEX IF NOT EXISTS walls_end_kind ON walls(end_kind)");
    else
        steps << QStringLiteral("ALTER TABLE walls ADD COLUMN filled_share REAL");
    // Both paths end with the pair/time index and then the version stamp. The stamp comes last, so
    // a file reads as current only when every step before it ran.
    steps << QStringLiteral("CREATE INDEX IF NOT EXISTS walls_pair_time ON walls(market, pair, first_seen)")
          << QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion);
    if (!migrationFault_.isEmpty())
        steps.insert(steps.size() - 1, migrationFault_);
    bool made = run(db, QStringLiteral("BEGIN"), &e);
    // Stops at the first failed step; e keeps that step's error.
    for (int i = 0; made && i < steps.size(); ++i)
        made = run(db, steps[i], &e);
    made = made && run(db, QStringLiteral("COMMIT"), &e);
    if (made) {
        if (found > 0)
            qCInfo(lcJournal).noquote() << "wall journal" << path_ << "brought from schema" << found << "to"
                                        << kSchemaVersion;
        return true;
    }
    QSqlError ignored;
    // The rollback's own outcome is ignored; the reported error stays the one that stopped the
    // migration.
    run(db, QStringLiteral("ROLLBACK"), &ignored);
    failed(e, error);
    // For a migration, the message adds that the file was left as it was; for a new file, the
    // plain reason stands.
    if (found > 0 && error)
        *error = QStringLiteral("could not bring the file from schema %1 to %2 (%3); it stays as it was")
                     .arg(found)
                     .arg(kSchemaVersion)
                     .arg(*error);
    return false;
}

bool WallStore::open(QString* error)
{
    // Resets the outcome of any earlier open, so setAside() and failure() describe this call only.
    setAside_ = false;
    setAsideAs_.clear();
    failure_ = Failure::None;
    // Removes any earlier connection so that openFile() can register the name again.
    closeFile();
    QString why;
    // Existence is noted before opening, because opening creates an empty file; a file made now
    // skips the quick check.
    const bool existed = QFileInfo::exists(path_);
    bool ok = openFile(&why);
    if (ok && existed) {
        switch (check(&why)) {
        case Check::Sound:
            break;
        case Check::Failed:
            ok = false;
            break;
        case Check::Corrupt: {
            const QString reason = why;
            // The reason is kept apart because keepAside() and openFile() overwrite why. A new
            // file is then opened at the same path; setAside_ stays true even when that second
            // open fails.
            ok = keepAside(&why) && openFile(&why);
            if (setAside_)
                qCWarning(lcJournal).noquote() << "wall journal" << path_ << "is corrupt (" + reason + ") - kept aside as"
                                               << setAsideAs_ << "and a new one started";
            else
                qCWarning(lcJournal).noquote() << "wall journal" << path_ << "is corrupt (" + reason
                        + ") but stays where it is:" << why;
            break;
        }
        }
    }
    // Each step runs only if the one before it succeeded, on a file just created as well as on an
    // old one.
    ok = ok && createSchema(&why) && endStanding(&why);
    if (!ok) {
        if (error)
            *error = why;
        // On any failure the connection is removed, so isOpen() is false until the next successful
        // open().
        closeFile();
    }
    return ok;
}

bool WallStore::endStanding(QString* error)
{
    // A run that ended without closing its walls stopped watching them at
    // their last sighting.
    QSqlDatabase db = database();
    QSqlError e;
    // Matches both NULL, which save() writes for a standing wall, and 0. When the update fails,
    // failed() notes why and yields false.
    return run(db,
               QStringLiteral("UPDATE walls SET end_kind=%1, ended=last_seen WHERE end_kind IS NULL OR end_kind=0")
                   .arg(int(WallEndRule::Unknown)),
               &e)
        || failed(e, error);
}

bool WallStore::save(const std::vector<WallRecord*>& records, QString* error)
{
    // An empty batch returns true without starting a transaction, even on a closed store.
    if (records.empty())
        return true;
    QSqlDatabase db = database();
    QSqlError e;
    if (!db.isOpen() || !run(db, QStringLiteral("BEGIN"), &e))
        return failed(db.isOpen() ? e : db.lastError(), error);
    QSqlQuery insert(db);
    QSqlQuery update(db);
    bool ok = insert.prepare(QStringLiteral(
                  "INSERT INTO walls (market, pair, side, price, first_seen, last_seen, max_qty, max_usd, now_qty, "
                  "now_usd, nearest_pct, seen, times_typical, eat_min, end_kind, ended, filled_share) "
                  "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"))
        && update.prepare(QStringLiteral(
            "UPDATE walls SET last_seen=?, max_qty=?, max_usd=?, now_qty=?, now_usd=?, nearest_pct=?, seen=?, "
            "times_typical=?, eat_min=?, end_kind=?, ended=?, filled_share=? WHERE id=?"));
    if (!ok)
        e = insert.lastError().isValid() ? insert.lastError() : update.lastError();
    // New ids are held here and given to records only after the commit. After a rollback, the
    // records keep rowId 0 and the next save inserts them again.
    std::vector<std::pair<WallRecord*, qint64>> inserted;
    for (WallRecord* r : records) {
        if (!ok)
            break;
        // A standing wall stores NULL in both end_kind and ended, which endStanding() later
        // matches.
        const QVariant end = r->end == WallEndRule::Standing ? QVariant(QVariant::Int) : QVariant(int(r->end));
        const QVariant ended = r->end == WallEndRule::Standing ? QVariant(QVariant::LongLong) : QVariant(r->endedMs);
        if (r->rowId == 0) {
            // This order must match the INSERT's column list one for one; the market is stored as
            // its letter.
            const QVariantList values = {marketLetter(r->market), r->pair, r->side, r->price, r->firstSeenMs,
                                         r->lastSeenMs, r->largestQuantity, r->largestDollars, r->quantity,
                                         r->dollars, known(r->nearestPercent), r->timesSeen, known(r->timesTypical),
                                         known(r->minutesToEat), end, ended, known(r->filledShare)};
            for (int i = 0; i < values.size(); ++i)
                insert.bindValue(i, values[i]);
            ok = insert.exec();
            if (ok)
                inserted.emplace_back(r, insert.lastInsertId().toLongLong());
            else
                e = insert.lastError();
        } else {
            // The row id comes last, for the WHERE clause; every other value follows the SET list
            // in order.
            const QVariantList values = {r->lastSeenMs, r->largestQuantity, r->largestDollars, r->quantity,
                                         r->dollars, known(r->nearestPercent), r->timesSeen, known(r->timesTypical),
                                         known(r->minutesToEat), end, ended, known(r->filledShare), r->rowId};
            for (int i = 0; i < values.size(); ++i)
                update.bindValue(i, values[i]);
            ok = update.exec();
            if (!ok)
                e = update.lastError();
        }
    }
    // Both statements are released before the commit.
    insert.finish();
    update.finish();
    if (ok)
        ok = run(db, QStringLiteral("COMMIT"), &e);
    if (!ok) {
        QSqlError ignored;
        // After a rollback, each record keeps its dirty flag and row id, so the same batch can be
        // saved again.
        run(db, QStringLiteral("ROLLBACK"), &ignored);
        return failed(e, error);
    }
    for (auto& [record, id] : inserted)
        record->rowId = id;
    // Every record of the batch counts as written, not only those that changed.
    for (WallRecord* r : records) {
        r->dirty = false;
        r->writtenLastSeenMs = r->lastSeenMs;
    }
    return true;
}

int WallStore::purgeBefore(qint64 cutoffMs, QString* error)
{
    QSqlQuery q(database());
    // A wall that ended is dated by ended; a standing one (ended NULL) by last_seen. Example: with
    // a cutoff of 1000, a standing wall last seen at 900 is deleted.
    q.prepare(QStringLiteral("DELETE FROM walls WHERE COALESCE(ended, last_seen) < ?"));
    q.addBindValue(cutoffMs);
    if (!q.exec())
        return failed(q.lastError(), error) ? 0 : -1;
    return q.numRowsAffected();
}
