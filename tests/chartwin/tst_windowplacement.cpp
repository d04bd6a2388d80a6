// Saved windows brought back on screen, and saved chart records read back
// with the broken ones refused.
#include "SavedChart.h"
#include "WindowPlacement.h"

#include <QJsonObject>
#include <QtTest>

class TestWindowPlacement : public QObject
{
    Q_OBJECT

private slots:
    void place_data();
    void place();
    void readRecord_data();
    void readRecord();
};

void TestWindowPlacement::place_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("expected");

    // Two screens side by side: 1920x1080 and, to its right, 1280x1024.
    QTest::newRow("fits where it was") << QPoint(100, 50) << QSize(600, 400) << QRect(100, 50, 600, 400);
    QTest::newRow("on the second screen") << QPoint(2000, 100) << QSize(600, 400) << QRect(2000, 100, 600, 400);
    // x 5000 lies past both screens. The nearest is the second, whose right edge is 1920 + 1280 =
    // 3200, so x becomes 2600 and y stays 100.
    QTest::newRow("off to the right: onto the nearest screen") << QPoint(5000, 100) << QSize(600, 400)
                                                               << QRect(3200 - 600, 100, 600, 400);
    // y -3000 lies above both screens and is clamped to the top edge, 0.
    QTest::newRow("above every screen") << QPoint(100, -3000) << QSize(600, 400) << QRect(100, 0, 600, 400);
    // 900 + 400 = 1300 runs past 1080, so the window is pulled up to y 680.
    QTest::newRow("hanging over the bottom edge") << QPoint(100, 900) << QSize(600, 400)
                                                  << QRect(100, 1080 - 400, 600, 400);
    // An oversized window is shrunk to the screen holding its position, here the first.
    QTest::newRow("larger than the screen") << QPoint(0, 0) << QSize(99999999, 99999999)
                                            << QRect(0, 0, 1920, 1080);
    // A zero size is replaced by the fallback passed as the fourth argument, 800x600.
    QTest::newRow("size 0: the fallback") << QPoint(10, 10) << QSize(0, 0) << QRect(10, 10, 800, 600);
    // Only the invalid dimension is replaced: width 500 is kept and height takes the fallback's
    // 600.
    QTest::newRow("negative height") << QPoint(10, 10) << QSize(500, -3) << QRect(10, 10, 500, 600);
}

void TestWindowPlacement::place()
{
    QFETCH(QPoint, pos);
    QFETCH(QSize, size);
    QFETCH(QRect, expected);
    const QVector<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    QCOMPARE(WindowPlacement::place(screens, pos, size, QSize(800, 600)), expected);
}

void TestWindowPlacement::readRecord_data()
{
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("coin");
    QTest::addColumn<QSize>("viewSize");

    // Every value is a string, numbers included; a negative posX is accepted.
    const QJsonObject good{{"coin", "ETHUSDT;F"}, {"interval", "1h"}, {"posX", "-20"}, {"posY", "40"},
                           {"width", "640"}, {"height", "480"}, {"templateName", "Night"}};
    QTest::newRow("futures chart") << good << true << QStringList{"ETHUSDT", "F"} << QSize(640, 480);
    QJsonObject o = good;
    o["coin"] = "ETHUSDT";
    // A coin without ";market" is refused.
    QTest::newRow("coin without a market") << o << false << QStringList() << QSize();
    o = good;
    o["interval"] = "7m";
    // An interval outside the offered set is refused.
    QTest::newRow("interval not offered") << o << false << QStringList() << QSize();
    o = good;
    o["interval"] = "1M";
    // "1M" is accepted where "7m" was not, so case matters in intervals.
    QTest::newRow("months, not minutes") << o << true << QStringList{"ETHUSDT", "F"} << QSize(640, 480);
    o = good;
    o["width"] = "wide";
    o["height"] = "0";
    // Unreadable or zero sizes do not refuse the record; they come back as 0x0.
    QTest::newRow("unreadable sizes") << o << true << QStringList{"ETHUSDT", "F"} << QSize(0, 0);
    QTest::newRow("empty object") << QJsonObject() << false << QStringList() << QSize();
}

void TestWindowPlacement::readRecord()
{
    QFETCH(QJsonObject, object);
    QFETCH(bool, ok);
    QFETCH(QStringList, coin);
    QFETCH(QSize, viewSize);
    SavedChart record;
    QString why;
    QCOMPARE(SavedChart::read(object, record, &why), ok);
    // A reason is expected exactly when the record is refused.
    QCOMPARE(why.isEmpty(), ok);
    if (!ok)
        return;
    QCOMPARE(record.coin, coin);
    QCOMPARE(record.viewSize, viewSize);
    // Each accepted row is built from good with position and template unchanged, so these checks
    // hold for all of them.
    QCOMPARE(record.pos, QPoint(-20, 40));
    QCOMPARE(record.templateName, QStringLiteral("Night"));
}

// The tests touch no widgets, so no application object is created.
QTEST_APPLESS_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
