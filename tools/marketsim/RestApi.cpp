/*
 * Answers one market's REST calls. handle checks the path prefix, then any injected fault, then
 * asks the weight limiter to admit the call, and only then lets route dispatch to an endpoint
 * handler. Each handler validates its parameters, finds the PairState through SimMarket and builds
 * the JSON body by hand. Fault and delay counters, the limiter and the depth-served tallies
 * persist across calls, so replies depend on the order requests arrive in. Every reply, errors
 * included, carries the used-weight header.
 */
#include "RestApi.h"

#include "Interval.h"
#include "SimLog.h"
#include "SimMarket.h"
#include "SimOptions.h"

#include <QRegularExpression>

#include <optional>

namespace {

// Builds the exchange's error shape, {"code":N,"msg":"..."}; the message is inserted into the body
// as given.
HttpReply error(int status, int code, const QString& msg)
{
    HttpReply r;
    r.status = status;
    r.body = "{\"code\":" + QByteArray::number(code) + ",\"msg\":\"" + msg.toUtf8() + "\"}";
    return r;
}

HttpReply mandatory(const QString& name)
{
    return error(400, -1102, QStringLiteral("Mandatory parameter '%1' was not sent, was empty/null, or malformed.").arg(name));
}

HttpReply illegal(const QString& name)
{
    return error(400, -1100, QStringLiteral("Illegal characters found in parameter '%1'; legal range is '^[0-9]{1,20}$'.").arg(name));
}

// A whole non-negative number parameter; nullopt when absent.
bool number(const HttpCall& call, const QString& name, std::optional<qint64>* out)
{
    // An absent parameter is not an error: true is returned and `out` is left unset, so the
    // caller's value_or default applies.
    const auto it = call.params.constFind(name);
    if (it == call.params.cend())
        return true;
    // The pattern admits up to 20 digits, which can exceed qint64. For example,
    // 99999999999999999999 matches, toLongLong then reports failure, and the caller answers
    // "illegal" instead of overflowing.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,20}$"));
    if (!digits.match(*it).hasMatch())
        return false;
    bool ok = false;
    const qint64 v = it->toLongLong(&ok);
    if (!ok)
        return false;
    *out = v;
    return true;
}

} // namespace

// The prefix and the weight budget both follow the market kind. The ban length is widened to
// qint64 before it is turned into milliseconds.
RestApi::RestApi(SimMarket* market, const SimOptions& options)
    : market_(market)
    , options_(options)
    , prefix_(market->kind() == MarketKind::Spot ? QStringLiteral("/api/v3/") : QStringLiteral("/fapi/v1/"))
    , limiter_(market->kind() == MarketKind::Spot ? options.spotWeightLimit : options.futuresWeightLimit,
               options.weightWindowMs, qint64(options.banSeconds) * 1000)
{
    // A configured outage starts with a Retry-After of 5 seconds. A negative count lasts until
    // clearFaults.
    if (options.restFaultStatus > 0 && options.restFaultCount != 0)
        setFault(options.restFaultStatus, options.restFaultCount, 5);
    // A configured delay has count -1, so it applies to every reply until cleared.
    if (options.restDelayMs > 0)
        setDelay(options.restDelayMs, -1);
}

void RestApi::setFault(int status, int count, int retryAfterS)
{
    faultStatus_ = status;
    faultRemaining_ = count;
    faultRetryAfterS_ = retryAfterS;
}

void RestApi::setDelay(int ms, int count)
{
    delayMs_ = ms;
    delayRemaining_ = count;
}

// Zeroing the status and the delay turns off both checks in handle, whatever the remaining counts
// were.
void RestApi::clearFaults()
{
    faultStatus_ = faultRemaining_ = 0;
    delayMs_ = delayRemaining_ = 0;
}

// The weight steps up at the tier bounds. Spot limit 100 costs 5, 500 costs 25 and 501 costs 50.
// Futures limit 50 costs 2 and 500 costs 10.
int RestApi::depthWeight(MarketKind kind, int limit)
{
    if (kind == MarketKind::Spot)
        return limit <= 100 ? 5 : limit <= 500 ? 25 : limit <= 1000 ? 50 : 250;
    return limit <= 50 ? 2 : limit <= 100 ? 5 : limit <= 500 ? 10 : 20;
}

// Spot klines cost 2 at any limit. On futures, limit 499 costs 2 and 500 costs 5, because the
// lower tiers use strict bounds.
int RestApi::klinesWeight(MarketKind kind, int limit)
{
    if (kind == MarketKind::Spot)
        return 2;
    return limit < 100 ? 1 : limit < 500 ? 2 : limit <= 1000 ? 5 : 10;
}

// The weight is taken from the raw parameters before any validation. toInt yields 0 for text, so a
// malformed limit is charged at the default and still costs weight even though it is later
// rejected.
int RestApi::weightOf(const QString& endpoint, const HttpCall& call) const
{
    const MarketKind kind = market_->kind();
    const bool spot = kind == MarketKind::Spot;
    if (endpoint == QLatin1String("exchangeInfo"))
        return spot ? 20 : 1;
    if (endpoint == QLatin1String("depth")) {
        const int limit = call.params.value(QStringLiteral("limit")).toInt();
        return depthWeight(kind, limit > 0 ? limit : (spot ? 100 : 500));
    }
    if (endpoint == QLatin1String("ticker/24hr"))
        return tickerWeight(kind, !call.params.contains(QStringLiteral("symbol")));
    if (endpoint == QLatin1String("klines")) {
        const int limit = call.params.value(QStringLiteral("limit")).toInt();
        return klinesWeight(kind, limit > 0 ? limit : klinePage_);
    }
    return 1;
}

// The order is prefix, then injected fault, then rate limit, then routing. Faults and wrong
// prefixes are answered before the limiter, so they consume no weight.
HttpReply RestApi::handle(const HttpCall& call)
{
    const qint64 now = SimMarket::now();
    HttpReply reply;
    bool counted = false;
    int used = 0;

    // A path outside this market's prefix is a 404 that the limiter never sees.
    if (!call.path.startsWith(prefix_)) {
        reply = error(404, -1, QStringLiteral("Not found: %1").arg(call.path));
    } else if (faultStatus_ > 0 && faultRemaining_ != 0) {
        // An outage asked for by a test: nothing is counted.
        if (faultRemaining_ > 0)
            --faultRemaining_;
        // A 429 outage imitates the exchange's rate-limit reply, including Retry-After, without
        // touching the limiter's real budget.
        if (faultStatus_ == 429) {
            reply = error(429, -1003, QStringLiteral("Too many requests; please use WebSocket Streams for live updates."));
            reply.headers.append({"Retry-After", QByteArray::number(faultRetryAfterS_)});
        } else if (faultStatus_ == 502 || faultStatus_ == 504) {
            reply.status = faultStatus_;
            reply.contentType = "text/html";
            reply.body = "<html><head><title>" + QByteArray::number(faultStatus_)
                + "</title></head><body><center><h1>" + QByteArray::number(faultStatus_)
                + " Gateway Error</h1></center></body></html>";
        } else if (faultStatus_ >= 500) {
            reply = error(faultStatus_, faultStatus_ == 503 ? -1001 : -1000,
                          faultStatus_ == 503 ? QStringLiteral("Internal error; unable to process your request. Please try again.")
                                              : QStringLiteral("An unknown error occurred while processing the request."));
        } else {
            reply = error(faultStatus_, -1000, QStringLiteral("Injected failure."));
        }
    } else {
        // An unknown endpoint still passes the limiter at weight 1 before route answers 404.
        const QString endpoint = call.path.mid(prefix_.size());
        const int weight = weightOf(endpoint, call);
        const WeightLimiter::Verdict v = limiter_.admit(call.remoteAddress, weight, now);
        used = v.used;
        counted = true;
        // A 418 means the address is banned; the log line records how long the ban lasts.
        if (v.status == 418) {
            reply = error(418, -1003, QStringLiteral("Way too many requests; IP(%1) banned until %2. Please use WebSocket Streams for live updates to avoid bans.")
                                          .arg(call.remoteAddress).arg(v.bannedUntil));
            reply.headers.append({"Retry-After", QByteArray::number(v.retryAfterS)});
            qCInfo(lcSim).noquote() << marketName(market_->kind()) << "REST client" << call.remoteAddress
                                    << "banned for" << v.retryAfterS << "s";
        } else if (v.status == 429) {
            reply = error(429, -1003, QStringLiteral("Too many requests; current limit of IP(%1) request weight per 1 MINUTE is %2. Please use WebSocket Streams for live updates to avoid polling the API.")
                                          .arg(call.remoteAddress).arg(limiter_.limit()));
            reply.headers.append({"Retry-After", QByteArray::number(v.retryAfterS)});
        } else {
            reply = route(call);
        }
    }
    // Uncounted replies report the address's current usage without adding weight to it.
    if (!counted)
        used = limiter_.used(call.remoteAddress, now);
    reply.headers.append({"X-MBX-USED-WEIGHT-1M", QByteArray::number(used)});
    // The delay applies to any reply, faults and errors included. A negative count never runs
    // down.
    if (delayMs_ > 0 && delayRemaining_ != 0) {
        reply.delayMs = delayMs_;
        if (delayRemaining_ > 0)
            --delayRemaining_;
    }
    return reply;
}

HttpReply RestApi::route(const HttpCall& call)
{
    const QString endpoint = call.path.mid(prefix_.size());
    if (endpoint == QLatin1String("ping")) {
        HttpReply r;
        r.body = "{}";
        return r;
    }
    if (endpoint == QLatin1String("time")) {
        HttpReply r;
        r.body = "{\"serverTime\":" + QByteArray::number(SimMarket::now()) + "}";
        return r;
    }
    if (endpoint == QLatin1String("exchangeInfo")) {
        HttpReply r;
        r.body = market_->table().exchangeInfo(SimMarket::now(), limiter_.limit());
        return r;
    }
    if (endpoint == QLatin1String("depth"))
        return depth(call);
    if (endpoint == QLatin1String("klines"))
        return klines(call);
    if (endpoint == QLatin1String("ticker/24hr"))
        return ticker(call);
    return error(404, -1, QStringLiteral("Not found: %1").arg(call.path));
}

// Checks run in a fixed order: a missing symbol, then a malformed limit, then an unknown pair. A
// request with several faults gets the first one's error.
HttpReply RestApi::depth(const HttpCall& call)
{
    const bool spot = market_->kind() == MarketKind::Spot;
    const QString symbol = call.params.value(QStringLiteral("symbol"));
    if (symbol.isEmpty())
        return mandatory(QStringLiteral("symbol"));
    std::optional<qint64> limitParam;
    if (!number(call, QStringLiteral("limit"), &limitParam))
        return illegal(QStringLiteral("limit"));
    PairState* p = market_->pair(symbol);
    if (!p)
        return error(400, -1121, QStringLiteral("Invalid symbol."));
    // The limit is capped at 5000, and 0 falls back to the market default.
    int limit = int(std::min<qint64>(limitParam.value_or(spot ? 100 : 500), 5000));
    if (limit <= 0)
        limit = spot ? 100 : 500;
    // Limits are rounded up to the next fixed size. For example, 7 gives 10, 600 gives 1000, and
    // 5000 is held at 1000.
    if (!spot) {
        // Futures serve the next of its fixed depths.
        static const int sizes[] = {5, 10, 20, 50, 100, 500, 1000};
        int served = 1000;
        for (int s : sizes)
            if (limit <= s) {
                served = s;
                break;
            }
        limit = served;
    }
    HttpReply r;
    r.body = p->snapshotJson(limit, SimMarket::now());
    // The tally is keyed by the pair's own symbol. depthServed upper-cases its argument before
    // looking it up.
    ++depthServed_[p->info().symbol];
    ++depthServedAll_;
    return r;
}

int RestApi::depthServed(const QString& symbol) const
{
    return symbol.isEmpty() ? depthServedAll_ : depthServed_.value(symbol.toUpper());
}

// Validation order is: symbol, interval present, the three numbers, pair, interval valid on this
// market, then start against end.
HttpReply RestApi::klines(const HttpCall& call)
{
    const bool spot = market_->kind() == MarketKind::Spot;
    const QString symbol = call.params.value(QStringLiteral("symbol"));
    if (symbol.isEmpty())
        return mandatory(QStringLiteral("symbol"));
    const QString interval = call.params.value(QStringLiteral("interval"));
    if (interval.isEmpty())
        return mandatory(QStringLiteral("interval"));
    std::optional<qint64> limitParam, start, end;
    if (!number(call, QStringLiteral("limit"), &limitParam))
        return illegal(QStringLiteral("limit"));
    if (!number(call, QStringLiteral("startTime"), &start))
        return illegal(QStringLiteral("startTime"));
    if (!number(call, QStringLiteral("endTime"), &end))
        return illegal(QStringLiteral("endTime"));
    PairState* p = market_->pair(symbol);
    if (!p)
        return error(400, -1121, QStringLiteral("Invalid symbol."));
    if (!Interval::isValidOn(interval, spot))
        return error(400, -1120, QStringLiteral("Invalid interval."));
    if (start && end && *start > *end)
        return error(400, -1023, QStringLiteral("Start time is greater than end time."));
    // The cap is 1000 on spot and 1500 on futures. A limit of 0 gives klinePage_.
    const int maxLimit = spot ? 1000 : 1500;
    int limit = int(std::min<qint64>(limitParam.value_or(klinePage_), maxLimit));
    if (limit <= 0)
        limit = klinePage_;

    // The series is created for this interval the first time it is requested, so any request may
    // build the pair's history.
    CandleSeries& s = p->series(interval, SimMarket::now());
    const QVector<Candle> candles = s.select(start, end, limit);
    HttpReply r;
    // 180 bytes per row is only a size guess to reduce reallocation.
    r.body.reserve(candles.size() * 180 + 2);
    r.body += '[';
    for (int i = 0; i < candles.size(); ++i) {
        if (i)
            r.body += ',';
        r.body += p->klineRow(s, candles[i]);
    }
    r.body += ']';
    return r;
}

int RestApi::tickerWeight(MarketKind kind, bool allPairs)
{
    if (kind == MarketKind::Spot)
        return allPairs ? 80 : 2;
    return allPairs ? 40 : 1;
}

// A quote volume set by a test wins over the default figure.
double RestApi::quoteVolume(const QString& symbol) const
{
    const auto it = quoteVolumes_.constFind(symbol);
    if (it != quoteVolumes_.cend())
        return *it;
    // Unless a test set one: a steady figure from the name, $100m to $1bn.
    return double(100 + qHash(symbol) % 901) * 1e6;
}

HttpReply RestApi::ticker(const HttpCall& call)
{
    const QString only = call.params.value(QStringLiteral("symbol"));
    // The base volume is derived as quote / last. For example, 2e8 quote at a last price of 40000
    // gives 5000. A last price of zero reports 0 instead of dividing.
    const auto entry = [this](const QString& symbol, PairState* p) {
        const qint64 now = SimMarket::now();
        const double quote = quoteVolume(symbol);
        const double last = QString::fromLatin1(p->priceText(p->price())).toDouble();
        QByteArray o = "{\"symbol\":\"" + symbol.toUtf8() + "\",\"lastPrice\":\"" + p->priceText(p->price())
            + "\",\"volume\":\"" + QByteArray::number(last > 0 ? quote / last : 0, 'f', 8)
            + "\",\"quoteVolume\":\"" + QByteArray::number(quote, 'f', 8) + "\",\"openTime\":"
            + QByteArray::number(now - 86400000) + ",\"closeTime\":" + QByteArray::number(now) + "}";
        return o;
    };
    HttpReply r;
    // A single named pair is answered whether or not it is trading, and its symbol is echoed as
    // the request spelled it.
    if (!only.isEmpty()) {
        PairState* p = market_->pair(only);
        if (!p)
            return error(400, -1121, QStringLiteral("Invalid symbol."));
        r.body = entry(only, p);
        return r;
    }
    QByteArray body = "[";
    bool first = true;
    // The all-pairs list skips pairs that are not trading and those SimMarket cannot find. With
    // none left, it is "[]".
    for (const QString& symbol : market_->pairsInPlay()) {
        PairState* p = market_->pair(symbol);
        if (!p || !p->trading())
            continue;
        if (!first)
            body += ',';
        first = false;
        body += entry(symbol, p);
    }
    body += ']';
    r.body = body;
    return r;
}
