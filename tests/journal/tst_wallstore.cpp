// The journal's database: a corrupt file kept aside (and only a corrupt one:
// a lock, a full disk leave it where it is while the journal pauses), walls
// kept across a restart, the 30-day retention only while the clock agrees
// with the exchange's, a failed write stopping the journal, the time to eat
// from a ticker reply, and the window's model filters on a small fixture
// database.
#include "ExchangeTime.h"
#include "ManualClock.h"
#include "ReadOnlyFolder.h"
#include "TickerVolume.h"
#include "WallJournal.h"
#include "WallJournalModel.h"
#include "WallStore.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds a record at the fixed price of 100, so the quantity is dollars divided by 100: a $1e6
// wall gets 10000. Current and largest values are set equal, as if the wall never shrank.
WallRecord wall(const QString& pair, Market market, int side, double dollars, qint64 firstMs, qint64 lastMs,
                WallEndRule::End end = WallEndRule::Standing)
{
    WallRecord w;
    w.market = market;
    w.pair = pair;
    w.side = side;
    w.price = 100;
    w.firstSeenMs = firstMs;
    w.lastSeenMs = lastMs;
    w.largestQuantity = w.quantity = dollars / 100;
    w.largestDollars = w.dollars = dollars;
    w.timesSeen = 3;
    w.end = end;
    // A standing wall has no end time (0). Any other end is dated at its last sighting, so its
    // ended equals lastMs.
    w.endedMs = end == WallEndRule::Standing ? 0 : lastMs;
    return w;
}

// Counts the walls that match a raw SQL condition placed after WHERE; the default "1" matches
// every row. Returns -1 when the query fails, for example with the table gone, so a failed count
// never equals any expected row count.
int rowCount(WallStore& store, const QString& where = QStringLiteral("1"))
{
    QSqlQuery q(store.database());
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM walls WHERE ") + where) || !q.next())
        return -1;
    return q.value(0).toInt();
}

// Hands the store pointers into the caller's vector, so what save writes back into the records,
// such as the rowId read by later checks, lands in the caller's copies. The error text is dropped
// and only success is reported.
bool saveAll(WallStore& store, std::vector<WallRecord>& records)
{
    std::vector<WallRecord*> batch;
    for (WallRecord& r : records)
        batch.push_back(&r);
    QString error;
    return store.save(batch, &error);
}

// SHA-256 of the whole file. Returns an empty array when the file cannot be opened, which differs
// from any real 32-byte digest.
QByteArray digest(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// A journal of three walls, closed cleanly (no log beside it).
bool makeJournal(const QString& path)
{
    // Three ended walls on three pairs, one for each end kind other than standing. The store is
    // destroyed on return.
    WallStore store(path);
    QString error;
    std::vector<WallRecord> records{wall("BTCUSDT", Market::Spot, 0, 1e6, 1000, 2000, WallEndRule::Eaten),
                                    wall("ETHUSDT", Market::Futures, 1, 2e6, 1000, 3000, WallEndRule::Pulled),
                                    wall("SOLUSDT", Market::Spot, 1, 3e6, 1000, 4000, WallEndRule::Unknown)};
    // Open must succeed first; a failed open skips the save.
    return store.open(&error) && saveAll(store, records);
}

// A journal as the first version of the program wrote it: schema 1, with
// three walls, one of them still standing.
bool makeVersion1(const QString& path)
{
    // The raw connection has a name of its own, so it cannot clash with any store's connection.
    bool ok = false;
    {
        // The query and database handles live only in this scope, so they are gone before
        // removeDatabase drops the named connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("version1"));
        db.setDatabaseName(path);
        QSqlQuery q(db);
        // The rows cover a bid with a time to eat, an ask whose time to eat is -1, and a
        // tiny-price wall whose typical, time to eat, end kind and ended are NULL, that is, still
        // standing.
        ok = db.open() && q.exec(QStringLiteral("PRAGMA journal_mode=WAL"))
            && q.exec(QStringLiteral("CREATE TABLE walls (id INTEGER PRIMARY KEY, market TEXT NOT NULL, pair TEXT NOT NULL, "
                                     "side INTEGER NOT NULL, price REAL NOT NULL, first_seen INTEGER NOT NULL, "
                                     "last_seen INTEGER NOT NULL, max_qty REAL, max_usd REAL, now_qty REAL, now_usd REAL, "
                                     "nearest_pct REAL, seen INTEGER, times_typical REAL, eat_min REAL, end_kind INTEGER, "
                                     "ended INTEGER)"))
            && q.exec(QStringLiteral("CREATE INDEX walls_last_seen ON walls(last_seen)"))
            && q.exec(QStringLiteral("CREATE INDEX walls_end_kind ON walls(end_kind)"))
            && q.exec(QStringLiteral("INSERT INTO walls VALUES (1,'S','BTCUSDT',0,101234.56,1000,2000,10,1012345.6,0,0,0.5,4,12.5,3.2,1,2000),"
                                     "(2,'F','ETHUSDT',1,2000.5,1500,3000,900,1800450,900,1800450,0.2,9,30,-1,2,3000),"
                                     "(3,'S','SHIBUSDT',0,0.0000823,1700,4000,43210000000,3556183,43210000000,3556183,1.5,2,NULL,NULL,NULL,NULL)"))
            && q.exec(QStringLiteral("PRAGMA user_version=1"));
        // The statement is finished and the connection closed before leaving the scope, so the
        // file is complete on disk when the caller reads it.
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("version1"));
    // Success also needs no -wal file left beside it, so the database file alone holds every row.
    return ok && !QFileInfo::exists(path + QStringLiteral("-wal"));
}

// Column names of the walls table in table order, taken from field 1 of table_info. The list is
// empty when the table is missing.
QStringList columns(WallStore& store)
{
    QStringList out;
    QSqlQuery q(store.database());
    q.exec(QStringLiteral("PRAGMA table_info(walls)"));
    while (q.next())
        out << q.value(1).toString();
    return out;
}

// What a failure must leave: the file where it was, as it was, nothing set
// aside; and once the cause is gone it opens with its walls. Empty when so.
QString leftAsItWas(const QTemporaryDir& dir, const QString& path, const QByteArray& before, int rows)
{
    // The digest comes first, because opening a store below migrates the file and changes its
    // bytes.
    if (digest(path) != before)
        return QStringLiteral("the file changed");
    // Any file whose name contains .bad counts as set aside, whatever its number.
    for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
        if (name.contains(QLatin1String(".bad")))
            return name + QStringLiteral(" set aside");
    // Checked in order: the bytes are unchanged, nothing is set aside, a fresh store opens the
    // file, it holds the expected rows and has the filled_share column that schema 2 adds. The
    // first check that fails is returned as text.
    WallStore store(path);
    QString error;
    if (!store.open(&error))
        return QStringLiteral("it does not open afterwards: ") + error;
    if (rowCount(store) != rows)
        return QStringLiteral("%1 walls afterwards").arg(rowCount(store));
    return columns(store).contains(QStringLiteral("filled_share")) ? QString() : QStringLiteral("still schema 1");
}

// Another program holding the database: the sqlite3 shell with an exclusive
// lock, as a user inspecting the file would; or a second connection of ours.
class LockHolder
{
public:
    // Releasing on destruction frees the lock even when a failed check returns early, so the next
    // case finds the file free.
    ~LockHolder() { release(); }

    // Starts the sqlite3 shell on the file, takes an exclusive lock and prints a marker. Reading
    // until the marker appears proves the lock is held before the caller goes on. Each read waits
    // up to 5 s; without the marker the result is false.
    bool byProgram(const QString& path)
    {
        process_.start(QStringLiteral("sqlite3"), {path});
        if (!process_.waitForStarted())
            return false;
        // The transaction is left open, so the lock stays until the shell's input is closed.
        process_.write("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; SELECT 'held';\n");
        QByteArray out;
        while (!out.contains("held") && process_.waitForReadyRead(5000))
            out += process_.readAllStandardOutput();
        return out.contains("held");
    }

    // The same lock through a Qt connection named lock-holder. The SELECT and next confirm that a
    // read ran inside the exclusive transaction. The connection stays registered after this
    // returns, so the lock outlives the local handle.
    bool byConnection(const QString& path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lock-holder"));
        db.setDatabaseName(path);
        QSqlQuery q(db);
        return db.open() && q.exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"))
            && q.exec(QStringLiteral("BEGIN EXCLUSIVE")) && q.exec(QStringLiteral("SELECT 1")) && q.next();
    }

    // Closing the shell's standard input ends it. A shell that has not exited within 5 s is
    // killed. A second call finds no process running and no connection, so it does nothing.
    void release()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.closeWriteChannel();
            if (!process_.waitForFinished(5000))
                process_.kill();
        }
        if (QSqlDatabase::contains(QStringLiteral("lock-holder"))) {
            // The connection is looked up without opening it (false), then closed before its name
            // is removed.
            QSqlDatabase::database(QStringLiteral("lock-holder"), false).close();
            QSqlDatabase::removeDatabase(QStringLiteral("lock-holder"));
        }
    }

private:
    // Default-constructed, so release sees it not running when only byConnection was used.
    QProcess process_;
};

} // namespace

// The slots share no members. Each one that needs files makes its own temporary folder.
class TestWallStore : public QObject
{
    Q_OBJECT

private slots:
    void version1IsBroughtForward();
    // Each _data slot feeds the slot of the same name one row per case.
    void failedMigrationLeavesTheFile_data();
    void failedMigrationLeavesTheFile();
    void brokenFileIsKeptAside_data();
    void brokenFileIsKeptAside();
    void passingFailuresLeaveTheFile_data();
    void passingFailuresLeaveTheFile();
    void pausedJournalGoesOnWhenTheLockGoes();
    void purgeOnlyWhenTheClockAgrees_data();
    void purgeOnlyWhenTheClockAgrees();
    void restartKeepsWallsAndClosesStanding();
    void oldWallsArePurged();
    void failedWriteStopsTheJournal();
    void timeToEatFromTicker();
    void modelFilters_data();
    void modelFilters();
    void modelSortsAndFormats();
};

// Opening a schema 1 file with the store migrates it in place: user_version becomes 2,
// filled_share is added as the last column and the walls_pair_time index is created.
void TestWallStore::version1IsBroughtForward()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("walls.sqlite"));
    QVERIFY(makeVersion1(path));
    {
        // The store is destroyed at the end of this scope, so the second open below works on the
        // migrated file.
        WallStore store(path);
        QString error;
        QVERIFY2(store.open(&error), qPrintable(error));
        QSqlQuery q(store.database());
        QVERIFY(q.exec(QStringLiteral("PRAGMA user_version")) && q.next());
        QCOMPARE(q.value(0).toInt(), 2);
        QVERIFY(columns(store).endsWith(QStringLiteral("filled_share")));
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name='walls_pair_time'"))
                && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        // Every row as it was, its share unknown; the one left standing by
        // the old run ends unknown at its last sighting, as any would.
        QVERIFY(q.exec(QStringLiteral("SELECT id, pair, price, first_seen, max_qty, end_kind, ended, filled_share "
                                      "FROM walls ORDER BY id")));
        // Row 3 had NULL end kind and ended. After migration its end kind is 3 and ended is its
        // last_seen of 4000.
        const QList<QVariantList> expected = {
            {1, "BTCUSDT", 101234.56, 1000, 10.0, 1, 2000},
            {2, "ETHUSDT", 2000.5, 1500, 900.0, 2, 3000},
            {3, "SHIBUSDT", 0.0000823, 1700, 43210000000.0, 3, 4000},
        };
        for (const QVariantList& row : expected) {
            QVERIFY(q.next());
            // Both sides go through QVariant::toString, so an integer read back as a 64-bit value
            // still matches an int literal, and a real must read back with the same digits.
            for (int i = 0; i < row.size(); ++i)
                QCOMPARE(q.value(i).toString(), row[i].toString());
            // filled_share (field 7) stays NULL for migrated rows: their share is unknown, not
            // zero.
            QVERIFY(q.value(7).isNull());
        }
        QVERIFY(!q.next());
        // The read is finished before the save below writes to the same connection.
        q.finish();

        // New walls keep their share.
        std::vector<WallRecord> records{wall("BTCUSDT", Market::Spot, 0, 1e6, 5000, 6000, WallEndRule::Pulled)};
        records[0].filledShare = 0.2;
        QVERIFY(saveAll(store, records));
        // save has filled in rowId, which is how the new row is found.
        QVERIFY(q.exec(QStringLiteral("SELECT filled_share FROM walls WHERE id=%1").arg(records[0].rowId)) && q.next());
        QCOMPARE(q.value(0).toDouble(), 0.2);
    }
    // Opened again, there is nothing more to do.
    WallStore again(path);
    QString error;
    QVERIFY2(again.open(&error), qPrintable(error));
    QCOMPARE(rowCount(again), 4);
}

// passing is the failure kind the store must report. A read-only folder counts as passing, and the
// journal starts paused. A failing step counts as lasting, and the journal does not start.
void TestWallStore::failedMigrationLeavesTheFile_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("passing");
    QTest::newRow("a read-only file") << "read-only" << true;
    QTest::newRow("a step that fails before the commit") << "fault" << false;
}

void TestWallStore::failedMigrationLeavesTheFile()
{
    QFETCH(QString, how);
    QFETCH(bool, passing);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("walls.sqlite"));
    QVERIFY(makeVersion1(path));
    // The digest is taken before any store touches the file, so any write at all would show.
    const QByteArray before = digest(path);
    {
        // Declared first, so by reverse order of destruction it outlives the journal that holds
        // the store.
        std::unique_ptr<ReadOnlyFolder> readOnly;
        auto store = std::make_unique<WallStore>(path);
        if (how == QLatin1String("read-only")) {
            readOnly = std::make_unique<ReadOnlyFolder>(path);
            QVERIFY2(readOnly->isReady(), qPrintable(readOnly->error()));
        } else {
            // This statement fails in SQLite with no such function, so a migration step fails
            // before its commit.
            store->setMigrationFault(QStringLiteral("SELECT no_such_function()"));
        }
        // The journal says why, in its state and its log, and does not start
        // over with an empty file.
        WallJournal journal(std::move(store));
        const bool started = journal.start();
        if (passing) {
            QVERIFY(started);
            QVERIFY2(journal.pause().contains(QStringLiteral("schema 1 to 2")), qPrintable(journal.pause()));
        } else {
            QVERIFY(!started);
            QVERIFY2(journal.failure().contains(QStringLiteral("schema 1 to 2")), qPrintable(journal.failure()));
            QVERIFY2(journal.failure().contains(QStringLiteral("stays as it was")), qPrintable(journal.failure()));
        }
        // Either way nothing is set aside: the file is not treated as corrupt.
        QCOMPARE(journal.store()->failure(), passing ? WallStore::Failure::Passing : WallStore::Failure::Lasting);
        QVERIFY(!journal.store()->setAside());
    }
    // Once the cause is gone it is brought forward with every wall.
    const QString harm = leftAsItWas(dir, path, before, 3);
    QVERIFY2(harm.isEmpty(), qPrintable(harm));
}

void TestWallStore::brokenFileIsKeptAside_data()
{
    QTest::addColumn<QByteArray>("content");
    // How many kept-aside files already exist. The first has no number, so with .bad and .bad.2
    // taken the new one becomes .bad.3.
    QTest::addColumn<int>("earlier"); // broken files kept aside before
    QTest::addColumn<QString>("keptAs");
    // About 7600 bytes of text, which is not SQLite at all.
    const QByteArray text = QByteArray("this is not an SQLite file, only text\n").repeated(200);
    QTest::newRow("not a database") << text << 0 << "walls.sqlite.bad";
    // The 16-byte SQLite header with its NUL, followed by 8192 filler bytes, so only the pages are
    // broken.
    QByteArray header("SQLite format 3");
    header.append('\0');
    QTest::newRow("database header, garbage pages") << header + QByteArray(8192, '\x5a') << 0 << "walls.sqlite.bad";
    // Nothing deletes an earlier one: the next gets a number.
    QTest::newRow("with two kept aside before") << text << 2 << "walls.sqlite.bad.3";
}

void TestWallStore::brokenFileIsKeptAside()
{
    QFETCH(QByteArray, content);
    QFETCH(int, earlier);
    QFETCH(QString, keptAs);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("walls.sqlite"));
    // True only when every byte was written.
    const auto write = [](const QString& file, const QByteArray& bytes) {
        QFile f(file);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    QVERIFY(write(path, content));
    QStringList earlierNames;
    for (int i = 1; i <= earlier; ++i) {
        earlierNames << path + (i == 1 ? QStringLiteral(".bad") : QStringLiteral(".bad.%1").arg(i));
        QVERIFY(write(earlierNames.last(), "an earlier broken journal " + QByteArray::number(i)));
    }
    WallStore store(path);
    QString error;
    // Open succeeds on a broken file: the file is moved aside and a new one is started at the same
    // path.
    QVERIFY2(store.open(&error), qPrintable(error));
    QVERIFY(store.setAside());
    QCOMPARE(store.setAsideAs(), dir.filePath(keptAs));
    QFile bad(dir.filePath(keptAs));
    QVERIFY(bad.open(QIODevice::ReadOnly));
    // The kept file holds the original bytes unchanged.
    QCOMPARE(bad.readAll(), content);
    // Earlier kept files keep their contents; none is overwritten or deleted.
    for (int i = 1; i <= earlier; ++i) {
        QFile kept(earlierNames[i - 1]);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), "an earlier broken journal " + QByteArray::number(i));
    }
    // The new file works.
    std::vector<WallRecord> records{wall("BTCUSDT", Market::Spot, 0, 1e6, 1000, 2000)};
    QVERIFY(saveAll(store, records));
    QCOMPARE(rowCount(store), 1);

    // A sound file is not set aside.
    WallStore again(path);
    QVERIFY(again.open(&error));
    QVERIFY(!again.setAside());
}

void TestWallStore::passingFailuresLeaveTheFile_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("locked by another program") << "sqlite3";
    QTest::newRow("locked by another connection") << "connection";
    QTest::newRow("a file-size limit") << "fsize";
    QTest::newRow("a small disk") << "tmpfs";
}

void TestWallStore::passingFailuresLeaveTheFile()
{
    QFETCH(QString, how);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("walls.sqlite"));
    QVERIFY(makeJournal(path));
    const QByteArray before = digest(path);

    LockHolder lock;
    QString result;
    bool passing = false;
    // The lock cases run in-process; the size cases run a helper in a restricted child process.
    if (how == QLatin1String("sqlite3") || how == QLatin1String("connection")) {
        if (how == QLatin1String("sqlite3") && QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
            QSKIP("no sqlite3 shell (scripts/deps.sh installs it)");
        QVERIFY(how == QLatin1String("sqlite3") ? lock.byProgram(path) : lock.byConnection(path));
        WallStore store(path);
        QElapsedTimer waited;
        waited.start();
        // Open must fail while the lock is held.
        QVERIFY(!store.open(&result));
        // A lock is waited for briefly, not for seconds on the window's thread.
        QVERIFY2(waited.elapsed() < 2500, qPrintable(QString::number(waited.elapsed())));
        // The failure kind is read before the lock goes, while the lock still explains the
        // failure.
        passing = store.failure() == WallStore::Failure::Passing;
        QVERIFY(!store.setAside());
        // Released before leftAsItWas, which must open the file itself.
        lock.release();
    } else {
        // The database in a process of its own that cannot grow a file: the
        // log and its index beside the database cannot be made.
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        // A helper program built beside the tests opens the journal. Its printed output is the
        // only thing read back, apart from exit code 77.
        const QString program = QStringLiteral(TM_BINARY_DIR "/tests/journal/journal_open");
        if (how == QLatin1String("fsize")) {
            // trap '' XFSZ ignores the signal sent on passing the file size limit, so writes fail
            // with an error instead of killing the process. prlimit caps files at 4096 bytes for
            // the helper, and exec keeps it in the same process.
            child.start(QStringLiteral("sh"), {"-c", "trap '' XFSZ; exec prlimit --fsize=4096 \"$@\"", "sh", program, path});
        } else {
            if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
                QSKIP("no unshare(1) to make a small file system with");
            // The journal on a disk as large as it is, copied back afterwards.
            const QString script = QStringLiteral(
                "mount -t tmpfs -o size=20k tmpfs \"$1\" || exit 77\n"
                "cp -a \"$2\" \"$1\"/ && \"$3\" \"$1\"/walls.sqlite; rc=$?\n"
                "rm \"$2\" && cp -a \"$1\"/. \"$4\"/; exit $rc\n");
            const QString disk = dir.filePath(QStringLiteral("disk"));
            QVERIFY(QDir().mkpath(disk));
            child.start(QStringLiteral("unshare"), {"-Urm", "sh", "-c", script, "sh", disk, path, program, dir.path()});
        }
        QVERIFY(child.waitForFinished(30000));
        result = QString::fromLocal8Bit(child.readAll()).trimmed();
        // 77 comes only from the script's failed mount, so it means the system cannot do this
        // case, not that the journal failed.
        if (child.exitCode() == 77)
            QSKIP(qPrintable("this system refuses a file system of the test's own: " + result));
        // rmdir removes the mount point only if it is empty.
        QDir(dir.path()).rmdir(QStringLiteral("disk"));
        // The helper must print "open failed passing aside 0".
        QVERIFY2(result.contains(QLatin1String("open failed passing aside 0")), qPrintable(result));
        passing = true;
    }
    QVERIFY2(passing, qPrintable(result));
    const QString harm = leftAsItWas(dir, path, before, 3);
    QVERIFY2(harm.isEmpty(), qPrintable(harm));
}

void TestWallStore::pausedJournalGoesOnWhenTheLockGoes()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("walls.sqlite"));
    QVERIFY(makeJournal(path));
    const QByteArray before = digest(path);
    LockHolder lock;
    // A second connection holds an exclusive lock before the journal starts.
    QVERIFY(lock.byConnection(path));

    WallJournal journal(std::make_unique<WallStore>(path));
    QSignalSpy stopped(&journal, &WallJournal::stopped);
    QSignalSpy changed(&journal, &WallJournal::stateChanged);
    // Paused, not stopped: it records, and says why it cannot write.
    QVERIFY(journal.start());
    QVERIFY(journal.isRunning());
    QVERIFY2(journal.pause().contains(QStringLiteral("locked")), qPrintable(journal.pause()));
    QCOMPARE(stopped.count(), 0);
    // At least one stateChanged, for entering the pause.
    QVERIFY(changed.count() >= 1);
    // While the lock is held, flush fails and the pause stays.
    QVERIFY(!journal.flush()); // still held: still paused
    QVERIFY(!journal.pause().isEmpty());
    // Nothing reached the file while paused.
    QCOMPARE(digest(path), before);

    lock.release();
    // With the lock gone, flush succeeds, clears the pause and finds all 3 walls. The journal
    // never stopped.
    QVERIFY(journal.flush());
    QVERIFY(journal.pause().isEmpty());
    QVERIFY(journal.isRunning());
    QCOMPARE(rowCount(*journal.store()), 3);
    QCOMPARE(stopped.count(), 0);
}

void TestWallStore::purgeOnlyWhenTheClockAgrees_data()
{
    // Of the four walls, OLD and OLDER ended 35 and 80 days ago, NEW and TODAY within three days.
    QTest::addColumn<bool>("exchangeKnown");  // a reply has told the exchange's time at start
    QTest::addColumn<int>("aheadAtStart");    // days the computer's clock is ahead at start
    QTest::addColumn<int>("aheadLater");      // days it jumps ahead before the daily removal
    QTest::addColumn<int>("afterStart");      // walls left of four (two older than 30 days)
    QTest::addColumn<int>("afterDaily");
    QTest::addColumn<int>("afterExchange");   // once the exchange's time is known (or known again)

    // 2 left means the two old walls were removed; 4 means removal waited. In the middle-of-run
    // case, the 2 kept after the daily run show that a clock a year ahead did not remove NEW and
    // TODAY, which would then look a year old.
    QTest::newRow("the clock right") << true << 0 << 0 << 2 << 2 << 2;
    QTest::newRow("a year ahead at start") << true << 365 << 0 << 4 << 4 << 4;
    QTest::newRow("a year ahead from the middle of the run") << true << 0 << 365 << 2 << 2 << 2;
    // The exchange is noted 30 s behind the clock, and that still counts as agreeing: removal goes
    // ahead.
    QTest::newRow("half a minute ahead") << true << 0 << 0 << 2 << 2 << 2;
    QTest::newRow("the exchange not heard yet") << false << 0 << 0 << 4 << 4 << 2;
}

void TestWallStore::purgeOnlyWhenTheClockAgrees()
{
    QFETCH(bool, exchangeKnown);
    QFETCH(int, aheadAtStart);
    QFETCH(int, aheadLater);
    QFETCH(int, afterStart);
    QFETCH(int, afterDaily);
    QFETCH(int, afterExchange);

    QTemporaryDir dir;
    ManualClock clock;
    const qint64 day = 24LL * 3600 * 1000;
    // Ages are measured from the manual clock, so the wall times line up with what the journal
    // sees.
    const qint64 now = clock.wallTime().toMSecsSinceEpoch();
    {
        WallStore store(dir.filePath(QStringLiteral("walls.sqlite")));
        QString error;
        QVERIFY(store.open(&error));
        std::vector<WallRecord> records{
            wall("OLDUSDT", Market::Spot, 0, 1e6, now - 40 * day, now - 35 * day, WallEndRule::Pulled),
            wall("OLDERUSDT", Market::Spot, 0, 1e6, now - 90 * day, now - 80 * day, WallEndRule::Eaten),
            wall("NEWUSDT", Market::Spot, 1, 1e6, now - 3 * day, now - 2 * day, WallEndRule::Eaten),
            wall("TODAYUSDT", Market::Futures, 1, 1e6, now - day, now - 1000, WallEndRule::Unknown)};
        QVERIFY(saveAll(store, records));
    }
    ExchangeTime exchange(&clock);
    if (exchangeKnown)
        exchange.note(clock.wallTime().addSecs(QTest::currentDataTag() == QByteArray("half a minute ahead") ? -30 : 0));
    clock.jumpWall(aheadAtStart * day);

    WallJournal journal(std::make_unique<WallStore>(dir.filePath(QStringLiteral("walls.sqlite"))));
    journal.setClock(&clock);
    journal.setExchangeTime(&exchange);
    QVERIFY(journal.start()); // removes at start, when it may
    QCOMPARE(rowCount(*journal.store()), afterStart);
    // purgeWait is empty exactly when removal ran at start.
    QCOMPARE(journal.purgeWait().isEmpty(), afterStart == 2);
    // With the clock ahead, the reason given for waiting mentions it.
    if (aheadAtStart > 0)
        QVERIFY2(journal.purgeWait().contains(QStringLiteral("ahead")), qPrintable(journal.purgeWait()));

    // The daily removal, the clock set forward meanwhile or not.
    clock.jumpWall(aheadLater * day);
    // purge returns the number of rows removed, or -1 on failure; 0 is fine here.
    QVERIFY(journal.purge() >= 0);
    QCOMPARE(rowCount(*journal.store()), afterDaily);

    // A reply tells the exchange's time (again); the next write looks.
    exchange.note(clock.wallTime().addMSecs(-(aheadAtStart + aheadLater) * day));
    QVERIFY(journal.flush());
    QCOMPARE(rowCount(*journal.store()), afterExchange);
    QVERIFY(journal.isRunning());
}

void TestWallStore::restartKeepsWallsAndClosesStanding()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("walls.sqlite"));
    {
        WallStore store(path);
        QString error;
        QVERIFY(store.open(&error));
        std::vector<WallRecord> records{wall("BTCUSDT", Market::Spot, 0, 1e6, 1000, 5000, WallEndRule::Eaten),
                                        wall("ETHUSDT", Market::Futures, 1, 2e6, 1000, 7000)};
        QVERIFY(saveAll(store, records));
        // The first save gave the standing wall its row.
        QVERIFY(records[1].rowId > 0);
        // A later change updates the same row.
        records[1].lastSeenMs = 9000;
        // dirty marks the record for writing again. The same row is updated, so the count stays 2.
        records[1].dirty = true;
        QVERIFY(saveAll(store, records));
        QCOMPARE(rowCount(store), 2);
    }
    WallStore store(path);
    QString error;
    // Reopening closes the standing ETHUSDT row as unknown at its updated last sighting of 9000,
    // which shows the update reached the file.
    QVERIFY(store.open(&error));
    QCOMPARE(rowCount(store), 2);
    // end_kind 1 with ended 5000: the eaten wall is kept as it was saved.
    QCOMPARE(rowCount(store, QStringLiteral("pair='BTCUSDT' AND end_kind=1 AND ended=5000")), 1);
    // Left standing when the program stopped: ended unknown at its last sighting.
    QCOMPARE(rowCount(store, QStringLiteral("pair='ETHUSDT' AND end_kind=3 AND ended=9000")), 1);
}

void TestWallStore::oldWallsArePurged()
{
    QTemporaryDir dir;
    ManualClock clock;
    const qint64 now = clock.wallTime().toMSecsSinceEpoch();
    const qint64 day = 24LL * 3600 * 1000;
    {
        WallStore store(dir.filePath(QStringLiteral("walls.sqlite")));
        QString error;
        QVERIFY(store.open(&error));
        // Cutoff 30 days. EDGE ended 30 days and 1 s ago and goes; NEW ended 29 days ago and
        // stays.
        std::vector<WallRecord> records{
            wall("OLDUSDT", Market::Spot, 0, 1e6, now - 32 * day, now - 31 * day, WallEndRule::Pulled),
            wall("EDGEUSDT", Market::Spot, 0, 1e6, now - 31 * day, now - 30 * day - 1000, WallEndRule::Eaten),
            wall("NEWUSDT", Market::Spot, 1, 1e6, now - 31 * day, now - 29 * day, WallEndRule::Eaten),
            wall("TODAYUSDT", Market::Futures, 1, 1e6, now - day, now - 1000, WallEndRule::Unknown)};
        QVERIFY(saveAll(store, records));
    }
    WallJournal journal(std::make_unique<WallStore>(dir.filePath(QStringLiteral("walls.sqlite"))));
    journal.setClock(&clock);
    ExchangeTime exchange(&clock);
    // The exchange is noted at the clock's own time, so they agree and removal may run.
    exchange.note(clock.wallTime());
    journal.setExchangeTime(&exchange);
    QVERIFY(journal.start()); // purges at start
    QCOMPARE(rowCount(*journal.store()), 2);
    QCOMPARE(rowCount(*journal.store(), QStringLiteral("pair IN ('NEWUSDT','TODAYUSDT')")), 2);
    // A day later, by the daily purge: the wall that ended 29 days ago is now 30 days old.
    clock.advance(day + 1000);
    // After a day and a second, NEW's end is 30 days and 1 s old: exactly one row is removed and
    // TODAY is left.
    QCOMPARE(journal.purge(), 1);
    QCOMPARE(rowCount(*journal.store()), 1);
}

void TestWallStore::failedWriteStopsTheJournal()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("walls.sqlite"));
    WallJournal journal(std::make_unique<WallStore>(path));
    // This journal has no manual clock, so the exchange is noted at the real current time.
    ExchangeTime exchange;
    exchange.note(QDateTime::currentDateTimeUtc());
    journal.setExchangeTime(&exchange);
    QVERIFY(journal.start());
    QSignalSpy stopped(&journal, &WallJournal::stopped);
    {
        // Another hand breaks the table under the journal.
        WallStore other(path);
        QString error;
        // A second store on the same file; dropping the table there breaks it for the journal's
        // connection.
        QVERIFY(other.open(&error));
        QSqlQuery q(other.database());
        QVERIFY(q.exec(QStringLiteral("DROP TABLE walls")));
    }
    // Nothing to write is no failure.
    QVERIFY(journal.flush());
    // A flush with nothing queued succeeds without touching the table, so no stop.
    QCOMPARE(stopped.count(), 0);
    // The daily purge meets the broken table: the journal stops and says why.
    QCOMPARE(journal.purge(), -1);
    // The failed purge stops the journal exactly once.
    QCOMPARE(stopped.count(), 1);
    QVERIFY(!journal.isRunning());
    // The failure text names the table.
    QVERIFY(journal.failure().contains(QStringLiteral("walls")));
    // Once stopped, flush fails.
    QVERIFY(!journal.flush());

    WallStore* store = journal.store();
    std::vector<WallRecord> records{wall("BTCUSDT", Market::Spot, 0, 1e6, 1000, 2000)};
    QString error;
    std::vector<WallRecord*> batch{&records[0]};
    // The store itself refuses a save on the broken file. It sets the error and leaves rowId at 0,
    // so the record stays unsaved.
    QVERIFY(!store->save(batch, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(records[0].rowId, 0);
}

void TestWallStore::timeToEatFromTicker()
{
    // Null REST clients: only read() and the lookups are used here.
    TickerVolume volumes(nullptr, nullptr);
    QSignalSpy updated(&volumes, &TickerVolume::updated);
    // BTC has $1 440 000 of daily quote volume. ETH has zero, BAD an unparsable value, and INF,
    // NAN, 1e999 (which overflows to infinity) and -5 are not usable amounts.
    const QByteArray body = R"([{"symbol":"BTCUSDT","lastPrice":"100.0","volume":"14400","quoteVolume":"1440000.00"},
                               {"symbol":"ETHUSDT","lastPrice":"10","volume":"1","quoteVolume":"0"},
                               {"symbol":"BADUSDT","quoteVolume":"x"},
                               {"symbol":"INFUSDT","quoteVolume":"inf"},
                               {"symbol":"NANUSDT","quoteVolume":"nan"},
                               {"symbol":"BIGUSDT","quoteVolume":"1e999"},
                               {"symbol":"NEGUSDT","quoteVolume":"-5"}])";
    // One successful read emits updated once.
    QVERIFY(volumes.read(Market::Futures, body));
    QCOMPARE(updated.count(), 1);
    // $1 440 000 a day is $1000 a minute.
    QCOMPARE(volumes.quoteVolume(Market::Futures, QStringLiteral("btcusdt")), 1440000.0);
    // $50 000 at $1000 a minute is 50 minutes.
    QCOMPARE(TickerVolume::minutesToEat(50000, volumes.quoteVolume(Market::Futures, QStringLiteral("BTCUSDT"))), 50.0);
    // Spot was never read, so its volume is 0.
    QCOMPARE(volumes.quoteVolume(Market::Spot, QStringLiteral("BTCUSDT")), 0.0);
    // A zero volume gives -1, the same as an unparsable one.
    QCOMPARE(TickerVolume::minutesToEat(50000, volumes.quoteVolume(Market::Futures, QStringLiteral("ETHUSDT"))), -1.0);
    QCOMPARE(TickerVolume::minutesToEat(50000, volumes.quoteVolume(Market::Futures, QStringLiteral("BADUSDT"))), -1.0);
    // A volume that is not a finite amount would give a time to eat of 0.
    for (const char* pair : {"INFUSDT", "NANUSDT", "BIGUSDT", "NEGUSDT"})
        QCOMPARE(TickerVolume::minutesToEat(50000, volumes.quoteVolume(Market::Futures, QString::fromLatin1(pair))), -1.0);

    // A broken reply changes nothing.
    QString error;
    // Truncated JSON fails with an error text.
    QVERIFY(!volumes.read(Market::Futures, "{\"code\":-1003", &error));
    QVERIFY(!error.isEmpty());
    // A well-formed object that is not the expected array also fails.
    QVERIFY(!volumes.read(Market::Futures, "{\"code\":-1003,\"msg\":\"x\"}", &error));
    // The earlier volumes stay and no further updated is emitted.
    QCOMPARE(volumes.quoteVolume(Market::Futures, QStringLiteral("BTCUSDT")), 1440000.0);
    QCOMPARE(updated.count(), 1);
}

void TestWallStore::modelFilters_data()
{
    // An empty market or pair, and -1 for side or end, mean any.
    QTest::addColumn<QString>("market");
    QTest::addColumn<QString>("pair");
    QTest::addColumn<int>("side");
    QTest::addColumn<double>("minDollars");
    QTest::addColumn<int>("end");
    QTest::addColumn<QStringList>("expected"); // pair;market of the rows, any order

    QTest::newRow("everything") << "" << "" << -1 << 0.0 << -1
                                << QStringList{"BTCUSDT;S", "ETHUSDT;F", "DOGEUSDT;S", "BTCUSDT;F", "SOL_USDT;F"};
    QTest::newRow("spot") << "S" << "" << -1 << 0.0 << -1 << QStringList{"BTCUSDT;S", "DOGEUSDT;S"};
    QTest::newRow("pair search, any case") << "" << "btc" << -1 << 0.0 << -1 << QStringList{"BTCUSDT;S", "BTCUSDT;F"};
    QTest::newRow("asks") << "" << "" << 1 << 0.0 << -1 << QStringList{"ETHUSDT;F", "DOGEUSDT;S"};
    // Only BTC spot ($1.2m) and BTC futures ($2m) reach $1m.
    QTest::newRow("at least $1m") << "" << "" << -1 << 1e6 << -1 << QStringList{"BTCUSDT;S", "BTCUSDT;F"};
    QTest::newRow("eaten") << "" << "" << -1 << 0.0 << 1 << QStringList{"BTCUSDT;S"};
    QTest::newRow("pulled") << "" << "" << -1 << 0.0 << 2 << QStringList{"ETHUSDT;F"};
    // End 0 selects the walls still standing: the two saved without an end.
    QTest::newRow("standing now") << "" << "" << -1 << 0.0 << 0 << QStringList{"BTCUSDT;F", "SOL_USDT;F"};
    QTest::newRow("futures bids standing, btc") << "F" << "BTC" << 0 << 0.0 << 0 << QStringList{"BTCUSDT;F"};
    // L_U matches only SOL_USDT, so an underscore in the search is a plain character.
    QTest::newRow("underscore is a letter, not a wildcard") << "" << "L_U" << -1 << 0.0 << -1 << QStringList{"SOL_USDT;F"};
    // A literal % matches no pair.
    QTest::newRow("percent matches nothing") << "" << "%" << -1 << 0.0 << -1 << QStringList{};
}

void TestWallStore::modelFilters()
{
    QFETCH(QString, market);
    QFETCH(QString, pair);
    QFETCH(int, side);
    QFETCH(double, minDollars);
    QFETCH(int, end);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    WallStore store(dir.filePath(QStringLiteral("walls.sqlite")));
    QString error;
    QVERIFY(store.open(&error));
    std::vector<WallRecord> records{wall("BTCUSDT", Market::Spot, 0, 1.2e6, 1000, 5000, WallEndRule::Eaten),
                                    wall("ETHUSDT", Market::Futures, 1, 6e5, 2000, 6000, WallEndRule::Pulled),
                                    wall("DOGEUSDT", Market::Spot, 1, 3e5, 3000, 7000, WallEndRule::Unknown),
                                    wall("BTCUSDT", Market::Futures, 0, 2e6, 4000, 8000),
                                    wall("SOL_USDT", Market::Futures, 0, 4e5, 4000, 8000)};
    QVERIFY(saveAll(store, records));

    WallJournalModel model;
    // The model reads through the store's own connection.
    model.setDatabase(store.database());
    WallJournalModel::Filter f;
    f.market = market;
    f.pairText = pair;
    f.side = side;
    f.minDollars = minDollars;
    f.end = end;
    model.setFilter(f);
    // The model may load rows in batches, so every batch is fetched before counting.
    while (model.canFetchMore())
        model.fetchMore();
    QStringList got;
    for (int row = 0; row < model.rowCount(); ++row)
        got << model.index(row, WallJournalModel::Pair).data().toString() + QLatin1Char(';')
                + model.record(row).value(QStringLiteral("market")).toString();
    got.sort();
    expected.sort();
    QCOMPARE(got, expected);
}

void TestWallStore::modelSortsAndFormats()
{
    QTemporaryDir dir;
    WallStore store(dir.filePath(QStringLiteral("walls.sqlite")));
    QString error;
    QVERIFY(store.open(&error));
    // AAA lives 3723000 ms, that is 1 h 2 min 3 s.
    std::vector<WallRecord> records{wall("AAAUSDT", Market::Spot, 0, 1.2e6, 0, 3723000, WallEndRule::Eaten),
                                    wall("BBBUSDT", Market::Futures, 1, 6e5, 0, 1000, WallEndRule::Pulled)};
    records[0].timesTypical = 12.34;
    records[0].minutesToEat = 45;
    QVERIFY(saveAll(store, records));
    WallJournalModel model;
    model.setDatabase(store.database());
    // Ascending by largest puts BBB ($6e5) before AAA ($1.2e6).
    model.sort(WallJournalModel::Largest, Qt::AscendingOrder);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.index(0, WallJournalModel::Pair).data().toString(), QStringLiteral("BBBUSDT"));
    model.sort(WallJournalModel::Lifetime, Qt::DescendingOrder);
    QCOMPARE(model.index(0, WallJournalModel::Pair).data().toString(), QStringLiteral("AAAUSDT"));
    // A lifetime of 3723000 ms is shown as 1:02:03.
    QCOMPARE(model.index(0, WallJournalModel::Lifetime).data().toString(), QStringLiteral("1:02:03"));
    QCOMPARE(model.index(0, WallJournalModel::Largest).data().toString(), QStringLiteral("1.2m"));
    // 12.34 is shown with one decimal.
    QCOMPARE(model.index(0, WallJournalModel::Typical).data().toString(), QStringLiteral("×12.3"));
    QCOMPARE(model.index(0, WallJournalModel::TimeToEat).data().toString(), QStringLiteral("45 min"));
    QCOMPARE(model.index(0, WallJournalModel::Side).data().toString(), QStringLiteral("bid"));
    QCOMPARE(model.index(1, WallJournalModel::Side).data().toString(), QStringLiteral("ask"));
    // BBB never had a time to eat set, and its cell is empty.
    QCOMPARE(model.index(1, WallJournalModel::TimeToEat).data().toString(), QString());
    QCOMPARE(model.index(1, WallJournalModel::End).data().toString(), QStringLiteral("pulled"));
}

// Runs every slot under a QCoreApplication. The moc include supplies the meta-object for the class
// declared in this file.
QTEST_GUILESS_MAIN(TestWallStore)
#include "tst_wallstore.moc"
