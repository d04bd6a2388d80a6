#include "StreamBudget.h"

#include <QtTest>

#include <memory>

class TestStreamBudget : public QObject
{
    Q_OBJECT

private slots:
    void pacesNewConnections();
    void goneRequestersAreSkipped();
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

QTEST_GUILESS_MAIN(TestStreamBudget)
#include "tst_streambudget.moc"
