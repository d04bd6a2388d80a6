/*
 * Draws the alert levels of the shown pair as dashed lines and lets the user add, select, move and
 * delete them. The levels live in the shared Data lists, spot or futures chosen by coin's second
 * entry; an entry belongs to this chart when its symbol matches coin's first entry, ignoring case.
 * levels() returns null until coin has two entries, and every method that reads the list stops
 * then. Adding takes two steps: addLevel arms the mode and the next click places a level. A double
 * click selects a level within hitTolerance pixels, which showSet, setNewPrice and deleteLevel
 * then act on; those last two end in resize, which redraws every line from the list.
 */
#include "SignalLevel.h"

#include "Candles.h"
#include "CoordChart.h"
#include "ViewState.h"
#include "Data.h"
#include "Log.h"
#include "SymbolLebel.h"
#include "TelegramLevel.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPen>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QColor lineColour(QStringLiteral("#696969"));

} // namespace

SignalLevel::SignalLevel(Candles* candles, const ViewState& view, QGraphicsScene* scene, Data* data, QObject* parent)
    : QObject(parent)
    , coord(new CoordChart(&view, this))
    , view(view)
    , data(data)
    , scene(scene)
    , candles(candles)
{
    // The lines and the selection box are children of this invisible area, so deleting it deletes
    // them too.
    levelArea = new QGraphicsRectItem;
    levelArea->setPen(Qt::NoPen);
    levelArea->setBrush(Qt::NoBrush);
    scene->addItem(levelArea);
    selectionBox = new QGraphicsRectItem(levelArea);
    selectionBox->setPen(QPen(lineColour, 2));
    selectionBox->hide();

    // Without a parent, the dialog is deleted explicitly in the destructor.
    editDialog = new QDialog;
    editDialog->setObjectName(QStringLiteral("signalLevelDialog"));
    auto* column = new QVBoxLayout(editDialog);
    layout = new QHBoxLayout;
    column->addLayout(layout);
    priceEdit = new QLineEdit(editDialog);
    priceEdit->setObjectName(QStringLiteral("priceEdit"));
    layout->addWidget(priceEdit);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, editDialog);
    layout->addWidget(buttonBox);
    errorLabel = new QLabel(editDialog);
    errorLabel->setObjectName(QStringLiteral("priceError"));
    errorLabel->setStyleSheet(QStringLiteral("color: #c00745;"));
    errorLabel->hide();
    column->addWidget(errorLabel);
    // Sets the first texts; the event filter keeps them current afterwards.
    retranslate();
    // Built in code, the dialog follows a change of language by this filter.
    editDialog->installEventFilter(this);
    // OK goes to setNewPrice, which closes the dialog only for a valid price; Cancel goes to
    // closeSet.
    connect(buttonBox, &QDialogButtonBox::accepted, this, &SignalLevel::setNewPrice);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &SignalLevel::closeSet);
}

SignalLevel::~SignalLevel()
{
    delete editDialog;
    if (scene)
        delete levelArea;
}

void SignalLevel::retranslate()
{
    editDialog->setWindowTitle(tr("Signal level"));
    errorLabel->setText(tr("Enter a price greater than zero."));
}

bool SignalLevel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == editDialog && event->type() == QEvent::LanguageChange)
        retranslate();
    // The event always passes on, so the dialog still handles the change itself.
    return QObject::eventFilter(watched, event);
}

QVector<SymbolLebel>* SignalLevel::levels() const
{
    // coin holds the symbol and then "S" or "F"; any other second entry, like fewer than two,
    // gives no list.
    if (coin.size() < 2)
        return nullptr;
    if (coin.at(1) == QLatin1String("S"))
        return &data->levelsSpot;
    if (coin.at(1) == QLatin1String("F"))
        return &data->levelsFutures;
    return nullptr;
}

bool SignalLevel::isOwn(const SymbolLebel& level) const
{
    return level.symbol.toUpper() == coin.at(0).toUpper();
}

double SignalLevel::livePrice() const
{
    const QString pair = coin.at(0).toUpper();
    // Only "F" picks the futures prices; every caller has already checked that levels() returned a
    // list, so coin holds both entries here.
    return TelegramLevel::livePrice(coin.at(1) == QLatin1String("F") ? data->futures : data->spots, pair);
}

void SignalLevel::setArea()
{
    // The area keeps 7 px clear on the left and top and ends 7 px before the price strip.
    levelArea->setRect(7, 7, view.stripLeft() - 14, int(view.height) - 55);
}

void SignalLevel::start(const QStringList& newCoin, const QString& newInterval)
{
    coin = newCoin;
    interval = newInterval;
    setArea();
}

void SignalLevel::reset(const QStringList& newCoin, const QString& newInterval)
{
    coin = newCoin;
    interval = newInterval;
    // The lines and the selection go, but nothing is reloaded; the new pair's lines come with the
    // next resize.
    clearObj();
    selectedPrice = 0;
    selectionBox->hide();
}

void SignalLevel::resize()
{
    setArea();
    clearObj();
    // The scale may have changed, so the lines are dropped and drawn again at their prices' new y,
    // and the marker follows its price.
    loadLevel();
    if (selectedPrice > 0)
        placeMarker(selectedPrice);
}

void SignalLevel::addLevel()
{
    // Stays armed until placeAt actually places a level.
    addMode = true;
}

void SignalLevel::clearObj()
{
    qDeleteAll(lines);
    lines.clear();
}

void SignalLevel::drawLine(double price)
{
    const int y = int(coord->getCoordY(price));
    auto* line = new QGraphicsLineItem(10, y, view.stripLeft() - 12, y, levelArea);
    QPen pen(lineColour, 2);
    pen.setStyle(Qt::DashLine);
    line->setPen(pen);
    lines.append(line);
}

void SignalLevel::placeMarker(double price)
{
    const int y = int(coord->getCoordY(price));
    // A 10 by 10 box centred on the price's y, at the view's horizontal middle.
    selectionBox->setRect(int(view.width) / 2 - 5, y - 5, 10, 10);
    selectionBox->show();
}

void SignalLevel::unselect()
{
    // A selectedPrice of 0 means no selection; every level price is greater than zero.
    selectedPrice = 0;
    selectionBox->hide();
}

void SignalLevel::loadLevel()
{
    QVector<SymbolLebel>* list = levels();
    if (!list)
        return;
    const double minPrice = view.axis.minPrice;
    const double maxPrice = view.axis.maxPrice;
    for (const SymbolLebel& level : qAsConst(*list)) {
        // Strictly inside the drawn range: a level exactly at minPrice or maxPrice draws no line.
        if (isOwn(level) && minPrice < level.price && level.price < maxPrice)
            drawLine(level.price);
    }
}

bool SignalLevel::placeAt(double yView)
{
    QVector<SymbolLebel>* list = levels();
    if (!addMode || !list)
        return false;
    // Before the first redraw (or just after a reset) there is no price
    // scale: a price computed from it would be meaningless. The mode stays
    // armed for the next press.
    if (!(view.axis.pixelsPerPrice > 0) || !(view.axis.maxPrice > 0)) {
        qCInfo(lcChartWin) << "signal level: the chart has no price scale yet - nothing placed";
        return false;
    }
    addMode = false;
    // Rounded to a whole pixel; a y above the view is clamped to 0 before it becomes unsigned.
    const int y = int(std::round(yView));
    // The price the candles draw at that pixel, on the pair's tick: the
    // alert fires at the price the user pointed at, not a few pixels off.
    const double price = PriceAxis::onTick(coord->getPrice(quint32(std::max(0, y))), candles->tick());
    SymbolLebel level;
    level.symbol = coin.at(0);
    level.price = price;
    // Only a live price decides which way the level fires; without one the
    // alert watcher decides from the first live price it sees.
    level.below = SymbolLebel::direction(price, livePrice());
    list->append(level);
    qCInfo(lcChartWin).noquote() << "signal level" << coin.join(QLatin1Char(';')) << price << "below" << level.below;
    drawLine(price);
    return true;
}

void SignalLevel::mouseClick(QMouseEvent* event)
{
    placeAt(event->localPos().y());
}

void SignalLevel::selectAt(double yView)
{
    const int y = int(std::round(yView));
    QVector<SymbolLebel>* list = levels();
    bool hit = false;
    if (list) {
        for (const SymbolLebel& level : qAsConst(*list)) {
            if (!isOwn(level))
                continue;
            const int lineY = int(coord->getCoordY(level.price));
            // The loop does not stop at the first hit: of several own levels within range, the
            // last one in the list is selected.
            if (std::abs(lineY - y) <= hitTolerance) {
                selectedPrice = level.price;
                hit = true;
            }
        }
    }
    if (hit) {
        placeMarker(selectedPrice);
        // Listeners get the selected price, or 0 when the click hit nothing.
        emit selectLevel(selectedPrice);
        return;
    }
    unselect();
    emit selectLevel(0);
}

void SignalLevel::mouseDoubleClick(QMouseEvent* event)
{
    selectAt(event->localPos().y());
}

void SignalLevel::deleteLevel()
{
    QVector<SymbolLebel>* list = levels();
    if (!(selectedPrice > 0) || !list)
        return;
    const double price = selectedPrice;
    // Every own entry at exactly this price is removed; the exact comparison holds because
    // selectedPrice was copied from an entry.
    list->erase(std::remove_if(list->begin(), list->end(),
                               [&](const SymbolLebel& l) { return isOwn(l) && l.price == price; }),
                list->end());
    unselect();
    resize();
}

void SignalLevel::showSet()
{
    if (!levels())
        return;
    // With nothing selected, the field shows 0 in the price format, and setNewPrice then changes
    // no level.
    priceEdit->setText(candles->priceText(selectedPrice));
    errorLabel->hide();
    editDialog->setWindowModality(Qt::ApplicationModal);
    // exec blocks until setNewPrice accepts or closeSet rejects.
    editDialog->exec();
}

void SignalLevel::setNewPrice()
{
    QVector<SymbolLebel>* list = levels();
    bool ok = false;
    const double newPrice = priceEdit->text().trimmed().toDouble(&ok);
    // Rejects unparsable text, zero, negatives and infinities; NaN fails the greater-than test.
    // The dialog stays open for another try.
    if (!ok || !(newPrice > 0) || !std::isfinite(newPrice)) {
        // A level at 0 would fire at once or never; say so instead.
        errorLabel->show();
        qCInfo(lcChartWin).noquote() << "signal level: refused price" << ("\"" + priceEdit->text() + "\"");
        return;
    }
    if (list && selectedPrice > 0) {
        // The direction is decided again at the new place, from a live price
        // only: a level moved across the price must not fire at once.
        const qint32 below = SymbolLebel::direction(newPrice, livePrice());
        for (SymbolLebel& level : *list) {
            // Every own entry at the old price moves, so duplicates stay together.
            if (isOwn(level) && level.price == selectedPrice) {
                level.price = newPrice;
                level.below = below;
            }
        }
    }
    // Unselecting first keeps resize from placing the marker at the old price before the dialog
    // closes.
    unselect();
    resize();
    editDialog->accept();
}

void SignalLevel::closeSet()
{
    // Hidden here so the next opening starts without the error; showSet hides it too.
    errorLabel->hide();
    editDialog->reject();
}
