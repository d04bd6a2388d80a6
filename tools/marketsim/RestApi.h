#pragma once

#include "HttpFrontend.h"
#include "MarketKind.h"
#include "WeightLimiter.h"

#include <QHash>

class SimMarket;
struct SimOptions;

// The REST API of one market ("/api/v3/..." on spot, "/fapi/v1/..." on
// futures): exchangeInfo, depth, klines, ping and time, with the exchange's
// weights, budget, error bodies, and the faults a test asks for.
class RestApi
{
public:
    RestApi(SimMarket* market, const SimOptions& options);

    HttpReply handle(const HttpCall& call);

    // The next `count` requests (-1: all until cleared) answer `status`.
    void setFault(int status, int count, int retryAfterS);
    // The next `count` requests (-1: all until cleared) are answered `ms` late.
    void setDelay(int ms, int count);
    void clearFaults();
    // The page served when a klines request names no limit (the exchange's 500).
    void setKlinePage(int candles) { klinePage_ = candles > 0 ? candles : kDefaultKlinePage; }
    int klinePage() const { return klinePage_; }
    static constexpr int kDefaultKlinePage = 500;
    WeightLimiter& limiter() { return limiter_; }
    // The 24-hour quote volume the ticker reports for a pair from now on.
    void setQuoteVolume(const QString& symbol, double quoteVolume) { quoteVolumes_.insert(symbol, quoteVolume); }
    double quoteVolume(const QString& symbol) const;
    static int tickerWeight(MarketKind kind, bool allPairs);

    // Depth snapshots served since start, of one pair (any case) or, with an
    // empty name, of all.
    int depthServed(const QString& symbol) const;

    // Weight of a depth request with this limit, and the limit actually served.
    static int depthWeight(MarketKind kind, int limit);
    static int klinesWeight(MarketKind kind, int limit);

private:
    HttpReply route(const HttpCall& call);
    HttpReply depth(const HttpCall& call);
    HttpReply klines(const HttpCall& call);
    HttpReply ticker(const HttpCall& call);
    int weightOf(const QString& endpoint, const HttpCall& call) const;

    SimMarket* market_;
    const SimOptions& options_;
    QString prefix_;
    WeightLimiter limiter_;
    int faultStatus_ = 0;
    int faultRemaining_ = 0;
    int faultRetryAfterS_ = 5;
    int delayMs_ = 0;
    int delayRemaining_ = 0;
    int klinePage_ = kDefaultKlinePage;
    QHash<QString, double> quoteVolumes_;
    QHash<QString, int> depthServed_; // by pair
    int depthServedAll_ = 0;
};
