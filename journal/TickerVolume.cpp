/*
 * Keeps each pair's 24-hour quote volume per market. A repeating timer calls fetch, which asks
 * both markets through their REST clients; each usable reply becomes a fresh table that replaces
 * the old one whole and is announced with updated. A per-market in-flight flag holds back a second
 * request until the first one answers.
 */
#include "TickerVolume.h"

#include "Log.h"
#include "RestClient.h"
#include "RestReply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cmath>

TickerVolume::TickerVolume(RestClient* spot, RestClient* futures, QObject* parent)
    : QObject(parent)
    , spot_(spot)
    , futures_(futures)
    , timer_(new QTimer(this))
{
    connect(timer_, &QTimer::timeout, this, qOverload<>(&TickerVolume::fetch));
}

void TickerVolume::start(int firstDelayMs)
{
    // The repeating timer starts now, so its first tick comes five minutes after start, whatever
    // the first delay.
    timer_->start(kIntervalMs);
    if (firstDelayMs <= 0)
        fetch();
    else
        QTimer::singleShot(firstDelayMs, this, qOverload<>(&TickerVolume::fetch));
}

void TickerVolume::fetch()
{
    fetch(Market::Spot);
    fetch(Market::Futures);
}

void TickerVolume::fetch(Market market)
{
    // A client that was never given or has since been destroyed reads as null, and that market is
    // skipped.
    RestClient* client = market == Market::Spot ? spot_.data() : futures_.data();
    const int m = int(market);
    // A reply still owed (the pacer may hold it back for minutes at a full
    // market's start) is not asked for twice.
    if (!client || inFlight_[m])
        return;
    inFlight_[m] = true;
    const int weight = market == Market::Spot ? kSpotWeight : kFuturesWeight;
    client->get(client->endpoints().ticker24h(market), weight, this, [this, market, m](const RestReply& reply) {
        // Cleared first, on success and failure alike, so the next timer tick can ask again.
        inFlight_[m] = false;
        if (!reply.ok()) {
            qCInfo(lcJournal).noquote() << marketLetter(market) << "24-hour ticker failed:" << reply.httpStatus
                                        << reply.error << "- asking again in five minutes";
            return;
        }
        QString error;
        if (!read(market, reply.body, &error))
            qCWarning(lcJournal).noquote() << marketLetter(market) << "24-hour ticker unusable:" << error;
    });
}

bool TickerVolume::read(Market market, const QByteArray& body, QString* error)
{
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parse);
    if (!doc.isArray()) {
        if (error)
            *error = parse.error != QJsonParseError::NoError ? parse.errorString() : QStringLiteral("not an array");
        return false;
    }
    QHash<QString, double> volumes;
    const QJsonArray tickers = doc.array();
    volumes.reserve(tickers.size());
    for (const QJsonValue& v : tickers) {
        const QJsonObject o = v.toObject();
        const QString pair = o.value(QLatin1String("symbol")).toString();
        bool ok = false;
        const double quote = o.value(QLatin1String("quoteVolume")).toString().toDouble(&ok);
        // "inf" and "nan" read as numbers, and an infinite volume would
        // make every wall of the pair look eaten in no time.
        if (!pair.isEmpty() && ok && std::isfinite(quote) && quote >= 0)
            volumes.insert(pair.toUpper(), quote);
    }
    // Only here is the old table replaced, so a reply that is not an array leaves the previous
    // volumes in place.
    volumes_[int(market)] = std::move(volumes);
    emit updated(market);
    return true;
}

double TickerVolume::quoteVolume(Market market, const QString& pair) const
{
    return volumes_[int(market)].value(pair.toUpper(), 0);
}

double TickerVolume::minutesToEat(double dollars, double quoteVolume24h)
{
    if (!(quoteVolume24h > 0) || !std::isfinite(quoteVolume24h) || !(dollars >= 0))
        return -1;
    // With a 24-hour volume of 1,440,000 the rate is 1,000 per minute, so 1e6 dollars take 1,000
    // minutes.
    return dollars / (quoteVolume24h / (24 * 60));
}
