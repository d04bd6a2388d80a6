#pragma once

#include "Market.h"
#include "RestReply.h"

#include <QObject>

class Data;
class QTimer;
class RestClient;

// Loads the exchange information (all pairs with their trading rules) of both
// markets once per run into the store's infoSpot and infoFutures. A market
// whose request fails is asked again with a growing pause (5 s doubling up
// to 5 minutes) until it answers, rather than staying OFFLINE all run; rate
// limits are honoured by the REST client, which holds the retry back.
class LoadExchangeInfo : public QObject
{
    Q_OBJECT

public:
    static constexpr int kSpotWeight = 20;
    static constexpr int kFuturesWeight = 1;

    explicit LoadExchangeInfo(QObject* parent = nullptr);

    // Sends both requests; they are in flight together.
    void start(Data* data);

    // The REST clients of the two markets; set before start.
    void setClients(RestClient* spot, RestClient* futures);
    // Test knob: shorter pauses.
    void setRetryDelays(int firstMs, int maxMs);
    // The pause before the next attempt of a market (0 once it has loaded).
    int retryDelayMs(Market market) const;

signals:
    void loaded(Market market);

public slots:
    void getJsonSpot(const RestReply& reply);
    void getJsonFutures(const RestReply& reply);

private:
    struct Side
    {
        RestClient* client = nullptr;
        QTimer* retry = nullptr;
        int nextDelayMs = 0;
        bool done = false;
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
};
