#include "WallBands.h"

#include "Candles.h"
#include "DensityWalls.h"
#include "ShapeBatch.h"
#include "ViewState.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QPen>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Whole pixels, bounded so that a time or price far off the view never
// overflows.
int px(double v)
{
    if (!std::isfinite(v))
        return 0;
    return int(std::round(std::clamp(v, -1e7, 1e7)));
}

// Three strengths of band, weakest first.
constexpr int grades = 3;

int grade(double timesTypical)
{
    if (timesTypical >= WallBands::hugeTimes)
        return 2;
    if (timesTypical >= WallBands::largeTimes)
        return 1;
    return 0;
}

// Behind the candles yet plain on a light and a dark chart: a weak band is
// mostly see-through, a strong one nearly solid.
constexpr int alphaOf[grades] = {110, 160, 215};

// The groups of the bands: each side by strength.
constexpr int bandGroups = 2 * grades; // side * grades + grade

// The groups of the marks: of each end.
enum Mark {
    EatenMarks = 0,               // + side
    PulledMarks = EatenMarks + 2, // + side
    UnknownMarks = PulledMarks + 2,
    MarkGroups
};

} // namespace

WallBands::WallBands(Candles* candles, const ViewState& view, QObject* parent)
    : QObject(parent)
    , candles(candles)
    , view(view)
    , timer(new QTimer(this))
{
    QGraphicsRectItem* clip = candles->candleClip();
    scene = clip->scene();
    painter = new ShapeBatch(clip);
    markPainter = new ShapeBatch(clip);
    // The bands beneath the candles, which share the clip; the marks above.
    painter->setZValue(-1);
    markPainter->setZValue(1);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this] {
        if (on && askedTo >= askedFrom)
            ask(askedFrom, askedTo);
    });
}

WallBands::~WallBands()
{
    // The view may have deleted its scene, and every item with it, first.
    if (scene) {
        delete markPainter;
        delete painter;
    }
}

int WallBands::thickness(double timesTypical)
{
    return 1 + 2 * grade(timesTypical);
}

void WallBands::setOn(bool turnOn)
{
    if (on == turnOn)
        return;
    on = turnOn;
    if (!on) {
        // Walls change while the history is off: nothing known is kept.
        timer->stop();
        known.clear();
        askedTo = askedFrom - 1;
        ++serial;
    }
    resize();
}

void WallBands::reset()
{
    timer->stop();
    known.clear();
    askedTo = askedFrom - 1;
    ++serial;
    paint();
}

void WallBands::journalWrote()
{
    if (on && askedTo >= askedFrom && !timer->isActive())
        timer->start(refreshMs);
}

void WallBands::ask(qint64 fromMs, qint64 toMs)
{
    askedFrom = fromMs;
    askedTo = toMs;
    emit rangeWanted(++serial, fromMs, toMs);
}

void WallBands::resize()
{
    if (on && !view.time.isEmpty()) {
        const qint64 from = view.time.firstMs();
        const qint64 to = view.time.endMs();
        if (askedTo < askedFrom || from < askedFrom || to > askedTo) {
            const qint64 span = to - from;
            ask(from - span, to + span);
        }
    }
    paint();
}

void WallBands::setBands(quint64 answered, qint64 fromMs, qint64 toMs, const QVector<WallBand>& bands)
{
    if (!on || answered != serial || fromMs != askedFrom || toMs != askedTo)
        return;
    known = bands;
    paint();
}

QRect WallBands::area() const
{
    const QRectF r = candles->candleClip()->rect();
    return QRect(px(r.left()), px(r.top()), px(r.width()), px(r.height()));
}

QRect WallBands::bandOf(const WallBand& wall) const
{
    if (view.time.isEmpty() || !(view.axis.pixelsPerPrice > 0))
        return {};
    const QRect inside = area();
    const int left = px(view.x(wall.firstSeenMs));
    const int right = wall.end == WallBand::Standing ? inside.right() + 1 : px(view.x(wall.endedMs));
    const int y = view.y(wall.price);
    if (right < inside.left() || left > inside.right() || y < inside.top() || y > inside.bottom())
        return {};
    const int h = thickness(wall.timesTypical);
    // A wall that came and went within one pixel still shows as a pixel;
    // the edges are kept a pixel past the area, where the clip cuts them.
    const int x0 = std::max(left, inside.left() - 1);
    const int x1 = std::max(std::min(right, inside.right() + 2), x0 + 1);
    return QRect(x0, y - h / 2, x1 - x0, h);
}

QGraphicsSimpleTextItem* WallBands::label(int used)
{
    if (used < labels.size())
        return labels.at(used);
    auto* item = new QGraphicsSimpleTextItem(markPainter);
    item->setFont(Candles::axisFont());
    labels.append(item);
    return item;
}

void WallBands::paint()
{
    int usedLabels = 0;
    QVector<ShapeBatch::Group> groups;
    QVector<ShapeBatch::Group> marks;
    if (on && !known.isEmpty() && !view.time.isEmpty()) {
        // The candles' outlines: always drawn against the background, where
        // a template may leave a body hollow.
        const ChartColours& colours = candles->chartColours();
        groups.resize(bandGroups);
        marks.resize(MarkGroups);
        for (int side = 0; side < 2; ++side) {
            const QColor base = side == 0 ? colours.borderColorUp : colours.borderColorDown;
            for (int g = 0; g < grades; ++g) {
                QColor c = base;
                c.setAlpha(alphaOf[g]);
                groups[side * grades + g].pen = Qt::NoPen;
                groups[side * grades + g].brush = c;
            }
            marks[EatenMarks + side].pen = Qt::NoPen;
            marks[EatenMarks + side].brush = base;
            marks[PulledMarks + side].pen = QPen(base, 2);
            marks[PulledMarks + side].brush = Qt::NoBrush;
        }
        marks[UnknownMarks].pen = QPen(DensityWalls::neutral());
        marks[UnknownMarks].brush = Qt::NoBrush;

        const QRect inside = area();
        const int half = markSize / 2;
        for (const WallBand& wall : known) {
            const QRect band = bandOf(wall);
            if (band.isNull())
                continue;
            const int side = wall.side == 0 ? 0 : 1;
            groups[side * grades + grade(wall.timesTypical)].rects.append(band);
            if (wall.end == WallBand::Standing)
                continue;
            const int x = px(view.x(wall.endedMs));
            if (x < inside.left() || x > inside.right())
                continue;
            const int y = view.y(wall.price);
            switch (wall.end) {
            case WallBand::Eaten:
                marks[EatenMarks + side].rects.append(QRect(x - half, y - half, markSize, markSize));
                break;
            case WallBand::Pulled:
                marks[PulledMarks + side].lines.append(QLine(x - half, y - half, x + half, y + half));
                marks[PulledMarks + side].lines.append(QLine(x - half, y + half, x + half, y - half));
                break;
            default:
                marks[UnknownMarks].rects.append(QRect(x - half, y - half, markSize - 1, markSize - 1));
                break;
            }
            // The mark says nothing traded of a pulled wall and all of an
            // eaten one; the share is written where it tells more.
            const int percent = wall.filledShare >= 0 ? qRound(wall.filledShare * 100) : -1;
            if (percent > 0 && percent < 100) {
                QGraphicsSimpleTextItem* item = label(usedLabels++);
                item->setText(QStringLiteral("%1%").arg(percent));
                item->setBrush(colours.textColor);
                item->setPos(x + half + 2, y - half - 3);
            }
        }
    }
    painter->setGroups(groups, ShapeBatch::boundsOf(groups));
    markPainter->setGroups(marks, ShapeBatch::boundsOf(marks, 2));
    while (labels.size() > usedLabels)
        delete labels.takeLast();
}
