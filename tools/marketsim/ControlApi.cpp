/*
 * Runs the simulator's control HTTP endpoints. handle() merges query parameters and any JSON
 * object body into one argument object and passes it to route(), which picks an endpoint by path
 * and method. markets() turns the "market" argument into pointers to the stored spot_ or futures_
 * bundle. Each endpoint checks its arguments with toInt, toBool or decimalText, then calls into
 * SimMarket/PairState, RestApi or StreamServer and answers with json(). Every rejection goes
 * through fail(), which logs the message and replies {"error": message} with a 400, 404 or 409
 * status.
 */
#include "ControlApi.h"

#include "Decimal.h"
#include "RestApi.h"
#include "SimLog.h"
#include "SimMarket.h"
#include "StreamServer.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {

// Serialises the object as compact JSON into the reply body; the status defaults to 200, and only
// fail() passes another.
HttpReply json(const QJsonObject& o, int status = 200)
{
    HttpReply r;
    r.status = status;
    r.body = QJsonDocument(o).toJson(QJsonDocument::Compact);
    return r;
}

// Logs the reason at info level in the lcSim category before returning it, so a test's rejected
// control call also shows in the simulator log.
HttpReply fail(int status, const QString& message)
{
    qCInfo(lcSim).noquote() << "control:" << message;
    return json(QJsonObject{{QStringLiteral("error"), message}}, status);
}

// Numbers may come as JSON numbers or as text (query strings are text).
bool toInt(const QJsonValue& v, qint64* out)
{
    // A JSON number is accepted only when it is whole: 3.0 gives 3 and 3.5 is refused. A string
    // must parse entirely as a 64-bit integer, so "12" works but "12.0" and "" fail. Any other
    // type, including a missing value, fails, which makes every caller that does not check
    // contains() treat the argument as required.
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (std::floor(d) != d)
            return false;
        *out = qint64(d);
        return true;
    }
    if (v.isString()) {
        bool ok = false;
        *out = v.toString().toLongLong(&ok);
        return ok;
    }
    return false;
}

// Only the strings "true" and "1" count as true. Any other string, such as "yes", gives false
// rather than the fallback. The fallback is used only for values that are neither bool, string nor
// number, for example an absent key.
bool toBool(const QJsonValue& v, bool fallback)
{
    if (v.isBool())
        return v.toBool();
    if (v.isString())
        return v.toString() == QLatin1String("true") || v.toString() == QLatin1String("1");
    if (v.isDouble())
        return v.toDouble() != 0;
    return fallback;
}

// Strings pass through untouched so the caller's exact decimal text reaches the Decimal parser.
// Numbers are printed with 12 fraction digits, e.g. 0.01 becomes "0.010000000000". Anything else
// yields an empty QString.
QString decimalText(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'f', 12);
    return QString();
}

} // namespace

// Only the three pointers of each bundle are copied. ControlApi declares no destructor and never
// deletes them, so the market, REST and stream objects must outlive it.
ControlApi::ControlApi(const Market& spot, const Market& futures)
    : spot_(spot)
    , futures_(futures)
{
}

HttpReply ControlApi::handle(const HttpCall& call)
{
    // Query parameters go in first and body keys are inserted after them, so on a duplicate name
    // the body's value wins. Query values arrive as strings, which is why toInt, toBool and
    // decimalText all accept text.
    QJsonObject args;
    for (auto it = call.params.cbegin(); it != call.params.cend(); ++it)
        args.insert(it.key(), *it);
    // A body of only whitespace counts as no body, so a plain POST with query parameters still
    // works.
    if (!call.body.trimmed().isEmpty()) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(call.body, &error);
        // A body that parses but is an array or a scalar is also refused here, not only malformed
        // text.
        if (!doc.isObject())
            return fail(400, QStringLiteral("the body is not a JSON object (%1)").arg(error.errorString()));
        const QJsonObject body = doc.object();
        for (auto it = body.begin(); it != body.end(); ++it)
            args.insert(it.key(), it.value());
    }
    return route(call.method, call.path, args);
}

// "spot" or "futures" appends one market. "both", or an empty or absent value when the market is
// not required, selects both in spot-then-futures order. With required set, "both" first matches
// the both-branch and is then refused by the size check, giving a different message from an
// unknown name. Callers always pass an empty list.
bool ControlApi::markets(const QJsonObject& args, bool required, QList<Market*>* out, QString* error)
{
    const QString m = args.value(QStringLiteral("market")).toString();
    if (m == QLatin1String("spot"))
        out->append(&spot_);
    else if (m == QLatin1String("futures"))
        out->append(&futures_);
    else if ((m.isEmpty() && !required) || m == QLatin1String("both"))
        *out = {&spot_, &futures_};
    else {
        *error = m.isEmpty() ? QStringLiteral("\"market\" is required (spot or futures)")
                             : QStringLiteral("unknown market \"%1\" (spot, futures or both)").arg(m);
        return false;
    }
    if (required && out->size() != 1) {
        *error = QStringLiteral("\"market\" must be spot or futures here");
        return false;
    }
    return true;
}

HttpReply ControlApi::route(const QString& method, const QString& path, const QJsonObject& args)
{
    // The symbol is upper-cased once here, so "btcusdt" and "BTCUSDT" name the same pair for every
    // endpoint below.
    const bool get = method == QLatin1String("GET");
    const bool post = method == QLatin1String("POST");
    QList<Market*> ms;
    QString why;
    const QString symbol = args.value(QStringLiteral("symbol")).toString().toUpper();

    // Answers for any method, so a simple liveness probe needs no particular verb.
    if (path == QLatin1String("/health"))
        return json({{QStringLiteral("ok"), true}});
    if (path == QLatin1String("/status") && get)
        return status();
    if (path == QLatin1String("/book") && get)
        return book(args);
    // Removal is reachable two ways, DELETE /wall or POST /wall/remove; both reach wall() with
    // WallAction::Remove.
    if (path == QLatin1String("/wall") && (post || method == QLatin1String("DELETE")))
        return wall(args, method == QLatin1String("DELETE") ? WallAction::Remove : WallAction::Place);
    if (path == QLatin1String("/wall/remove") && post)
        return wall(args, WallAction::Remove);
    if (path == QLatin1String("/wall/fill") && post)
        return wall(args, WallAction::Fill);
    if (path == QLatin1String("/price") && post)
        return price(args);
    // Needs exactly one market; it reports that market's RestApi::depthServed and
    // StreamServer::subscriptions for the symbol, which may be empty.
    if (path == QLatin1String("/requests") && get) {
        if (!markets(args, true, &ms, &why))
            return fail(400, why);
        return json({{QStringLiteral("depth"), ms.first()->rest->depthServed(symbol)},
                     {QStringLiteral("subscriptions"), ms.first()->streams->subscriptions(symbol)}});
    }
    // Every endpoint after this point is POST only; any other verb to them gets 404 rather than a
    // method error.
    if (!post)
        return fail(404, QStringLiteral("no such control endpoint: %1 %2").arg(method, path));

    if (path == QLatin1String("/ticker")) {
        if (!markets(args, true, &ms, &why))
            return fail(400, why);
        if (!ms.first()->market->table().find(symbol))
            return fail(404, QStringLiteral("%1 does not list %2").arg(marketName(ms.first()->market->kind()), symbol));
        // Goes through QVariant, so numbers and numeric text both convert, and a missing or
        // non-numeric value becomes 0, which is accepted. The negated comparison also rejects NaN.
        const double quote = args.value(QStringLiteral("quoteVolume")).toVariant().toDouble();
        if (!(quote >= 0))
            return fail(400, QStringLiteral("\"quoteVolume\" must be a number of at least 0"));
        ms.first()->rest->setQuoteVolume(symbol, quote);
        return json({{QStringLiteral("symbol"), symbol}, {QStringLiteral("quoteVolume"), quote}});
    }
    if (path == QLatin1String("/streams/drop")) {
        if (!markets(args, false, &ms, &why))
            return fail(400, why);
        // All three flags default to false and, with the symbol (possibly empty), are passed
        // unchanged to each selected market's drop(); the reply sums their counts.
        const bool abort = toBool(args.value(QStringLiteral("abort")), false);
        const bool shutdown = toBool(args.value(QStringLiteral("shutdown")), false);
        const bool raw = toBool(args.value(QStringLiteral("raw")), false);
        // graceMs is optional and defaults to 0; when present it must be a whole number from 0 to
        // 3600000, one hour.
        qint64 graceMs = 0;
        if (args.contains(QStringLiteral("graceMs"))
            && (!toInt(args.value(QStringLiteral("graceMs")), &graceMs) || graceMs < 0 || graceMs > 3600000))
            return fail(400, QStringLiteral("\"graceMs\" must be 0 to 3600000"));
        int n = 0;
        for (Market* m : ms)
            n += m->streams->drop(symbol, abort, shutdown, int(graceMs), raw);
        return json({{QStringLiteral("dropped"), n}});
    }
    if (path == QLatin1String("/streams/skip")) {
        if (!markets(args, true, &ms, &why))
            return fail(400, why);
        qint64 count = 0;
        // Both arguments are mandatory here: an empty symbol, a missing count or a count below 1
        // are all refused with the same message.
        if (symbol.isEmpty() || !toInt(args.value(QStringLiteral("count")), &count) || count < 1)
            return fail(400, QStringLiteral("give \"symbol\" and a \"count\" of at least 1"));
        ms.first()->streams->skipOnNext(symbol, int(count));
        return json({{QStringLiteral("symbol"), symbol}, {QStringLiteral("count"), count}});
    }
    if (path == QLatin1String("/streams/lag")) {
        if (!markets(args, false, &ms, &why))
            return fail(400, why);
        qint64 lagMs = 0;
        // "ms" is required because toInt fails on a missing value; the accepted range is 0 to
        // 60000.
        if (!toInt(args.value(QStringLiteral("ms")), &lagMs) || lagMs < 0 || lagMs > 60000)
            return fail(400, QStringLiteral("\"ms\" must be 0 to 60000"));
        int n = 0;
        for (Market* m : ms)
            n += m->streams->lag(symbol, int(lagMs));
        return json({{QStringLiteral("lagging"), n}, {QStringLiteral("ms"), lagMs}});
    }
    if (path == QLatin1String("/streams/retired")) {
        if (!markets(args, false, &ms, &why))
            return fail(400, why);
        // pongs defaults to true for this endpoint, whereas /streams/mute below defaults it to
        // false.
        const bool pongs = toBool(args.value(QStringLiteral("pongs")), true);
        for (Market* m : ms)
            m->streams->setRetiredPongs(pongs);
        return json({{QStringLiteral("pongs"), pongs}});
    }
    // tickSize and status are each optional. A tick change can be refused by the pair (409).
    // updateListing runs even when neither argument was given.
    if (path == QLatin1String("/symbol")) {
        if (!markets(args, true, &ms, &why))
            return fail(400, why);
        SimMarket* market = ms.first()->market;
        PairState* p = market->pair(symbol);
        if (!p)
            return fail(404, QStringLiteral("%1 does not list %2").arg(marketName(market->kind()), symbol));
        if (args.contains(QStringLiteral("tickSize"))) {
            // A numeric tickSize is first printed by decimalText, so 0.01 reaches parseStep as
            // "0.010000000000".
            const Decimal::Step tick = Decimal::parseStep(decimalText(args.value(QStringLiteral("tickSize"))).toLatin1());
            if (!p->setTickSize(tick, &why))
                return fail(409, why);
        }
        const QString status = args.value(QStringLiteral("status")).toString();
        // An empty or missing status leaves the pair's status unchanged; a new one is stamped with
        // the current simulator time.
        if (!status.isEmpty())
            p->setStatus(status, SimMarket::now());
        market->updateListing(p->info());
        return json({{QStringLiteral("symbol"), p->info().symbol},
                     {QStringLiteral("status"), p->info().status},
                     {QStringLiteral("tickSize"), QString::fromLatin1(p->info().tickSizeText)}});
    }
    if (path == QLatin1String("/streams/malformed")) {
        if (!markets(args, false, &ms, &why))
            return fail(400, why);
        int n = 0;
        for (Market* m : ms)
            n += m->streams->sendMalformed(symbol);
        return json({{QStringLiteral("sent"), n}});
    }
    if (path == QLatin1String("/streams/outage")) {
        if (!markets(args, false, &ms, &why))
            return fail(400, why);
        qint64 outageMs = 0;
        // "ms" is required, 1 to 600000 (ten minutes). outage() takes no symbol, so it hits whole
        // markets.
        if (!toInt(args.value(QStringLiteral("ms")), &outageMs) || outageMs < 1 || outageMs > 600000)
            return fail(400, QStringLiteral("\"ms\" must be 1 to 600000"));
        int n = 0;
        for (Market* m : ms)
            n += m->streams->outage(int(outageMs));
        return json({{QStringLiteral("dropped"), n}, {QStringLiteral("ms"), outageMs}});
    }
    if (path == QLatin1String("/streams/refuse")) {
        if (!markets(args, false, &ms, &why))
            return fail(400, why);
        // count defaults to 1 when absent. 0 is accepted and, as the message says, clears the
        // refusal; negative values are refused.
        qint64 count = 1;
        if (args.contains(QStringLiteral("count")) && (!toInt(args.value(QStringLiteral("count")), &count) || count < 0))
            return fail(400, QStringLiteral("\"count\" must be a whole number (0 clears)"));
        const bool silent = toBool(args.value(QStringLiteral("silent")), false);
        for (Market* m : ms)
            m->streams->refuseSubscribes(int(count), silent);
        return json({{QStringLiteral("count"), count}, {QStringLiteral("silent"), silent}});
    }
    if (path == QLatin1String("/klines/page")) {
        if (!markets(args, false, &ms, &why))
            return fail(400, why);
        qint64 limit = 0;
        // limit is required (a missing value fails toInt) and must be 0 to 1000. The reply echoes
        // the first market's klinePage() rather than the input.
        if (!toInt(args.value(QStringLiteral("limit")), &limit) || limit < 0 || limit > 1000)
            return fail(400, QStringLiteral("\"limit\" must be 1 to 1000 (0: the exchange's 500)"));
        for (Market* m : ms)
            m->rest->setKlinePage(int(limit));
        return json({{QStringLiteral("limit"), ms.first()->rest->klinePage()}});
    }
    if (path == QLatin1String("/streams/mute")) {
        if (!markets(args, false, &ms, &why))
            return fail(400, why);
        const bool pongs = toBool(args.value(QStringLiteral("pongs")), false);
        int n = 0;
        for (Market* m : ms)
            n += m->streams->mute(symbol, pongs);
        return json({{QStringLiteral("muted"), n}});
    }
    if (path == QLatin1String("/streams/lifetime")) {
        if (!markets(args, false, &ms, &why))
            return fail(400, why);
        const QJsonValue v = args.value(QStringLiteral("seconds"));
        const double seconds = v.isString() ? v.toString().toDouble() : v.toDouble(-1);
        if (!(seconds > 0))
            return fail(400, QStringLiteral("\"seconds\" must be a positive number"));
        for (Market* m : ms)
            m->streams->setLifetimeMs(qint64(std::llround(seconds * 1000.0)));
        return json({{QStringLiteral("lifetimeSeconds"), seconds}});
    }
    if (path == QLatin1String("/depth/gap")) {
        if (!markets(args, true, &ms, &why))
            return fail(400, why);
        // count defaults to 1 and must be at least 1. The reply's "streams" is whatever requestGap
        // returns for the pair.
        qint64 count = 1;
        if (args.contains(QStringLiteral("count")) && (!toInt(args.value(QStringLiteral("count")), &count) || count < 1))
            return fail(400, QStringLiteral("\"count\" must be a whole number of at least 1"));
        PairState* p = ms.first()->market->pair(symbol);
        if (!p)
            return fail(404, QStringLiteral("%1 does not list %2").arg(marketName(ms.first()->market->kind()), symbol));
        const int feeds = p->requestGap(int(count));
        return json({{QStringLiteral("streams"), feeds}, {QStringLiteral("count"), count}});
    }
    if (path == QLatin1String("/rest/fault")) {
        if (!markets(args, false, &ms, &why))
            return fail(400, why);
        // clear short-circuits: when it is true, every other fault argument is ignored.
        if (toBool(args.value(QStringLiteral("clear")), false)) {
            for (Market* m : ms)
                m->rest->clearFaults();
            return json({{QStringLiteral("cleared"), true}});
        }
        // Defaults: status 0 means no error fault, count 1, no delay, retryAfter 5 seconds. count
        // -1 keeps the fault until cleared. A status and a delay may be set in one call and then
        // share the same count.
        qint64 status = 0, count = 1, delayMs = 0, retryAfter = 5;
        if (args.contains(QStringLiteral("status"))
            && (!toInt(args.value(QStringLiteral("status")), &status) || status < 400 || status > 599))
            return fail(400, QStringLiteral("\"status\" must be an HTTP error status (400-599)"));
        if (args.contains(QStringLiteral("count")) && (!toInt(args.value(QStringLiteral("count")), &count) || count < -1 || count == 0))
            return fail(400, QStringLiteral("\"count\" must be -1 (until cleared) or at least 1"));
        if (args.contains(QStringLiteral("delayMs")) && (!toInt(args.value(QStringLiteral("delayMs")), &delayMs) || delayMs < 0 || delayMs > 600000))
            return fail(400, QStringLiteral("\"delayMs\" must be 0 to 600000"));
        if (args.contains(QStringLiteral("retryAfter")) && (!toInt(args.value(QStringLiteral("retryAfter")), &retryAfter) || retryAfter < 0))
            return fail(400, QStringLiteral("\"retryAfter\" must be a whole number of seconds"));
        // At least one of an error status or a delay is needed; a call with neither does nothing
        // and is refused.
        if (status == 0 && delayMs == 0)
            return fail(400, QStringLiteral("give \"status\", \"delayMs\" or \"clear\""));
        for (Market* m : ms) {
            if (status > 0)
                m->rest->setFault(int(status), int(count), int(retryAfter));
            if (delayMs > 0)
                m->rest->setDelay(int(delayMs), int(count));
        }
        return json({{QStringLiteral("status"), status}, {QStringLiteral("delayMs"), delayMs}, {QStringLiteral("count"), count}});
    }
    if (path == QLatin1String("/pause")) {
        if (!markets(args, true, &ms, &why))
            return fail(400, why);
        PairState* p = ms.first()->market->pair(symbol);
        if (!p)
            return fail(404, QStringLiteral("%1 does not list %2").arg(marketName(ms.first()->market->kind()), symbol));
        // paused defaults to true, so a bare POST /pause pauses the pair and paused=false resumes
        // it. The reply reads the state back from the pair.
        p->setPaused(toBool(args.value(QStringLiteral("paused")), true));
        return json({{QStringLiteral("paused"), p->paused()}});
    }
    if (path == QLatin1String("/limits/reset")) {
        if (!markets(args, false, &ms, &why))
            return fail(400, why);
        // Resets both the REST weight limiter and the stream server's limits of each selected
        // market.
        for (Market* m : ms) {
            m->rest->limiter().reset();
            m->streams->resetLimits();
        }
        return json({{QStringLiteral("reset"), true}});
    }
    return fail(404, QStringLiteral("no such control endpoint: %1 %2").arg(method, path));
}

HttpReply ControlApi::book(const QJsonObject& args)
{
    QList<Market*> ms;
    QString why;
    if (!markets(args, true, &ms, &why))
        return fail(400, why);
    const QString symbol = args.value(QStringLiteral("symbol")).toString().toUpper();
    PairState* p = ms.first()->market->pair(symbol);
    if (!p)
        return fail(404, QStringLiteral("%1 does not list %2").arg(marketName(ms.first()->market->kind()), symbol));
    // Formats one level as a [price, quantity] pair of decimal strings, converting ticks and lots
    // through the pair. The bids() and asks() entries are read as first = tick, second = lots.
    auto level = [&](qint64 tick, qint64 lots) {
        return QJsonArray{QString::fromLatin1(p->priceText(tick)), QString::fromLatin1(p->quantityText(lots))};
    };
    QJsonArray bids, asks, walls;
    for (const auto& l : p->bids())
        bids.append(level(l.first, l.second));
    for (const auto& l : p->asks())
        asks.append(level(l.first, l.second));
    // Walls are listed apart from the book levels, each with its side, price, quantity and pinned
    // flag.
    for (const PairState::Wall& w : p->walls())
        walls.append(QJsonObject{{QStringLiteral("side"), w.bid ? QStringLiteral("bid") : QStringLiteral("ask")},
                                 {QStringLiteral("price"), QString::fromLatin1(p->priceText(w.tick))},
                                 {QStringLiteral("quantity"), QString::fromLatin1(p->quantityText(w.lots))},
                                 {QStringLiteral("pinned"), w.pinned}});
    return json({{QStringLiteral("market"), marketName(p->kind())},
                 {QStringLiteral("symbol"), p->info().symbol},
                 {QStringLiteral("status"), p->info().status},
                 {QStringLiteral("tickSize"), QString::fromLatin1(p->info().tickSizeText)},
                 {QStringLiteral("price"), QString::fromLatin1(p->priceText(p->price()))},
                 {QStringLiteral("lastUpdateId"), p->lastUpdateId()},
                 {QStringLiteral("paused"), p->paused()},
                 {QStringLiteral("bids"), bids},
                 {QStringLiteral("asks"), asks},
                 {QStringLiteral("walls"), walls}});
}

HttpReply ControlApi::wall(const QJsonObject& args, WallAction action)
{
    const bool remove = action == WallAction::Remove;
    QList<Market*> ms;
    QString why;
    if (!markets(args, true, &ms, &why))
        return fail(400, why);
    const QString symbol = args.value(QStringLiteral("symbol")).toString().toUpper();
    PairState* p = ms.first()->market->pair(symbol);
    if (!p)
        return fail(404, QStringLiteral("%1 does not list %2").arg(marketName(ms.first()->market->kind()), symbol));
    const QString side = args.value(QStringLiteral("side")).toString();
    if (side != QLatin1String("bid") && side != QLatin1String("ask"))
        return fail(400, QStringLiteral("\"side\" must be bid or ask"));
    qint64 tick = 0, lots = 0;
    // The price is converted to whole ticks with the pair's tick size; zero or negative results
    // are refused. For a removal the quantity is never read and lots stays 0.
    if (!Decimal::toUnits(decimalText(args.value(QStringLiteral("price"))), p->info().tick, &tick) || tick <= 0)
        return fail(400, QStringLiteral("\"price\" must be a positive decimal number"));
    if (!remove && (!Decimal::toUnits(decimalText(args.value(QStringLiteral("quantity"))), p->info().step, &lots)))
        return fail(400, QStringLiteral("\"quantity\" must be a non-negative decimal number"));
    const bool bid = side == QLatin1String("bid");
    // Fill goes to PairState::fill with the current time. Place and Remove both go to setWall,
    // with Remove passing 0 lots; a placement with quantity 0 therefore makes the same call as a
    // removal.
    if (action == WallAction::Fill) {
        if (!p->fill(bid, tick, lots, SimMarket::now(), &why))
            return fail(409, why);
    } else if (!p->setWall(bid, tick, remove ? 0 : lots, &why)) {
        return fail(409, why);
    }
    return json({{QStringLiteral("symbol"), symbol},
                 {QStringLiteral("side"), side},
                 {QStringLiteral("price"), QString::fromLatin1(p->priceText(tick))},
                 {QStringLiteral("quantity"), QString::fromLatin1(p->quantityText(remove ? 0 : lots))},
                 {QStringLiteral("lastUpdateId"), p->lastUpdateId()}});
}

HttpReply ControlApi::price(const QJsonObject& args)
{
    QList<Market*> ms;
    QString why;
    if (!markets(args, true, &ms, &why))
        return fail(400, why);
    const QString symbol = args.value(QStringLiteral("symbol")).toString().toUpper();
    PairState* p = ms.first()->market->pair(symbol);
    if (!p)
        return fail(404, QStringLiteral("%1 does not list %2").arg(marketName(ms.first()->market->kind()), symbol));
    // A price move on a pair that is not trading is refused with 409 before the price is parsed.
    if (!p->trading())
        return fail(409, QStringLiteral("%1 is not trading").arg(symbol));
    qint64 tick = 0;
    if (!Decimal::toUnits(decimalText(args.value(QStringLiteral("price"))), p->info().tick, &tick) || tick <= 0)
        return fail(400, QStringLiteral("\"price\" must be a positive decimal number"));
    // The reply reports p->price() after moveTo rather than the requested tick. With usual set,
    // the same post-move price becomes the pair's usual price.
    p->moveTo(tick);
    if (toBool(args.value(QStringLiteral("usual")), false))
        p->setUsualPrice(p->price());
    return json({{QStringLiteral("symbol"), symbol},
                 {QStringLiteral("price"), QString::fromLatin1(p->priceText(p->price()))},
                 {QStringLiteral("lastUpdateId"), p->lastUpdateId()}});
}

HttpReply ControlApi::status()
{
    QJsonObject out;
    for (Market* m : {&spot_, &futures_}) {
        const qint64 now = SimMarket::now();
        out.insert(marketName(m->market->kind()),
                   QJsonObject{{QStringLiteral("symbols"), m->market->table().symbols().size()},
                               {QStringLiteral("activePairs"), m->market->activePairs()},
                               {QStringLiteral("connections"), m->streams->connections()},
                               {QStringLiteral("connectionsAccepted"), m->streams->connectionsAccepted()},
                               {QStringLiteral("retiredPathConnections"), m->streams->retiredAccepted()},
                               {QStringLiteral("lifetimeCloses"), m->streams->lifetimeCloses()},
                               {QStringLiteral("incomingWindowMs"), m->streams->incomingWindowMs()},
                               {QStringLiteral("streams"), m->streams->streamCount()},
                               {QStringLiteral("lifetimeSeconds"), double(m->streams->lifetimeMs()) / 1000.0},
                               {QStringLiteral("weightLimit"), m->rest->limiter().limit()},
                               {QStringLiteral("usedWeight"), m->rest->limiter().used(QStringLiteral("127.0.0.1"), now)},
                               {QStringLiteral("waitMs"), m->rest->limiter().waitMs(QStringLiteral("127.0.0.1"), now)}});
    }
    return json(out);
}
