#include "MainWindow.h"
#include "ui_MainWindow.h"

#include "CandleLoad.h"
#include "ChartWindow.h"
#include "DepthStreamHub.h"
#include "DesktopNotifier.h"
#include "LevelFile.h"
#include "LevelSetting.h"
#include "Endpoints.h"
#include "Executables.h"
#include "Language.h"
#include "ListFutures.h"
#include "ListSpot.h"
#include "LoadExchangeInfo.h"
#include "LoadFutures.h"
#include "LoadSpot.h"
#include "Log.h"
#include "MaxLimit.h"
#include "NotifySettings.h"
#include "OrderBook.h"
#include "OrderBookF.h"
#include "RestClient.h"
#include "SavedChart.h"
#include "Setting.h"
#include "Signal.h"
#include "SignalSet.h"
#include "TelegramLevel.h"
#include "TickerVolume.h"
#include "UiFilter.h"
#include "Update.h"
#include "WindowPlacement.h"
#include "WallAlerts.h"
#include "WallHistory.h"
#include "WallJournal.h"
#include "WallJournalModel.h"
#include "WallJournalWindow.h"
#include "WallStore.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QLocale>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

namespace {

const QString kTranslationPrefix = QStringLiteral(":/i18n/i18n/");
const QString kTemplateFolder = QStringLiteral("./template/");
constexpr int kStatusIntervalMs = 500;
constexpr int kWindowSettingsDelayMs = 200;

// A style sheet is named by a base name inside "./template/"; anything that
// could point elsewhere ("../x", "/etc/x") is refused.
bool isTemplateName(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return plain.match(name).hasMatch();
}

QString readStyleSheet(const QString& name)
{
    if (!isTemplateName(name)) {
        qCWarning(lcApp).noquote() << "style sheet name" << ("\"" + name + "\"")
                                   << "is not a plain name - no style sheet applied";
        return QString();
    }
    QFile file(kTemplateFolder + name + QStringLiteral(".qss"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCInfo(lcApp).noquote() << "style sheet" << file.fileName() << "cannot be read:" << file.errorString();
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : MainWindow(Endpoints::fromFile(Endpoints::defaultPath()), parent)
{
}

MainWindow::MainWindow(const Endpoints& endpoints, QWidget* parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
    , services(endpoints)
{
    windowSettingsTimer = new QTimer(this);
    windowSettingsTimer->setSingleShot(true);
    connect(windowSettingsTimer, &QTimer::timeout, this, &MainWindow::flushWindowSettings);

    ui->setupUi(this);

    // The density table exists before anything below hands it data.
    maxLimit = std::make_unique<MaxLimit>(this);

    // The system's language first; a saved choice replaces it below.
    if (translator.load(kTranslationPrefix + Language::forLocale(QLocale::system())))
        QCoreApplication::installTranslator(&translator);

    // The services are handed to their users here, and nowhere else.
    signal = std::make_unique<Signal>(services.telegram());
    telegramLevel = std::make_unique<TelegramLevel>(services.telegram());
    exchangeInfo = std::make_unique<LoadExchangeInfo>();
    exchangeInfo->setClients(services.rest(Market::Spot), services.rest(Market::Futures));
    maxLimit->spotLoader()->setFeed(services.feed(Market::Spot));
    maxLimit->futuresLoader()->setFeed(services.feed(Market::Futures));

    // Fills the records and the watch lists, applies theme and language.
    setGlobalFilter(Setting().ReadSetting());
    // The form was built before any translation was installed.
    ui->retranslateUi(this);

    // The candle-stream registry, with the store: its streams ride on the
    // markets' stream connections and ask for history through the markets'
    // paced REST clients, as the order books do.
    candleLoad = std::make_unique<CandleLoad>(&data, services.feed(Market::Spot), services.feed(Market::Futures));

    // The user's price levels of the last run, before anything reads them.
    levelFile = new LevelFile(LevelFile::defaultPath(), this);
    levelFile->start(&data);

    // Wiring, in the order each consumer needs the one before it.
    telegramLevel->start(&data, &botFilter);
    exchangeInfo->start(&data);
    data.setList(&listSpot);
    data.setListFutures(&listFutures);
    signal->setData(&botFilter, &data);
    signal->setFilter(&filter);
    maxLimit->setData(&listSpot, &listFutures, &data, &filter, &botFilter);
    ui->gridLayout->addWidget(maxLimit.get());

    booksLabel = new QLabel(this);
    booksLabel->setObjectName(QStringLiteral("booksLabel"));
    statusBar()->addPermanentWidget(booksLabel);

    statusTimer = new QTimer(this);
    statusTimer->setObjectName(QStringLiteral("statusTimer"));
    connect(statusTimer, &QTimer::timeout, this, &MainWindow::copySymbol);
    statusTimer->start(kStatusIntervalMs);
    // Telegram's reachability shows at once, not half a second later.
    connect(services.telegram(), &TelegramOutbox::reachabilityChanged, this, &MainWindow::copySymbol);
    copySymbol();

    signal->start();
    setUpJournal();
    connect(maxLimit.get(), &MaxLimit::openChart, this, [this](const QStringList& coin) { openChart(coin); });
    openChartStart();
}

MainWindow::~MainWindow()
{
    flushWindowSettings();
    // The last change to the levels, if the last look has not seen it yet.
    levelFile->save();
    // The journal closes its standing walls while the scanners and the
    // Telegram queue it may use are still there.
    maxLimit->spotLoader()->setObserver(nullptr);
    maxLimit->futuresLoader()->setObserver(nullptr);
    delete journalWindow;
    delete wallJournal;
    wallJournal = nullptr;
    // The chart windows read the store and would otherwise outlive it as
    // children of this one. Then the books: the scanners that made them, and
    // the hubs and REST clients that feed them, are still there. The members
    // then go in the reverse of their declaration order.
    qDeleteAll(findChildren<ChartWindow*>(QString(), Qt::FindDirectChildrenOnly));
    qDeleteAll(data.booksSpot);
    qDeleteAll(data.booksFutures);
    data.booksSpot.clear();
    data.booksFutures.clear();
    delete ui;
}

void MainWindow::setApp(QApplication* application)
{
    app = application;
}

void MainWindow::showSaved(const QJsonObject& settings)
{
    bool widthOk = false;
    bool heightOk = false;
    const int width = Setting::text(settings, QStringLiteral("widthMain")).toInt(&widthOk);
    const int height = Setting::text(settings, QStringLiteral("heightMain")).toInt(&heightOk);
    if (widthOk && heightOk && width > 0 && height > 0) {
        // A size larger than the screen opens a window that cannot paint,
        // and would be saved back as it is.
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QSize limit = screen ? screen->availableGeometry().size() : QSize();
        const QSize bounded = WindowPlacement::boundedSize(QSize(width, height), limit, size());
        if (bounded != QSize(width, height))
            qCInfo(lcApp) << "saved window size" << QSize(width, height) << "bounded to" << bounded;
        resize(bounded);
    }
    if (Setting::text(settings, QStringLiteral("showMaxSize")).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        showMaximized();
    else
        show();
}

void MainWindow::setGlobalFilter(const QJsonObject& settings)
{
    Setting::readFilter(settings, filter);
    Setting::readBotFilter(settings, botFilter);

    const QString theme = Setting::text(settings, QStringLiteral("styleTheme"));
    if (!theme.isEmpty()) {
        styleSheet = readStyleSheet(theme);
        qApp->setStyleSheet(styleSheet);
    }

    const QString language = Setting::text(settings, QStringLiteral("i18n"));
    if (!language.isEmpty()) {
        // Loading empties the translator first, so an unknown name is tried
        // on a spare one: the system-locale translation must survive it.
        QTranslator probe;
        if (probe.load(kTranslationPrefix + language) && translator.load(kTranslationPrefix + language))
            QCoreApplication::installTranslator(&translator);
        else
            qCWarning(lcApp).noquote() << "no translation" << ("\"" + language + "\"") << "- keeping the present one";
    }

    Setting::readDouble(settings, QStringLiteral("depthGlass"), filter.depthGlass);

    const bool typicalColumn = Setting::text(settings, QStringLiteral("typicalColumn")) == QLatin1String("true");
    ui->actionTypicalColumn->setChecked(typicalColumn);
    maxLimit->setTypicalColumnShown(typicalColumn);

    bool listUnreadable = false;
    listSpot = Setting::readList(settings, QStringLiteral("listSpots"), &listUnreadable);
    listFutures = Setting::readList(settings, QStringLiteral("listFutures"), &listUnreadable);
    // The editors save a list whole: the first edit would replace the text
    // that could not be read, and with it the pairs the user had.
    if (listUnreadable)
        Setting().keepAside(QStringLiteral("a watch list in it could not be read"));

    // How old a stream connection grows before it is replaced; absent, the
    // hubs' own (a little under the exchange's 24 hours).
    const QString rotation = Setting::text(settings, QStringLiteral("streamRotationSeconds"));
    if (!rotation.isEmpty()) {
        bool ok = false;
        const qint64 seconds = rotation.toLongLong(&ok);
        if (ok && seconds > 0 && seconds < 24 * 3600) {
            for (Market market : {Market::Spot, Market::Futures})
                services.hub(market)->setRotationAgeMs(seconds * 1000);
        } else {
            qCWarning(lcApp).noquote() << "setting streamRotationSeconds" << ("\"" + rotation + "\"")
                                       << "is not a number of seconds under a day - ignored";
        }
    }

    startUpdateCheck();
}

void MainWindow::on_actionTypicalColumn_triggered(bool checked)
{
    maxLimit->setTypicalColumnShown(checked);
    Setting().WriteSetting(QStringLiteral("typicalColumn"), checked ? QStringLiteral("true") : QStringLiteral("false"));
}

void MainWindow::startUpdateCheck()
{
    if (update)
        return; // one check per start
    update = new Update(services.endpoints(), this);
    connect(update, &Update::startUpdate, this, &MainWindow::startUpdate);
}

void MainWindow::startUpdate()
{
    QString why;
    if (Executables::start(Executables::updater(), QDir::currentPath(), &why)) {
        close();
        return;
    }
    // Closing now would leave the user with neither program.
    auto* box = new QMessageBox(QMessageBox::Warning, tr("Update"),
                                tr("The updater could not be started: %1. The program stays open.").arg(why),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("updaterMissing"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

QString MainWindow::statusText() const
{
    const QString spot = data.infoSpot.isEmpty() ? QStringLiteral("SPOT - OFFLINE") : QStringLiteral("SPOT - ONLINE");
    const QString futures =
        data.infoFutures.isEmpty() ? QStringLiteral("FUTURES - OFFLINE") : QStringLiteral("FUTURES - ONLINE");
    QString text = spot + QStringLiteral(". ") + futures;
    if (services.telegram()->isUnreachable())
        text += QStringLiteral(". ") + tr("Telegram cannot be reached");
    if (wallJournal && !wallJournal->isRunning() && !wallJournal->failure().isEmpty())
        text += QStringLiteral(". ") + tr("Wall journal stopped: %1").arg(wallJournal->failure());
    else if (wallJournal && wallJournal->isRunning() && !wallJournal->pause().isEmpty())
        text += QStringLiteral(". ") + tr("Wall journal paused: %1").arg(wallJournal->pause());
    return text;
}

QString MainWindow::booksText() const
{
    // Live books against books, per market: a trader sees at once whether
    // the table speaks for every watched pair. Pairs that do not trade have
    // no book and are counted apart.
    const auto part = [](const BookScanner* scanner) {
        QString text = QStringLiteral("%1/%2").arg(scanner->liveCount()).arg(scanner->bookCount());
        if (scanner->notTradingCount() > 0)
            text += QLatin1Char(' ') + tr("(%1 not trading)").arg(scanner->notTradingCount());
        return text;
    };
    return tr("Books %1 · %2").arg(part(maxLimit->spotLoader()), part(maxLimit->futuresLoader()));
}

void MainWindow::copySymbol()
{
    const QString text = statusText();
    if (statusBar()->currentMessage() != text)
        statusBar()->showMessage(text);
    if (booksLabel)
        booksLabel->setText(booksText());
}

void MainWindow::on_actionNewChart_triggered()
{
    openChart(QStringLiteral("BTCUSDT;S").split(QLatin1Char(';')));
}

ChartWindow* MainWindow::createChart(const QStringList& coin, const QString& interval)
{
    auto* window = new ChartWindow(coin, interval, &data, candleLoad.get(), &listSpot, &listFutures, &filter, this);
    chartWindow = window;
    connectWallHistory(window);
    // Closing a chart never ends the program.
    window->setAttribute(Qt::WA_QuitOnClose, false);
    return window;
}

namespace {

QVector<WallBand> bandsOf(const WallHistory::Walls& walls)
{
    QVector<WallBand> bands;
    bands.reserve(int(walls.size()));
    for (const WallHistory::Wall& w : walls) {
        WallBand b;
        b.side = w.side;
        b.price = w.price;
        b.firstSeenMs = w.firstSeenMs;
        b.endedMs = w.endedMs;
        b.end = w.end >= WallBand::Standing && w.end <= WallBand::Unknown ? WallBand::End(w.end) : WallBand::Unknown;
        b.timesTypical = w.timesTypical;
        b.filledShare = w.filledShare;
        bands.append(b);
    }
    return bands;
}

} // namespace

// A chart's wall history reads the journal's file through one reader shared
// by every chart, and asks again whenever the journal writes the chart's pair.
void MainWindow::connectWallHistory(ChartWindow* window)
{
    if (!wallHistory)
        wallHistory = new WallHistory(WallStore::defaultPath(), this);
    connect(window, &ChartWindow::wallHistoryWanted, this,
            [this, window](quint64 serial, Market market, const QString& pair, qint64 from, qint64 to) {
                wallHistory->ask(window, market, pair, from, to, [window, serial, from, to](const WallHistory::Walls& walls) {
                    window->setWallHistory(serial, from, to, bandsOf(walls));
                });
            });
    if (wallJournal)
        connect(wallJournal, &WallJournal::wallsWritten, window, &ChartWindow::journalWrote);
}

ChartWindow* MainWindow::lastChart() const
{
    return qobject_cast<ChartWindow*>(chartWindow.data());
}

ChartWindow* MainWindow::openChart(const QStringList& coin, const QString& interval)
{
    ChartWindow* window = createChart(coin, interval);
    window->show();
    return window;
}

void MainWindow::openChartStart()
{
    const QJsonArray saved = data.setChart.openWindows();
    for (const QJsonValue& value : saved) {
        SavedChart record;
        QString why;
        if (!SavedChart::read(value.toObject(), record, &why)) {
            qCWarning(lcChartWin).noquote() << "layout file: a saved chart window is skipped:" << why;
            continue;
        }
        ChartWindow* window = createChart(record.coin, record.interval);
        window->placeView(record.pos, record.viewSize);
        window->show();
        window->setTemplate(record.templateName);
    }
}

void MainWindow::on_listSpots_triggered()
{
    ListSpot dialog(this);
    dialog.setData(&data);
    dialog.setListSpot(&listSpot);
    dialog.exec();
}

void MainWindow::on_listFutures_triggered()
{
    ListFutures dialog(this);
    dialog.setData(&data);
    dialog.setListFutures(&listFutures);
    dialog.exec();
}

void MainWindow::on_action_triggered()
{
    UiFilter dialog(this);
    dialog.setFilter(&filter);
    dialog.exec();
}

void MainWindow::on_showTelegram_triggered()
{
    SignalSet dialog(services.telegram(), this);
    dialog.setFilter(&botFilter);
    dialog.exec();
}

void MainWindow::on_levelTelegram_triggered()
{
    LevelSetting dialog(this);
    dialog.setData(&botFilter, &listSpot, &listFutures, &data);
    dialog.exec();
}

void MainWindow::on_setSystemTemplate_triggered()
{
    styleSheet.clear();
    qApp->setStyleSheet(QString());
    Setting().WriteSetting(QStringLiteral("styleTheme"), QString());
}

void MainWindow::on_setMaterialDarkTemplate_triggered()
{
    applyStyleTheme(QStringLiteral("MaterialDark"));
}

void MainWindow::applyStyleTheme(const QString& name)
{
    styleSheet = readStyleSheet(name);
    qApp->setStyleSheet(styleSheet);
    // Remembered even when the file is missing: it may be installed later.
    Setting().WriteSetting(QStringLiteral("styleTheme"), name);
}

void MainWindow::on_actionEnglish_triggered()
{
    setLanguage(QStringLiteral("en_EN"));
}

void MainWindow::on_actionRussian_triggered()
{
    setLanguage(QStringLiteral("ru_RU"));
}

void MainWindow::setLanguage(const QString& name)
{
    Setting().WriteSetting(QStringLiteral("i18n"), name);
    if (!translator.load(kTranslationPrefix + name))
        qCWarning(lcApp).noquote() << "translation" << name << "is missing from the program";
    // Installing (again) makes Qt post every window a language-change
    // event; the menus of this one change at once, not a loop turn later.
    QCoreApplication::installTranslator(&translator);
    ui->retranslateUi(this);
    retranslateJournal();
    copySymbol(); // and so does the permanent label
}

void MainWindow::rememberWindowSetting(const QString& key, const QString& value)
{
    // The value last queued, else the value last written.
    const auto pending = pendingWindowSettings.constFind(key);
    const auto written = writtenWindowSettings.constFind(key);
    if (pending != pendingWindowSettings.cend() ? *pending == value
                                                : written != writtenWindowSettings.cend() && *written == value)
        return;
    pendingWindowSettings.insert(key, value);
    if (windowSettingsTimer)
        windowSettingsTimer->start(kWindowSettingsDelayMs);
}

void MainWindow::flushWindowSettings()
{
    if (windowSettingsTimer)
        windowSettingsTimer->stop();
    if (pendingWindowSettings.isEmpty())
        return;
    const QMap<QString, QString> values = pendingWindowSettings;
    pendingWindowSettings.clear();
    if (Setting().WriteSetting(values)) {
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            writtenWindowSettings.insert(it.key(), it.value());
    }
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    rememberWindowSetting(QStringLiteral("widthMain"), QString::number(width()));
    rememberWindowSetting(QStringLiteral("heightMain"), QString::number(height()));
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    rememberWindowSetting(QStringLiteral("showMaxSize"), isMaximized() ? QStringLiteral("true") : QStringLiteral("false"));
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        retranslateJournal();
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    flushWindowSettings();
    levelFile->save();
    // A window that closed in this same turn of the event loop is still
    // here: closed charts and the closed journal are destroyed on the next
    // turn. So when every window closes at once (a logout,
    // QApplication::closeAllWindows), in whatever order, what is saved is
    // what was open when the closing began.
    // The windows first: each save rereads the file, so the second keeps the first.
    data.setChart.saveWindowsOpen();
    data.setChart.saveTemplate();
    if (journalWindow)
        journalWindow->closesWithProgram();
    QMainWindow::closeEvent(event);
}

// The wall journal, the 24-hour volumes behind its time to eat, and the
// desktop notifications. Nothing here changes the table or the Telegram
// signals; what shows itself is off until the user switches it on.
void MainWindow::setUpJournal()
{
    journalOptions = JournalOptions::read(Setting().ReadSetting());

    actionWallJournal = new QAction(this);
    actionWallJournal->setObjectName(QStringLiteral("actionWallJournal"));
    ui->menu_2->addSeparator();
    ui->menu_2->addAction(actionWallJournal);
    connect(actionWallJournal, &QAction::triggered, this, &MainWindow::openWallJournal);
    actionNotifications = new QAction(this);
    actionNotifications->setObjectName(QStringLiteral("actionNotifications"));
    ui->menu_4->addAction(actionNotifications);
    connect(actionNotifications, &QAction::triggered, this, &MainWindow::openNotifications);
    retranslateJournal();
    if (WallJournalWindow::openAtStart())
        QTimer::singleShot(0, this, &MainWindow::openWallJournal);

    desktopNotifier = new DesktopNotifier(&journalOptions, this);
    connect(signal.get(), &Signal::announced, desktopNotifier, &DesktopNotifier::notify);
    connect(telegramLevel.get(), &TelegramLevel::announced, desktopNotifier, &DesktopNotifier::notify);

    wallJournal = new WallJournal(std::make_unique<WallStore>(WallStore::defaultPath()), this);
    if (!journalOptions.journal)
        return;
    // The program makes no folders: without "./data" there is no journal.
    if (!QFileInfo(QFileInfo(WallStore::defaultPath()).path()).isDir()) {
        qCInfo(lcJournal).noquote() << "no folder" << QFileInfo(WallStore::defaultPath()).path()
                                    << "- the wall journal does not record";
        return;
    }
    tickerVolume = new TickerVolume(services.rest(Market::Spot), services.rest(Market::Futures), this);
    wallJournal->setVolumes(tickerVolume);
    wallJournal->setExchangeTime(services.exchangeTime());
    wallJournal->setHubs(services.hub(Market::Spot), services.hub(Market::Futures));
    wallJournal->setMinimum([this](Market market) {
        const qint32 own = market == Market::Spot ? journalOptions.minSpot : journalOptions.minFutures;
        return double(own > 0 ? own : market == Market::Spot ? filter.minVolumeDollar : filter.minVolumeDollarFutures);
    });
    wallAlerts = new WallAlerts(services.telegram(), &botFilter, &journalOptions, &data, this);
    connect(wallJournal, &WallJournal::wallEnded, wallAlerts, &WallAlerts::wallEnded);
    connect(wallJournal, &WallJournal::stopped, this, &MainWindow::copySymbol);
    connect(wallJournal, &WallJournal::stateChanged, this, &MainWindow::copySymbol);
    if (wallJournal->start()) {
        maxLimit->spotLoader()->setObserver(wallJournal);
        maxLimit->futuresLoader()->setObserver(wallJournal);
        // The start's weight goes to the exchange information and the
        // snapshots first; a minute later the books have walls to measure.
        tickerVolume->start(60000);
    }
}

void MainWindow::retranslateJournal()
{
    if (actionWallJournal)
        actionWallJournal->setText(tr("Wall journal"));
    if (actionNotifications)
        actionNotifications->setText(tr("Desktop notifications"));
}

void MainWindow::openWallJournal()
{
    if (!journalWindow) {
        journalWindow = new WallJournalWindow(wallJournal, this);
        journalWindow->model()->setStore(&data);
        journalWindow->setAttribute(Qt::WA_DeleteOnClose);
        journalWindow->setAttribute(Qt::WA_QuitOnClose, false);
    }
    journalWindow->show();
    journalWindow->raise();
    journalWindow->activateWindow();
}

void MainWindow::openNotifications()
{
    NotifySettings dialog(this);
    dialog.setOptions(&journalOptions);
    dialog.exec();
}

WallJournalWindow* MainWindow::getJournalWindow()
{
    return journalWindow.data();
}
