// The endpoint file, and every URL built from what it set.
#include "Endpoints.h"
#include "FuzzSupport.h"

TM_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Whatever the input sets, each URL builder is then called for both markets; the results are
    // dropped, so only a crash or a sanitizer report counts.
    const Endpoints endpoints = Endpoints::fromJson(FuzzSupport::bytes(data, size), QStringLiteral("fuzz"));
    for (Market market : {Market::Spot, Market::Futures}) {
        endpoints.exchangeInfo(market);
        endpoints.depth(market, QStringLiteral("btcusdt"));
        endpoints.klines(market, QStringLiteral("btcusdt"), QStringLiteral("1m"), 1700000000000ull);
        endpoints.depthStream(market, QStringLiteral("BTCUSDT"));
        const QStringList streams{QStringLiteral("btcusdt@depth"), QStringLiteral("ethusdt@depth")};
        // The combined stream is built on the path that the first stream's name gives.
        endpoints.combinedStream(Endpoints::streamPath(market, streams.first()), streams);
        endpoints.klineStream(market, QStringLiteral("BTCUSDT"), QStringLiteral("1m"));
    }
    // The text carries '&' and '#', which have their own meaning inside a URL.
    endpoints.telegramSendMessage(QStringLiteral("1:AA"), QStringLiteral("-100"), QStringLiteral("a&b#c"));
    return 0;
}
