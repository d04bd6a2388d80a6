// The two Telegram dialogs driven through their widgets: what they show,
// what OK saves and applies, what Cancel leaves, and the test button.
#include "BotFilter.h"
#include "Child.h"
#include "Data.h"
#include "Endpoints.h"
#include "HttpResponder.h"
#include "LevelSetting.h"
#include "ListedPairs.h"
#include "SignalSet.h"
#include "TelegramFixture.h"
#include "TelegramOutbox.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>
#include <QUrlQuery>

namespace {

const QString kToken = TelegramFixture::token();
using TelegramFixture::level;
// Parallel to kKeys: the field at index i of kEdits is saved under the JSON key at the same index
// of kKeys, so "minVolSpot" is written as "volumeDollarMinSpotBot". The same order is used for the
// expected texts, the typed rows and the parsed columns in the SignalSet tests.
const QStringList kEdits = {"timeReload", "maxPriceDist", "minLocationTime", "minVolSpot",
                            "minVolFutures", "tokenBoot", "iDBootChat"};
const QStringList kKeys = {"timeReload", "maxPriceDist", "minLocationTime", "volumeDollarMinSpotBot",
                           "volumeDollarMinFuturestBot", "tokenBoot", "iDBootChat"};

// Returns null when the dialog has no such child, so callers check it with QVERIFY2 before reading
// its text.
QLineEdit* edit(QDialog& dialog, const QString& name)
{
    return dialog.findChild<QLineEdit*>(name);
}

// Types into the named field; false when the dialog has none.
bool type(QDialog& dialog, const QString& name, const QString& text)
{
    QLineEdit* field = nullptr;
    if (!findChecked(&dialog, name, &field))
        return false;
    field->setText(text);
    return true;
}

// Clicks a button of the dialog's button box; false when it has none.
bool press(QDialog& dialog, QDialogButtonBox::StandardButton which)
{
    QDialogButtonBox* box = nullptr;
    if (!findChecked(&dialog, QStringLiteral("buttonBox"), &box) || !box->button(which))
        return false;
    box->button(which)->click();
    return true;
}

// The path is relative, so it reads the file inside the temporary directory that init() made
// current. A missing or unreadable file gives an empty object, and so does text that is not a JSON
// object.
QJsonObject settingsFile()
{
    QFile f(QStringLiteral("data/setting.set"));
    if (!f.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(f.readAll()).object();
}

Symbol record(const QString& pair, double tec)
{
    return TelegramFixture::Record(pair, tec);
}

// "PAIR|below|price" for each level, the price in the shortest text that
// reads back as exactly the same number.
QStringList described(const QVector<SymbolLebel>& levels)
{
    // Comparing these strings compares exact prices, so a price rounded by the dialog's display
    // shows up as a different string. The expected rows in the data tables write "below" as 0, 1
    // or -1.
    QStringList out;
    for (const SymbolLebel& l : levels)
        out << QStringLiteral("%1|%2|%3").arg(l.symbol).arg(l.below).arg(
            QString::number(l.price, 'g', QLocale::FloatingPointShortest));
    return out;
}

} // namespace

// Each test gets a fresh working directory, watch lists, Data and BotFilter from init(). The HTTP
// responder and the outbox live for the whole run.
class TestTelegramDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void signalSetShowsTheSettings();
    void signalSetSavesAsTypedThenParses_data();
    void signalSetSavesAsTypedThenParses();
    void signalSetCancelChangesNothing();
    void testButtonSendsWhatIsTyped();
    void testButtonWithAShortChatIdSendsNothing();

    void levelSettingForm();
    void levelSettingShowsTheFirstTwentyLevels();
    void levelSettingShowsLevelsAtTheTick();
    void levelSettingAccept_data();
    void levelSettingAccept();
    void levelSettingUndecidedLevels_data();
    void levelSettingUndecidedLevels();
    void levelSettingCancelKeepsTheLists();
    void dialogsFollowTheLanguage();

private:
    // The outbox sends to this local responder. Its request log is kept across tests, so tests
    // compare against a count taken just before the click.
    HttpResponder server;
    TelegramOutbox* outbox = nullptr;
    // Restored in cleanup(), so the temporary directory is no longer current when it is deleted.
    QString originalDir;
    QTemporaryDir* work = nullptr;
    // Owned here and handed to Data and to LevelSetting by pointer. They are cleared in init(), so
    // a test starts with empty watch lists.
    QStringList spotList, futuresList;
    Data* data = nullptr;
    // Reset to a default BotFilter in init(). Tests rely on its defaults, such as timeReload 60
    // and an empty token.
    BotFilter bot;
};

void TestTelegramDialogs::initTestCase()
{
    // The responder must be listening before the outbox is made, because the outbox is pointed at
    // it.
    QVERIFY(server.listen());
    outbox = TelegramFixture::acceptingOutbox(server, this);
    originalDir = QDir::currentPath();
}

void TestTelegramDialogs::init()
{
    // The dialogs write "./data/setting.set".
    work = new QTemporaryDir;
    QVERIFY(work->isValid());
    QVERIFY(QDir(work->path()).mkdir(QStringLiteral("data")));
    QVERIFY(QDir::setCurrent(work->path()));
    spotList.clear();
    futuresList.clear();
    // A new Data for each test, so levels and records added by one test never reach the next.
    data = new Data;
    data->setList(&spotList);
    data->setListFutures(&futuresList);
    bot = BotFilter();
}

void TestTelegramDialogs::cleanup()
{
    // Switch back before deleting, so the directory being removed is not the current one.
    QDir::setCurrent(originalDir);
    delete work;
    delete data;
}

void TestTelegramDialogs::signalSetShowsTheSettings()
{
    // Fields not set here keep their defaults, which gives the "60", "25", "500000" and "1000000"
    // expected below.
    bot.maxPriceDist = 0.123456789;
    bot.tokenBoot = kToken;
    bot.iDBootChat = QStringLiteral("-100123");
    SignalSet dialog(outbox);
    dialog.setFilter(&bot);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Настройка сигнала Telegram Bot"));
    TM_CHILD(QPushButton, test, &dialog, QStringLiteral("testBotTel"));
    QCOMPARE(test->text(), QStringLiteral("Тест бота"));
    // 0.123456789 is shown as "0.123457": six significant digits, rounded.
    const QStringList expected = {"60", "0.123457", "25", "500000", "1000000", kToken, "-100123"};
    for (int i = 0; i < kEdits.size(); ++i) {
        QVERIFY2(edit(dialog, kEdits[i]), qPrintable(kEdits[i]));
        QCOMPARE(edit(dialog, kEdits[i])->text(), expected[i]);
    }
}

void TestTelegramDialogs::signalSetSavesAsTypedThenParses_data()
{
    // The file keeps each text as typed, while the BotFilter gets the parsed value. Both are
    // checked after OK.
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QVariantList>("parsed"); // the BotFilter fields in the same order

    QTest::newRow("numbers") << QStringList{"30", "0.75", "10", "750000", "2000000", kToken, "-100123"}
                             << QVariantList{30, 0.75, 10, 750000, 2000000, kToken, "-100123"};
    // Parsing uses the whole text: "12abc" is not 10-something but 0, and "1e6" in an integer
    // field is 0. Text fields such as the token are taken as typed, even a single letter.
    QTest::newRow("text that is not a number is 0")
        << QStringList{"abc", "x", "12abc", "1e6", "", "t", "ab"} << QVariantList{0, 0.0, 0, 0, 0, "t", "ab"};
    // Integer fields reject fractions ("1.5" and "500000.0" give 0) but take a sign ("-1"). "0,5"
    // is not a double here, so maxPriceDist becomes 0.0. Empty token and chat id are saved empty.
    QTest::newRow("integers are whole numbers") << QStringList{"1.5", "0,5", "7", "500000.0", "-1", "", ""}
                                                << QVariantList{0, 0.0, 7, 0, -1, "", ""};
}

void TestTelegramDialogs::signalSetSavesAsTypedThenParses()
{
    QFETCH(QStringList, typed);
    QFETCH(QVariantList, parsed);
    SignalSet dialog(outbox);
    dialog.setFilter(&bot);
    for (int i = 0; i < kEdits.size(); ++i)
        QVERIFY(type(dialog, kEdits[i], typed[i]));
    QVERIFY(press(dialog, QDialogButtonBox::Ok));

    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Exactly seven keys must be written, with no extras.
    const QJsonObject saved = settingsFile();
    QCOMPARE(saved.size(), kKeys.size());
    for (int i = 0; i < kKeys.size(); ++i)
        QCOMPARE(saved.value(kKeys[i]).toString(), typed[i]);
    QCOMPARE(bot.timeReload, parsed[0].toInt());
    QCOMPARE(bot.maxPriceDist, parsed[1].toDouble());
    QCOMPARE(bot.minLocationTime, parsed[2].toInt());
    QCOMPARE(bot.volumeDollarMinSpotBot, parsed[3].toInt());
    QCOMPARE(bot.volumeDollarMinFuturestBot, parsed[4].toInt());
    QCOMPARE(bot.tokenBoot, parsed[5].toString());
    QCOMPARE(bot.iDBootChat, parsed[6].toString());
}

void TestTelegramDialogs::signalSetCancelChangesNothing()
{
    SignalSet dialog(outbox);
    dialog.setFilter(&bot);
    QVERIFY(type(dialog, QStringLiteral("timeReload"), QStringLiteral("5")));
    QVERIFY(type(dialog, QStringLiteral("tokenBoot"), kToken));
    QVERIFY(press(dialog, QDialogButtonBox::Cancel));
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // 60 and the empty token are the BotFilter defaults from init(), so this shows nothing typed
    // reached the filter.
    QCOMPARE(bot.timeReload, 60);
    QVERIFY(bot.tokenBoot.isEmpty());
    QVERIFY(!QFile::exists(QStringLiteral("data/setting.set")));
}

void TestTelegramDialogs::testButtonSendsWhatIsTyped()
{
    // Differs from what is typed, to show that the test button uses the field texts and not the
    // filter's saved values.
    bot.tokenBoot = QStringLiteral("saved-token-that-is-not-used");
    bot.iDBootChat = QStringLiteral("111");
    SignalSet dialog(outbox);
    dialog.setFilter(&bot);
    QVERIFY(type(dialog, QStringLiteral("tokenBoot"), kToken));
    QVERIFY(type(dialog, QStringLiteral("iDBootChat"), QStringLiteral("-100987")));
    TM_CHILD(QPushButton, test, &dialog, QStringLiteral("testBotTel"));
    const int before = server.requests().size();
    QTest::mouseClick(test, Qt::LeftButton);
    // Sending is asynchronous, so poll until the responder has logged the request.
    QTRY_COMPARE(server.requests().size(), before + 1);

    const QString target = server.requests().last().path;
    // The token goes in the path as /bot<token>/sendMessage, and chat_id and text go in the query.
    QVERIFY(target.startsWith(QStringLiteral("/bot") + kToken + QStringLiteral("/sendMessage?")));
    const QUrlQuery query(QUrl(target).query());
    QCOMPARE(query.queryItemValue(QStringLiteral("chat_id")), QStringLiteral("-100987"));
    QCOMPARE(query.queryItemValue(QStringLiteral("text")), QStringLiteral("TEST"));
    // Neither saved nor applied.
    QCOMPARE(bot.iDBootChat, QStringLiteral("111"));
    QVERIFY(!QFile::exists(QStringLiteral("data/setting.set")));
    // Wait until the outbox is idle, so no pending send spills into the next test.
    QTRY_VERIFY(!outbox->isBusy());
}

void TestTelegramDialogs::testButtonWithAShortChatIdSendsNothing()
{
    SignalSet dialog(outbox);
    dialog.setFilter(&bot);
    QVERIFY(type(dialog, QStringLiteral("tokenBoot"), kToken));
    // A two-character chat id counts as too short, while the three-character "123" below is
    // accepted.
    QVERIFY(type(dialog, QStringLiteral("iDBootChat"), QStringLiteral("12")));
    TM_CHILD(QPushButton, test, &dialog, QStringLiteral("testBotTel"));
    const int before = server.requests().size();
    QTest::mouseClick(test, Qt::LeftButton);
    // Idle right after the click means nothing was queued for the short id.
    QVERIFY(!outbox->isBusy());
    // A test with a usable id goes after anything the short one sent, so
    // once it has arrived it must be the only new request.
    QVERIFY(type(dialog, QStringLiteral("iDBootChat"), QStringLiteral("123")));
    QTest::mouseClick(test, Qt::LeftButton);
    QTRY_VERIFY(server.requests().size() > before);
    QTRY_VERIFY(!outbox->isBusy());
    // Exactly one new request, and it carries "123", proves the click with "12" sent nothing.
    QCOMPARE(server.requests().size(), before + 1);
    QCOMPARE(QUrlQuery(QUrl(server.requests().last().path).query()).queryItemValue(QStringLiteral("chat_id")),
             QStringLiteral("123"));
}

void TestTelegramDialogs::levelSettingForm()
{
    // Checked with no setData() call: the form itself provides the titles, tabs and 20-row tables.
    LevelSetting dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Уровни Telegram"));
    TM_CHILD(QTabWidget, tabs, &dialog, QStringLiteral("tabWidget"));
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->widget(0)->objectName(), QStringLiteral("tabSpot"));
    // Object names are used as they stand, including "tabFuteres".
    QCOMPARE(tabs->widget(1)->objectName(), QStringLiteral("tabFuteres"));
    QCOMPARE(tabs->tabText(0), QStringLiteral("Спот"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Фьючерс"));
    for (const QString& name : {QStringLiteral("tableWidgetSpot"), QStringLiteral("tableWidgetFuteres")}) {
        auto* table = dialog.findChild<QTableWidget*>(name);
        QVERIFY2(table, qPrintable(name));
        QCOMPARE(table->rowCount(), 20);
        QCOMPARE(table->columnCount(), 2);
        QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Символ"));
        QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("Уровень"));
        QCOMPARE(table->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
    }
    TM_CHILD(QTableWidget, futuresTable, &dialog, QStringLiteral("tableWidgetFuteres"));
    // The futures table must sit inside the second tab, not merely exist somewhere in the dialog.
    QVERIFY(tabs->widget(1)->isAncestorOf(futuresTable));
}

void TestTelegramDialogs::levelSettingShowsTheFirstTwentyLevels()
{
    // Twenty-one spot levels, one more than the table's 20 rows.
    for (int i = 0; i < 21; ++i)
        data->levelsSpot << level(QStringLiteral("P%1USDT").arg(i), 0, 100 + i);
    data->levelsSpot[0].price = 0.000123456789;
    data->levelsFutures << level(QStringLiteral("BTCUSDT"), 1, 25000.5);
    LevelSetting dialog;
    dialog.setData(&bot, &spotList, &futuresList, data);
    TM_CHILD(QTableWidget, spot, &dialog, QStringLiteral("tableWidgetSpot"));
    TM_CHILD(QTableWidget, futures, &dialog, QStringLiteral("tableWidgetFuteres"));
    QCOMPARE(spot->rowCount(), 20);
    QCOMPARE(spot->item(0, 0)->text(), QStringLiteral("P0USDT"));
    // No exchange info is set, so no tick is known and the price is shown with all its digits.
    QCOMPARE(spot->item(0, 1)->text(), QStringLiteral("0.000123456789")); // no tick known: every digit
    QCOMPARE(spot->item(19, 0)->text(), QStringLiteral("P19USDT"));
    QCOMPARE(spot->item(19, 1)->text(), QStringLiteral("119"));
    QCOMPARE(futures->item(0, 0)->text(), QStringLiteral("BTCUSDT"));
    QCOMPARE(futures->item(0, 1)->text(), QStringLiteral("25000.5"));
    // Only one futures level exists, so the second row has no item at all.
    QVERIFY(!futures->item(1, 0));

    // Accepted as shown: the 21st is gone, the others stay.
    for (int i = 0; i < 21; ++i) {
        spotList << QStringLiteral("P%1USDT").arg(i);
        data->spots << record(QStringLiteral("P%1USDT").arg(i), 50);
    }
    QVERIFY(press(dialog, QDialogButtonBox::Ok));
    // The 21st level was never shown in the table, so it is dropped on accept.
    QCOMPARE(data->levelsSpot.size(), 20);
    QCOMPARE(data->levelsSpot.last().symbol, QStringLiteral("P19USDT"));
    // The first level keeps its exact value, so the price shown in full reads back as the same
    // number.
    QCOMPARE(data->levelsSpot.first().price, 0.000123456789);
}

// Levels are shown at their pair's tick, and one typed finer than the tick
// in full; accepted as shown, each keeps its exact price.
void TestTelegramDialogs::levelSettingShowsLevelsAtTheTick()
{
    // Ticks of 0.01 for BTCUSDT and 0.00000001 for PEPEUSDT. The third level, 101234.567, is finer
    // than the 0.01 tick, so it is shown in full rather than as 101234.57.
    data->setExchangeInfo(Market::Spot,
                          QJsonArray{listedPair("BTCUSDT", "0.01000000"), listedPair("PEPEUSDT", "0.00000001")});
    data->levelsSpot << level("BTCUSDT", 0, 101234.56) << level("PEPEUSDT", 1, 0.0000823)
                     << level("BTCUSDT", 0, 101234.567);
    spotList << "BTCUSDT" << "PEPEUSDT";
    // Both prices are set so the stored directions come out the same again: 101234.56 is above
    // 101000 (0), and 0.0000823 is below 0.0000824 (1).
    data->spots << record("BTCUSDT", 101000) << record("PEPEUSDT", 0.0000824);
    // Copied before the dialog opens, so pair, direction and exact price can all be compared after
    // OK.
    const QVector<SymbolLebel> before = data->levelsSpot;

    LevelSetting dialog;
    dialog.setData(&bot, &spotList, &futuresList, data);
    TM_CHILD(QTableWidget, spot, &dialog, QStringLiteral("tableWidgetSpot"));
    QCOMPARE(spot->item(0, 1)->text(), QStringLiteral("101234.56"));
    QCOMPARE(spot->item(1, 1)->text(), QStringLiteral("0.0000823"));
    QCOMPARE(spot->item(2, 1)->text(), QStringLiteral("101234.567"));
    QVERIFY(press(dialog, QDialogButtonBox::Ok));
    QCOMPARE(described(data->levelsSpot), described(before));
}

void TestTelegramDialogs::levelSettingAccept_data()
{
    QTest::addColumn<bool>("futures");   // which table the rows go in
    // A row without "|" leaves the level cell with no item at all, which is different from an
    // empty text.
    QTest::addColumn<QStringList>("rows"); // "PAIR|LEVEL"; without "|" only the first cell exists
    QTest::addColumn<QStringList>("watched");
    QTest::addColumn<QStringList>("prices"); // "PAIR=tecPrice", the market's density records
    QTest::addColumn<QStringList>("expected");

    const QStringList btc{"BTCUSDT"};
    const QStringList btcPrice{"BTCUSDT=27000"};
    // With the record at 27000: 30000 is above (0), 25000 is below (1), and a level equal to the
    // price counts as 0.
    QTest::newRow("direction from the price") << false << QStringList{"BTCUSDT|30000", "BTCUSDT|25000", "BTCUSDT|27000"}
                                              << btc << btcPrice
                                              << QStringList{"BTCUSDT|0|30000", "BTCUSDT|1|25000", "BTCUSDT|0|27000"};
    // The pair text is trimmed and upper-cased before it is matched against the watch list.
    QTest::newRow("pair typed in lower case") << false << QStringList{" btcusdt |30000"} << btc << btcPrice
                                              << QStringList{"BTCUSDT|0|30000"};
    // ETHUSDT has a record but is not watched, so only the BTCUSDT row survives.
    QTest::newRow("pair not on the watch list") << false << QStringList{"ETHUSDT|2000", "BTCUSDT|30000"} << btc
                                                << QStringList{"BTCUSDT=27000", "ETHUSDT=1900"}
                                                << QStringList{"BTCUSDT|0|30000"};
    QTest::newRow("levels that are not positive") << false << QStringList{"BTCUSDT|0", "BTCUSDT|-5", "BTCUSDT|abc", "BTCUSDT|"}
                                                  << btc << btcPrice << QStringList{};
    QTest::newRow("a row with one cell") << false << QStringList{"BTCUSDT"} << btc << btcPrice << QStringList{};
    // ETHUSDT is watched but has no density record, so its direction cannot be set and the row is
    // dropped.
    QTest::newRow("pair without a density record") << false << QStringList{"ETHUSDT|2000"}
                                                   << QStringList{"BTCUSDT", "ETHUSDT"} << btcPrice << QStringList{};
    // BTCUSDT is on the watch list twice, so one typed row yields two identical levels.
    QTest::newRow("one level per duplicate watch-list entry")
        << false << QStringList{"BTCUSDT|30000"} << QStringList{"BTCUSDT", "ETHUSDT", "BTCUSDT"} << btcPrice
        << QStringList{"BTCUSDT|0|30000", "BTCUSDT|0|30000"};
    QTest::newRow("no densities at all") << false << QStringList{"BTCUSDT|30000"} << btc << QStringList{} << QStringList{};
    QTest::newRow("empty watch list") << false << QStringList{"BTCUSDT|30000"} << QStringList{} << btcPrice
                                      << QStringList{};
    // BTCUSDT is on the spot list (set below) and has a futures record, but it is not on the
    // futures list, so only ETHUSDT is kept: 1800 below 1900 gives 1.
    QTest::newRow("futures table, futures list and prices")
        << true << QStringList{"ETHUSDT|1800", "BTCUSDT|26000"} << QStringList{"ETHUSDT"}
        << QStringList{"ETHUSDT=1900", "BTCUSDT=27000"} << QStringList{"ETHUSDT|1|1800"};
}

void TestTelegramDialogs::levelSettingAccept()
{
    QFETCH(bool, futures);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, watched);
    QFETCH(QStringList, prices);
    QFETCH(QStringList, expected);

    // The other market is set up so that anything read from it by mistake
    // would show.
    QStringList& list = futures ? futuresList : spotList;
    QStringList& other = futures ? spotList : futuresList;
    list = watched;
    other = QStringList{"BTCUSDT", "ETHUSDT"};
    QVector<Symbol>& records = futures ? data->futures : data->spots;
    for (const QString& p : prices)
        records << record(p.section('=', 0, 0), p.section('=', 1).toDouble());
    (futures ? data->spots : data->futures) << record("BTCUSDT", 1) << record("ETHUSDT", 1);
    // Whatever the lists held before is replaced by the tables.
    data->levelsSpot << level("OLDUSDT", 0, 1);
    data->levelsFutures << level("OLDUSDT", 0, 1);

    LevelSetting dialog;
    dialog.setData(&bot, &spotList, &futuresList, data);
    TM_CHILD(QTableWidget, table, &dialog, futures ? QStringLiteral("tableWidgetFuteres") : QStringLiteral("tableWidgetSpot"));
    TM_CHILD(QTableWidget, otherTable, &dialog, futures ? QStringLiteral("tableWidgetSpot") : QStringLiteral("tableWidgetFuteres"));
    // Clear both tables, so the OLDUSDT levels shown on opening are gone and only the rows typed
    // below remain.
    otherTable->clearContents();
    table->clearContents();
    for (int i = 0; i < rows.size(); ++i) {
        table->setItem(i, 0, new QTableWidgetItem(rows[i].section('|', 0, 0)));
        if (rows[i].contains('|'))
            table->setItem(i, 1, new QTableWidgetItem(rows[i].section('|', 1)));
    }
    QVERIFY(press(dialog, QDialogButtonBox::Ok));

    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(described(futures ? data->levelsFutures : data->levelsSpot), expected);
    // The other table was cleared, so accepting leaves that market with no levels, not with
    // OLDUSDT.
    QVERIFY((futures ? data->levelsSpot : data->levelsFutures).isEmpty());
}

void TestTelegramDialogs::levelSettingUndecidedLevels_data()
{
    // "below" -1 marks an undecided level.
    QTest::addColumn<QStringList>("before");   // "PAIR|below|price", the spot levels when the dialog opens
    QTest::addColumn<QStringList>("edited");   // "row|text": level cells changed before OK
    QTest::addColumn<QStringList>("records");  // "PAIR=tecPrice", "~" after it: not live
    QTest::addColumn<QStringList>("expected");

    const QStringList undecided{"BTCUSDT|-1|30000"};
    QTest::newRow("undecided, shown unchanged, pair without a record")
        << undecided << QStringList{} << QStringList{"ETHUSDT=1900"} << undecided;
    QTest::newRow("undecided, shown unchanged, no densities at all")
        << undecided << QStringList{} << QStringList{} << undecided;
    // With "~" the record exists but is not live, so it must not be used to decide the level.
    QTest::newRow("undecided, shown unchanged, its record not live")
        << undecided << QStringList{} << QStringList{"BTCUSDT=27000~"} << undecided;
    QTest::newRow("undecided and decided side by side")
        << QStringList{"BTCUSDT|-1|30000", "BTCUSDT|1|25000"} << QStringList{} << QStringList{"BTCUSDT=27000"}
        << QStringList{"BTCUSDT|-1|30000", "BTCUSDT|1|25000"};
    // An edited undecided level is decided from the live price: 26000 below 27000 gives 1.
    QTest::newRow("undecided, price edited: decided from the live price")
        << undecided << QStringList{"0|26000"} << QStringList{"BTCUSDT=27000"} << QStringList{"BTCUSDT|1|26000"};
    QTest::newRow("undecided, price edited, pair without a price: dropped")
        << undecided << QStringList{"0|26000"} << QStringList{"ETHUSDT=1900"} << QStringList{};
    // A decided level whose record has gone stale is stored as undecided (-1), not kept with its
    // old direction.
    QTest::newRow("decided level whose record is no longer live: stored undecided")
        << QStringList{"BTCUSDT|0|30000"} << QStringList{} << QStringList{"BTCUSDT=27000~"} << undecided;
    // The two prices differ only after the sixth digit. Both must survive as separate levels with
    // their exact prices, not be merged into one.
    QTest::newRow("two undecided levels 6 digits cannot tell apart")
        << QStringList{"BTCUSDT|-1|101234.56", "BTCUSDT|-1|101234.57"} << QStringList{} << QStringList{"ETHUSDT=1900"}
        << QStringList{"BTCUSDT|-1|101234.56", "BTCUSDT|-1|101234.57"};
    // Right after a start the densities are not there yet: a level the user
    // did not touch must not be lost by pressing OK.
    QTest::newRow("decided, shown unchanged, no densities at all: kept as it was")
        << QStringList{"BTCUSDT|1|25000", "BTCUSDT|0|101234.56"} << QStringList{} << QStringList{}
        << QStringList{"BTCUSDT|1|25000", "BTCUSDT|0|101234.56"};
    // Unlike the untouched case above, an edited level with no density record at all is dropped.
    QTest::newRow("decided, edited, no densities at all: dropped")
        << QStringList{"BTCUSDT|1|25000"} << QStringList{"0|26000"} << QStringList{} << QStringList{};
    // Row 0 has no item yet, so the test fills in BTCUSDT. With only a stale record, the new level
    // is stored undecided.
    QTest::newRow("new level, record not live: stored undecided")
        << QStringList{} << QStringList{"0|26000"} << QStringList{"BTCUSDT=27000~"}
        << QStringList{"BTCUSDT|-1|26000"};
}

// Levels placed on a chart while their pair had no live price are undecided
// (the alert watcher settles them from the first live price); accepting the
// level dialog rebuilds the lists and must neither drop them nor decide them
// from a price that is not live.
void TestTelegramDialogs::levelSettingUndecidedLevels()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, edited);
    QFETCH(QStringList, records);
    QFETCH(QStringList, expected);

    // Both pairs are watched, so a level is never dropped for being off the watch list.
    spotList = QStringList{"BTCUSDT", "ETHUSDT"};
    for (const QString& r : records) {
        Symbol s = record(r.section('=', 0, 0), r.section('=', 1).remove('~').toDouble());
        if (r.endsWith('~'))
            s.confirmedSteadyMs = Clock::system().steadyMs() - Symbol::kLiveMs - 1000;
        data->spots << s;
    }
    for (const QString& l : before)
        data->levelsSpot << level(l.section('|', 0, 0), l.section('|', 1, 1).toInt(), l.section('|', 2).toDouble());

    LevelSetting dialog;
    dialog.setData(&bot, &spotList, &futuresList, data);
    TM_CHILD(QTableWidget, table, &dialog, QStringLiteral("tableWidgetSpot"));
    for (const QString& e : edited) {
        const int row = e.section('|', 0, 0).toInt();
        // Only rows with no pair yet get BTCUSDT, so rows filled from the existing levels keep
        // their own pair.
        if (!table->item(row, 0))
            table->setItem(row, 0, new QTableWidgetItem(QStringLiteral("BTCUSDT")));
        table->setItem(row, 1, new QTableWidgetItem(e.section('|', 1)));
    }
    press(dialog, QDialogButtonBox::Ok);
    QCOMPARE(described(data->levelsSpot), expected);
}

void TestTelegramDialogs::levelSettingCancelKeepsTheLists()
{
    spotList << "BTCUSDT";
    data->spots << record("BTCUSDT", 27000);
    // Twenty-two levels, more than the 20 rows, so an accept would lose some of them. Cancel must
    // not.
    for (int i = 0; i < 22; ++i)
        data->levelsSpot << level("BTCUSDT", 0, 30000 + i);
    LevelSetting dialog;
    dialog.setData(&bot, &spotList, &futuresList, data);
    TM_CHILD(QTableWidget, spot, &dialog, QStringLiteral("tableWidgetSpot"));
    // Even with the table emptied, Cancel must leave the lists untouched.
    spot->clearContents();
    QVERIFY(press(dialog, QDialogButtonBox::Cancel));
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(data->levelsSpot.size(), 22);
}

void TestTelegramDialogs::dialogsFollowTheLanguage()
{
    // Opened in Russian (the forms' own texts), switched to English while open.
    SignalSet signalSet(outbox);
    LevelSetting levelSetting;
    QTranslator english;
    // Loaded from the resource path. Without it every English comparison below would fail.
    QVERIFY(english.load(QStringLiteral(":/i18n/i18n/en_EN")));
    QCoreApplication::installTranslator(&english);
    // Lets the language-change event reach the open dialogs before their texts are read.
    QCoreApplication::processEvents();

    QCOMPARE(signalSet.windowTitle(), QStringLiteral("Configuring the Telegram bot signal"));
    TM_CHILD(QPushButton, test, &signalSet, QStringLiteral("testBotTel"));
    QCOMPARE(test->text(), QStringLiteral("Test bot"));
    QStringList labels;
    for (const char* name : {"labelTimeReload", "labelMaxPriceDist", "labelMinLocationTime", "labelMinVolSpot",
                            "labelMinVolFutures", "labelTokenBoot", "labelIDBootChat"}) {
        TM_CHILD(QLabel, label, &signalSet, QLatin1String(name));
        labels << label->text();
    }
    QCOMPARE(labels, (QStringList{"Time of the repeated signal", "Minimum distance price to density %",
                                  "Minimum time spent (min)", "Minimum spot volume $", "Minimum futures volume $",
                                  "Token Telegram bot", "ID bot chat"}));

    QCOMPARE(levelSetting.windowTitle(), QStringLiteral("Level Telegram"));
    TM_CHILD(QTabWidget, tabs, &levelSetting, QStringLiteral("tabWidget"));
    QCOMPARE(tabs->tabText(0), QStringLiteral("Spot"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Futures"));
    TM_CHILD(QTableWidget, table, &levelSetting, QStringLiteral("tableWidgetFuteres"));
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Coin"));
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("Level"));
    // Retranslating must not reset or resize the table.
    QCOMPARE(table->rowCount(), 20);

    // Removing the translator must bring back the form's Russian texts in the open dialog.
    QCoreApplication::removeTranslator(&english);
    QCoreApplication::processEvents();
    QCOMPARE(levelSetting.windowTitle(), QStringLiteral("Уровни Telegram"));
}

// Builds the application and runs every private slot above in declared order, with init() and
// cleanup() around each test.
QTEST_MAIN(TestTelegramDialogs)
#include "tst_telegramdialogs.moc"
