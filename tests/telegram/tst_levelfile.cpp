// The price levels across a restart: written whenever the store's lists
// change, read back exactly (prices to the last bit, directions as they
// were), and a broken file kept aside with a log line instead of lost.
#include "Data.h"
#include "LevelFile.h"
#include "LogCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Builds a level from its pair, direction and price. Any other field keeps whatever a
// default-constructed SymbolLebel gives it.
SymbolLebel level(const QString& pair, qint32 below, double price)
{
    SymbolLebel l;
    l.symbol = pair;
    l.below = below;
    l.price = price;
    return l;
}

// An unopenable file reads as an empty array, so a missing file and an empty one look the same to
// the contains checks below.
QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Succeeds only when the file opened and every byte went out. A short write counts as a failure.
bool write(const QString& path, const QByteArray& content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

} // namespace

class TestLevelFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void survivesARestart();
    void followsEveryChange();
    void noFileNoLevels();
    void brokenFileIsKeptAside_data();
    void brokenFileIsKeptAside();
    void unwritableFolderIsLoggedOnce();

private:
    // The file sits in a "data" subfolder that init creates. unwritableFolderIsLoggedOnce replaces
    // that folder with a plain file.
    QString path() const { return dir_->filePath(QStringLiteral("data/levels.json")); }
    // Held by pointer so init can make a fresh directory for each test. Replacing it removes the
    // previous test's directory and everything in it.
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestLevelFile::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("data")));
}

// Every kind of level a trader leaves behind, back exactly as it was.
void TestLevelFile::survivesARestart()
{
    // The lists cover a price with more digits than two decimals, a tiny price, an undecided
    // direction and the same pair twice. QCOMPARE on whole vectors checks order as well as every
    // field.
    const QVector<SymbolLebel> spot{level("BTCUSDT", 1, 101234.56), level("PEPEUSDT", 0, 0.0000823),
                                    level("BTCUSDT", SymbolLebel::undecided, 101234.56789012345)};
    const QVector<SymbolLebel> futures{level("ETHUSDT", 0, 3456.78), level("1000SHIBUSDT", 1, 0.012345)};
    {
        // The first Data and LevelFile are destroyed at the end of this inner scope, before the
        // second pair reads the file back, as a restart would do.
        Data data;
        LevelFile file(path());
        file.start(&data);
        data.levelsSpot = spot;
        data.levelsFutures = futures;
        // Calling save directly makes the write certain before the scope closes, without waiting
        // for the timer.
        QVERIFY(file.save());
    }
    Data data;
    LevelFile file(path());
    file.start(&data);
    QCOMPARE(data.levelsSpot, spot);
    QCOMPARE(data.levelsFutures, futures);
    // A person can read it too.
    QVERIFY(contentOf(path()).contains("\"price\": \"101234.56\""));
    // Prices are stored as quoted strings in their shortest exact form, written with a space after
    // each colon.
    QVERIFY(contentOf(path()).contains("\"price\": \"0.0000823\""));
}

// Whoever changes the lists (the dialog, a chart, the watcher dropping a
// fired level), the file follows within a look.
void TestLevelFile::followsEveryChange()
{
    Data data;
    LevelFile file(path());
    file.start(&data);
    // The check timer runs from start at LevelFile's published interval. Nothing is written while
    // both lists are still empty.
    QVERIFY(file.timer()->isActive());
    QCOMPARE(file.timer()->interval(), LevelFile::kCheckMs);
    QVERIFY(!QFile::exists(path()));

    data.levelsSpot << level("BTCUSDT", 1, 101234.56);
    // QTRY_VERIFY keeps the event loop turning until the timer has noticed the change and
    // rewritten the file, or until its timeout passes.
    QTRY_VERIFY(contentOf(path()).contains("101234.56"));

    // Only one field of one entry changes, so the file must follow edits inside an entry, not only
    // entries added or removed.
    data.levelsSpot[0].below = 0; // the watcher decided it
    QTRY_VERIFY(contentOf(path()).contains("\"below\": 0"));

    data.levelsSpot.clear(); // fired
    data.levelsFutures << level("ETHUSDT", SymbolLebel::undecided, 3456.78);
    QTRY_VERIFY(!contentOf(path()).contains("BTCUSDT") && contentOf(path()).contains("ETHUSDT"));
    QVector<SymbolLebel> spot, futures;
    // decode takes null for the two optional out-pointers. Only the lists matter here.
    QVERIFY(LevelFile::decode(contentOf(path()), spot, futures, nullptr, nullptr));
    QVERIFY(spot.isEmpty());
    QCOMPARE(futures, data.levelsFutures);
}

void TestLevelFile::noFileNoLevels()
{
    Data data;
    LogCapture log;
    LevelFile file(path());
    file.start(&data);
    QVERIFY(data.levelsSpot.isEmpty());
    QVERIFY(data.levelsFutures.isEmpty());
    // A save with both lists empty reports success, creates no file, and logs nothing about price
    // levels.
    QVERIFY(file.save()); // nothing to write
    QVERIFY(!QFile::exists(path()));
    QCOMPARE(log.count("price levels"), 0);
}

void TestLevelFile::brokenFileIsKeptAside_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("read"); // "PAIR|below|price" of the spot levels read
    QTest::addColumn<QString>("logged");

    QTest::newRow("not JSON") << QByteArray("{\"spot\": [{\"symbol\": \"BTCUSDT\", \"bel") << QStringList{}
                              << "it is not a level file";
    QTest::newRow("JSON, not an object") << QByteArray("[1, 2]") << QStringList{} << "it is not a level file";
    // Only the first spot entry is valid. A non-numeric price, an empty symbol, a direction of 7,
    // a missing direction and a negative price are each skipped, which gives the five in the log
    // line.
    QTest::newRow("an entry that is no level")
        << QByteArray(R"({"spot":[{"symbol":"BTCUSDT","below":1,"price":"101234.56"},
                                 {"symbol":"ETHUSDT","below":1,"price":"abc"},
                                 {"symbol":"","below":0,"price":"1"},
                                 {"symbol":"XRPUSDT","below":7,"price":"0.5"},
                                 {"symbol":"XRPUSDT","price":"0.5"},
                                 {"symbol":"SOLUSDT","below":0,"price":"-3"}],"futures":[]})")
        << QStringList{"BTCUSDT|1|101234.56"} << "5 of its entries are no price levels";
    // An object where the futures list belongs counts as one bad entry. The empty spot list is
    // accepted.
    QTest::newRow("a market that is no list") << QByteArray(R"({"spot":[],"futures":{"symbol":"BTCUSDT"}})")
                                              << QStringList{} << "1 of its entries are no price levels";
}

void TestLevelFile::brokenFileIsKeptAside()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, read);
    QFETCH(QString, logged);
    QVERIFY(write(path(), content));

    Data data;
    LogCapture log;
    LevelFile file(path());
    file.start(&data);
    // Each case logs its reason exactly once and names the .bad copy, whose bytes must match what
    // was written.
    QCOMPARE(log.count(logged), 1);
    QCOMPARE(log.count("the file is kept as " + path() + ".bad"), 1);
    QCOMPARE(contentOf(path() + ".bad"), content);
    QStringList levels;
    for (const SymbolLebel& l : data.levelsSpot)
        levels << QStringLiteral("%1|%2|%3").arg(l.symbol).arg(l.below).arg(l.price, 0, 'f', 2);
    QCOMPARE(levels, read);
    QVERIFY(data.levelsFutures.isEmpty());

    // The next change starts a sound file; the broken one stays aside.
    data.levelsFutures << level("ETHUSDT", 0, 3456.78);
    // This save writes a valid file at the main path, which decodes with no skipped entries. The
    // .bad copy keeps its original bytes.
    QVERIFY(file.save());
    QVector<SymbolLebel> spot, futures;
    int skipped = -1;
    QVERIFY(LevelFile::decode(contentOf(path()), spot, futures, &skipped, nullptr));
    QCOMPARE(skipped, 0);
    QCOMPARE(futures, data.levelsFutures);
    QCOMPARE(contentOf(path() + ".bad"), content);
}

void TestLevelFile::unwritableFolderIsLoggedOnce()
{
    // "data" is a file here, so the levels' folder cannot exist.
    QVERIFY(QDir(dir_->path()).rmdir(QStringLiteral("data")));
    // The levels' path now runs through a plain file, so no save can create its folder.
    QVERIFY(write(dir_->filePath(QStringLiteral("data")), "not a folder"));
    Data data;
    LogCapture log;
    LevelFile file(path());
    file.start(&data);
    data.levelsSpot << level("BTCUSDT", 1, 101234.56);
    QVERIFY(!file.save());
    QVERIFY(!file.save());
    // Two failed saves give one log line, so repeated checks against the same unwritable folder do
    // not repeat the message.
    QCOMPARE(log.count("price levels: could not write"), 1);
    QCOMPARE(data.levelsSpot.size(), 1); // the levels themselves go on working
}

QTEST_GUILESS_MAIN(TestLevelFile)
#include "tst_levelfile.moc"
