// The journal window's filters on a small fixture database, the desktop
// notifier's switch, and which ended walls go to Telegram and how they read.
#include "BotFilter.h"
#include "Child.h"
#include "Data.h"
#include "DesktopNotifier.h"
#include "JournalOptions.h"
#include "ListedPairs.h"
#include "NotificationPopup.h"
#include "WallAlerts.h"
#include "WallJournal.h"
#include "WallJournalModel.h"
#include "WallJournalWindow.h"
#include "WallStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

namespace {

// Builds a record at price 100, so quantity is dollars / 100 (1.5e6 gives 15000). It was first
// seen an hour ago and last seen ten minutes later. An ended wall ends at its last sighting; a
// standing one keeps endedMs 0.
WallRecord wall(const QString& pair, Market market, int side, double dollars, WallEndRule::End end)
{
    WallRecord w;
    w.market = market;
    w.pair = pair;
    w.side = side;
    w.price = 100;
    w.firstSeenMs = QDateTime::currentMSecsSinceEpoch() - 3600000;
    // 600000 ms is ten minutes, the "after 0:10:00" that the Telegram message in pricesAtTheTick
    // expects.
    w.lastSeenMs = w.firstSeenMs + 600000;
    w.largestQuantity = w.quantity = dollars / 100;
    w.largestDollars = w.dollars = dollars;
    w.end = end;
    w.endedMs = end == WallEndRule::Standing ? 0 : w.lastSeenMs;
    // 0.2 is inside the 0.5 % distance noted in wallTelegram_data; wallTelegram overwrites it per
    // row.
    w.lastPercent = 0.2;
    return w;
}

// Writes the walls to the journal's database, as its flushes do.
bool save(WallJournal& journal, std::vector<WallRecord>& records)
{
    // The batch holds pointers into `records`, so the vector must stay unresized and alive until
    // save returns.
    std::vector<WallRecord*> batch;
    for (WallRecord& r : records)
        batch.push_back(&r);
    QString error;
    // Any error text is dropped; callers only see the boolean.
    return journal.store()->save(batch, &error);
}

} // namespace

// Each slot builds its own journal on a temporary SQLite file, or a temporary working directory,
// so no state passes between cases.
class TestJournalWindow : public QObject
{
    Q_OBJECT

private slots:
    void filters_data();
    void filters();
    void pricesAtTheTick();
    void endWithItsShare_data();
    void endWithItsShare();
    void remembersPlaceAndOpenState();
    void desktopNotifications();
    void wallTelegram_data();
    void wallTelegram();
};

// Combo indices pick entries: market 2 is futures (three of the five walls), side 2 is asks (the
// two side-1 walls), end 1 is eaten and end 3 is unknown. "eth" matches both ETHUSDT walls
// regardless of case, and the minimum 1000000 keeps the 1.5e6 and 2e6 walls.
void TestJournalWindow::filters_data()
{
    QTest::addColumn<int>("market");
    QTest::addColumn<QString>("pair");
    QTest::addColumn<int>("side");
    QTest::addColumn<QString>("minimum");
    QTest::addColumn<int>("end");
    QTest::addColumn<bool>("standing");
    QTest::addColumn<int>("rows");

    QTest::newRow("all") << 0 << "" << 0 << "" << 0 << false << 5;
    QTest::newRow("futures") << 2 << "" << 0 << "" << 0 << false << 3;
    QTest::newRow("pair eth") << 0 << "eth" << 0 << "" << 0 << false << 2;
    QTest::newRow("asks") << 0 << "" << 2 << "" << 0 << false << 2;
    QTest::newRow("at least 1000000") << 0 << "" << 0 << "1000000" << 0 << false << 2;
    QTest::newRow("eaten") << 0 << "" << 0 << "" << 1 << false << 1;
    QTest::newRow("unknown") << 0 << "" << 0 << "" << 3 << false << 1;
    QTest::newRow("standing now overrides the end") << 0 << "" << 0 << "" << 1 << true << 2;
    QTest::newRow("standing futures eth") << 2 << "ETH" << 0 << "" << 0 << true << 1;
}

void TestJournalWindow::filters()
{
    QFETCH(int, market);
    QFETCH(QString, pair);
    QFETCH(int, side);
    QFETCH(QString, minimum);
    QFETCH(int, end);
    QFETCH(bool, standing);
    QFETCH(int, rows);

    QTemporaryDir dir;
    WallJournal journal(std::make_unique<WallStore>(dir.filePath(QStringLiteral("walls.sqlite"))));
    QVERIFY(journal.start());
    // Two standing walls, one eaten, one pulled and one unknown, across both markets and sides, so
    // each row of filters_data leaves a distinct count.
    std::vector<WallRecord> records{wall("BTCUSDT", Market::Spot, 0, 1.5e6, WallEndRule::Eaten),
                                    wall("ETHUSDT", Market::Futures, 1, 4e5, WallEndRule::Pulled),
                                    wall("ETHUSDT", Market::Futures, 0, 3e5, WallEndRule::Standing),
                                    wall("XRPUSDT", Market::Spot, 1, 2e6, WallEndRule::Unknown),
                                    wall("BTCUSDT", Market::Futures, 0, 7e5, WallEndRule::Standing)};
    QVERIFY(save(journal, records));

    WallJournalWindow window(&journal);
    TM_CHILD(QComboBox, marketBox, &window, QStringLiteral("journalMarket"));
    TM_CHILD(QLineEdit, pairField, &window, QStringLiteral("journalPair"));
    TM_CHILD(QComboBox, sideBox, &window, QStringLiteral("journalSide"));
    TM_CHILD(QLineEdit, minimumField, &window, QStringLiteral("journalMinimum"));
    TM_CHILD(QComboBox, endBox, &window, QStringLiteral("journalEnd"));
    TM_CHILD(QCheckBox, standingBox, &window, QStringLiteral("journalStanding"));
    // All filters are set before counting, so the count reflects them combined; with "standing"
    // checked, the end filter no longer narrows the rows.
    marketBox->setCurrentIndex(market);
    pairField->setText(pair);
    sideBox->setCurrentIndex(side);
    minimumField->setText(minimum);
    endBox->setCurrentIndex(end);
    standingBox->setChecked(standing);
    QCOMPARE(window.view()->model()->rowCount(), rows);

    // Only the unfiltered case saves a screenshot and checks sorting, so that work runs once per
    // test run.
    if (QTest::currentDataTag() == QLatin1String("all")) {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString png = QStringLiteral(TM_BINARY_DIR "/journal-window.png");
        QVERIFY(window.grab().save(png));
        // Clicking a header sorts through the database.
        window.view()->sortByColumn(WallJournalModel::Largest, Qt::DescendingOrder);
        // XRPUSDT at $2m is the largest of the five walls, so a descending sort puts it on the
        // first row.
        QCOMPARE(window.view()->model()->index(0, WallJournalModel::Pair).data().toString(), QStringLiteral("XRPUSDT"));
    }
}

// The journal's prices at their pair's tick, its sizes readable at any
// size, in the window and in the Telegram message alike.
void TestJournalWindow::pricesAtTheTick()
{
    Data data;
    // Tick sizes give price decimals: 0.01 for spot BTCUSDT, 0.10 for futures BTCUSDT, 0.00000001
    // for PEPEUSDT.
    data.setExchangeInfo(Market::Spot, QJsonArray{listedPair("BTCUSDT", "0.01000000")});
    data.setExchangeInfo(Market::Futures,
                         QJsonArray{listedPair("PEPEUSDT", "0.00000001"), listedPair("BTCUSDT", "0.10")});

    QTemporaryDir dir;
    WallJournal journal(std::make_unique<WallStore>(dir.filePath(QStringLiteral("walls.sqlite"))));
    QVERIFY(journal.start());
    std::vector<WallRecord> records{wall("BTCUSDT", Market::Spot, 0, 3.04e6, WallEndRule::Eaten),
                                    wall("PEPEUSDT", Market::Futures, 1, 2e6, WallEndRule::Pulled),
                                    wall("BTCUSDT", Market::Futures, 0, 24.3e9, WallEndRule::Standing)};
    // Spot BTC shows two decimals, futures BTC one and PEPE eight, with trailing zeros dropped, as
    // the expected strings show.
    records[0].price = 101234.56;
    records[1].price = 0.0000823;
    records[1].largestQuantity = records[1].quantity = 24300000000.0;
    records[2].price = 101234.5;
    QVERIFY(save(journal, records));

    WallJournalWindow window(&journal);
    // The model takes its decimals from this exchange info; without it the prices could not be cut
    // at their tick.
    window.model()->setStore(&data);
    window.view()->sortByColumn(WallJournalModel::Price, Qt::DescendingOrder);
    QStringList prices, largest;
    for (int row = 0; row < window.model()->rowCount(); ++row) {
        prices << window.model()->index(row, WallJournalModel::Price).data().toString();
        largest << window.model()->index(row, WallJournalModel::Largest).data().toString();
    }
    // Descending price order: 101234.56 (spot) above 101234.5 (futures) above 0.0000823.
    QCOMPARE(prices, (QStringList{"101234.56", "101234.5", "0.0000823"}));
    // Each whole in its column, after the sort's new query too.
    for (const QString& price : prices)
        QVERIFY2(window.view()->fontMetrics().horizontalAdvance(price) + 16
                     <= window.view()->columnWidth(WallJournalModel::Price),
                 qPrintable(price));
    // Largest dollars in the same row order: 3.04e6 reads "3m", 24.3e9 reads "24.3b" and 2e6 reads
    // "2m".
    QCOMPARE(largest, (QStringList{"3m", "24.3b", "2m"}));

    QCOMPARE(WallAlerts::message(records[0], data.decimals(Market::Spot).decimals("BTCUSDT")),
             QStringLiteral("*BTCUSDT* spot: bid wall of $3m at 101234.56 was eaten after 0:10:00"));
    // The decimals are passed directly here: 8, matching the PEPEUSDT tick.
    QVERIFY2(WallAlerts::message(records[1], 8).contains(QStringLiteral(" at 0.0000823 ")),
             qPrintable(WallAlerts::message(records[1], 8)));
}

void TestJournalWindow::endWithItsShare_data()
{
    QTest::addColumn<int>("end");
    // An "unknown" end shows no share, and neither does a pulled wall stored with -1.
    QTest::addColumn<double>("share"); // -1: unknown
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("russian");
    QTest::newRow("pulled after a hit") << int(WallEndRule::Pulled) << 0.2 << "pulled, 20 % filled" << "снята, исполнено 20 %";
    QTest::newRow("pulled untouched") << int(WallEndRule::Pulled) << 0.0 << "pulled" << "снята";
    QTest::newRow("eaten, the rest cancelled") << int(WallEndRule::Eaten) << 0.85 << "eaten, 85 % filled"
                                               << "съедена, исполнено 85 %";
    QTest::newRow("eaten whole") << int(WallEndRule::Eaten) << 1.0 << "eaten" << "съедена";
    // Whole percent, never rounded up across the line.
    QTest::newRow("pulled just under the line") << int(WallEndRule::Pulled) << 0.7996 << "pulled, 79 % filled"
                                                << "снята, исполнено 79 %";
    QTest::newRow("unknown") << int(WallEndRule::Unknown) << -1.0 << "unknown" << "неизвестно";
    QTest::newRow("pulled before the share was kept") << int(WallEndRule::Pulled) << -1.0 << "pulled" << "снята";
}

// The end as the window writes it, with the share filled where it says more,
// from what the journal stored, in both languages.
void TestJournalWindow::endWithItsShare()
{
    QFETCH(int, end);
    QFETCH(double, share);
    QFETCH(QString, english);
    QFETCH(QString, russian);

    QTemporaryDir dir;
    WallJournal journal(std::make_unique<WallStore>(dir.filePath(QStringLiteral("walls.sqlite"))));
    QVERIFY(journal.start());
    // The int column is cast back to the enum; the data rows store it with int(WallEndRule::...).
    std::vector<WallRecord> records{wall("BTCUSDT", Market::Spot, 0, 1.5e6, WallEndRule::End(end))};
    records[0].filledShare = share;
    QVERIFY(save(journal, records));
    WallJournalWindow window(&journal);
    const auto text = [&] { return window.model()->index(0, WallJournalModel::End).data().toString(); };
    QCOMPARE(window.model()->columnCount(), int(WallJournalModel::ColumnCount));
    QCOMPARE(text(), english);

    // The same index is read again after the translator is installed, so the model's text is
    // translated at read time.
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/i18n/i18n/ru_RU")));
    QVERIFY(QCoreApplication::installTranslator(&translator));
    QCOMPARE(text(), russian);
    // Removing the translator keeps later cases in English; a failed QVERIFY above returns early
    // and would leave it installed.
    QCoreApplication::removeTranslator(&translator);
}

void TestJournalWindow::remembersPlaceAndOpenState()
{
    QTemporaryDir dir;
    // The test runs in a fresh working directory with an empty data folder, so openAtStart starts
    // with no saved settings.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("data")));
    const QString saved = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    QVERIFY(!WallJournalWindow::openAtStart()); // no settings yet: closed

    {
        // A window without a journal is enough to test geometry and open state.
        WallJournalWindow window(nullptr);
        window.setGeometry(40, 50, 700, 300);
        // remember(true) stores the geometry and marks the window open for the next start.
        window.remember(true); // the program closes with the window open
        QVERIFY(WallJournalWindow::openAtStart());
    }
    {
        WallJournalWindow window(nullptr);
        // A new window restores the geometry the first one stored.
        QCOMPARE(window.geometry(), QRect(40, 50, 700, 300));
        window.show();
        // A close by the user records the window as closed, undoing the open state saved above.
        window.close(); // the user closes it
    }
    // Read before leaving the temporary directory, then restore the working directory before the
    // check, so a failure doesn't strand the process there.
    const bool openAfterClose = WallJournalWindow::openAtStart();
    QVERIFY(QDir::setCurrent(saved));
    QVERIFY(!openAfterClose);
}

void TestJournalWindow::desktopNotifications()
{
    JournalOptions options;
    // The notifier keeps a pointer to the options, so turning desktop on below affects the next
    // notify call.
    DesktopNotifier notifier(&options);
    notifier.notify(QStringLiteral("SPOT\nBTCUSDT - bid"));
    // While desktop is off, notify creates no popup and popup() stays null.
    QVERIFY(!notifier.popup()); // off by default: nothing shows
    options.desktop = true;

    // Under the dark theme, whose labels are transparent: a top-level window
    // that does not paint its own background is a black box on a desktop
    // without a compositor.
    QFile theme(QStringLiteral(TM_SOURCE_DIR "/resources/template/MaterialDark.qss"));
    QVERIFY(theme.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(theme.readAll()));
    // The guard clears the style sheet on every exit, including a failed check, so later cases
    // don't inherit the dark theme.
    const auto plainLook = qScopeGuard([] { qApp->setStyleSheet(QString()); });

    // The asterisk stays in the text; the card shows the notice exactly as given.
    const QString notice = QStringLiteral("SPOT\nBTC*USDT - bid\nVolume $ - 3m $\nPrice - 101234.56");
    notifier.notify(notice);
    // No tray on this platform: the program's own card, the text as given.
    NotificationPopup* card = notifier.popup();
    QVERIFY(card);
    QTRY_VERIFY(card->isVisible());
    QCOMPARE(card->title(), QStringLiteral("Tidemarker"));
    QCOMPARE(card->text(), notice);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The card must lie entirely within the primary screen's available area.
    QVERIFY2(screen.contains(card->geometry()), "in the corner of the screen, whole");

    // It reads as a notification: an opaque card of its own colour, with
    // the icon and the text drawn on it.
    const QImage look = card->grab().toImage();
    // Samples 6 pixels from the right and 4 from the bottom, on the card's background and clear of
    // the icon and text.
    const QColor background = look.pixelColor(look.width() - 6, look.height() - 4);
    QCOMPARE(background.alpha(), 255);
    QCOMPARE(background, QColor(QStringLiteral("#2b2f37")));
    // Counts pixels with lightness above 150. More than 200 of them on the dark card means the
    // icon and text were painted.
    int drawn = 0;
    for (int y = 0; y < look.height(); ++y)
        for (int x = 0; x < look.width(); ++x)
            drawn += look.pixelColor(x, y).lightness() > 150 ? 1 : 0;
    QVERIFY2(drawn > 200, qPrintable(QString::number(drawn)));

    // A click sends it away.
    QTest::mouseClick(card, Qt::LeftButton);
    QVERIFY(!card->isVisible());
}

// Here market 0 is spot and 1 is futures; end 1 is eaten, 2 is pulled and 3 is unknown; distance
// becomes lastPercent.
void TestJournalWindow::wallTelegram_data()
{
    QTest::addColumn<bool>("switchedOn");
    QTest::addColumn<int>("market");
    QTest::addColumn<double>("dollars");
    QTest::addColumn<int>("end");
    QTest::addColumn<double>("distance");
    QTest::addColumn<bool>("sent");

    // Bot minimums: spot $500k, futures $1m; maximum distance 0.5 %.
    QTest::newRow("off by default") << false << 0 << 9e6 << 1 << 0.0 << false;
    // Exactly $500k on spot is sent, so the minimum is inclusive; $490k is not sent.
    QTest::newRow("spot eaten, at the minimum") << true << 0 << 5e5 << 1 << 0.0 << true;
    QTest::newRow("spot eaten, below the minimum") << true << 0 << 4.9e5 << 1 << 0.0 << false;
    QTest::newRow("futures below its own minimum") << true << 1 << 9e5 << 1 << 0.0 << false;
    QTest::newRow("pulled near") << true << 1 << 2e6 << 2 << 0.4 << true;
    // A 0.6 % distance is beyond the 0.5 % maximum, so this pulled $2m futures wall is not sent,
    // though 0.4 % is.
    QTest::newRow("pulled far") << true << 1 << 2e6 << 2 << 0.6 << false;
    // An unknown end is not sent, even for a large wall near the price.
    QTest::newRow("unknown end") << true << 1 << 2e6 << 3 << 0.1 << false;
}

void TestJournalWindow::wallTelegram()
{
    QFETCH(bool, switchedOn);
    QFETCH(int, market);
    QFETCH(double, dollars);
    QFETCH(int, end);
    QFETCH(double, distance);
    QFETCH(bool, sent);

    BotFilter bot;
    JournalOptions options;
    options.wallTelegram = switchedOn;
    // The first and last arguments are null; deserves() is checked using only the bot filter and
    // the options.
    WallAlerts alerts(nullptr, &bot, &options, nullptr);
    WallRecord w = wall(QStringLiteral("SOL_USDT"), market ? Market::Futures : Market::Spot, 1, dollars,
                        WallEndRule::End(end));
    w.lastPercent = distance;
    QCOMPARE(alerts.deserves(w), sent);
    // The pair's underscore must not open Markdown italics.
    QVERIFY(WallAlerts::message(w, 2).startsWith(QStringLiteral("*SOL_USDT* ")));
}

// QTEST_MAIN creates the application object that the windows, widgets and translator need.
QTEST_MAIN(TestJournalWindow)
#include "tst_journalwindow.moc"
