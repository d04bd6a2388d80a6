#include "ShapeBatch.h"

#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QtTest>

namespace {

using Groups = QVector<ShapeBatch::Group>;

ShapeBatch::Group group(const QPen& pen, const QBrush& brush, QVector<QRect> rects, QVector<QLine> lines = {})
{
    ShapeBatch::Group g;
    g.pen = pen;
    g.brush = brush;
    g.rects = std::move(rects);
    g.lines = std::move(lines);
    return g;
}

// The whole scene painted into an image.
QImage paint(QGraphicsScene& scene)
{
    QImage image(120, 90, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    scene.render(&painter, image.rect(), image.rect());
    return image;
}

// The same shapes as one scene item each, the way the chart drew them before.
void addItems(QGraphicsScene& scene, const Groups& groups, qreal opacity)
{
    for (const ShapeBatch::Group& g : groups) {
        for (const QRect& r : g.rects) {
            auto* item = scene.addRect(QRectF(r));
            item->setPen(g.pen);
            item->setBrush(g.brush);
            item->setOpacity(opacity);
        }
        for (const QLine& l : g.lines)
            scene.addLine(QLineF(l), g.pen)->setOpacity(opacity);
    }
}

} // namespace

Q_DECLARE_METATYPE(Groups)

class TstShapeBatch : public QObject
{
    Q_OBJECT

private slots:
    void samePixelsAsOneItemEach_data();
    void samePixelsAsOneItemEach();
};

// A batch paints exactly the pixels one item per shape painted: bodies of one
// and of many pixels, flat ones, wicks up and down and of no length, the
// dashed grid and the frame; whole, and when only part of it is repainted.
void TstShapeBatch::samePixelsAsOneItemEach_data()
{
    QTest::addColumn<Groups>("groups");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<bool>("fromImage");
    QTest::addColumn<qreal>("opacity");

    const QColor up("#038820"), down("#c00745"), edge("#606060");
    const Groups candles{
        group(QPen(edge), QBrush(up), {QRect(10, 10, 1, 30), QRect(14, 20, 1, 0), QRect(20, 5, 5, 40)}),
        group(QPen(down), QBrush(down), {QRect(30, 12, 25, 50), QRect(60, 30, 11, 0), QRect(75, 8, 3, 1)}),
        group(QPen(up), Qt::NoBrush, {}, {QLine(22, 2, 22, 5), QLine(22, 60, 22, 45), QLine(12, 9, 12, 9)}),
        group(QPen(down), Qt::NoBrush, {}, {QLine(42, 4, 42, 12), QLine(42, 80, 42, 62)})};
    const QPen dash(QBrush(QColor("#a0a0a4")), 1.0, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin);
    const Groups grid{group(QPen(Qt::black), Qt::NoBrush, {QRect(2, 2, 100, 80)}),
                      group(dash, Qt::NoBrush, {},
                            {QLine(2, 70, 100, 70), QLine(2, 38, 100, 38), QLine(34, 2, 34, 82),
                             // drawn backwards, of lengths between whole dashes
                             QLine(100, 20, 41, 20), QLine(60, 82, 60, 45), QLine(70, 5, 70, 7)})};

    // Translucent colours, a patterned inside, a slanted line and flat ends:
    // some painted by fills, some left to QPainter, all as QPainter would.
    const QColor glass(30, 60, 200, 120);
    const Groups other{
        group(QPen(glass), QBrush(up), {QRect(10, 10, 20, 30)}),
        group(QPen(edge), QBrush(glass), {QRect(40, 10, 20, 30), QRect(44, 50, 1, 1)}),
        group(QPen(down), QBrush(up, Qt::Dense4Pattern), {QRect(70, 10, 20, 30)}),
        group(QPen(QBrush(down), 1, Qt::SolidLine, Qt::FlatCap), Qt::NoBrush, {}, {QLine(5, 60, 5, 80), QLine(8, 85, 60, 85)}),
        group(QPen(up), Qt::NoBrush, {}, {QLine(10, 50, 60, 80), QLine(60, 52, 110, 52)})};

    QTest::newRow("candles") << candles << QRect(0, 0, 120, 90) << false << 1.0;
    QTest::newRow("candles, part repainted") << candles << QRect(18, 0, 30, 90) << false << 1.0;
    // The outline lies one pixel right of a body's last column: a part that
    // begins there still shows it.
    QTest::newRow("candles, part beginning on an outline") << candles << QRect(11, 0, 30, 90) << false << 1.0;
    QTest::newRow("translucent, patterned, slanted and flat-ended") << other << QRect(0, 0, 120, 90) << false << 1.0;
    // A translucent painter shows where a pixel is painted twice.
    QTest::newRow("candles, translucent painter") << candles << QRect(0, 0, 120, 90) << false << 0.5;
    QTest::newRow("grid and frame") << grid << QRect(0, 0, 120, 90) << true << 1.0;
    QTest::newRow("grid and frame, part repainted from their image") << grid << QRect(25, 30, 40, 50) << true << 1.0;
}

void TstShapeBatch::samePixelsAsOneItemEach()
{
    QFETCH(Groups, groups);
    QFETCH(QRect, area);
    QFETCH(bool, fromImage);
    QFETCH(qreal, opacity);
    QGraphicsScene items;
    addItems(items, groups, opacity);
    ShapeBatch batch;
    batch.setImageForParts(fromImage);
    batch.setGroups(groups, QRectF(0, 0, 120, 90));

    const QImage expected = paint(items).copy(area);
    // As a view repaints a part: clipped to it, told which part it is.
    QImage whole(120, 90, QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::white);
    {
        QPainter painter(&whole);
        painter.setClipRect(area);
        painter.setOpacity(opacity);
        QStyleOptionGraphicsItem option;
        option.exposedRect = area;
        batch.paint(&painter, &option, nullptr);
    }
    const QImage got = whole.copy(area);
    // The comparison sees the shapes: not a blank image on both sides.
    int inked = 0;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x)
            inked += expected.pixel(x, y) != QColor(Qt::white).rgba() ? 1 : 0;
    }
    QVERIFY2(inked > 30, qPrintable(QString::number(inked)));
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            if (expected.pixel(x, y) != got.pixel(x, y))
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2: %3 instead of %4")
                                     .arg(x + area.x())
                                     .arg(y + area.y())
                                     .arg(QColor(got.pixel(x, y)).name(), QColor(expected.pixel(x, y)).name())));
        }
    }
}

QTEST_MAIN(TstShapeBatch)
#include "tst_shapebatch.moc"
