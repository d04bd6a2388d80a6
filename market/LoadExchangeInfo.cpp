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
    for (Market market : {Market::Spot, Market::Futures}) {
        Side& s = side(market);
        s.next = new QTimer(this);
        s.next->setSingleShot(true);
        // An hour is long enough for a coarse timer to be minutes late.
        s.next->setTimerType(Qt::PreciseTimer);
        connect(s.next, &QTimer::timeout, this, [this, market] { request(market); });
    }
}

void LoadExchangeInfo::setClients(RestClient* spot, RestClient* futures)
{
    spot_.client = spot;
    futures_.client = futures;
}

void LoadExchangeInfo::setRetryDelays(int firstMs, int maxMs)
{
    firstDelayMs_ = std::max(1, firstMs);
    maxDelayMs_ = std::max(firstDelayMs_, maxMs);
    for (Side* s : {&spot_, &futures_}) {
        if (s->nextDelayMs)
            s->nextDelayMs = firstDelayMs_;
    }
}

void LoadExchangeInfo::setReloadInterval(int ms)
{
    reloadMs_ = std::max(1, ms);
    for (Side* s : {&spot_, &futures_})
        if (!s->failing && s->next->isActive())
            s->next->start(reloadMs_);
}

int LoadExchangeInfo::retryDelayMs(Market market) const
{
    const Side& s = side(market);
    if (!s.failing && (s.next->isActive() || s.inFlight))
        return 0;
    return s.nextDelayMs ? s.nextDelayMs : firstDelayMs_;
}

int LoadExchangeInfo::reloadDueInMs(Market market) const
{
    const Side& s = side(market);
    return !s.failing && s.next->isActive() ? s.next->remainingTime() : -1;
}

void LoadExchangeInfo::start(Data* data)
{
    this->data = data;
    spot_.nextDelayMs = futures_.nextDelayMs = firstDelayMs_;
    request(Market::Spot);
    request(Market::Futures);
}

void LoadExchangeInfo::request(Market market)
{
    Side& s = side(market);
    if (!data || s.inFlight)
        return;
    if (!s.client) {
        qCWarning(lcMarket).noquote() << marketName(market) << "exchange information: no REST client - not requested";
        return;
    }
    const QUrl url = s.client->endpoints().exchangeInfo(market);
    const int weight = market == Market::Spot ? kSpotWeight : kFuturesWeight;
    s.inFlight = true;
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
    s.inFlight = false;
    if (!data)
        return;

    QString problem;
    QJsonArray symbols;
    if (!reply.ok()) {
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
                                      << QStringLiteral("- retrying in %1 s").arg(delay / 1000.0)
                                      << (data->exchangeInfo(market).isEmpty() ? "" : "(keeping the pairs loaded before)");
        s.failing = true;
        s.nextDelayMs = int(std::min<qint64>(qint64(delay) * 2, maxDelayMs_));
        s.next->start(delay);
        return;
    }

    const bool first = data->exchangeInfo(market).isEmpty();
    data->setExchangeInfo(market, symbols);
    s.failing = false;
    s.nextDelayMs = firstDelayMs_;
    s.next->start(reloadMs_);
    if (first)
        qCInfo(lcMarket).noquote() << marketName(market) << "exchange information:" << symbols.size() << "pairs";
    else
        qCDebug(lcMarket).noquote() << marketName(market) << "exchange information reloaded:" << symbols.size() << "pairs";
    emit loaded(market);
}
