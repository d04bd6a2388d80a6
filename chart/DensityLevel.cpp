/*
 * Draws the resting walls of the chart pair's live order book as horizontal strokes inside a
 * clipping rectangle, and hands the larger ones to PriceLabel as "dens" tags. A repeating timer
 * looks up the spot or futures book by symbol until it is found. After that, loadLevel redraws on
 * each tick, resize or toggle. Each redraw finds the book again and drops the drawing when the
 * book is gone or not synchronised. The strokes are children of levelArea and are kept in the
 * strokes list, which clearObj deletes and empties.
 */
#include "DensityLevel.h"

#include "Candles.h"
#include "CoordChart.h"
#include "ViewState.h"
#include "Data.h"
#include "DensityWalls.h"
#include "Filter.h"
#include "OrderBook.h"
#include "OrderBookF.h"
#include "PriceLabel.h"

#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPen>
#include <QTimer>

#include <algorithm>

namespace {

// A side this short is a book between snapshots, not the market's depth.
constexpr size_t thinSide = 3;

// Tries the remembered position first and scans only when it no longer holds the symbol. Returns
// -1 when no non-null book matches. Callers pass the symbol already in upper case.
template <class Book>
int findBook(const QVector<Book*>& books, const QString& symbol, int hint)
{
    if (hint >= 0 && hint < books.size() && books[hint] && books[hint]->symbol.toUpper() == symbol)
        return hint;
    for (int i = 0; i < books.size(); ++i) {
        if (books[i] && books[i]->symbol.toUpper() == symbol)
            return i;
    }
    return -1;
}

} // namespace

DensityLevel::DensityLevel(PriceLabel* priceLabel, Candles* candles, const ViewState& view, QGraphicsScene* scene,
                           Data* data, Filter* filter, QObject* parent)
    : QObject(parent)
    , view(view)
    , data(data)
    , filter(filter)
    , candles(candles)
    , scene(scene)
    , coord(new CoordChart(&view, this))
    , priceLabel(priceLabel)
{
    levelArea = new QGraphicsRectItem;
    levelArea->setPen(Qt::NoPen);
    levelArea->setZValue(2);
    scene->addItem(levelArea);
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &DensityLevel::timeLevel);
    // The timer runs for the overlay's whole life. timeLevel returns at once while found is set,
    // so clearing found (reset, a vanished book) restarts the search.
    timer->start(searchMs);
}

DensityLevel::~DensityLevel()
{
    // A QPointer is null once the scene is gone, and the scene has then already deleted levelArea
    // with its other items.
    if (scene)
        delete levelArea;
}

void DensityLevel::setArea()
{
    levelArea->setRect(7, 7, view.stripLeft() - 14, int(view.height) - 55);
}

void DensityLevel::start(const QStringList& newCoin, const QString& newInterval)
{
    coin = newCoin;
    interval = newInterval;
    priceLabel->start();
    setArea();
}

void DensityLevel::reset(const QStringList& newCoin, const QString& newInterval)
{
    coin = newCoin;
    interval = newInterval;
    // Cleared so that the search timer looks up the new pair's book; until it does, loadLevel
    // draws nothing.
    found = false;
    bookIndex = -1;
    priceLabel->clearObj();
    clearObj();
    loadLevel();
}

void DensityLevel::resize()
{
    setArea();
    dropDrawing();
    loadLevel();
}

void DensityLevel::show()
{
    visible = !visible;
    // The walls' strokes and tags; the current price keeps its tag.
    dropDrawing();
    loadLevel();
}

void DensityLevel::newTick()
{
    loadLevel();
}

void DensityLevel::clearObj()
{
    qDeleteAll(strokes);
    strokes.clear();
}

void DensityLevel::timeLevel()
{
    // Returns before the first redraw (maxPrice still 0), since there is no price range to draw
    // walls in yet.
    if (found || coin.size() < 2 || view.axis.maxPrice <= 0)
        return;
    if (coin.at(1) == QLatin1String("S"))
        bookIndex = findBook(data->booksSpot, coin.at(0).toUpper(), bookIndex);
    else if (coin.at(1) == QLatin1String("F"))
        bookIndex = findBook(data->booksFutures, coin.at(0).toUpper(), bookIndex);
    else
        return;
    found = bookIndex >= 0;
}

const MarketBook* DensityLevel::book()
{
    if (coin.size() < 2)
        return nullptr;
    const QString symbol = coin.at(0).toUpper();
    if (coin.at(1) == QLatin1String("S")) {
        bookIndex = findBook(data->booksSpot, symbol, bookIndex);
        return bookIndex >= 0 ? data->booksSpot.at(bookIndex) : nullptr;
    }
    if (coin.at(1) == QLatin1String("F")) {
        bookIndex = findBook(data->booksFutures, symbol, bookIndex);
        return bookIndex >= 0 ? data->booksFutures.at(bookIndex) : nullptr;
    }
    return nullptr;
}

void DensityLevel::dropDrawing()
{
    clearObj();
    priceLabel->removeLabelType(QStringLiteral("dens"));
}

void DensityLevel::loadLevel()
{
    if (!found || !visible || coin.size() < 2)
        return;
    const bool futures = coin.at(1) == QLatin1String("F");
    if (!futures && coin.at(1) != QLatin1String("S"))
        return;
    // Looked up afresh because the scanners may have recreated the book vectors since the last
    // pass.
    const MarketBook* live = book();
    if (!live) {
        // The pair left the watch list: its book is gone, and so are its walls.
        found = false;
        dropDrawing();
        return;
    }
    if (!live->isSynchronised()) {
        dropDrawing();
        return;
    }
    // A synchronised book this thin is between two snapshots: keep the
    // last drawing rather than flicker.
    if (live->bids().size() <= thinSide || live->asks().size() <= thinSide)
        return;

    const DensityWalls::Bands bands = DensityWalls::bands(*filter, futures);
    const QVector<DensityWalls::Wall> walls =
        DensityWalls::walls(live->bids(), live->asks(), bands, view.axis.minPrice, view.axis.maxPrice);
    clearObj();
    // Right of the newest candle drawn, in the free margin; where the margin
    // is narrower than a stroke, beneath the candles, which are drawn above.
    const int end = view.stripLeft() - 2;
    // For example, with end 500: newest candle at 400 gives max(402, 447) = 447, a 53 px stroke.
    // At 480 it gives 482, an 18 px stroke. At 495 the min caps it at 488, a 12 px stroke beneath
    // the candles. With no candle drawn (-1) it gives 447.
    const int begin = std::min(end - shortestStroke, std::max(candles->drawnRight() + 2, end - longestStroke));
    QVector<DataLabel> tags;
    for (const DensityWalls::Wall& wall : walls) {
        // Read back as int because a price above the drawn range maps to a negative y.
        const int y = int(coord->getCoordY(wall.price));
        auto* stroke = new QGraphicsLineItem(begin, y, end, y, levelArea);
        stroke->setPen(QPen(wall.colour, 4));
        strokes.append(stroke);
        // Walls between the market minimum and band one keep the neutral colour and get only a
        // stroke.
        if (wall.value < bands.one)
            continue; // below the first band: a stroke, no tag
        DataLabel tag;
        tag.price = wall.price;
        tag.background = wall.colour;
        tag.foreground = QColor(QStringLiteral("#000000"));
        tag.text = candles->priceText(wall.price);
        tag.type = QStringLiteral("dens");
        tag.weight = double(wall.value);
        tags.append(tag);
    }
    // Every tag of this pass is handed over together, largest weight decided by PriceLabel,
    // replacing the ones dropped at the start of the pass.
    priceLabel->setLabels(QStringLiteral("dens"), tags);
}
