/*
 * Tests the spot and futures list editors against exchange-information fixtures that are loaded
 * once into a shared Data store. The tests cover the form and its layout, translation, the "List
 * All" candidates and the removal of leveraged tokens from them, the search field and its hit
 * label, picking a hit by double-click, saving to the live list and the settings file, and the
 * greying of pairs that do not trade. Each test opens an editor through openEditor, which wires in
 * the Data and a caller-owned QStringList. It then finds the widgets by object name through Parts
 * and drives them with QTest events. init and cleanup give every test its own temporary working
 * directory, so the relative settings path is always fresh.
 */
#include "Data.h"
#include "ListFutures.h"
#include "ListSpot.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

// Reads a fixture from the source tree and returns its "symbols" array. A missing fixture ends the
// whole run through qFatal, since every test depends on the store. A file that is not a JSON
// object yields an empty array, which the size checks in initTestCase then catch.
QJsonArray fixtureSymbols(const QString& name)
{
    QFile file(QStringLiteral(TM_SOURCE_DIR "/tests/market/fixtures/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("symbols")).toArray();
}

// Text that is not a top-level JSON array yields an empty array, which leveragedTokens rejects
// with its non-empty check.
QJsonArray jsonArray(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).array();
}

// Splits on '\n' only, so an empty box gives one empty string rather than an empty list;
// candidates tests for empty text before calling this.
QStringList lines(const QTextEdit* box)
{
    return box->toPlainText().split(QLatin1Char('\n'));
}

// Resolves the path against the current directory, which is the test's temporary one. Marker
// strings are returned instead of failing, so a failed comparison shows whether the file or the
// key was missing. A key whose value is not a string also reads as "<absent>".
QString settingsValue(const QString& key)
{
    QFile file(QStringLiteral("data/setting.set"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<no settings file>");
    return QJsonDocument::fromJson(file.readAll()).object().value(key).toString(QStringLiteral("<absent>"));
}

// The widgets of an editor, found by their object names.
struct Parts {
    // findChild yields null for any name it does not find; complete() lets a test check all six at
    // once before it touches any of them.
    explicit Parts(QWidget* dialog)
        : grid(dialog->findChild<QGridLayout*>(QStringLiteral("gridLayout")))
        , listFinal(dialog->findChild<QTextEdit*>(QStringLiteral("listFinal")))
        , lineEdit(dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit")))
        , listCheck(dialog->findChild<QLabel*>(QStringLiteral("listCheck")))
        , saveSpot(dialog->findChild<QPushButton*>(QStringLiteral("saveSpot")))
        , loadAll(dialog->findChild<QPushButton*>(QStringLiteral("loadAll")))
    {
    }
    bool complete() const { return grid && listFinal && lineEdit && listCheck && saveSpot && loadAll; }

    QGridLayout* grid;
    QTextEdit* listFinal;
    QLineEdit* lineEdit;
    QLabel* listCheck;
    QPushButton* saveSpot;
    QPushButton* loadAll;
};

// An editor of market "S" or "F" as the main window opens it.
std::unique_ptr<ListEditor> openEditor(const QString& market, Data* data, QStringList* list)
{
    // Any market other than "S" opens a futures editor. The editor gets the caller's list by
    // pointer, so that list must outlive the editor; save checks that saving writes into it.
    if (market == QLatin1String("S")) {
        auto editor = std::make_unique<ListSpot>();
        editor->setData(data);
        editor->setListSpot(list);
        return editor;
    }
    auto editor = std::make_unique<ListFutures>();
    editor->setData(data);
    editor->setListFutures(list);
    return editor;
}

// These are the keys the two editors write; "listSpots" is also the word the warning in
// failedWriteKeepsListInMemory must contain.
QString settingsKeyOf(const QString& market)
{
    return market == QLatin1String("S") ? QStringLiteral("listSpots") : QStringLiteral("listFutures");
}

} // namespace

class TestListEditors : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void form_data();
    void form();
    void translation_data();
    void translation();
    void candidates_data();
    void candidates();
    void leveragedTokens_data();
    void leveragedTokens();
    void search_data();
    void search();
    void doubleClick_data();
    void doubleClick();
    void save_data();
    void save();
    void reopenAndSave_data();
    void reopenAndSave();
    void failedWriteKeepsListInMemory();
    void notTradingPairsAreGreyed_data();
    void notTradingPairsAreGreyed();

private:
    Data store; // both markets' exchange information from the fixtures
    Data unloaded; // exchange information not loaded yet
    // Recreated for every test in init and destroyed in cleanup, after the current directory has
    // moved out of it.
    std::unique_ptr<QTemporaryDir> workDir;
    // The directory to return to in cleanup before the temporary one is removed.
    QString previousDir;
};

void TestListEditors::initTestCase()
{
    // Loaded once for all tests, and both markets share this one Data.
    store.setExchangeInfo(Market::Spot, fixtureSymbols(QStringLiteral("spot-exchangeinfo.json")));
    store.setExchangeInfo(Market::Futures, fixtureSymbols(QStringLiteral("futures-exchangeinfo.json")));
    // The lower bounds catch a truncated or wrong fixture, which would otherwise show up only as
    // confusing count mismatches in candidates and search.
    QVERIFY(store.infoSpot.size() > 2000);
    QVERIFY(store.infoFutures.size() > 600);
}

// Every test runs in an empty working directory of its own, where Save
// writes "./data/setting.set".
void TestListEditors::init()
{
    previousDir = QDir::currentPath();
    workDir = std::make_unique<QTemporaryDir>();
    QVERIFY(workDir->isValid());
    // Save and settingsValue use relative paths, so they land in this directory.
    QVERIFY(QDir::setCurrent(workDir->path()));
}

void TestListEditors::cleanup()
{
    // The directory is left before the QTemporaryDir destructor removes it.
    QDir::setCurrent(previousDir);
    workDir.reset();
}

void TestListEditors::form_data()
{
    QTest::addColumn<QString>("market");
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("title");

    // The titles are the Russian source texts, since no translator is installed here.
    QTest::newRow("spot") << "S" << "ListSpot" << QStringLiteral("Список спотов");
    QTest::newRow("futures") << "F" << "ListFutures" << QStringLiteral("Список фьючерсов");
}

void TestListEditors::form()
{
    QFETCH(QString, market);
    QFETCH(QString, objectName);
    QFETCH(QString, title);

    QStringList list;
    const auto editor = openEditor(market, &store, &list);
    const Parts parts(editor.get());
    QVERIFY(parts.complete());

    QCOMPARE(editor->objectName(), objectName);
    QCOMPARE(editor->windowTitle(), title);
    QCOMPARE(editor->size(), QSize(400, 300));
    QCOMPARE(editor->layout(), parts.grid);
    QCOMPARE(parts.saveSpot->text(), QStringLiteral("Сохранить"));
    QCOMPARE(parts.loadAll->text(), QStringLiteral("Весь список"));

    // Expected grid cells: the box fills the top left across two rows and two columns, the search
    // field sits top right, the hit label sits below it over two rows, and the two buttons share
    // the bottom row.
    const struct {
        QWidget* widget;
        int row, column, rowSpan, columnSpan;
    } cells[] = {
        {parts.listFinal, 0, 0, 2, 2}, {parts.lineEdit, 0, 2, 1, 1}, {parts.listCheck, 1, 2, 2, 1},
        {parts.saveSpot, 2, 0, 1, 1},  {parts.loadAll, 2, 1, 1, 1},
    };
    for (const auto& cell : cells) {
        int row = -1, column = -1, rowSpan = -1, columnSpan = -1;
        // indexOf gives -1 for a widget outside the grid, and QVERIFY2 then names that widget.
        const int index = parts.grid->indexOf(cell.widget);
        QVERIFY2(index >= 0, qPrintable(cell.widget->objectName()));
        parts.grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        // Comparing vectors prints all four numbers when a position differs.
        QCOMPARE(QVector<int>({row, column, rowSpan, columnSpan}),
                 QVector<int>({cell.row, cell.column, cell.rowSpan, cell.columnSpan}));
    }

    // The double-click maps to hits in lines of 13 pixels: the label's lines
    // must be that tall for a click to pick the pair under the pointer.
    QCOMPARE(QFontMetrics(parts.listCheck->font()).lineSpacing(), ListEditor::kLineHeight);
    // The hit bands are counted from the label's top edge, so the text must start there.
    QVERIFY(parts.listCheck->alignment() & Qt::AlignTop);
    QVERIFY(parts.listCheck->alignment() & Qt::AlignLeft);
}

void TestListEditors::translation_data()
{
    QTest::addColumn<QString>("market");
    QTest::addColumn<QString>("title");

    QTest::newRow("spot") << "S" << "List Spot";
    QTest::newRow("futures") << "F" << "List Futures";
}

// The dialog's texts are Russian at the source; the English resource
// translates them, also while the dialog is already open.
void TestListEditors::translation()
{
    QFETCH(QString, market);
    QFETCH(QString, title);

    QStringList list;
    const auto editor = openEditor(market, &store, &list);
    const Parts parts(editor.get());
    QVERIFY(parts.complete());
    const QString russianTitle = editor->windowTitle();

    QTranslator english;
    // The English translation is read from the application's resources.
    QVERIFY(english.load(QStringLiteral(":/i18n/i18n/en_EN")));
    QVERIFY(QCoreApplication::installTranslator(&english));
    // installTranslator posts a LanguageChange event; sending the posted events delivers it now,
    // so the open dialog retranslates before its texts are read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    const QString englishTitle = editor->windowTitle();
    const QString save = parts.saveSpot->text();
    const QString loadAll = parts.loadAll->text();
    // A second editor opened while English is installed must show English from the start.
    const auto other = openEditor(market, &store, &list);
    const QString newTitle = other->windowTitle();
    // The translator is removed before any comparison, because a failing QCOMPARE returns early
    // and would otherwise leave English installed for later tests.
    QCoreApplication::removeTranslator(&english);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);

    QCOMPARE(englishTitle, title);
    QCOMPARE(save, QStringLiteral("Save"));
    QCOMPARE(loadAll, QStringLiteral("List All"));
    QCOMPARE(newTitle, title);
    // Removing the translator brings the open dialog back to its Russian title.
    QCOMPARE(editor->windowTitle(), russianTitle);
}

void TestListEditors::candidates_data()
{
    QTest::addColumn<QString>("market");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QStringList>("excluded");

    // Spot: the leveraged tokens (BTCUP, ETHDOWN, ..., BULL, BEAR, ETHBULL)
    // and the pairs quoted in other currencies, USDT in front included, go;
    // so do the 50 of the 370 eligible pairs that do not trade (BREAK).
    QTest::newRow("spot") << "S" << true << 320
                          << QStringList{"BTCUSDT", "ETHUSDT", "BNBUSDT", "NEOUSDT", "LTCUSDT"}
                          << QStringList{"BTCUSDT", "SUPERUSDT", "RPLUSDT"}
                          << QStringList{"BTCUPUSDT", "BTCDOWNUSDT", "1INCHUPUSDT", "BULLUSDT", "BEARUSDT",
                                         "ETHBULLUSDT", "BNBBEARUSDT", "USDTTRY", "BUSDTRY", "ETHBTC", "BNBETH",
                                         "BCCUSDT", "BTCSTUSDT"};
    // Futures: JUPUSDT and SYRUPUSDT hold "UPUSDT" but are real pairs (no
    // "J" or "SYR" is listed); dated contracts go, and the 73 of 579 that are
    // settling or not open yet.
    QTest::newRow("futures") << "F" << true << 506
                             << QStringList{"BTCUSDT", "ETHUSDT", "BCHUSDT", "XRPUSDT", "LTCUSDT"}
                             << QStringList{"JUPUSDT", "SYRUPUSDT", "1000SHIBUSDT"}
                             << QStringList{"BTCUSDT_250627", "ETHUSDT_260327", "IDOL", "EOSUSDT", "TURTLEUSDT"};
    // With exchange information not loaded, "List All" leaves an empty box and so gives no
    // candidates.
    QTest::newRow("spot before the exchange information") << "S" << false << 0 << QStringList() << QStringList()
                                                          << QStringList{"BTCUSDT"};
    QTest::newRow("futures before the exchange information") << "F" << false << 0 << QStringList() << QStringList()
                                                             << QStringList{"BTCUSDT"};
}

void TestListEditors::candidates()
{
    QFETCH(QString, market);
    QFETCH(bool, loaded);
    QFETCH(int, count);
    QFETCH(QStringList, first);
    QFETCH(QStringList, kept);
    QFETCH(QStringList, excluded);

    // OLDPAIR shows that the box first holds the live list and that "List All" then replaces it.
    QStringList list{"OLDPAIR"};
    const auto editor = openEditor(market, loaded ? &store : &unloaded, &list);
    const Parts parts(editor.get());
    QVERIFY(parts.complete());
    QCOMPARE(parts.listFinal->toPlainText(), QStringLiteral("OLDPAIR"));

    // "List All" replaces the box with every candidate, in exchange order.
    QTest::mouseClick(parts.loadAll, Qt::LeftButton);
    const QString text = parts.listFinal->toPlainText();
    // The empty case is handled apart, because splitting empty text gives one empty line, not
    // zero.
    const QStringList shown = text.isEmpty() ? QStringList() : lines(parts.listFinal);
    QCOMPARE(shown.size(), count);
    QCOMPARE(shown.mid(0, first.size()), first);
    // A set of the same size as the list proves that no candidate appears twice.
    QCOMPARE(QSet<QString>(shown.begin(), shown.end()).size(), count);
    for (const QString& pair : kept)
        QVERIFY2(shown.contains(pair), qPrintable(pair));
    for (const QString& pair : excluded)
        QVERIFY2(!shown.contains(pair), qPrintable(pair));
    QVERIFY(!shown.contains(QStringLiteral("OLDPAIR")));

    // List All followed by Save watches every candidate.
    QTest::mouseClick(parts.saveSpot, Qt::LeftButton);
    // With no candidates the empty box saves as one empty entry, the same rule that save checks.
    QCOMPARE(list, count ? shown : QStringList{QString()});
}

void TestListEditors::leveragedTokens_data()
{
    QTest::addColumn<QByteArray>("info");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("unusable");

    // BTC is listed as a base asset, so BTCUP and BTCDOWN, which are that base followed by UP or
    // DOWN, are dropped.
    QTest::newRow("base listed by its baseAsset field")
        << QByteArray(R"([{"symbol":"BTCUSDT","baseAsset":"BTC","quoteAsset":"USDT"},
                          {"symbol":"BTCUPUSDT","baseAsset":"BTCUP","quoteAsset":"USDT"},
                          {"symbol":"BTCDOWNUSDT","baseAsset":"BTCDOWN","quoteAsset":"USDT"}])")
        << QStringList{"BTCUSDT"} << 0;
    // ETH is listed only in ETHBTC, which is quoted in BTC and is not itself kept, yet it still
    // makes ETHBULL and ETHBEAR tokens.
    QTest::newRow("base listed against another quote only")
        << QByteArray(R"([{"symbol":"ETHBTC","baseAsset":"ETH","quoteAsset":"BTC"},
                          {"symbol":"ETHBULLUSDT","baseAsset":"ETHBULL","quoteAsset":"USDT"},
                          {"symbol":"ETHBEARUSDT","baseAsset":"ETHBEAR","quoteAsset":"USDT"}])")
        << QStringList() << 0;
    // With nothing in front of the word there is no base to look up, and these names are still
    // dropped.
    QTest::newRow("nothing before the word")
        << QByteArray(R"([{"symbol":"BULLUSDT"},{"symbol":"BEARUSDT"},{"symbol":"UPUSDT"},{"symbol":"DOWNUSDT"}])")
        << QStringList() << 0;
    // What stands before the word in each name is not a listed asset, so all three stay.
    QTest::newRow("what stands before is no listed asset")
        << QByteArray(R"([{"symbol":"JUPUSDT","baseAsset":"JUP","quoteAsset":"USDT"},
                          {"symbol":"SYRUPUSDT","baseAsset":"SYRUP","quoteAsset":"USDT"},
                          {"symbol":"TEARUSDT","baseAsset":"TEAR","quoteAsset":"USDT"}])")
        << QStringList{"JUPUSDT", "SYRUPUSDT", "TEARUSDT"} << 0;
    // "J" is listed as the base of JUSDT, so JUPUSDT reads as J plus UP and goes.
    QTest::newRow("a base asset that is not the name minus its quote counts")
        << QByteArray(R"([{"symbol":"JUSDT","baseAsset":"J","quoteAsset":"USDT"},
                          {"symbol":"JUPUSDT","baseAsset":"JUP","quoteAsset":"USDT"}])")
        << QStringList{"JUSDT"} << 0;
    // Without baseAsset, LINKETH minus its quote ETH gives LINK, so LINKUPUSDT goes; LINKETH
    // itself is not kept.
    QTest::newRow("without baseAsset, the name minus its quote")
        << QByteArray(R"([{"symbol":"LINKETH","quoteAsset":"ETH"},{"symbol":"LINKUPUSDT","quoteAsset":"USDT"},
                          {"symbol":"SYRUPUSDT","quoteAsset":"USDT"}])")
        << QStringList{"SYRUPUSDT"} << 0;
    // Without either field, XRPUSDT minus USDT gives XRP, so XRPUPUSDT goes, while JUPUSDT stays
    // because no J is listed.
    QTest::newRow("without baseAsset or quoteAsset, the name minus USDT")
        << QByteArray(R"([{"symbol":"XRPUSDT"},{"symbol":"XRPUPUSDT"},{"symbol":"JUPUSDT"}])")
        << QStringList{"XRPUSDT", "JUPUSDT"} << 0;
    // The number, the bare string, the object without a symbol and the numeric symbol make four
    // skipped elements. ETHUPUSDT stays because no ETH is listed, and BTCUSDT is kept once.
    QTest::newRow("elements without a pair name are skipped")
        << QByteArray(R"([1,"BTCUSDT",{"baseAsset":"ETH"},{"symbol":5},{"symbol":"ETHUPUSDT"},{"symbol":"BTCUSDT"}])")
        << QStringList{"ETHUPUSDT", "BTCUSDT"} << 4;
}

void TestListEditors::leveragedTokens()
{
    QFETCH(QByteArray, info);
    QFETCH(QStringList, expected);
    QFETCH(int, unusable);

    const QJsonArray array = jsonArray(info);
    QVERIFY(!array.isEmpty());
    // The expected warning has to be registered before the call that emits it; \b keeps a count
    // such as 4 from matching inside 14.
    if (unusable)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("\\b%1 exchange-information elements without a pair name").arg(unusable)));
    // Called without any editor or Data, straight on the array.
    const QVector<QString> pairs = ListEditor::eligiblePairs(array);
    QCOMPARE(QStringList(pairs.toList()), expected);
}

void TestListEditors::search_data()
{
    QTest::addColumn<QString>("market");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("hits");

    // A pair that does not trade is found, and said to be so.
    QTest::newRow("lower case shown upper case") << "S" << "btc" << "BTC"
                                                 << QStringList{"BTCUSDT", "BTCSTUSDT (not trading)"};
    QTest::newRow("mixed case") << "F" << "eTh" << "ETH"
                                << QStringList{"ETHUSDT", "ETHWUSDT", "ETHFIUSDT", "NEIROETHUSDT"};
    // Hits appear in exchange order and are cut after the tenth.
    QTest::newRow("fourteen hits, the first ten shown")
        << "F" << "1000" << "1000"
        << QStringList{"1000SHIBUSDT",  "1000XECUSDT",  "1000LUNCUSDT", "1000PEPEUSDT", "1000FLOKIUSDT",
                       "1000BONKUSDT",  "1000SATSUSDT", "1000RATSUSDT", "1000CATUSDT",  "1000000MOGUSDT"};
    // Exactly ten hits are shown whole, with nothing cut.
    QTest::newRow("exactly ten hits") << "S" << "ar" << "AR"
                                      << QStringList{"HBARUSDT", "ARPAUSDT", "ARDRUSDT", "NEARUSDT", "HARDUSDT",
                                                     "BARUSDT",  "ARUSDT",   "FARMUSDT", "RAREUSDT", "DARUSDT"};
    // Leveraged tokens are never candidates, so their suffix finds only real pairs.
    QTest::newRow("a leveraged token's word finds real pairs only")
        << "F" << "upusdt" << "UPUSDT" << QStringList{"JUPUSDT", "SYRUPUSDT"};
    // No hit leaves the label's text empty.
    QTest::newRow("no hit") << "S" << "zzz" << "ZZZ" << QStringList();
}

void TestListEditors::search()
{
    QFETCH(QString, market);
    QFETCH(QString, typed);
    QFETCH(QString, field);
    QFETCH(QStringList, hits);

    QStringList list;
    const auto editor = openEditor(market, &store, &list);
    const Parts parts(editor.get());
    QVERIFY(parts.complete());

    // Keys are typed one at a time, and the field shows them upper-cased.
    QTest::keyClicks(parts.lineEdit, typed);
    QCOMPARE(parts.lineEdit->text(), field);
    // Upper-casing must leave the cursor at the end, or the next typed key would land elsewhere.
    QCOMPARE(parts.lineEdit->cursorPosition(), field.size());
    // Every hit, the last one included, is followed by "\r\n".
    QString expected;
    for (const QString& hit : hits)
        expected += hit + QStringLiteral("\r\n");
    QCOMPARE(parts.listCheck->text(), expected);

    // Clearing the search shows the first ten candidates.
    parts.lineEdit->clear();
    // Ten separators mean exactly ten lines are shown.
    QCOMPARE(parts.listCheck->text().count(QStringLiteral("\r\n")), 10);
    QVERIFY(parts.listCheck->text().startsWith(QStringLiteral("BTCUSDT\r\nETHUSDT\r\n")));
}

void TestListEditors::doubleClick_data()
{
    QTest::addColumn<QString>("market");
    QTest::addColumn<QString>("searchText");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("dy"); // below the hit label's top edge
    QTest::addColumn<bool>("besideLabel");
    QTest::addColumn<QString>("expected");

    // Line n of the hits answers in top + 3 + 13n < y <= top + 10 + 13n.
    QTest::newRow("line 0, top of its band excluded") << "F" << "1000" << "BTCUSDT" << 3 << false << "BTCUSDT";
    QTest::newRow("line 0, first pixel") << "F" << "1000" << "BTCUSDT" << 4 << false << "BTCUSDT\n1000SHIBUSDT";
    QTest::newRow("line 0, last pixel") << "F" << "1000" << "BTCUSDT" << 10 << false << "BTCUSDT\n1000SHIBUSDT";
    QTest::newRow("between lines 0 and 1") << "F" << "1000" << "BTCUSDT" << 11 << false << "BTCUSDT";
    QTest::newRow("line 1") << "F" << "1000" << "BTCUSDT" << 13 + 4 << false << "BTCUSDT\n1000XECUSDT";
    QTest::newRow("line 9") << "F" << "1000" << "BTCUSDT" << 13 * 9 + 7 << false << "BTCUSDT\n1000000MOGUSDT";
    QTest::newRow("below the tenth line") << "F" << "1000" << "BTCUSDT" << 13 * 10 + 7 << false << "BTCUSDT";
    QTest::newRow("a line without a hit") << "F" << "dog" << "BTCUSDT" << 13 * 3 + 7 << false << "BTCUSDT";
    QTest::newRow("the last hit") << "F" << "dog" << "BTCUSDT" << 13 * 2 + 7 << false << "BTCUSDT\n1MBABYDOGEUSDT";
    // A name already in the box is not added again.
    QTest::newRow("already listed") << "S" << "btc" << "ETHUSDT\nBTCSTUSDT" << 13 + 7 << false << "ETHUSDT\nBTCSTUSDT";
    // The label shows "BTCSTUSDT (not trading)", but the box receives the bare name.
    QTest::newRow("a hit marked not trading adds its name") << "S" << "btc" << "ETHUSDT" << 13 + 7 << false
                                                            << "ETHUSDT\nBTCSTUSDT";
    // Into an empty box the name goes without a leading newline.
    QTest::newRow("empty box") << "S" << "btc" << "" << 7 << false << "BTCUSDT";
    // A click outside the label adds nothing, even at a height that matches a hit.
    QTest::newRow("beside the label") << "S" << "btc" << "" << 7 << true << "";
}

void TestListEditors::doubleClick()
{
    QFETCH(QString, market);
    QFETCH(QString, searchText);
    QFETCH(QString, box);
    QFETCH(int, dy);
    QFETCH(bool, besideLabel);
    QFETCH(QString, expected);

    QStringList list;
    const auto editor = openEditor(market, &store, &list);
    const Parts parts(editor.get());
    QVERIFY(parts.complete());
    // The window must be shown and exposed before a double-click can be sent through its window
    // handle.
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));

    parts.listFinal->setPlainText(box);
    parts.lineEdit->setText(searchText);

    // The editor is the top-level window, so the label's geometry in dialog coordinates also gives
    // window coordinates for the click.
    const QRect label = parts.listCheck->geometry();
    QVERIFY(label.height() > 13 * 11);
    // Four pixels right of the label puts the click in the dialog's margin.
    const int x = besideLabel ? label.right() + 4 : label.center().x();
    const QPoint at(x, label.top() + dy);
    QVERIFY(x < editor->width());
    // These checks confirm the geometry that each row relies on before the click is sent.
    QCOMPARE(label.contains(at), !besideLabel);
    if (besideLabel)
        QVERIFY(!editor->childAt(at)); // the dialog's own margin
    // Through the window, as a real pointer: the label must let the
    // double-click through to the dialog.
    QTest::mouseDClick(editor->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(parts.listFinal->toPlainText(), expected);
}

void TestListEditors::save_data()
{
    QTest::addColumn<QString>("market");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("stored");

    QTest::newRow("spot, two pairs") << "S" << "BTCUSDT\nETHUSDT" << QStringList{"BTCUSDT", "ETHUSDT"}
                                     << R"(["BTCUSDT","ETHUSDT"])";
    QTest::newRow("futures, two pairs") << "F" << "JUPUSDT\nBTCUSDT" << QStringList{"JUPUSDT", "BTCUSDT"}
                                        << R"(["JUPUSDT","BTCUSDT"])";
    // Splitting on '\n' keeps the empty text after a trailing newline.
    QTest::newRow("a trailing empty line gives an empty entry")
        << "S" << "BTCUSDT\n" << QStringList{"BTCUSDT", ""} << R"(["BTCUSDT",""])";
    QTest::newRow("empty lines inside are kept") << "F" << "\nBTCUSDT\n\nETHUSDT" << QStringList{"", "BTCUSDT", "", "ETHUSDT"}
                                                 << R"(["","BTCUSDT","","ETHUSDT"])";
    // An empty box splits into one empty string, which is saved as one entry.
    QTest::newRow("an empty box gives one empty entry") << "S" << "" << QStringList{""} << R"([""])";
    QTest::newRow("futures, an empty box") << "F" << "" << QStringList{""} << R"([""])";
    // Entries are saved as typed, with no trimming, case change or removal of duplicates.
    QTest::newRow("entries exactly as typed, duplicates kept")
        << "F" << " btcusdt \nBTCUSDT\nBTCUSDT" << QStringList{" btcusdt ", "BTCUSDT", "BTCUSDT"}
        << R"([" btcusdt ","BTCUSDT","BTCUSDT"])";
}

void TestListEditors::save()
{
    QFETCH(QString, market);
    QFETCH(QString, box);
    QFETCH(QStringList, expected);
    QFETCH(QString, stored);

    // Other keys of the settings file, the other market's list included, stay.
    const QString key = settingsKeyOf(market);
    const QString otherKey = settingsKeyOf(market == "S" ? "F" : "S");
    // mkdir fails if "data" already exists, which the fresh temporary directory rules out.
    QVERIFY(QDir().mkdir(QStringLiteral("data")));
    {
        QFile file(QStringLiteral("data/setting.set"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Each list is stored as JSON text inside a string value, the form that settingsValue
        // reads back with toString.
        QJsonObject settings{{"styleTheme", "MaterialDark"}, {otherKey, R"(["XRPUSDT"])"}, {key, R"(["OLDUSDT"])"}};
        file.write(QJsonDocument(settings).toJson());
    }

    QStringList list{"OLDUSDT"};
    // The address is taken before the editor opens, for the in-place check after Save.
    const QStringList* const live = &list;
    const auto editor = openEditor(market, &store, &list);
    const Parts parts(editor.get());
    QVERIFY(parts.complete());
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));

    parts.listFinal->setPlainText(box);
    QTest::mouseClick(parts.saveSpot, Qt::LeftButton);

    QCOMPARE(list, expected); // the live list, replaced in place
    QCOMPARE(&list, live);
    QCOMPARE(settingsValue(key), stored);
    QCOMPARE(settingsValue(otherKey), QStringLiteral(R"(["XRPUSDT"])"));
    QCOMPARE(settingsValue(QStringLiteral("styleTheme")), QStringLiteral("MaterialDark"));
    QVERIFY(editor->isVisible()); // saving does not close the dialog
    // Save sets no dialog result, so result() stays 0.
    QCOMPARE(editor->result(), 0);

    // A second save after more editing replaces both again.
    parts.listFinal->setPlainText(QStringLiteral("ADAUSDT"));
    QTest::mouseClick(parts.saveSpot, Qt::LeftButton);
    QCOMPARE(list, QStringList{"ADAUSDT"});
    QCOMPARE(settingsValue(key), QStringLiteral(R"(["ADAUSDT"])"));
}

void TestListEditors::reopenAndSave_data()
{
    QTest::addColumn<QString>("market");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QString>("shown");

    QTest::newRow("spot") << "S" << QStringList{"BTCUSDT", "ETHUSDT", "SOLUSDT"} << "BTCUSDT\nETHUSDT\nSOLUSDT";
    QTest::newRow("futures") << "F" << QStringList{"JUPUSDT", "BTCUSDT"} << "JUPUSDT\nBTCUSDT";
    // The box holds plain text, so markup and entities are shown as typed and are not rendered.
    QTest::newRow("names that look like markup stay text")
        << "S" << QStringList{"<b>BTCUSDT</b>", "A&amp;B", "<br>"} << "<b>BTCUSDT</b>\nA&amp;B\n<br>";
    // The list is joined with '\n', so a trailing empty entry leaves a trailing newline.
    QTest::newRow("a trailing empty entry") << "F" << QStringList{"BTCUSDT", ""} << "BTCUSDT\n";
    QTest::newRow("a leading empty entry") << "S" << QStringList{"", "BTCUSDT"} << "\nBTCUSDT";
    // Two empty entries join to a single newline.
    QTest::newRow("only empty entries") << "F" << QStringList{"", ""} << "\n";
    // One empty entry and an empty list both show an empty box, so after opening the two cannot be
    // told apart.
    QTest::newRow("one empty entry, as an empty box saves") << "S" << QStringList{""} << "";
    QTest::newRow("empty list") << "S" << QStringList() << "";
}

// The editor opens on the live list, and saving it untouched changes nothing.
void TestListEditors::reopenAndSave()
{
    QFETCH(QString, market);
    QFETCH(QStringList, list);
    QFETCH(QString, shown);

    QStringList live = list;
    const auto editor = openEditor(market, &store, &live);
    const Parts parts(editor.get());
    QVERIFY(parts.complete());
    QCOMPARE(parts.listFinal->toPlainText(), shown);

    QTest::mouseClick(parts.saveSpot, Qt::LeftButton);
    // An empty list comes back as one empty entry, because the empty box splits into one empty
    // string.
    QCOMPARE(live, list.isEmpty() ? QStringList{QString()} : list);
}

void TestListEditors::failedWriteKeepsListInMemory()
{
    // "data" is a file, so the settings file cannot be written.
    {
        // An empty file named "data" blocks the settings directory from being made.
        QFile blocker(QStringLiteral("data"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    QStringList list{"OLDUSDT"};
    const auto editor = openEditor(QStringLiteral("S"), &store, &list);
    const Parts parts(editor.get());
    QVERIFY(parts.complete());
    parts.listFinal->setPlainText(QStringLiteral("BTCUSDT\nETHUSDT"));

    // The write failure must be reported as a warning that names the key.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not writing listSpots")));
    QTest::mouseClick(parts.saveSpot, Qt::LeftButton);
    // The in-memory list is replaced even though the file could not be written.
    QCOMPARE(list, (QStringList{"BTCUSDT", "ETHUSDT"}));
    // Saving does not replace the blocking file with a directory.
    QVERIFY(QFileInfo(QStringLiteral("data")).isFile());
}

void TestListEditors::notTradingPairsAreGreyed_data()
{
    QTest::addColumn<QString>("market");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QStringList>("greyed");
    // Matching ignores case, so btcstusdt is greyed. NOPEUSDT is unknown to the exchange and is
    // not greyed, so only pairs known not to trade are marked.
    QTest::newRow("spot") << "S" << QStringList{"BTCUSDT", "BCCUSDT", "ETHUSDT", "btcstusdt", "NOPEUSDT"}
                          << QStringList{"BCCUSDT", "btcstusdt"};
    QTest::newRow("futures") << "F" << QStringList{"EOSUSDT", "BTCUSDT", "TURTLEUSDT"} << QStringList{"EOSUSDT", "TURTLEUSDT"};
    // Without exchange information no pair is known, and none is marked.
    QTest::newRow("nothing loaded") << "S" << QStringList{"BCCUSDT"} << QStringList();
}

void TestListEditors::notTradingPairsAreGreyed()
{
    QFETCH(QString, market);
    QFETCH(QStringList, list);
    QFETCH(QStringList, greyed);
    // Whether data is loaded is taken from the row, so every loaded row must grey at least one
    // pair.
    const bool loaded = !greyed.isEmpty();
    const auto editor = openEditor(market, loaded ? &store : &unloaded, &list);
    const Parts parts(editor.get());
    QStringList marked;
    // Each extra selection must cover exactly one greyed name.
    for (const QTextEdit::ExtraSelection& mark : parts.listFinal->extraSelections()) {
        marked << mark.cursor.selectedText();
        // Greyed means the palette's disabled text colour.
        QCOMPARE(mark.format.foreground().color(), editor->palette().color(QPalette::Disabled, QPalette::Text));
    }
    QCOMPARE(marked, greyed);
    // Typing keeps the marks on the lines they belong to, and the text is
    // never touched by them.
    parts.listFinal->moveCursor(QTextCursor::End);
    QTest::keyClick(parts.listFinal, Qt::Key_Return);
    QTest::keyClicks(parts.listFinal, market == QLatin1String("S") ? QStringLiteral("venusdt") : QStringLiteral("EOSUSDT"));
    marked.clear();
    for (const QTextEdit::ExtraSelection& mark : parts.listFinal->extraSelections())
        marked << mark.cursor.selectedText();
    // Each earlier mark is kept and one is added for the new line, but only when data is loaded.
    QCOMPARE(marked.size(), greyed.size() + (loaded ? 1 : 0));
    // The marks are extra selections, not text formatting, so the text itself stays unchanged.
    QVERIFY(parts.listFinal->toPlainText().startsWith(list.join('\n')));
}

QTEST_MAIN(TestListEditors)
#include "tst_listeditors.moc"
