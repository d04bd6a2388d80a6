#pragma once

#include "Market.h"
#include "RestReply.h"

#include <QObject>

class Data;
class QTimer;
class RestClient;

// Loads the exchange information (all pairs with their trading rules and
// status) of both markets into the store, and again every hour: a program
// left running for days sees pairs listed, delisted, halted or resumed, and
// price steps changed. A market whose request fails is asked again with a
// growing pause (5 s doubling up to 5 minutes) until it answers, rather than
// staying OFFLINE; a failed reload keeps what the last answer brought. Rate
// limits are honoured by the REST client, which charges each request's
// weight like any other and holds a retry back.
class LoadExchangeInfo : public QObject
{
    Q_OBJECT

public:
    static constexpr int kSpotWeight = 20;
    static constexpr int kFuturesWeight = 1;
    static constexpr int kReloadMs = 60 * 60 * 1000;

    explicit LoadExchangeInfo(QObject* parent = nullptr);

    // Sends both requests; they are in flight together.
    void start(Data* data);

    // The REST clients of the two markets; set before start.
    void setClients(RestClient* spot, RestClient* futures);
    // Test knob: shorter pauses.
    void setRetryDelays(int firstMs, int maxMs);
    // Test knob: a shorter time between two loads of a market.
    void setReloadInterval(int ms);
    // The pause before the next attempt of a market that failed (0 while its
    // last attempt succeeded).
    int retryDelayMs(Market market) const;
    // When the next load of a loaded market is due, in ms from now (-1: none planned).
    int reloadDueInMs(Market market) const;

signals:
    void loaded(Market market);

public slots:
    void getJsonSpot(const RestReply& reply);
    void getJsonFutures(const RestReply& reply);

private:
    struct Side
    {
        RestClient* client = nullptr;
        QTimer* next = nullptr; // a retry after a failure, or the hourly reload
        int nextDelayMs = 0;
        bool failing = false;   // the last attempt failed
        bool inFlight = false;
    };

    void request(Market market);
    void handle(Market market, const RestReply& reply);
    Side& side(Market market) { return market == Market::Spot ? spot_ : futures_; }
    const Side& side(Market market) const { return market == Market::Spot ? spot_ : futures_; }

    Data* data = nullptr;
    Side spot_;
    Side futures_;
    int firstDelayMs_ = 5000;
    int maxDelayMs_ = 5 * 60 * 1000;
    int reloadMs_ = kReloadMs;
};
