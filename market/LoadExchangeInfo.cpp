/*
 * Fetches the exchange information of the spot and futures markets through their REST clients and
 * hands each market's "symbols" array to the store. start sends both requests at once, and each
 * reply reaches handle through getJsonSpot or getJsonFutures. handle either stores the array,
 * marks the market done and emits loaded, or logs the problem and arms that market's single-shot
 * timer to call request again. Each market keeps its own client, timer, done flag and next pause,
 * and the pause doubles after every failure up to the maximum.
 */
#include "LoadExchangeInfo.h"

#include "Data.h"
#include "Log.h"
#include "RestClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>

namespace {

QString marketName(Market market)
{
    return market == Market::Spot ? QStringLiteral("spot") : QStringLiteral("futures");
}

} // namespace

LoadExchangeInfo::LoadExchangeInfo(QObject* parent)
    : QObject(parent)
{
    // Each market gets its own single-shot retry timer owned by this object; the lambda carries
    // the market, so one function serves both.
    for (Market market : {Market::Spot, Market::Futures}) {
        Side& s = side(market);
        s.retry = new QTimer(this);
        s.retry->setSingleShot(true);
        connect(s.retry, &QTimer::timeout, this, [this, market] { request(market); });
    }
}

void LoadExchangeInfo::setClients(RestClient* spot, RestClient* futures)
{
    spot_.client = spot;
    futures_.client = futures;
}

void LoadExchangeInfo::setRetryDelays(int firstMs, int maxMs)
{
    // The clamps keep the first pause at 1 ms or more and the cap no lower than it, so the
    // doubling in handle starts from a positive pause.
    firstDelayMs_ = std::max(1, firstMs);
    maxDelayMs_ = std::max(firstDelayMs_, maxMs);
    for (Side* s : {&spot_, &futures_}) {
        // Only a market already started has a nonzero pause; it starts again from the new first
        // pause, and an unstarted one picks that up in start.
        if (s->nextDelayMs)
            s->nextDelayMs = firstDelayMs_;
    }
}

int LoadExchangeInfo::retryDelayMs(Market market) const
{
    const Side& s = side(market);
    // This is the pause the next failure will wait; a loaded market reports 0.
    return s.done ? 0 : (s.nextDelayMs ? s.nextDelayMs : firstDelayMs_);
}

void LoadExchangeInfo::start(Data* data)
{
    this->data = data;
    // Both backoffs are reset before sending, so a repeated start begins again at the first pause.
    spot_.nextDelayMs = futures_.nextDelayMs = firstDelayMs_;
    request(Market::Spot);
    request(Market::Futures);
}

void LoadExchangeInfo::request(Market market)
{
    Side& s = side(market);
    // A loaded market is never asked again, and nothing is sent before start has given a store.
    if (s.done || !data)
        return;
    if (!s.client) {
        qCWarning(lcMarket).noquote() << marketName(market) << "exchange information: no REST client - not requested";
        return;
    }
    const QUrl url = s.client->endpoints().exchangeInfo(market);
    // The client charges this weight against its budget and may hold the request back until it
    // fits.
    const int weight = market == Market::Spot ? kSpotWeight : kFuturesWeight;
    // Passing this as the context lets the client skip the callback once this object is gone.
    if (market == Market::Spot)
        s.client->get(url, weight, this, [this](const RestReply& r) { getJsonSpot(r); });
    else
        s.client->get(url, weight, this, [this](const RestReply& r) { getJsonFutures(r); });
}

void LoadExchangeInfo::getJsonSpot(const RestReply& reply)
{
    handle(Market::Spot, reply);
}

void LoadExchangeInfo::getJsonFutures(const RestReply& reply)
{
    handle(Market::Futures, reply);
}

void LoadExchangeInfo::handle(Market market, const RestReply& reply)
{
    Side& s = side(market);
    if (s.done || !data)
        return;

    QString problem;
    QJsonArray symbols;
    if (!reply.ok()) {
        // A nonzero HTTP status is reported as such; without one, the transport error text is
        // used.
        problem = reply.httpStatus ? QStringLiteral("HTTP %1").arg(reply.httpStatus) : reply.error;
    } else {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &error);
        const QJsonValue value = doc.object().value(QLatin1String("symbols"));
        if (!doc.isObject())
            problem = QStringLiteral("the reply is not a JSON object (%1)").arg(error.errorString());
        else if (!value.isArray())
            problem = QStringLiteral("the reply has no \"symbols\" array");
        else if ((symbols = value.toArray()).isEmpty())
            problem = QStringLiteral("the reply lists no pairs");
    }

    if (!problem.isEmpty()) {
        // A bad reply must not wipe what an earlier one brought; try again later.
        const int delay = s.nextDelayMs ? s.nextDelayMs : firstDelayMs_;
        qCWarning(lcMarket).noquote() << marketName(market) << "exchange information failed:" << problem
                                      << QStringLiteral("- retrying in %1 s").arg(delay / 1000.0);
        // With the defaults of 5000 and 300000 ms, the waits are 5, 10, 20, 40, 80 and 160 s, then
        // 300 s each time; doubling in 64 bits cannot overflow.
        s.nextDelayMs = int(std::min<qint64>(qint64(delay) * 2, maxDelayMs_));
        s.retry->start(delay);
        return;
    }

    data->setExchangeInfo(market, symbols);
    s.done = true;
    // Any retry armed earlier is stopped, because a loaded market needs no more requests.
    s.retry->stop();
    qCInfo(lcMarket).noquote() << marketName(market) << "exchange information:" << symbols.size() << "pairs";
    emit loaded(market);
}
