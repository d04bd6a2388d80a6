/*
 * Tests the main window against a local HTTP server and a fresh temporary working directory for
 * each test. They cover how exchange-information replies become the status bar text, and how the
 * saved settings file sets window size, filters, watch lists, theme and language. They also check
 * that menu actions, window events and closing write those keys back without losing the others.
 * Each test writes its files before building the window, because the constructor reads them.
 * Cleanup clears the application style sheet and removes the directory, so no test sees another's
 * state.
 */
#include "Child.h"
#include "Data.h"
#include "Endpoints.h"
#include "HttpResponder.h"
#include "MainWindow.h"
#include "MaxLimit.h"
#include "SymbolLebel.h"
#include "WindowText.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

// Spot exchange-information path; the server's answers and request counts are keyed by it.
const QString kSpotPath = QStringLiteral("/api/v3/exchangeInfo");
const QString kFuturesPath = QStringLiteral("/fapi/v1/exchangeInfo");

// An unreadable or missing file gives an empty array, which settingsOnDisk turns into an empty
// object, so absent keys read as empty strings.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QJsonObject settingsOnDisk()
{
    return QJsonDocument::fromJson(readFile("data/setting.set")).object();
}

// Builds a canned reply with a status and a raw body.
HttpAnswer answer(int status, const QByteArray& body)
{
    HttpAnswer a;
    a.status = status;
    a.body = body;
    return a;
}

// The visible text of a menu or action of the window, by object name.
} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void statusBar_data();
    void statusBar();
    void statusBarSaysWhenTelegramCannotBeReached();
    void startGeometry_data();
    void startGeometry();
    void savedSettingsApplied();
    void missingSettingsGiveDefaults();
    void unreadableWatchListKeptAside_data();
    void unreadableWatchListKeptAside();
    void dialogActionsOpenWithTheWindowsData_data();
    void dialogActionsOpenWithTheWindowsData();
    void styleThemeNameStaysInTemplateFolder();
    void languageSwitching_data();
    void languageSwitching();
    void themes_data();
    void themes();
    void windowEventsWriteTheirKeys();
    void typicalColumnAndMinimumsSurviveARestart();
    void closingWritesTheChartLayout_data();
    void closingWritesTheChartLayout();
    void priceLevelsSurviveARestart();
    void resources_data();
    void resources();

private:
    void writeSettings(const QByteArray& json);
    void installTemplate();

    HttpResponder server_;
    Endpoints endpoints_;
    // Held by pointer so init can make a new directory for every test and cleanup can delete it.
    std::unique_ptr<QTemporaryDir> work_;
    QString savedDir_;
};

// Server and endpoints are set up once and shared; only the working directory changes per test.
void TestMainWindow::initTestCase()
{
    QVERIFY(server_.listen());
    const QByteArray base = server_.base().toString().toLatin1();
    endpoints_ = Endpoints::fromJson("{\"spotRest\":\"" + base + "\",\"futuresRest\":\"" + base + "\"}");
    savedDir_ = QDir::currentPath();
}

// Both exchange-information answers are set before every test, so each test starts from a 200
// reply with one BTCUSDT symbol unless it sets its own.
void TestMainWindow::init()
{
    work_ = std::make_unique<QTemporaryDir>();
    QVERIFY(work_->isValid());
    QVERIFY(QDir::setCurrent(work_->path()));
    QVERIFY(QDir().mkpath("data"));
    // Small but real exchange information unless a test says otherwise.
    server_.answer(kSpotPath, answer(200, R"({"symbols":[{"symbol":"BTCUSDT","filters":[{"filterType":"PRICE_FILTER","tickSize":"0.01"}]}]})"));
    server_.answer(kFuturesPath, answer(200, R"({"symbols":[{"symbol":"BTCUSDT","filters":[{"filterType":"PRICE_FILTER","tickSize":"0.10"}]}]})"));
}

void TestMainWindow::cleanup()
{
    // The style sheet lives on qApp and outlives the window, so a theme test would otherwise style
    // the next test's window.
    qApp->setStyleSheet(QString());
    // The directory is left before it is deleted.
    QDir::setCurrent(savedDir_);
    work_.reset();
}

// Writes the raw bytes, which may be invalid JSON on purpose; it must run before the window is
// built.
void TestMainWindow::writeSettings(const QByteArray& json)
{
    QFile f("data/setting.set");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(json);
}

// Puts the dark sheet at template/MaterialDark.qss under the working directory, where the window
// looks for a theme by name. TM_SOURCE_DIR is joined to the suffix as a string literal.
void TestMainWindow::installTemplate()
{
    QVERIFY(QDir().mkpath("template"));
    QVERIFY(QFile::copy(TM_SOURCE_DIR "/resources/template/MaterialDark.qss", "template/MaterialDark.qss"));
}

void TestMainWindow::statusBar_data()
{
    QTest::addColumn<int>("spotStatus");
    QTest::addColumn<int>("futuresStatus");
    QTest::addColumn<QString>("expected");

    QTest::newRow("both loaded") << 200 << 200 << "SPOT - ONLINE. FUTURES - ONLINE";
    QTest::newRow("futures failed") << 200 << 500 << "SPOT - ONLINE. FUTURES - OFFLINE";
    QTest::newRow("spot failed") << 503 << 200 << "SPOT - OFFLINE. FUTURES - ONLINE";
    QTest::newRow("both failed") << 500 << 500 << "SPOT - OFFLINE. FUTURES - OFFLINE";
}

// The bar starts by showing both markets offline, exactly one request goes to each path, and
// within three seconds the expected text appears and survives another timer tick.
void TestMainWindow::statusBar()
{
    QFETCH(int, spotStatus);
    QFETCH(int, futuresStatus);
    QFETCH(QString, expected);

    if (spotStatus != 200)
        server_.answer(kSpotPath, answer(spotStatus, R"({"code":-1,"msg":"down"})"));
    if (futuresStatus != 200)
        server_.answer(kFuturesPath, answer(futuresStatus, R"({"code":-1,"msg":"down"})"));
    // The server keeps counting across tests, so only the increase caused by this window is
    // checked.
    const int spotBefore = server_.count(kSpotPath);
    const int futuresBefore = server_.count(kFuturesPath);

    MainWindow w(endpoints_);
    // Right after construction, before any reply, both markets are shown as offline.
    QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("SPOT - OFFLINE. FUTURES - OFFLINE"));
    QTRY_COMPARE(server_.count(kSpotPath), spotBefore + 1);
    QTRY_COMPARE(server_.count(kFuturesPath), futuresBefore + 1);
    // The status timer, not the reply, updates the bar.
    QTRY_COMPARE_WITH_TIMEOUT(w.statusBar()->currentMessage(), expected, 3000);
    // And it stays so at the next tick.
    TM_CHILD(QTimer, status, &w, QStringLiteral("statusTimer"));
    QSignalSpy tick(status, &QTimer::timeout);
    // Waits for one more timeout so the text is checked after the timer has recomputed it, not
    // only right after the first update.
    QVERIFY(tick.wait(5000));
    QCOMPARE(w.statusBar()->currentMessage(), expected);
}

// The sendMessage path answers 502 three times and then succeeds. While delivery fails, the bar
// appends ". Telegram cannot be reached". Once a message gets through, the suffix goes away, after
// four requests in all.
void TestMainWindow::statusBarSaysWhenTelegramCannotBeReached()
{
    const QString token = QStringLiteral("123456789:AAHdqTcvCH1vGWJxfSeofSAs0K5PALDsaw0");
    const QString path = QStringLiteral("/bot") + token + QStringLiteral("/sendMessage");
    const HttpAnswer down = answer(502, "<html>502 Bad Gateway</html>");
    server_.answer(path, {down, down, down, answer(200, R"({"ok":true,"result":{"message_id":1}})")});
    const QByteArray base = server_.base().toString().toLatin1();
    MainWindow w(Endpoints::fromJson("{\"spotRest\":\"" + base + "\",\"futuresRest\":\"" + base + "\",\"telegram\":\"" + base
                                     + "\"}"));
    const QString online = QStringLiteral("SPOT - ONLINE. FUTURES - ONLINE");
    QTRY_COMPARE_WITH_TIMEOUT(w.statusBar()->currentMessage(), online, 3000);

    TelegramOutbox* outbox = w.getServices()->telegram();
    TelegramQueue::Settings fast;
    // A short retry base lets three failures and a success fit inside the timeouts below.
    fast.retryBaseMs = 300;
    outbox->setSettings(fast);
    outbox->queue(token, QStringLiteral("777000"))->enqueueAlert(QStringLiteral("level"));
    QTRY_COMPARE_WITH_TIMEOUT(w.statusBar()->currentMessage(), online + QStringLiteral(". Telegram cannot be reached"), 3000);
    // Delivered at last: the bar says nothing of Telegram again.
    QTRY_COMPARE_WITH_TIMEOUT(w.statusBar()->currentMessage(), online, 5000);
    QCOMPARE(server_.count(path), 4);
}

void TestMainWindow::startGeometry_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("maximised");

    // Equal to the 800 x 600 offscreen screen, so the default size and the clamp to the screen
    // give the same value.
    const QSize standard(800, 600);
    // The offscreen screen is 800 x 600.
    QTest::newRow("saved size") << QByteArray(R"({"widthMain":"780","heightMain":"560"})") << QSize(780, 560) << false;
    // An oversized width is clamped to the screen, and so is the height of 700, giving 800 x 600.
    QTest::newRow("larger than the screen") << QByteArray(R"({"widthMain":"99999999","heightMain":"700"})")
                                            << QSize(800, 600) << false;
    // This row and the next four fall back to the standard size: a zero, a negative, a non-numeric
    // or a missing value, and numbers stored as JSON numbers instead of strings.
    QTest::newRow("zero width") << QByteArray(R"({"widthMain":"0","heightMain":"700"})") << standard << false;
    QTest::newRow("negative height") << QByteArray(R"({"widthMain":"900","heightMain":"-5"})") << standard << false;
    QTest::newRow("not a number") << QByteArray(R"({"widthMain":"wide","heightMain":"700"})") << standard << false;
    QTest::newRow("width only") << QByteArray(R"({"widthMain":"900"})") << standard << false;
    QTest::newRow("JSON numbers are not read") << QByteArray(R"({"widthMain":900,"heightMain":700})") << standard << false;
    // An invalid size skips the size check, since a maximised size depends on the platform.
    QTest::newRow("maximised") << QByteArray(R"({"widthMain":"900","heightMain":"700","showMaxSize":"true"})") << QSize() << true;
    QTest::newRow("not maximised") << QByteArray(R"({"showMaxSize":"false"})") << standard << false;
    QTest::newRow("state absent") << QByteArray(R"({"widthMain":"640","heightMain":"480"})") << QSize(640, 480) << false;
    QTest::newRow("no settings at all") << QByteArray() << standard << false;
}

// The settings go both to the file the constructor reads and to showSaved. flushWindowSettings
// then saves the size actually reached: for the "larger than the screen" row that is 800 and 600,
// not the numbers asked for.
void TestMainWindow::startGeometry()
{
    QFETCH(QByteArray, json);
    QFETCH(QSize, size);
    QFETCH(bool, maximised);

    if (!json.isEmpty())
        writeSettings(json);
    MainWindow w(endpoints_);
    // For the "no settings at all" row, parsing empty bytes gives an empty object.
    w.showSaved(QJsonDocument::fromJson(json).object());
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.isMaximized(), maximised);
    if (size.isValid())
        QCOMPARE(w.size(), size);

    // Showing reports the size and state it ended with.
    w.flushWindowSettings();
    const QJsonObject saved = settingsOnDisk();
    QCOMPARE(saved.value("widthMain").toString(), QString::number(w.width()));
    QCOMPARE(saved.value("heightMain").toString(), QString::number(w.height()));
    QCOMPARE(saved.value("showMaxSize").toString(), maximised ? QStringLiteral("true") : QStringLiteral("false"));
}

// The file names only some keys, so volumeDollarMinTwo and minLocationTime must keep their
// defaults of 500000 and 25. The Cyrillic chat id checks that UTF-8 text is read back intact.
void TestMainWindow::savedSettingsApplied()
{
    installTemplate();
    writeSettings(R"({"volumeDollarMinOne":"100000","volumeDollarMinFuturesTree":"9000000","minVolumeDollarFutures":"750000",)"
                  R"("depthGlass":"2.5","colorTwo":"#00ff00","timeReload":"5","tokenBoot":"123:abc","iDBootChat":"Чат",)"
                  R"("listSpots":"[\"ETHUSDT\",\"BTCUSDT\"]","listFutures":"[\"SOLUSDT\"]",)"
                  R"("styleTheme":"MaterialDark","i18n":"en_EN"})");
    // A default-constructed QLocale is the current default, saved so it can be put back at once.
    const QLocale saved;
    // With German as the default locale during construction, "2.5" must still read as two and a
    // half, so the numbers are parsed without regard to the default locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    MainWindow w(endpoints_);
    QLocale::setDefault(saved);

    const Filter& f = *w.getFilter();
    QCOMPARE(f.volumeDollarMinOne, 100000);
    QCOMPARE(f.volumeDollarMinTwo, 500000);
    QCOMPARE(f.volumeDollarMinFuturesTree, 9000000);
    QCOMPARE(f.minVolumeDollarFutures, 750000);
    QCOMPARE(f.depthGlass, 2.5);
    QCOMPARE(f.colorTwo, QColor(0, 255, 0));
    QCOMPARE(w.getBotFilter()->timeReload, 5);
    QCOMPARE(w.getBotFilter()->minLocationTime, 25);
    QCOMPARE(w.getBotFilter()->tokenBoot, QStringLiteral("123:abc"));
    QCOMPARE(w.getBotFilter()->iDBootChat, QStringLiteral("Чат"));
    QCOMPARE(*w.getListSpot(), (QStringList{"ETHUSDT", "BTCUSDT"}));
    QCOMPARE(*w.getListFutures(), QStringList{"SOLUSDT"});
    // The store works on the window's own lists.
    QCOMPARE(w.getData()->listSpot, w.getListSpot());
    QCOMPARE(w.getData()->listFutures, w.getListFutures());
    QCOMPARE(qApp->styleSheet(), QString::fromUtf8(readFile("template/MaterialDark.qss")));
    // The saved "en_EN" key wins over the default locale for the menu text.
    QCOMPARE(textOf(w, "menu"), QStringLiteral("File"));
}

void TestMainWindow::missingSettingsGiveDefaults()
{
    MainWindow w(endpoints_);
    const Filter& f = *w.getFilter();
    QCOMPARE(f.volumeDollarMinTree, 1000000);
    QCOMPARE(f.volumeDollarMinFuturesOne, 500000);
    QCOMPARE(f.volumeDollarMinFuturesTwo, 1000000);
    QCOMPARE(f.volumeDollarMinFuturesTree, 2000000);
    QCOMPARE(f.minVolumeDollar, 250000);
    QCOMPARE(f.depthGlass, 1.0);
    QCOMPARE(f.colorOne, QColor("#daa83c"));
    QCOMPARE(w.getBotFilter()->maxPriceDist, 0.5);
    QVERIFY(w.getListSpot()->isEmpty() && w.getListFutures()->isEmpty());
    QVERIFY(qApp->styleSheet().isEmpty());
    // The system's language: English unless it is Russian, menus and table alike.
    const bool russian = QLocale::system().language() == QLocale::Russian;
    QCOMPARE(textOf(w, "menu"), russian ? QStringLiteral("Файл") : QStringLiteral("File"));
}

// A watch list whose text cannot be read starts empty; the file is kept
// aside first, since the editors save a list whole and the first edit would
// write over the pairs the user had.
void TestMainWindow::unreadableWatchListKeptAside_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("keptAside");

    QTest::newRow("spot list is not JSON") << QByteArray(R"({"listSpots":"BTCUSDT,ETHUSDT","listFutures":"[\"SOLUSDT\"]"})") << true;
    QTest::newRow("futures list is an object") << QByteArray(R"({"listSpots":"[\"BTCUSDT\"]","listFutures":"{\"a\":1}"})") << true;
    QTest::newRow("both lists readable") << QByteArray(R"({"listSpots":"[\"BTCUSDT\"]","listFutures":"[\"SOLUSDT\"]"})") << false;
}

// The warning is declared expected only for unreadable rows; QTest fails the test if a declared
// message never comes.
void TestMainWindow::unreadableWatchListKeptAside()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, keptAside);

    writeSettings(json);
    if (keptAside)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is not a JSON array of pairs"));
    MainWindow w(endpoints_);
    QCOMPARE(QFile::exists("data/setting.set.bad"), keptAside);
    if (keptAside)
        QCOMPARE(readFile("data/setting.set.bad"), json);
}

// Each row gives an action's object name, the class of the modal dialog it must open, one widget
// in that dialog and the text the widget must show. A table is read as its first row's two cells
// joined by a space.
void TestMainWindow::dialogActionsOpenWithTheWindowsData_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("dialogClass");
    QTest::addColumn<QString>("widget");   // a widget of the dialog, by object name
    QTest::addColumn<QString>("expected"); // the text it must show

    QTest::newRow("spot watch list") << "listSpots" << "ListSpot" << "listFinal" << "ETHUSDT\nBTCUSDT";
    QTest::newRow("futures watch list") << "listFutures" << "ListFutures" << "listFinal" << "SOLUSDT";
    QTest::newRow("table settings") << "action" << "UiFilter" << "treeVolumeF" << "9000000";
    QTest::newRow("Telegram signal settings") << "showTelegram" << "SignalSet" << "tokenBoot" << "123:abc";
    QTest::newRow("Telegram levels") << "levelTelegram" << "LevelSetting" << "tableWidgetSpot" << "BTCUSDT 25000.5";
}

// The level is added to the store after construction, so the levels dialog must read the store
// when it opens, not at startup.
void TestMainWindow::dialogActionsOpenWithTheWindowsData()
{
    QFETCH(QString, action);
    QFETCH(QString, dialogClass);
    QFETCH(QString, widget);
    QFETCH(QString, expected);

    writeSettings(R"({"volumeDollarMinFuturesTree":"9000000","tokenBoot":"123:abc",)"
                  R"("listSpots":"[\"ETHUSDT\",\"BTCUSDT\"]","listFutures":"[\"SOLUSDT\"]"})");
    MainWindow w(endpoints_);
    SymbolLebel level;
    level.symbol = QStringLiteral("BTCUSDT");
    level.price = 25000.5;
    w.getData()->levelsSpot << level;
    TM_CHILD(QAction, trigger, &w, action);

    // The dialog runs modally: it is read, then closed, from inside its own loop.
    QString opened;
    QString shown = QStringLiteral("<not found>");
    // trigger blocks in the dialog's own loop, so this zero-delay callback runs inside it, where
    // activeModalWidget is the dialog. With no modal dialog, opened stays empty and the comparison
    // fails.
    QTimer::singleShot(0, &w, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        opened = QString::fromLatin1(dialog->metaObject()->className());
        if (auto* text = dialog->findChild<QTextEdit*>(widget))
            shown = text->toPlainText();
        else if (auto* edit = dialog->findChild<QLineEdit*>(widget))
            shown = edit->text();
        else if (auto* table = dialog->findChild<QTableWidget*>(widget))
            shown = table->item(0, 0) && table->item(0, 1)
                ? table->item(0, 0)->text() + QLatin1Char(' ') + table->item(0, 1)->text()
                : QStringLiteral("<empty table>");
        // Rejecting ends the dialog's loop, so trigger returns and the checks can run.
        dialog->reject();
    });
    trigger->trigger();
    QCOMPARE(opened, dialogClass);
    QCOMPARE(shown, expected);
}

void TestMainWindow::styleThemeNameStaysInTemplateFolder()
{
    // A file one level up that a crafted name would reach.
    QFile outside("secret.qss");
    QVERIFY(outside.open(QIODevice::WriteOnly));
    outside.write("QWidget { color: red; }");
    outside.close();
    // An empty template folder exists, so only the name check can keep the outside file from
    // loading.
    QVERIFY(QDir().mkpath("template"));
    writeSettings(R"({"styleTheme":"../secret"})");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("style sheet name \"../secret\" is not a plain name"));
    MainWindow w(endpoints_);
    // The warning above must be logged, and no sheet is set from the outside file.
    QVERIFY(qApp->styleSheet().isEmpty());
}

// Each row: the language actions triggered in turn, the "i18n" key left in
// the file, and texts that must show at once, without an event loop turn.
void TestMainWindow::languageSwitching_data()
{
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QString>("i18n");
    QTest::addColumn<QStringList>("texts");

    // Each entry is an object name and its text joined by "=".
    const QStringList english{"menu=File", "menu_2=View", "menu_3=Theme", "menu_4=Signals", "menuLanguage=Language",
                              "actionNewChart=New chart", "listSpots=List Spots", "listFutures=List Futures",
                              "action=filter settings", "setSystemTemplate=System", "setMaterialDarkTemplate=Dark",
                              "actionEnglish=English", "actionRussian=Russian", "showTelegram=Telegram density",
                              "levelTelegram=Telegram Level", "booksLabel=Books 0/0 · 0/0"};
    const QStringList russian{"menu=Файл", "menu_2=Вид", "menu_3=Тема", "menu_4=Сигналы", "menuLanguage=Язык",
                              "actionNewChart=Новый график", "listSpots=Список спотов", "listFutures=Список фьючерсов",
                              "action=Настройка фильтров", "setSystemTemplate=Система",
                              "setMaterialDarkTemplate=Темная (MaterialDark)", "actionEnglish=English",
                              "actionRussian=Русский", "showTelegram=Telegram плотности", "levelTelegram=Telegram уровни",
                              "booksLabel=Стаканы 0/0 · 0/0"};

    QTest::newRow("English") << QStringList{"actionEnglish"} << "en_EN" << english;
    QTest::newRow("Russian") << QStringList{"actionRussian"} << "ru_RU" << russian;
    // When two actions run in turn, the last one wins, both on screen and in the file.
    QTest::newRow("English, then Russian") << QStringList{"actionEnglish", "actionRussian"} << "ru_RU" << russian;
    QTest::newRow("Russian, then English") << QStringList{"actionRussian", "actionEnglish"} << "en_EN" << english;
}

// The texts are checked right after the triggers. The menu bar still has three menus in order, and
// the window title stays the same in both languages. The unrelated "tokenBoot" key must survive,
// so the language switch rewrites only its own key.
void TestMainWindow::languageSwitching()
{
    QFETCH(QStringList, actions);
    QFETCH(QString, i18n);
    QFETCH(QStringList, texts);

    writeSettings(R"({"tokenBoot":"keep me"})");
    MainWindow w(endpoints_);
    for (const QString& name : actions) {
        QAction* action = w.findChild<QAction*>(name);
        QVERIFY(action);
        action->trigger();
    }
    for (const QString& pair : texts) {
        const QString name = pair.section('=', 0, 0);
        // section('=', 1) takes everything after the first "=", so a text could itself contain
        // "=".
        QCOMPARE(textOf(w, name), pair.section('=', 1));
    }
    const QList<QAction*> bar = w.menuBar()->actions();
    QCOMPARE(bar.size(), 3);
    QCOMPARE(bar[0]->menu()->objectName(), QStringLiteral("menu"));
    QCOMPARE(bar[2]->menu()->objectName(), QStringLiteral("menu_4"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Tidemark"));

    const QJsonObject saved = settingsOnDisk();
    QCOMPARE(saved.value("i18n").toString(), i18n);
    QCOMPARE(saved.value("tokenBoot").toString(), QStringLiteral("keep me"));
}

void TestMainWindow::themes_data()
{
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<bool>("templateInstalled");
    QTest::addColumn<bool>("styled");
    QTest::addColumn<QString>("styleTheme");

    QTest::newRow("dark") << QStringList{"setMaterialDarkTemplate"} << true << true << "MaterialDark";
    // Without a template folder no sheet is applied, but the chosen name is still saved.
    QTest::newRow("dark without a template folder") << QStringList{"setMaterialDarkTemplate"} << false << false << "MaterialDark";
    // Switching to System clears the sheet and saves an empty name.
    QTest::newRow("system after dark") << QStringList{"setMaterialDarkTemplate", "setSystemTemplate"} << true << false << "";
    QTest::newRow("system") << QStringList{"setSystemTemplate"} << true << false << "";
}

void TestMainWindow::themes()
{
    QFETCH(QStringList, actions);
    QFETCH(bool, templateInstalled);
    QFETCH(bool, styled);
    QFETCH(QString, styleTheme);

    if (templateInstalled)
        installTemplate();
    MainWindow w(endpoints_);
    for (const QString& name : actions) {
        QAction* action = w.findChild<QAction*>(name);
        QVERIFY(action);
        action->trigger();
    }
    if (styled) {
        QCOMPARE(qApp->styleSheet(), QString::fromUtf8(readFile("template/MaterialDark.qss")));
        QVERIFY(qApp->styleSheet().contains("QHeaderView::section"));
    } else {
        QVERIFY(qApp->styleSheet().isEmpty());
    }
    const QJsonObject saved = settingsOnDisk();
    // The key stays a string even when empty; it is not removed or written as null.
    QVERIFY(saved.value("styleTheme").isString());
    QCOMPARE(saved.value("styleTheme").toString(), styleTheme);
}

// The View menu's "×typical" column is off until chosen, and the choice is
// kept like the theme's; the minimums × typical come from the same file.
void TestMainWindow::typicalColumnAndMinimumsSurviveARestart()
{
    // Only the futures minimum is in the file: the spot one keeps 0, and the futures one is read
    // from the string "4".
    writeSettings(R"({"minTimesTypicalFutures":"4","i18n":"en_EN"})");
    {
        MainWindow w(endpoints_);
        QCOMPARE(w.getFilter()->minTimesTypical, 0.0);
        QCOMPARE(w.getFilter()->minTimesTypicalFutures, 4.0);
        auto* action = w.findChild<QAction*>("actionTypicalColumn");
        QVERIFY(action);
        QVERIFY(action->isCheckable());
        QCOMPARE(action->text(), QStringLiteral("×typical column"));
        QVERIFY(!action->isChecked());
        QVERIFY(!w.getMaxLimit()->typicalColumnShown());
        action->trigger();
        QVERIFY(w.getMaxLimit()->typicalColumnShown());
        // The choice is written as soon as the action fires, as the string "true".
        QCOMPARE(settingsOnDisk().value("typicalColumn").toString(), QStringLiteral("true"));
    }
    {
        MainWindow w(endpoints_);
        auto* action = w.findChild<QAction*>("actionTypicalColumn");
        QVERIFY(action);
        QVERIFY(action->isChecked());
        QVERIFY(w.getMaxLimit()->typicalColumnShown());
        action->trigger();
        QVERIFY(!w.getMaxLimit()->typicalColumnShown());
        QCOMPARE(settingsOnDisk().value("typicalColumn").toString(), QStringLiteral("false"));
        // The rest of the file is kept.
        QCOMPARE(settingsOnDisk().value("minTimesTypicalFutures").toString(), QStringLiteral("4"));
    }
    // A third start, after unchecking, must find the column hidden again.
    MainWindow w(endpoints_);
    QVERIFY(!w.getMaxLimit()->typicalColumnShown());
}

// Twenty resizes end at 700 + 19 × 10 = 890 by 500 + 19 × 5 = 595. Only that final size must reach
// the file, after the events settle. Maximising and restoring each write "showMaxSize". A size
// still pending at close is written during close itself, and the keys the test never touched are
// kept.
void TestMainWindow::windowEventsWriteTheirKeys()
{
    writeSettings(R"({"i18n":"ru_RU","listSpots":"[\"BTCUSDT\"]"})");
    auto w = std::make_unique<MainWindow>(endpoints_);
    w->showSaved(QJsonObject());
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));

    // A drag-resize: many events, and the last size lands.
    for (int i = 0; i < 20; ++i)
        w->resize(700 + i * 10, 500 + i * 5);
    QTRY_COMPARE(settingsOnDisk().value("widthMain").toString(), QStringLiteral("890"));
    QCOMPARE(settingsOnDisk().value("heightMain").toString(), QStringLiteral("595"));

    w->showMaximized();
    QTRY_COMPARE(settingsOnDisk().value("showMaxSize").toString(), QStringLiteral("true"));
    w->showNormal();
    QTRY_COMPARE(settingsOnDisk().value("showMaxSize").toString(), QStringLiteral("false"));

    // Closing writes what is still pending, without waiting.
    w->resize(1111, 777);
    w->close();
    QCOMPARE(settingsOnDisk().value("widthMain").toString(), QStringLiteral("1111"));
    QCOMPARE(settingsOnDisk().value("heightMain").toString(), QStringLiteral("777"));
    QCOMPARE(settingsOnDisk().value("i18n").toString(), QStringLiteral("ru_RU"));
    QCOMPARE(settingsOnDisk().value("listSpots").toString(), QStringLiteral("[\"BTCUSDT\"]"));
}

void TestMainWindow::closingWritesTheChartLayout_data()
{
    QTest::addColumn<QByteArray>("layout"); // "./data/chart.dat" before the start; empty: none
    QTest::addColumn<QStringList>("templates");

    // With no file, closing writes a single "Default" template.
    QTest::newRow("first start") << QByteArray() << QStringList{"Default"};
    // An existing file keeps its unknown "Extra" key, and its one "Night" template stays the only
    // one, with no "Default" added.
    QTest::newRow("saved templates and a key of another version")
        << QByteArray(R"({"Extra":"kept","Templates":"[{\"name\":\"Night\",\"bgColor\":\"#101010\"}]"})")
        << QStringList{"Night"};
}

// A trader's alerts outlive the program: typed in the level dialog or
// placed on a chart, each comes back at the next start with its exact price
// and its direction.
void TestMainWindow::priceLevelsSurviveARestart()
{
    // Two directions and two price scales: a spot level below at 101234.56, and a futures level
    // left undecided at 0.0000823, a very small fraction.
    SymbolLebel spot;
    spot.symbol = QStringLiteral("BTCUSDT");
    spot.below = 1;
    spot.price = 101234.56;
    SymbolLebel futures;
    futures.symbol = QStringLiteral("PEPEUSDT");
    futures.below = SymbolLebel::undecided;
    futures.price = 0.0000823;
    {
        MainWindow w(endpoints_);
        w.getData()->levelsSpot << spot;
        w.getData()->levelsFutures << futures;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.close();
    }
    // Closing the window is what writes the levels file.
    QVERIFY(QFile::exists("data/levels.json"));
    MainWindow again(endpoints_);
    // Each list must come back equal, element by element, under SymbolLebel's comparison.
    QCOMPARE(again.getData()->levelsSpot, QVector<SymbolLebel>{spot});
    QCOMPARE(again.getData()->levelsFutures, QVector<SymbolLebel>{futures});
}

// No charts are opened, so the saved window list is the text "[]". The "Templates" value is JSON
// text, parsed again here to read each template's name.
void TestMainWindow::closingWritesTheChartLayout()
{
    QFETCH(QByteArray, layout);
    QFETCH(QStringList, templates);
    if (!layout.isEmpty()) {
        QFile f("data/chart.dat");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(layout);
    }
    auto w = std::make_unique<MainWindow>();
    w->showSaved(QJsonObject());
    QVERIFY(!QFile::exists("data/chart.dat") || !layout.isEmpty()); // nothing is written before the close
    w->close();

    const QJsonObject saved = QJsonDocument::fromJson(readFile("data/chart.dat")).object();
    QCOMPARE(saved.value("OpenWindow").toString(), QStringLiteral("[]"));
    QStringList names;
    for (const QJsonValue& t : QJsonDocument::fromJson(saved.value("Templates").toString().toUtf8()).array())
        names << t.toObject().value("name").toString();
    QCOMPARE(names, templates);
    if (!layout.isEmpty())
        QCOMPARE(saved.value("Extra").toString(), QStringLiteral("kept"));
}

// Every image and translation the program and its windows name, at the
// exact resource path they are asked for by.
void TestMainWindow::resources_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");

    QTest::newRow("logo") << ":/image/logo.png" << QSize(256, 256);
    QTest::newRow("program icon") << ":/image/icon/Tidemarker.ico" << QSize(64, 64);
    QTest::newRow("sort up") << ":/image/icon/sort-up.png" << QSize(16, 16);
    QTest::newRow("sort down") << ":/image/icon/sort-down.png" << QSize(16, 16);
    // Seven icons sharing one folder and a 48 × 48 size.
    for (const char* name : {"chart", "zoom-in", "zoom-out", "volume", "ordbook", "sig-level", "trash"})
        QTest::newRow(name) << QStringLiteral(":/icon/icon/%1.png").arg(QLatin1String(name)) << QSize(48, 48);
    QTest::newRow("English translation") << ":/i18n/i18n/en_EN" << QSize();
    QTest::newRow("Russian translation") << ":/i18n/i18n/ru_RU" << QSize();
}

void TestMainWindow::resources()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);

    // A translation only has to load and contain messages.
    if (!size.isValid()) {
        QTranslator translator;
        QVERIFY(translator.load(path));
        QVERIFY(!translator.isEmpty());
        return;
    }
    const QImage image(path);
    QVERIFY2(!image.isNull(), qPrintable(path));
    QCOMPARE(image.size(), size);
    // Each image must load at its exact path, have the listed size and carry an alpha channel.
    QVERIFY(image.hasAlphaChannel());
}

// QTEST_MAIN creates the QApplication that the widgets and the event loop need.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
