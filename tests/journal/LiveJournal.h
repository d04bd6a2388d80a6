#pragma once

// The wall journal following one futures pair of the market simulator: the
// real scanner, books, stream hubs (depth on "/public", trades on "/market")
// and journal, over loopback. Walls are placed, filled, pulled and run
// through by the simulator's control interface (tools/marketsim/README.md).

#include "BotFilter.h"
#include "Data.h"
#include "Endpoints.h"
#include "Filter.h"
#include "LoadFutures.h"
#include "MarketSim.h"
#include "Services.h"
#include "WallJournal.h"
#include "WallStore.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

class LiveJournal
{
public:
    // Above every wall the simulator makes by itself, so only placed ones count.
    static constexpr double kMinimum = 5e8;

    explicit LiveJournal(const QString& pair)
        : pair_(pair)
    {
    }

    ~LiveJournal()
    {
        if (futures)
            futures->setObserver(nullptr);
        delete journal;
        delete futures;
        if (data)
            qDeleteAll(data->booksFutures);
        delete data;
    }

    // Starts the simulator and the journal and waits for the book; false
    // with the reason in `error()`.
    bool start(const QString& databasePath, const QStringList& simFlags = {})
    {
        if (!sim.start(QStringList{"--symbols", pair_, "--step-ms", "50", "--volatility", "0"} + simFlags)) {
            error_ = sim.error();
            return false;
        }
        QJsonObject config = sim.readyLine();
        config.remove("ready");
        config.remove("control");
        services = std::make_unique<Services>(Endpoints::fromJson(QJsonDocument(config).toJson()));
        data = new Data;
        const MarketSim::Reply r = MarketSim::fetch(services->endpoints().exchangeInfo(Market::Futures));
        data->setExchangeInfo(Market::Futures, r.json().object().value("symbols").toArray());
        futuresList = QStringList{pair_};
        data->setList(&spotList);
        data->setListFutures(&futuresList);
        filter.depthGlass = 5;
        futures = new LoadFutures;
        futures->setData(&futuresList, data, &filter, &bot);
        futures->setFeed(services->feed(Market::Futures));
        journal = new WallJournal(std::make_unique<WallStore>(databasePath));
        journal->setMinimum([](Market) { return kMinimum; });
        journal->setHubs(services->hub(Market::Spot), services->hub(Market::Futures));
        if (!journal->start()) {
            error_ = journal->failure();
            return false;
        }
        futures->setObserver(journal);
        futures->start();
        QDeadlineTimer deadline(20000);
        while (futures->synchronisedCount() < 1 && !deadline.hasExpired())
            QTest::qWait(50);
        error_ = futures->synchronisedCount() == 1 ? QString() : QStringLiteral("the book did not synchronise");
        return error_.isEmpty();
    }
    QString error() const { return error_; }

    QJsonObject control(const QString& path, QJsonObject args)
    {
        args.insert("market", "futures");
        args.insert("symbol", pair_);
        return sim.control("POST", path, args);
    }
    // The simulator's price and step, in ticks of the step.
    qint64 priceTicks()
    {
        const QJsonObject book = sim.book("futures", pair_);
        tick_ = book.value("tickSize").toString().toDouble();
        return std::llround(book.value("price").toString().toDouble() / tick_);
    }
    double tick() const { return tick_; }
    QString priceText(qint64 ticks) const { return QString::number(double(ticks) * tick_, 'f', 8); }

    // The wall the journal follows at `ticks` on `side`, or null.
    bool standing(int side, qint64 ticks, WallRecord* out = nullptr) const
    {
        for (const WallRecord& w : journal->standing(Market::Futures, pair_))
            if (w.side == side && std::llround(w.price / tick_) == ticks) {
                if (out)
                    *out = w;
                return true;
            }
        return false;
    }
    // Places a wall and waits until the journal has it and follows the
    // pair's trades; false if that does not come.
    bool place(int side, qint64 ticks, const QString& quantity)
    {
        const QJsonObject placed = control("/wall", {{"side", side == 0 ? "bid" : "ask"}, {"price", priceText(ticks)},
                                                     {"quantity", quantity}});
        if (placed.contains("error"))
            return false;
        QDeadlineTimer deadline(10000);
        while (!(standing(side, ticks) && journal->tradesFlow(Market::Futures, pair_)) && !deadline.hasExpired())
            QTest::qWait(20);
        return standing(side, ticks) && journal->tradesFlow(Market::Futures, pair_);
    }
    bool remove(int side, qint64 ticks)
    {
        return !control("/wall/remove", {{"side", side == 0 ? "bid" : "ask"}, {"price", priceText(ticks)}}).contains("error");
    }
    bool moveTo(qint64 ticks) { return !control("/price", {{"price", priceText(ticks)}}).contains("error"); }

    QString pair() const { return pair_; }

    MarketSim sim;
    std::unique_ptr<Services> services;
    Data* data = nullptr;
    Filter filter;
    BotFilter bot;
    QStringList spotList, futuresList;
    LoadFutures* futures = nullptr;
    WallJournal* journal = nullptr;

private:
    QString pair_;
    QString error_;
    double tick_ = 0;
};
