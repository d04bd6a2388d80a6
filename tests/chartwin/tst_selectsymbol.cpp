// The symbol picker: search in either case, ten hits in the exchange's
// order, a market switch that clears search and list, and the choice sent
// with its market letter.
#include "Child.h"
#include "Data.h"
#include "SelectCoin.h"
#include "SelectSymbol.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QtTest>

namespace {

// Builds one exchange-information entry per name, with only a symbol and a TRADING status, in the
// given order, so the store receives the listing order that the picker is expected to keep.
QJsonArray info(const QStringList& symbols)
{
    QJsonArray out;
    for (const QString& s : symbols)
        out.append(QJsonObject{{"symbol", s}, {"status", "TRADING"}});
    return out;
}

// Reads the result list's item texts from top to bottom, so QCOMPARE checks both which hits are
// shown and their order.
QStringList shown(const SelectCoin* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

} // namespace

class TestSelectSymbol : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void search_data();
    void search();
    void marketSwitchClearsAndSearchesTheOtherMarket_data();
    void marketSwitchClearsAndSearchesTheOtherMarket();
    void choiceCarriesTheMarket_data();
    void choiceCarriesTheMarket();

private:
    // One Data instance is shared by every row; QtTest calls init before each row, so both markets
    // are loaded again from scratch each time.
    Data data;
};

void TestSelectSymbol::init()
{
    // Spot gets fourteen names. "BTC" matches the twelve BTC%1USDT names and ethbtc, thirteen in
    // all, and only the first ten are expected. They come in listing order, so BTC10USDT follows
    // BTC9USDT rather than BTC1USDT.
    QStringList spot;
    for (int i = 1; i <= 12; ++i)
        spot << QStringLiteral("BTC%1USDT").arg(i);
    // ethbtc is stored in lower case, while the "inside the name" row expects ETHBTC, so the
    // picker is expected to show names in upper case.
    spot << QStringLiteral("ethbtc") << QStringLiteral("ETHUSDT");
    data.setExchangeInfo(Market::Spot, info(spot));
    // Futures has a single ETH pair, so after a switch "ETH" is expected to give only ETHUSDT.
    data.setExchangeInfo(Market::Futures, info({"BTCUSDT", "ETHUSDT", "SOLUSDT"}));
}

void TestSelectSymbol::search_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("hits");
    const QStringList firstTen{"BTC1USDT", "BTC2USDT", "BTC3USDT", "BTC4USDT", "BTC5USDT",
                               "BTC6USDT", "BTC7USDT", "BTC8USDT", "BTC9USDT", "BTC10USDT"};
    QTest::newRow("upper case: ten of thirteen, in order") << "BTC" << firstTen;
    QTest::newRow("lower case finds the same") << "btc" << firstTen;
    QTest::newRow("inside the name") << "hbt" << QStringList{"ETHBTC"};
    QTest::newRow("no match") << "XYZ" << QStringList();
    // An empty search is expected to show the first ten listed names, not an empty list.
    QTest::newRow("cleared by hand: the first ten") << "" << firstTen;
}

void TestSelectSymbol::search()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, hits);
    SelectSymbol picker(&data);
    // findChild looks the field up by object name; QVERIFY stops the row if the field is renamed,
    // rather than dereferencing null.
    auto* field = picker.findChild<QLineEdit*>("lineEdit");
    QVERIFY(field);
    // A different text first makes the next setText a real change, so textChanged fires for the
    // typed value whatever the field held before.
    field->setText(QStringLiteral("SOMETHING"));
    field->setText(typed);
    // Calls the handler directly with the typed text, so the result does not depend on whether
    // setText emitted.
    picker.on_lineEdit_textChanged(typed); // an empty text after an empty one emits nothing
    QCOMPARE(shown(picker.getResultList()), hits);
}

void TestSelectSymbol::marketSwitchClearsAndSearchesTheOtherMarket_data()
{
    QTest::addColumn<bool>("byLabel");
    QTest::newRow("by the slider") << false;
    QTest::newRow("by the label") << true;
}

void TestSelectSymbol::marketSwitchClearsAndSearchesTheOtherMarket()
{
    QFETCH(bool, byLabel);
    SelectSymbol picker(&data);
    // The picker is shown and exposed so that the mouse click on the label lands on real widget
    // geometry.
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    auto* field = picker.findChild<QLineEdit*>("lineEdit");
    auto* slider = picker.findChild<QSlider*>("selectType");
    auto* futuresLabel = picker.findChild<QLabel*>("labelFutures");
    QVERIFY(field && slider && futuresLabel);
    field->setText(QStringLiteral("ETH"));
    // On spot, "ETH" matches ethbtc and ETHUSDT, in listing order.
    QCOMPARE(shown(picker.getResultList()), (QStringList{"ETHBTC", "ETHUSDT"}));

    // Both ways of switching must leave the same state: market letter, slider position, an empty
    // field and an empty list.
    if (byLabel)
        QTest::mouseClick(&picker, Qt::LeftButton, {}, futuresLabel->geometry().center());
    else
        slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // Slider value 1 is expected to mean futures ("F") and value 0 spot ("S").
    QCOMPARE(picker.getMarket(), QStringLiteral("F"));
    QCOMPARE(slider->value(), 1);
    QVERIFY(field->text().isEmpty());
    // The list is checked right after the switch, before anything is typed, so stale spot hits
    // would fail here.
    QCOMPARE(picker.getResultList()->count(), 0);
    field->setText(QStringLiteral("ETH"));
    QCOMPARE(shown(picker.getResultList()), (QStringList{"ETHUSDT"}));

    // And back.
    slider->triggerAction(QAbstractSlider::SliderSingleStepSub);
    // Stepping back must also clear the field typed on futures.
    QCOMPARE(picker.getMarket(), QStringLiteral("S"));
    QCOMPARE(slider->value(), 0);
    QVERIFY(field->text().isEmpty());
    // A step past the end changes nothing the switch does not show.
    slider->triggerAction(QAbstractSlider::SliderSingleStepSub);
    // At value 0 a further step down stays at the slider's minimum, so the market is expected to
    // stay spot.
    QCOMPARE(picker.getMarket(), QStringLiteral("S"));
}

void TestSelectSymbol::choiceCarriesTheMarket_data()
{
    QTest::addColumn<bool>("futures");
    QTest::addColumn<QString>("sent");
    QTest::newRow("spot") << false << "ETHUSDT;S";
    QTest::newRow("futures") << true << "ETHUSDT;F";
}

void TestSelectSymbol::choiceCarriesTheMarket()
{
    QFETCH(bool, futures);
    QFETCH(QString, sent);
    SelectSymbol picker(&data);
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    TM_CHILD(QSlider, market, &picker, "selectType");
    TM_CHILD(QLineEdit, field, &picker, "lineEdit");
    if (futures)
        market->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // The lower-case text matches only ETHUSDT in either market, so exactly one item is listed.
    field->setText(QStringLiteral("ethusdt"));
    SelectCoin* list = picker.getResultList();
    QCOMPARE(list->count(), 1);
    // The spy is attached after setup, so it counts only the two double clicks below.
    QSignalSpy spy(&picker, &SelectSymbol::sendSymbol);

    // Empty space sends nothing.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(5, list->viewport()->height() - 3));
    QCOMPARE(spy.size(), 0);
    const QRect item = list->visualItemRect(list->item(0));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, item.center());
    QCOMPARE(spy.size(), 1);
    // The emitted string is the symbol, a semicolon and the market letter.
    QCOMPARE(spy.at(0).at(0).toString(), sent);
    // After sending, the picker is expected to hide itself.
    QVERIFY(!picker.isVisible());
}

QTEST_MAIN(TestSelectSymbol)
#include "tst_selectsymbol.moc"
