#pragma once

#include "MarketFeed.h"

#include <QString>
#include <QVector>

class CandleFutureSocet;
class CandleSpotSocet;
class Data;

// The registry of kline streams, one per (market, pair in any case,
// interval), shared by every chart that shows it. Streams are made on the
// first request and kept for the program's life, so a chart switching back
// finds its candles still current.
class CandleLoad
{
public:
    CandleLoad(Data* data, const MarketFeed& spot, const MarketFeed& futures);
    ~CandleLoad();
    CandleLoad(const CandleLoad&) = delete;
    CandleLoad& operator=(const CandleLoad&) = delete;

    // Makes sure the stream exists. "1m" (minutes) and "1M" (months) are two.
    void loadSpot(const QString& symbol, const QString& interval);
    void loadFutures(const QString& symbol, const QString& interval);
    // Asks the matching stream for the page ending at `endTime`.
    void loadSpot(const QString& symbol, const QString& interval, quint64 endTime);
    void loadFutures(const QString& symbol, const QString& interval, quint64 endTime);

    int sizeSocetSpot() const { return spotStreams.size(); }
    int sizeSocetFutures() const { return futuresStreams.size(); }

    QVector<CandleSpotSocet*> spotStreams;
    QVector<CandleFutureSocet*> futuresStreams;
    Data* data;

private:
    MarketFeed spot_;
    MarketFeed futures_;
};
