/*
 * Keeps one kline stream per market, pair and interval: the first request creates it and sends its
 * query, and later page requests go to the stream already there. Pairs compare in any case,
 * intervals exactly, and the destructors free every stream made here.
 */
#include "CandleLoad.h"

#include "CandleFutureSocet.h"
#include "CandleSpotSocet.h"

namespace {

template <typename Stream>
Stream* matching(const QVector<Stream*>& streams, const QString& symbol, const QString& interval)
{
    // Uppercased once per lookup, so pairs written in any case share one stream.
    const QString pair = symbol.toUpper();
    for (Stream* s : streams)
        if (s->symbol.toUpper() == pair && s->interval == interval)
            return s;
    return nullptr;
}

template <typename Stream>
void ensure(QVector<Stream*>& streams, Data* data, const MarketFeed& services, const QString& symbol,
            const QString& interval)
{
    if (matching(streams, symbol, interval))
        return;
    // Made without a parent, so only the registry's destructor deletes it.
    auto* stream = new Stream(data, services);
    streams.append(stream);
    // The query goes out at once; a repeated request returns above without sending another.
    stream->sendQuery(symbol, interval);
}

template <typename Stream>
void older(const QVector<Stream*>& streams, const QString& symbol, const QString& interval, quint64 endTime)
{
    // With no matching stream, the page request is dropped without effect.
    if (Stream* s = matching(streams, symbol, interval))
        s->loadDop(symbol, interval, endTime);
}

} // namespace

CandleLoad::CandleLoad(Data* data, const MarketFeed& spot, const MarketFeed& futures)
    : data(data)
    , spot_(spot)
    , futures_(futures)
{
}

CandleLoad::~CandleLoad()
{
    qDeleteAll(spotStreams);
    qDeleteAll(futuresStreams);
}

void CandleLoad::loadSpot(const QString& symbol, const QString& interval)
{
    ensure(spotStreams, data, spot_, symbol, interval);
}

void CandleLoad::loadFutures(const QString& symbol, const QString& interval)
{
    ensure(futuresStreams, data, futures_, symbol, interval);
}

void CandleLoad::loadSpot(const QString& symbol, const QString& interval, quint64 endTime)
{
    older(spotStreams, symbol, interval, endTime);
}

void CandleLoad::loadFutures(const QString& symbol, const QString& interval, quint64 endTime)
{
    older(futuresStreams, symbol, interval, endTime);
}
