#include "MarketKlines.h"

#include "Data.h"
#include "DepthStreamHub.h"
#include "KlineParse.h"
#include "Log.h"
#include "RestClient.h"
#include "RestReply.h"

#include <QTimer>

#include <algorithm>

MarketKlines::MarketKlines(Market market, Data* data, const MarketFeed& services, QObject* parent)
    : StreamListener(parent)
    , market_(market)
    , data_(data)
    , hub_(services.hub)
    , rest_(services.rest)
    , retry_(new QTimer(this))
{
    retry_->setSingleShot(true);
    connect(retry_, &QTimer::timeout, this, [this] {
        if (catchUp_.active)
            requestCatchUpPage(catchUp_.retryEnd);
    });
}

MarketKlines::~MarketKlines()
{
    if (hub_ && joined_)
        hub_->remove(this);
}

QString MarketKlines::streamName() const
{
    return symbol.toLower() + QStringLiteral("@kline_") + interval;
}

DbCandle& MarketKlines::list()
{
    return storeLists()[storeIndex];
}

void MarketKlines::announce()
{
    const quint64 updated = list().updated;
    if (updated == announced_)
        return;
    announced_ = updated;
    emit data_->candleNews.changed(market_, storeIndex);
}

int MarketKlines::pageWeight() const
{
    // The default page of 500 candles.
    return market_ == Market::Spot ? 2 : 5;
}

void MarketKlines::sendQuery(const QString& pair, const QString& intervalText)
{
    if (joined_)
        return;
    symbol = pair;
    interval = intervalText;
    candle_.symbol = pair;
    candle_.interval = intervalText;
    QVector<DbCandle>& lists = storeLists();
    storeIndex = -1;
    for (int i = 0; i < lists.size(); ++i)
        if (lists[i].symbol == pair && lists[i].interval == intervalText) {
            storeIndex = i;
            break;
        }
    if (storeIndex < 0) {
        lists.append(candle_);
        storeIndex = lists.size() - 1;
    }
    if (hub_) {
        joined_ = true;
        hub_->add(this);
    }
}

void MarketKlines::onConnected()
{
    live_ = true;
    loadHistory();
}

void MarketKlines::loadHistory()
{
    if (!rest_ || storeIndex < 0)
        return;
    retry_->stop();
    CatchUp next;
    next.generation = catchUp_.generation + 1;
    next.active = true;
    if (unfinishedAnchor_)
        next.anchor = unfinishedAnchor_;
    else if (!list().candles.isEmpty())
        next.anchor = list().lastTime();
    // With nothing held there is no hole to guard: events go straight in,
    // and the latest page fills in behind them.
    next.holding = bool(next.anchor);
    // The catching-up refreshes the newest candle held, if the stream has
    // not sent it since.
    unconfirmed_.reset();
    unfinishedAnchor_ = next.anchor;
    releaseHeld();
    catchUp_ = next;
    retryMs_ = kRetryMs;
    requestCatchUpPage(std::nullopt);
}

void MarketKlines::loadDop(const QString&, const QString&, quint64 endTime)
{
    if (!rest_ || storeIndex < 0)
        return;
    ++pagesRequested_;
    rest_->get(rest_->endpoints().klines(market_, symbol, interval, endTime), pageWeight(), this,
               [this](const RestReply& reply) { getJson(reply); }, RestClient::Priority::Interactive);
}

void MarketKlines::requestCatchUpPage(std::optional<quint64> endTime)
{
    ++pagesRequested_;
    const int generation = catchUp_.generation;
    rest_->get(rest_->endpoints().klines(market_, symbol, interval, endTime), pageWeight(), this,
               [this, generation, endTime](const RestReply& reply) { onCatchUpPage(reply, generation, endTime); },
               RestClient::Priority::Interactive);
}

bool MarketKlines::readPage(const RestReply& reply, QVector<CandlesSymbol>* page)
{
    QString error;
    if (!reply.ok())
        error = reply.error.isEmpty() ? QStringLiteral("HTTP status %1").arg(reply.httpStatus) : reply.error;
    else if (!KlineParse::readPage(reply.body, page, &error))
        error = QStringLiteral("unreadable reply: ") + error;
    else {
        replyProblemLogged_ = false;
        return true;
    }
    // One line for a run of failures, not one per page.
    if (!replyProblemLogged_)
        qCWarning(lcChart).noquote() << marketLetter(market_) << streamName() << "kline history failed:" << error;
    replyProblemLogged_ = true;
    return false;
}

void MarketKlines::getJson(const RestReply& reply)
{
    QVector<CandlesSymbol> page;
    if (readPage(reply, &page)) {
        list().mergePage(page);
        announce();
    }
}

void MarketKlines::onCatchUpPage(const RestReply& reply, int generation, std::optional<quint64> endTime)
{
    QVector<CandlesSymbol> page;
    const bool ok = readPage(reply, &page);
    if (generation != catchUp_.generation || !catchUp_.active) {
        // Overtaken by a reconnection: the candles are still good.
        if (ok) {
            list().mergePage(page);
            announce();
        }
        return;
    }
    if (!ok) {
        // Until the page comes the chart shows the live candle beside the
        // gap; it is asked for again rather than given up.
        catchUp_.retryEnd = endTime;
        releaseHeld();
        retry_->start(retryMs_);
        retryMs_ = std::min(retryMs_ * 2, kRetryMaxMs);
        return;
    }
    retryMs_ = kRetryMs;
    const auto byOpenTime = [](const CandlesSymbol& a, const CandlesSymbol& b) { return a.openTime < b.openTime; };
    std::optional<quint64> forming;
    if (!catchUp_.anchor && !page.isEmpty()) {
        const quint64 newest = std::max_element(page.cbegin(), page.cend(), byOpenTime)->openTime;
        // Until this first page the list holds only what the stream sent,
        // newest first and without holes.
        const QVector<CandlesSymbol>& live = list().candles;
        if (live.isEmpty() || live.last().openTime > newest)
            forming = newest;
    }
    list().mergePage(page);
    announce();
    if (forming) {
        if (list().lastTime() > *forming)
            requestClosed(*forming); // the stream is past it already
        else
            unconfirmed_ = forming;
    }
    if (!catchUp_.anchor || page.isEmpty()) {
        finishCatchUp();
        return;
    }
    const auto oldest = std::min_element(page.cbegin(), page.cend(), byOpenTime);
    if (endTime && oldest->openTime > *endTime) {
        qCWarning(lcChart).noquote() << marketLetter(market_) << streamName()
                                     << "kline history ignored endTime; the gap stays";
        finishCatchUp();
        return;
    }
    const quint64 anchor = *catchUp_.anchor;
    if (oldest->openTime > anchor) {
        requestCatchUpPage(oldest->openTime - 1);
        return;
    }
    // The candle that was forming when the connection went holds the values
    // of its last event before the loss; the page has the exchange's own.
    if (!catchUp_.anchorSeenLive) {
        for (const CandlesSymbol& c : qAsConst(page)) {
            if (c.openTime == anchor) {
                list().refresh(c);
                announce();
            }
        }
    }
    finishCatchUp();
}

// A candle that closed while the stream never sent it: its final values
// come from a page that ends with it.
void MarketKlines::requestClosed(quint64 openTime)
{
    ++pagesRequested_;
    rest_->get(rest_->endpoints().klines(market_, symbol, interval, openTime), pageWeight(), this,
               [this, openTime](const RestReply& reply) {
                   QVector<CandlesSymbol> page;
                   if (!readPage(reply, &page))
                       return;
                   for (const CandlesSymbol& c : qAsConst(page)) {
                       if (c.openTime == openTime) {
                           list().refresh(c);
                           announce();
                       }
                   }
               },
               RestClient::Priority::Interactive);
}

void MarketKlines::finishCatchUp()
{
    catchUp_.active = false;
    unfinishedAnchor_.reset();
    releaseHeld();
}

void MarketKlines::releaseHeld()
{
    catchUp_.holding = false;
    const QVector<CandlesSymbol> held = catchUp_.held;
    catchUp_.held.clear();
    for (const CandlesSymbol& c : held)
        apply(c);
}

void MarketKlines::streamLost()
{
    live_ = false;
    retry_->stop();
    releaseHeld();
    // Pages still on their way are merged but lead nowhere; the next
    // connection starts over from the anchor if this one did not get there.
    catchUp_.active = false;
    ++catchUp_.generation;
}

void MarketKlines::streamEvent(const rapidjson::Value& event)
{
    CandlesSymbol c;
    QString error;
    if (KlineParse::readEvent(event, &c, &error))
        onCandle(c);
    else
        onBadEvent(error);
}

void MarketKlines::onTextMessageReceived(const QString& message)
{
    CandlesSymbol c;
    QString error;
    if (KlineParse::readEvent(message.toUtf8(), &c, &error))
        onCandle(c);
    else
        onBadEvent(error);
}

void MarketKlines::onBadEvent(const QString& error)
{
    // The next event carries the whole candle again: nothing is lost but
    // this one, so a stream says so once, not once a second.
    if (!eventProblemLogged_)
        qCWarning(lcChart).noquote() << marketLetter(market_) << streamName() << "ignoring a kline event:" << error;
    eventProblemLogged_ = true;
}

void MarketKlines::onCandle(const CandlesSymbol& c)
{
    if (storeIndex < 0)
        return;
    if (!catchUp_.holding) {
        apply(c);
        return;
    }
    for (CandlesSymbol& held : catchUp_.held)
        if (held.openTime == c.openTime) {
            held = c;
            return;
        }
    catchUp_.held.append(c);
}

void MarketKlines::apply(const CandlesSymbol& c)
{
    if (catchUp_.anchor && c.openTime == *catchUp_.anchor)
        catchUp_.anchorSeenLive = true;
    if (unconfirmed_ && c.openTime >= *unconfirmed_) {
        if (c.openTime > *unconfirmed_)
            requestClosed(*unconfirmed_);
        unconfirmed_.reset();
    }
    list().applyStream(c);
    announce();
}
