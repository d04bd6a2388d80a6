#include "MainWindow.h"
#include "ui_MainWindow.h"

#include "CandleLoad.h"
#include "DepthStreamHub.h"
#include "LevelSetting.h"
#include "Endpoints.h"
#include "Executables.h"
#include "ListFutures.h"
#include "ListSpot.h"
#include "LoadExchangeInfo.h"
#include "LoadFutures.h"
#include "LoadSpot.h"
#include "Log.h"
#include "MaxLimit.h"
#include "OrderBook.h"
#include "OrderBookF.h"
#include "RestClient.h"
#include "Setting.h"
#include "Signal.h"
#include "SignalSet.h"
#include "TelegramLevel.h"
#include "UiFilter.h"
#include "Update.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QRegularExpression>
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

    // The system language first; a saved choice replaces it below.
    if (translator.load(kTranslationPrefix + QLocale::system().name()))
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

    // Wiring, in the order each consumer needs the one before it.
    telegramLevel->start(&data, &botFilter);
    exchangeInfo->start(&data);
    data.setList(&listSpot);
    data.setListFutures(&listFutures);
    signal->setData(&botFilter, &data);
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
    // The table's chart requests are connected, and the saved chart windows
    // reopen here, once chart windows exist.
}

MainWindow::~MainWindow()
{
    flushWindowSettings();
    // The books go first: the scanners that made them, and the hubs and
    // REST clients that feed them, are still there. The members then go in
    // the reverse of their declaration order.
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
    if (widthOk && heightOk && width > 0 && height > 0)
        resize(width, height);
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

    listSpot = Setting::readList(settings, QStringLiteral("listSpots"));
    listFutures = Setting::readList(settings, QStringLiteral("listFutures"));

    startUpdateCheck();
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
    return text;
}

QString MainWindow::booksText() const
{
    // Synchronised books against books, per market: a trader sees at once
    // whether the table speaks for every watched pair.
    const LoadSpot* spot = maxLimit->spotLoader();
    const LoadFutures* futures = maxLimit->futuresLoader();
    return tr("Books %1/%2 · %3/%4")
        .arg(spot->synchronisedCount())
        .arg(spot->bookCount())
        .arg(futures->synchronisedCount())
        .arg(futures->bookCount());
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
    // Opens a chart window on "BTCUSDT;S" once chart windows exist.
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
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    flushWindowSettings();
    // The windows first: each save rereads the file, so the second keeps the first.
    data.setChart.saveWindowsOpen();
    data.setChart.saveTemplate();
    QMainWindow::closeEvent(event);
}
