/*
 * The picker keeps the upper-cased symbols of the chosen market, read from the exchange info in
 * Data. Each edit of the search field refills the result list with the first matches. Choosing a
 * market, by the slider or by a label, reloads the symbols and empties the search. A double click
 * in the list comes back through returnSymbol, which adds the market letter and closes the dialog.
 */
#include "SelectSymbol.h"

#include "ui_SelectSymbol.h"

#include "Data.h"
#include "SelectCoin.h"

#include <QEvent>
#include <QJsonObject>
#include <QMouseEvent>

#include <cmath>

SelectSymbol::SelectSymbol(Data* data, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::SelectSymbol)
    , data(data)
{
    ui->setupUi(this);
    getJson();
    resultList = new SelectCoin;
    ui->gridLayout->addWidget(resultList, 3, 0);
    connect(resultList, &SelectCoin::sendSymbol, this, &SelectSymbol::returnSymbol);
}

SelectSymbol::~SelectSymbol()
{
    delete ui;
}

void SelectSymbol::getJson()
{
    symbols.clear();
    // Without data the list stays empty, so every search shows nothing.
    if (!data)
        return;
    // "F" reads the futures info; any other market reads spot.
    const QJsonArray& info = market == QLatin1String("F") ? data->infoFutures : data->infoSpot;
    for (const QJsonValue& element : info)
        symbols.append(element.toObject().value(QStringLiteral("symbol")).toString().toUpper());
}

QStringList SelectSymbol::matches(const QStringList& symbols, const QString& needle, int limit)
{
    // The symbols are upper case already, so only the needle needs folding: "btc" finds both
    // BTCUSDT and ETHBTC. An empty needle matches every symbol, which gives the first ten.
    const QString upper = needle.toUpper();
    QStringList hits;
    for (const QString& symbol : symbols) {
        if (hits.size() >= limit)
            break;
        if (symbol.contains(upper))
            hits.append(symbol.toUpper());
    }
    return hits;
}

void SelectSymbol::on_lineEdit_textChanged(const QString& text)
{
    resultList->clear();
    resultList->addItems(matches(symbols, text));
}

void SelectSymbol::switchTo(const QString& newMarket)
{
    market = newMarket;
    getJson();
    ui->lineEdit->clear();
    resultList->clear();
}

void SelectSymbol::on_selectType_actionTriggered(int)
{
    // The slider reports the action before its value follows; the position
    // it is moving to is already known, and the market always matches what
    // the switch will show (a click past its end changes nothing).
    switchTo(ui->selectType->sliderPosition() == 1 ? QStringLiteral("F") : QStringLiteral("S"));
}

void SelectSymbol::mousePressEvent(QMouseEvent* event)
{
    const QPoint p(int(std::round(event->localPos().x())), int(std::round(event->localPos().y())));
    auto inside = [&p](const QWidget* label) {
        const QRect r = label->geometry();
        // The bounds are strict, so a press on a label's edge pixel falls through to the dialog.
        return p.x() > r.left() && p.y() > r.top() && p.x() < r.left() + r.width() && p.y() < r.top() + r.height();
    };
    if (inside(ui->labelSpot)) {
        // setValue moves the switch without raising actionTriggered, so switchTo runs once.
        ui->selectType->setValue(0);
        switchTo(QStringLiteral("S"));
    } else if (inside(ui->labelFutures)) {
        ui->selectType->setValue(1);
        switchTo(QStringLiteral("F"));
    } else {
        QDialog::mousePressEvent(event);
    }
}

void SelectSymbol::returnSymbol(const QString& symbol)
{
    // For example, BTCUSDT in futures is sent as "BTCUSDT;F".
    emit sendSymbol(symbol + QLatin1Char(';') + market);
    close();
}

void SelectSymbol::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QDialog::changeEvent(event);
}
