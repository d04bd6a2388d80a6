#pragma once

#include "Market.h"
#include "StreamListener.h"

#include <QString>

#include <functional>

// One pair's aggregate-trade stream ("<pair>@aggTrade"), followed through the
// market's stream hub while the pair holds a journalled wall near the price.
// Futures trades go on the hub's "/market" connections by their name.
class TradeStream : public StreamListener
{
public:
    struct Trade
    {
        double price = 0;
        double quantity = 0;
        qint64 timeMs = 0;       // "T"
        bool buyerMaker = false; // "m": the seller took, so a bid was filled
    };
    using Sink = std::function<void(const Trade&)>;

    TradeStream(Market market, const QString& pair, Sink sink, QObject* parent = nullptr);

    Market market() const { return market_; }
    QString pair() const { return pair_; }
    // The stream delivers now: its trades are being counted.
    bool flowing() const { return flowing_; }
    // How often it stopped flowing; a change tells that trades may be missing.
    int breaks() const { return breaks_; }
    int malformed() const { return malformed_; }

    // Reads one event ("e":"aggTrade"); false for anything else.
    static bool read(const rapidjson::Value& event, Trade* trade);

    QString streamName() const override { return name_; }
    void streamConnected() override { flowing_ = true; }
    void streamLost() override;
    void streamEvent(const rapidjson::Value& event) override;

private:
    Market market_;
    QString pair_;
    QString name_;
    Sink sink_;
    bool flowing_ = false;
    int breaks_ = 0;
    int malformed_ = 0;
};
