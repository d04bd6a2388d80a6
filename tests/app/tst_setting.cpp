/*
 * Checks how Setting reads and writes the JSON settings file data/setting.set, each test row
 * starting in a fresh temporary folder that init creates and cleanup deletes, so no file carries
 * over from one row to the next. The read tests feed raw file bytes and compare one field of
 * Filter or BotFilter, turned into text by field(), so a single table covers numbers, colours and
 * strings alike. The write tests compare the exact bytes left on disk, and the failure tests cover
 * malformed content, a path that cannot be read, a missing folder and a write cut short by a
 * file-size limit, checking both the return value and what remains on disk.
 */
#include "BotFilter.h"
#include "Filter.h"
#include "LogCapture.h"
#include "Setting.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// Returns the marker "<missing>" instead of an empty array when the file cannot be opened, so a
// comparison with expected content fails visibly rather than matching an empty or absent file.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    // A failed QVERIFY records the failure and returns from this helper only; the calling test
    // goes on until its own next check fails.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// One field of the two records, as text, so one table can cover them all.
QString field(const Filter& f, const BotFilter& b, const QString& name)
{
    // An invalid QColor becomes "invalid" so a word that names no colour can be compared; a valid
    // one becomes its lowercase #rrggbb name, so "red" reads back as "#ff0000".
    const auto color = [](const QColor& c) { return c.isValid() ? c.name() : QStringLiteral("invalid"); };
    if (name == "volumeDollarMinOne") return QString::number(f.volumeDollarMinOne);
    if (name == "volumeDollarMinTwo") return QString::number(f.volumeDollarMinTwo);
    if (name == "volumeDollarMinTree") return QString::number(f.volumeDollarMinTree);
    if (name == "minVolumeDollar") return QString::number(f.minVolumeDollar);
    if (name == "volumeDollarMinFuturesOne") return QString::number(f.volumeDollarMinFuturesOne);
    if (name == "volumeDollarMinFuturesTwo") return QString::number(f.volumeDollarMinFuturesTwo);
    if (name == "volumeDollarMinFuturesTree") return QString::number(f.volumeDollarMinFuturesTree);
    if (name == "minVolumeDollarFutures") return QString::number(f.minVolumeDollarFutures);
    if (name == "colorOne") return color(f.colorOne);
    if (name == "colorTwo") return color(f.colorTwo);
    if (name == "colorTree") return color(f.colorTree);
    if (name == "timeReload") return QString::number(b.timeReload);
    if (name == "maxPriceDist") return QString::number(b.maxPriceDist);
    if (name == "minLocationTime") return QString::number(b.minLocationTime);
    if (name == "volumeDollarMinSpotBot") return QString::number(b.volumeDollarMinSpotBot);
    if (name == "volumeDollarMinFuturestBot") return QString::number(b.volumeDollarMinFuturestBot);
    if (name == "tokenBoot") return b.tokenBoot;
    if (name == "iDBootChat") return b.iDBootChat;
    // An unknown name gives a text that no expected value equals, so a misspelt field in a table
    // row fails the comparison instead of passing.
    return QStringLiteral("<unknown field %1>").arg(name);
}

} // namespace

// Qt Test runs each private slot once per data row, calling its _data slot first to build the rows
// and init and cleanup around every row.
class TestSetting : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void readsRecords_data();
    void readsRecords();
    void readsMinimumsTimesTypical_data();
    void readsMinimumsTimesTypical();
    void readsLists_data();
    void readsLists();
    void writes_data();
    void writes();
    void nonAsciiRoundTrip();
    void malformedFileIsKeptAside_data();
    void malformedFileIsKeptAside();
    void unreadableFileIsNotOverwritten();
    void missingFolder();
    void failedWriteKeepsTheOldFile();

private:
    // Owned here: created in init and deleted in cleanup for every row, which removes the folder
    // and everything written into it.
    QTemporaryDir* dir_ = nullptr;
    // Absolute path of data/setting.set inside dir_; the data folder exists but the file does not
    // until a test writes it.
    QString path_;
};

void TestSetting::init()
{
    dir_ = new QTemporaryDir;
    QVERIFY(dir_->isValid());
    QVERIFY(QDir(dir_->path()).mkpath("data"));
    path_ = dir_->filePath("data/setting.set");
}

void TestSetting::cleanup()
{
    delete dir_;
    dir_ = nullptr;
}

// Each row: the settings object, the field looked at and its value after
// reading. Values are read under a German locale to show that decimals do
// not follow it.
void TestSetting::readsRecords_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    // One object shared by several rows, each checking a different field's default when only
    // timeReload is present.
    const QByteArray onlyReload = R"({"timeReload":"5"})";
    QTest::newRow("only timeReload: it is read") << onlyReload << "timeReload" << "5";
    QTest::newRow("only timeReload: spot threshold default") << onlyReload << "volumeDollarMinTree" << "1000000";
    QTest::newRow("only timeReload: futures threshold default") << onlyReload << "volumeDollarMinFuturesTwo" << "1000000";
    QTest::newRow("only timeReload: third futures band default") << onlyReload << "volumeDollarMinFuturesTree" << "2000000";
    QTest::newRow("only timeReload: futures minimum default") << onlyReload << "minVolumeDollarFutures" << "500000";
    QTest::newRow("only timeReload: distance default") << onlyReload << "maxPriceDist" << "0.5";
    QTest::newRow("only timeReload: colour default") << onlyReload << "colorTwo" << "#fdff77";
    QTest::newRow("only timeReload: no token") << onlyReload << "tokenBoot" << "";
    // Integer fields are parsed whole: letters, trailing characters or a value past the 32-bit
    // range (3000000000 > 2147483647) give 0, not the default.
    QTest::newRow("letters give 0") << QByteArray(R"({"timeReload":"abc"})") << "timeReload" << "0";
    QTest::newRow("trailing junk gives 0") << QByteArray(R"({"volumeDollarMinOne":"12abc"})") << "volumeDollarMinOne" << "0";
    QTest::newRow("beyond 32 bits gives 0") << QByteArray(R"({"minVolumeDollar":"3000000000"})") << "minVolumeDollar" << "0";
    QTest::newRow("negative integer") << QByteArray(R"({"minLocationTime":"-3"})") << "minLocationTime" << "-3";
    // A JSON number, unlike a string, is treated like a missing value, so timeReload keeps its
    // default of 60, as it does for an empty string, null or an array.
    QTest::newRow("JSON number is read as empty") << QByteArray(R"({"timeReload":5})") << "timeReload" << "60";
    QTest::newRow("empty string keeps default") << QByteArray(R"({"timeReload":""})") << "timeReload" << "60";
    QTest::newRow("null keeps default") << QByteArray(R"({"timeReload":null})") << "timeReload" << "60";
    QTest::newRow("array keeps default") << QByteArray(R"({"volumeDollarMinSpotBot":["1"]})") << "volumeDollarMinSpotBot" << "500000";
    QTest::newRow("futures threshold read") << QByteArray(R"({"volumeDollarMinFuturesTree":"7500000"})") << "volumeDollarMinFuturesTree" << "7500000";
    QTest::newRow("decimal with a dot") << QByteArray(R"({"maxPriceDist":"0.75"})") << "maxPriceDist" << "0.75";
    // Read under the German default locale set in readsRecords, where a comma is the decimal
    // separator, yet "0,75" still gives 0 and "0.75" gives 0.75.
    QTest::newRow("decimal comma gives 0") << QByteArray(R"({"maxPriceDist":"0,75"})") << "maxPriceDist" << "0";
    QTest::newRow("decimal exponent") << QByteArray(R"({"maxPriceDist":"1e-1"})") << "maxPriceDist" << "0.1";
    QTest::newRow("not-a-number gives 0") << QByteArray(R"({"maxPriceDist":"nan"})") << "maxPriceDist" << "0";
    QTest::newRow("infinity gives 0") << QByteArray(R"({"maxPriceDist":"inf"})") << "maxPriceDist" << "0";
    QTest::newRow("colour by hex") << QByteArray(R"({"colorOne":"#123456"})") << "colorOne" << "#123456";
    QTest::newRow("colour by name") << QByteArray(R"({"colorTree":"red"})") << "colorTree" << "#ff0000";
    QTest::newRow("word that is no colour") << QByteArray(R"({"colorOne":"sunset"})") << "colorOne" << "invalid";
    QTest::newRow("token copied as is") << QByteArray(R"({"tokenBoot":"123:AA-bb_cc"})") << "tokenBoot" << "123:AA-bb_cc";
    QTest::newRow("chat id in Cyrillic") << QByteArray(R"({"iDBootChat":"Чат-42"})") << "iDBootChat" << "Чат-42";
    QTest::newRow("futures bot minimum") << QByteArray(R"({"volumeDollarMinFuturestBot":"2500000"})") << "volumeDollarMinFuturestBot" << "2500000";
}

void TestSetting::readsRecords()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, name);
    QFETCH(QString, expected);

    writeFile(path_, json);
    // A default-constructed QLocale is a copy of the present default, kept to restore it after
    // reading.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Setting setting(path_, nullptr);
    const QJsonObject settings = setting.ReadSetting();
    Filter filter;
    BotFilter botFilter;
    Setting::readFilter(settings, filter);
    Setting::readBotFilter(settings, botFilter);
    // Restored before the comparison because a failing QCOMPARE returns at once, which would
    // otherwise leave the German default in place for every later test.
    QLocale::setDefault(saved);
    QCOMPARE(field(filter, botFilter, name), expected);
}

void TestSetting::readsMinimumsTimesTypical_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<double>("spot");
    QTest::addColumn<double>("futures");
    QTest::addColumn<int>("warnings");

    // warnings is how often the "not a number of at least 0" log line must appear; absent, empty
    // and zero values switch the check off without a warning.
    QTest::newRow("absent: off") << QByteArray(R"({"timeReload":"5"})") << 0.0 << 0.0 << 0;
    QTest::newRow("both read") << QByteArray(R"({"minTimesTypical":"10","minTimesTypicalFutures":"2.5"})") << 10.0 << 2.5 << 0;
    QTest::newRow("empty: off") << QByteArray(R"({"minTimesTypical":""})") << 0.0 << 0.0 << 0;
    QTest::newRow("zero: off") << QByteArray(R"({"minTimesTypicalFutures":"0"})") << 0.0 << 0.0 << 0;
    // Each of the two keys is judged on its own: "ten" gives 0 with one warning while the futures
    // value "4" is still read as 4.0.
    QTest::newRow("letters: off, said") << QByteArray(R"({"minTimesTypical":"ten","minTimesTypicalFutures":"4"})") << 0.0 << 4.0 << 1;
    QTest::newRow("negative: off, said") << QByteArray(R"({"minTimesTypicalFutures":"-3"})") << 0.0 << 0.0 << 1;
    QTest::newRow("infinite: off, said") << QByteArray(R"({"minTimesTypical":"inf"})") << 0.0 << 0.0 << 1;
    // Here a JSON number is refused with a warning, whereas the record fields in readsRecords fall
    // back to their default silently.
    QTest::newRow("a JSON number: off, said") << QByteArray(R"({"minTimesTypical":10})") << 0.0 << 0.0 << 1;
    QTest::newRow("decimal comma: off, said") << QByteArray(R"({"minTimesTypical":"2,5"})") << 0.0 << 0.0 << 1;
}

// The minimums × typical were not in older settings files: absent means
// off. A value that is no number is off too, says so, and stays in the file.
void TestSetting::readsMinimumsTimesTypical()
{
    QFETCH(QByteArray, json);
    QFETCH(double, spot);
    QFETCH(double, futures);
    QFETCH(int, warnings);

    writeFile(path_, json);
    // Created before the reading so that the warnings emitted while reading are captured and can
    // be counted.
    LogCapture log;
    Filter filter;
    filter.minTimesTypical = 7; // not a default anything falls back to
    filter.minTimesTypicalFutures = 7;
    // Both fields start at 7, so an expected 0 on the absent rows shows that readFilter writes 0
    // rather than leaving the field unchanged.
    Setting::readFilter(Setting(path_, nullptr).ReadSetting(), filter);
    QCOMPARE(filter.minTimesTypical, spot);
    QCOMPARE(filter.minTimesTypicalFutures, futures);
    QCOMPARE(log.count("not a number of at least 0; using 0 (off)"), warnings);
    // Reading never rewrites the file, not even when a value is refused.
    QCOMPARE(readFile(path_), json);
    // The other values are read as before.
    QCOMPARE(filter.minVolumeDollar, Filter().minVolumeDollar);
}

void TestSetting::readsLists_data()
{
    // A list is stored as a JSON array encoded inside a string; warns requires a warning starting
    // "settings: listSpots ", and unreadable is the flag readList sets through its pointer
    // argument.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("warns");
    QTest::addColumn<bool>("unreadable");

    QTest::newRow("two pairs in order") << QByteArray(R"({"listSpots":"[\"ETHUSDT\",\"BTCUSDT\"]"})")
                                        << QStringList{"ETHUSDT", "BTCUSDT"} << false << false;
    QTest::newRow("empty array") << QByteArray(R"({"listSpots":"[]"})") << QStringList{} << false << false;
    QTest::newRow("empty string") << QByteArray(R"({"listSpots":""})") << QStringList{} << false << false;
    QTest::newRow("absent") << QByteArray(R"({"listFutures":"[\"BTCUSDT\"]"})") << QStringList{} << false << false;
    // Text that does not parse as a JSON array gives an empty list and also sets the unreadable
    // flag, unlike an empty or absent value.
    QTest::newRow("text that is not JSON") << QByteArray(R"({"listSpots":"BTCUSDT,ETHUSDT"})") << QStringList{} << true << true;
    QTest::newRow("object instead of array") << QByteArray(R"({"listSpots":"{\"a\":1}"})") << QStringList{} << true << true;
    // A real JSON array rather than a string gives an empty list with neither a warning nor the
    // flag.
    QTest::newRow("a real array is not text") << QByteArray(R"({"listSpots":["BTCUSDT"]})") << QStringList{} << false << false;
    QTest::newRow("an empty box comes back as saved") << QByteArray(R"({"listSpots":"[\"\"]"})") << QStringList{""} << false << false;
    // Elements that are not strings (5 and null) become empty strings in their places and cause a
    // warning, but the list is still read, so the flag stays clear.
    QTest::newRow("every element is read, as a string")
        << QByteArray(R"({"listSpots":"[\"BTCUSDT\",5,\"\",null,\"XRPUSDT\"]"})")
        << QStringList{"BTCUSDT", "", "", "", "XRPUSDT"} << true << false;
}

void TestSetting::readsLists()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, expected);
    QFETCH(bool, warns);
    QFETCH(bool, unreadable);

    // Registering the message beforehand makes it required: the test fails if readList does not
    // emit it.
    if (warns)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^settings: listSpots "));
    // Parsed straight from bytes, without a file; the non-empty check catches a row whose own JSON
    // is malformed, which would make every lookup come back absent.
    const QJsonObject settings = QJsonDocument::fromJson(json).object();
    QVERIFY(!settings.isEmpty());
    bool flagged = false;
    QCOMPARE(Setting::readList(settings, "listSpots", &flagged), expected);
    QCOMPARE(flagged, unreadable);
}

// Each row: the file before (or none), the key and value written, and the
// exact file afterwards: compact, keys sorted, other keys untouched.
void TestSetting::writes_data()
{
    // after holds the exact bytes expected: compact output with keys in sorted order, each other
    // key and its value kept as it was.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("no file yet") << QByteArray() << "i18n" << "en_EN" << QByteArray(R"({"i18n":"en_EN"})");
    // A zero-byte file is handled like a missing one, and no .bad copy is made of it.
    QTest::newRow("empty file") << QByteArray("") << "i18n" << "ru_RU" << QByteArray(R"({"i18n":"ru_RU"})");
    QTest::newRow("ten other keys survive, sorted")
        << QByteArray(R"({"widthMain":"900","heightMain":"700","showMaxSize":"false","styleTheme":"MaterialDark",)"
                      R"("listSpots":"[\"BTCUSDT\"]","listFutures":"[]","timeReload":"30","tokenBoot":"t",)"
                      R"("iDBootChat":"c","colorOne":"#000000"})")
        << "i18n" << "ru_RU"
        << QByteArray(R"({"colorOne":"#000000","heightMain":"700","i18n":"ru_RU","iDBootChat":"c","listFutures":"[]",)"
                      R"("listSpots":"[\"BTCUSDT\"]","showMaxSize":"false","styleTheme":"MaterialDark","timeReload":"30",)"
                      R"("tokenBoot":"t","widthMain":"900"})");
    QTest::newRow("existing key replaced") << QByteArray(R"({"styleTheme":"MaterialDark"})") << "styleTheme" << ""
                                           << QByteArray(R"({"styleTheme":""})");
    QTest::newRow("pretty file becomes compact")
        << QByteArray("{\n    \"b\": \"2\",\n    \"a\": \"1\"\n}\n") << "c" << "3" << QByteArray(R"({"a":"1","b":"2","c":"3"})");
    // Values that are not strings are written back with their own JSON types.
    QTest::newRow("values of other types are kept as they are")
        << QByteArray(R"({"n":5,"arr":[1,2]})") << "widthMain" << "800"
        << QByteArray(R"({"arr":[1,2],"n":5,"widthMain":"800"})");
    // The list is passed already as JSON text and stored as one string, so its quotes come back
    // escaped.
    QTest::newRow("list written as JSON text")
        << QByteArray("{}") << "listFutures" << R"(["BTCUSDT","ETHUSDT"])"
        << QByteArray(R"({"listFutures":"[\"BTCUSDT\",\"ETHUSDT\"]"})");
}

void TestSetting::writes()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);

    // Only the "no file yet" row leaves the file absent; every other row creates it from before,
    // even when before is empty.
    if (!QTest::currentDataTag() || QByteArray(QTest::currentDataTag()) != "no file yet")
        writeFile(path_, before);
    Setting setting(path_, nullptr);
    QVERIFY(setting.WriteSetting(key, value));
    QCOMPARE(readFile(path_), after);
    // A new read returns the value just written, so the write and the read agree.
    QCOMPARE(setting.ReadSetting().value(key).toString(), value);
    // None of these files counts as unreadable, so nothing is set aside as .bad.
    QVERIFY(!QFile::exists(path_ + ".bad"));
}

void TestSetting::nonAsciiRoundTrip()
{
    Setting setting(path_, nullptr);
    const QString chat = QStringLiteral("Чат «рынок» €");
    QVERIFY(setting.WriteSetting("iDBootChat", chat));
    // The map overload writes both keys with a single call.
    QVERIFY(setting.WriteSetting(QMap<QString, QString>{{"tokenBoot", "123:ÄÖ"}, {"timeReload", "15"}}));
    const QJsonObject back = Setting(path_, nullptr).ReadSetting();
    QCOMPARE(back.value("iDBootChat").toString(), chat);
    QCOMPARE(back.value("tokenBoot").toString(), QStringLiteral("123:ÄÖ"));
    QCOMPARE(back.value("timeReload").toString(), QStringLiteral("15"));
    QVERIFY(readFile(path_).contains(chat.toUtf8())); // stored as UTF-8 text, not escaped
}

void TestSetting::malformedFileIsKeptAside_data()
{
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("truncated object") << QByteArray(R"({"widthMain":"900","tokenBoot":"secr)");
    QTest::newRow("array") << QByteArray(R"(["widthMain","900"])");
    QTest::newRow("bare string") << QByteArray(R"("hello")");
    // The length 4 is given explicitly so that the leading zero byte is kept in the content.
    QTest::newRow("binary junk") << QByteArray("\x00\xff\xfe{", 4);
}

void TestSetting::malformedFileIsKeptAside()
{
    QFETCH(QByteArray, content);

    writeFile(path_, content);
    Setting setting(path_, nullptr);
    // Reading malformed content warns and returns an empty object, leaving the file as it was.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is not a JSON object"));
    QVERIFY(setting.ReadSetting().isEmpty());
    QCOMPARE(readFile(path_), content); // reading changes nothing

    // Writing reads the file again, so the same warning comes twice; the write then moves the old
    // bytes to setting.set.bad and leaves a file holding only the new key, so the keys of a
    // truncated file survive only in the .bad copy.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is not a JSON object"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("kept the unreadable .* as .*setting\\.set\\.bad"));
    QVERIFY(setting.WriteSetting("widthMain", "1024"));
    QCOMPARE(readFile(path_ + ".bad"), content);
    QCOMPARE(readFile(path_), QByteArray(R"({"widthMain":"1024"})"));
}

void TestSetting::unreadableFileIsNotOverwritten()
{
    // A folder where the file should be cannot be read (even by root).
    QVERIFY(QDir(dir_->path()).mkpath("data/setting.set"));
    // Unlike malformed content, a path that cannot be read is not moved aside: the write is
    // refused, returns false and leaves the folder where it is.
    Setting setting(path_, nullptr);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be read"));
    QVERIFY(setting.ReadSetting().isEmpty());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be read"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not writing i18n - the existing file could not be read"));
    QVERIFY(!setting.WriteSetting("i18n", "en_EN"));
    QVERIFY(QFileInfo(path_).isDir());
}

void TestSetting::missingFolder()
{
    // The default Setting uses a relative path, so the working directory is moved to an empty
    // folder that has no data subfolder.
    const QString saved = QDir::currentPath();
    QTemporaryDir work;
    QVERIFY(QDir::setCurrent(work.path()));
    Setting setting; // the program's own path, relative to the working directory
    QCOMPARE(setting.path(), QStringLiteral("./data/setting.set"));
    // Reading before the folder exists gives an empty object; only the write creates the folder,
    // and reports doing so with an info message.
    const QJsonObject read = setting.ReadSetting();
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("created the folder .*data$"));
    const bool written = setting.WriteSetting("showMaxSize", "true");
    const QByteArray content = readFile(work.filePath("data/setting.set"));
    // The old directory is restored before any check, because a failing check returns at once and
    // would leave the process inside a folder deleted when work goes out of scope.
    QDir::setCurrent(saved);
    QVERIFY(read.isEmpty());
    QVERIFY(written);
    QCOMPARE(content, QByteArray(R"({"showMaxSize":"true"})"));
}

// A full disk (simulated with a file-size limit, which binds root too)
// makes the write fail: the old file must be left as it was.
void TestSetting::failedWriteKeepsTheOldFile()
{
    const QByteArray before = R"({"i18n":"ru_RU","widthMain":"900"})";
    writeFile(path_, before);

    // Going past the size limit would otherwise end the process with SIGXFSZ; with the signal
    // ignored, the write fails with an error instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
    rlimit tight = saved;
    // The 34 bytes of before fit under 64, but a file carrying a 200-character token does not, so
    // only the new write can fail.
    tight.rlim_cur = 64;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &tight) == 0);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not write tokenBoot .*previous content"));
    const bool written = Setting(path_, nullptr).WriteSetting("tokenBoot", QString(200, QLatin1Char('x')));
    // Restored straight after the write, before the checks, so that a failing check cannot leave
    // later tests under the 64-byte limit.
    setrlimit(RLIMIT_FSIZE, &saved);

    QVERIFY(!written);
    QCOMPARE(readFile(path_), before);
    // Only setting.set remains in the folder, so no file the failed write created was left behind.
    QCOMPARE(QDir(dir_->filePath("data")).entryList(QDir::Files), QStringList{"setting.set"}); // no temporary left
}

// GUILESS: a QCoreApplication is enough, since no widget is created.
QTEST_GUILESS_MAIN(TestSetting)
#include "tst_setting.moc"
