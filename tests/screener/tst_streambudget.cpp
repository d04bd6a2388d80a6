#include "Child.h"
#include "DepthStream.h"
#include "Endpoints.h"
#include "StreamBudget.h"

#include <QTimer>
#include <QtTest>

#include <cmath>

#include <memory>

class TestStreamBudget : public QObject
{
    Q_OBJECT

private slots:
    void pacesNewConnections();
    void goneRequestersAreSkipped();
    void reconnectsBackOffDoublingWithJitter();
};

void TestStreamBudget::pacesNewConnections()
{
    // Three connections per 300 ms: five requests, three at once, the rest
    // only once the first ones leave the window.
    StreamBudget budget(3, 300);
    QObject owner;
    QElapsedTimer clock;
    clock.start();
    QList<qint64> at;
    for (int i = 0; i < 5; ++i)
        budget.request(&owner, [&] { at << clock.elapsed(); });
    QCOMPARE(at.size(), 3);
    QCOMPARE(budget.waiting(), 2);
    QCOMPARE(budget.usedInWindow(), 3);
    QTRY_COMPARE_WITH_TIMEOUT(at.size(), 5, 3000);
    QVERIFY2(at[3] >= 290 && at[4] >= 290, qPrintable(QString::number(at[3])));
    QCOMPARE(budget.waiting(), 0);
}

void TestStreamBudget::goneRequestersAreSkipped()
{
    StreamBudget budget(1, 200);
    QObject first;
    auto gone = std::make_unique<QObject>();
    QObject last;
    int calls = 0;
    QString who;
    budget.request(&first, [&] { ++calls; who += "a"; });
    budget.request(gone.get(), [&] { ++calls; who += "b"; });
    budget.request(&last, [&] { ++calls; who += "c"; });
    gone.reset();
    QTRY_COMPARE_WITH_TIMEOUT(calls, 2, 3000);
    QCOMPARE(who, QStringLiteral("ac"));
    // The skipped request took no place in the window.
    QCOMPARE(budget.usedInWindow(), 1);
}

void TestStreamBudget::reconnectsBackOffDoublingWithJitter()
{
    // Nothing listens on port 1: every attempt fails at once. The test fires
    // each pause itself, after reading how long it was set to be.
    StreamBudget budget(100, 1000);
    DepthStream stream(QUrl(QStringLiteral("ws://127.0.0.1:1/ws/btcusdt@depth")), &budget, Endpoints());
    TM_CHILD(QTimer, pause, &stream, QStringLiteral("reconnect"));
    stream.open();
    QList<int> pauses;
    for (int attempt = 0; attempt < 9; ++attempt) {
        QTRY_COMPARE(stream.reconnects(), attempt + 1);
        QVERIFY(pause->isActive());
        const int plain = std::min(DepthStream::kFirstRetryMs << attempt, DepthStream::kLastRetryMs);
        QVERIFY2(pause->interval() >= int(0.8 * plain) && pause->interval() <= int(std::ceil(1.2 * plain)),
                 qPrintable(QStringLiteral("attempt %1: %2 ms, not about %3").arg(attempt).arg(pause->interval()).arg(plain)));
        pauses << pause->interval();
        pause->start(0);
    }
    QCOMPARE(stream.nextRetryMs(), DepthStream::kLastRetryMs);
    // Jitter: the pauses are not the plain doubling series.
    bool jittered = false;
    for (int i = 0; i < pauses.size(); ++i)
        jittered = jittered || pauses[i] != std::min(DepthStream::kFirstRetryMs << i, DepthStream::kLastRetryMs);
    QVERIFY2(jittered, "every pause was exactly the plain doubling");
    stream.close();
}

QTEST_GUILESS_MAIN(TestStreamBudget)
#include "tst_streambudget.moc"
