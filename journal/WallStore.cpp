#include "WallStore.h"

#include "Log.h"

#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

QString nextConnectionName()
{
    static QAtomicInt serial;
    return QStringLiteral("walls-%1").arg(serial.fetchAndAddRelaxed(1));
}

bool exec(QSqlDatabase& db, const QString& sql, QString* error)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    if (error)
        *error = q.lastError().text();
    return false;
}

QVariant known(double v)
{
    return v < 0 ? QVariant(QVariant::Double) : QVariant(v);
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
    return QSqlDatabase::contains(connection_) && QSqlDatabase::database(connection_, false).isOpen();
}

QSqlDatabase WallStore::database() const
{
    return QSqlDatabase::database(connection_, false);
}

void WallStore::closeFile()
{
    if (!QSqlDatabase::contains(connection_))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

void WallStore::keepAside()
{
    closeFile();
    const QString bad = path_ + QStringLiteral(".bad");
    QFile::remove(bad);
    if (!QFile::rename(path_, bad))
        QFile::remove(path_);
    // The log and index of the broken file belong to it, not to the new one.
    for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        QFile::remove(bad + suffix);
        QFile::rename(path_ + suffix, bad + suffix);
    }
    setAside_ = true;
}

bool WallStore::openFile(QString* error)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db.setDatabaseName(path_);
    if (!db.open()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    return true;
}

bool WallStore::check(QString* error)
{
    QSqlDatabase db = database();
    QSqlQuery q(db);
    // The quick check reads every page, as the full one does, without
    // cross-checking the indexes against the table: seconds saved at start
    // on a month of walls.
    if (!q.exec(QStringLiteral("PRAGMA quick_check"))) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    if (!q.next() || q.value(0).toString() != QLatin1String("ok")) {
        if (error)
            *error = q.value(0).toString();
        return false;
    }
    return true;
}

bool WallStore::createSchema(QString* error)
{
    QSqlDatabase db = database();
    QSqlQuery version(db);
    if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next()) {
        if (error)
            *error = version.lastError().text();
        return false;
    }
    const int found = version.value(0).toInt();
    version.finish();
    if (found > kSchemaVersion) {
        if (error)
            *error = QStringLiteral("written by a newer version (schema %1)").arg(found);
        return false;
    }
    if (!exec(db, QStringLiteral("PRAGMA journal_mode=WAL"), error)
        || !exec(db, QStringLiteral("PRAGMA synchronous=NORMAL"), error))
        return false;
    if (found == kSchemaVersion)
        return true;
    return db.transaction()
        && exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS walls ("
                                   "id INTEGER PRIMARY KEY, market TEXT NOT NULL, pair TEXT NOT NULL, "
                                   "side INTEGER NOT NULL, price REAL NOT NULL, "
                                   "first_seen INTEGER NOT NULL, last_seen INTEGER NOT NULL, "
                                   "max_qty REAL, max_usd REAL, now_qty REAL, now_usd REAL, "
                                   "nearest_pct REAL, seen INTEGER, times_typical REAL, eat_min REAL, "
                                   "end_kind INTEGER, ended INTEGER)"),
                error)
        && exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS walls_last_seen ON walls(last_seen)"), error)
        && exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS walls_end_kind ON walls(end_kind)"), error)
        && exec(db, QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion), error) && db.commit();
}

bool WallStore::open(QString* error)
{
    setAside_ = false;
    closeFile();
    QString why;
    const bool existed = QFileInfo::exists(path_);
    if (!openFile(&why) || (existed && !check(&why))) {
        if (!existed) {
            if (error)
                *error = why;
            closeFile();
            return false;
        }
        qCWarning(lcJournal).noquote() << "wall journal" << path_ << "is unusable (" + why + ") - kept aside as"
                                   << path_ + QStringLiteral(".bad") << "and a new one started";
        keepAside();
        if (!openFile(&why)) {
            if (error)
                *error = why;
            closeFile();
            return false;
        }
    }
    if (!createSchema(&why)) {
        if (error)
            *error = why;
        closeFile();
        return false;
    }
    QSqlDatabase db = database();
    // A run that ended without closing its walls stopped watching them at
    // their last sighting.
    if (!exec(db, QStringLiteral("UPDATE walls SET end_kind=%1, ended=last_seen WHERE end_kind IS NULL OR end_kind=0")
                      .arg(int(WallEndRule::Unknown)),
              &why)) {
        if (error)
            *error = why;
        closeFile();
        return false;
    }
    return true;
}

bool WallStore::save(const std::vector<WallRecord*>& records, QString* error)
{
    if (records.empty())
        return true;
    QSqlDatabase db = database();
    if (!db.isOpen() || !db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    QSqlQuery insert(db);
    QSqlQuery update(db);
    bool ok = insert.prepare(QStringLiteral(
                  "INSERT INTO walls (market, pair, side, price, first_seen, last_seen, max_qty, max_usd, now_qty, "
                  "now_usd, nearest_pct, seen, times_typical, eat_min, end_kind, ended) "
                  "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"))
        && update.prepare(QStringLiteral(
            "UPDATE walls SET last_seen=?, max_qty=?, max_usd=?, now_qty=?, now_usd=?, nearest_pct=?, seen=?, "
            "times_typical=?, eat_min=?, end_kind=?, ended=? WHERE id=?"));
    std::vector<std::pair<WallRecord*, qint64>> inserted;
    for (WallRecord* r : records) {
        if (!ok)
            break;
        const QVariant end = r->end == WallEndRule::Standing ? QVariant(QVariant::Int) : QVariant(int(r->end));
        const QVariant ended = r->end == WallEndRule::Standing ? QVariant(QVariant::LongLong) : QVariant(r->endedMs);
        if (r->rowId == 0) {
            const QVariantList values = {marketLetter(r->market), r->pair, r->side, r->price, r->firstSeenMs,
                                         r->lastSeenMs, r->largestQuantity, r->largestDollars, r->quantity,
                                         r->dollars, known(r->nearestPercent), r->timesSeen, known(r->timesTypical),
                                         known(r->minutesToEat), end, ended};
            for (int i = 0; i < values.size(); ++i)
                insert.bindValue(i, values[i]);
            ok = insert.exec();
            if (ok)
                inserted.emplace_back(r, insert.lastInsertId().toLongLong());
        } else {
            const QVariantList values = {r->lastSeenMs, r->largestQuantity, r->largestDollars, r->quantity,
                                         r->dollars, known(r->nearestPercent), r->timesSeen, known(r->timesTypical),
                                         known(r->minutesToEat), end, ended, r->rowId};
            for (int i = 0; i < values.size(); ++i)
                update.bindValue(i, values[i]);
            ok = update.exec();
        }
    }
    if (ok)
        ok = db.commit();
    if (!ok) {
        if (error) {
            const QSqlError e = !insert.lastError().text().trimmed().isEmpty() ? insert.lastError()
                : !update.lastError().text().trimmed().isEmpty()               ? update.lastError()
                                                                               : db.lastError();
            *error = e.text();
        }
        db.rollback();
        return false;
    }
    for (auto& [record, id] : inserted)
        record->rowId = id;
    for (WallRecord* r : records) {
        r->dirty = false;
        r->writtenLastSeenMs = r->lastSeenMs;
    }
    return true;
}

int WallStore::purgeBefore(qint64 cutoffMs, QString* error)
{
    QSqlQuery q(database());
    q.prepare(QStringLiteral("DELETE FROM walls WHERE COALESCE(ended, last_seen) < ?"));
    q.addBindValue(cutoffMs);
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return -1;
    }
    return q.numRowsAffected();
}
