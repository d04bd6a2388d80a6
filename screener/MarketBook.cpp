#include "MarketBook.h"

#include "BookObserver.h"
#include "DepthParse.h"
#include "DepthStreamHub.h"
#include "Filter.h"
#include "Log.h"
#include "RestClient.h"
#include "RestReply.h"
#include "Symbol.h"

#include <QTimer>

#include <algorithm>

MarketBook::MarketBook(Market market, QObject* parent)
    : StreamListener(parent)
    , book_(market, 1000)
    , snapshotRetry_(new QTimer(this))
{
    snapshotRetry_->setObjectName(QStringLiteral("snapshotRetry"));
    snapshotRetry_->setSingleShot(true);
    connect(snapshotRetry_, &QTimer::timeout, this, &MarketBook::loadOrderFull);
}

MarketBook::~MarketBook()
{
    if (hub_ && added_)
        hub_->remove(this);
}

void MarketBook::setFeed(const MarketFeed& feed)
{
    rest_ = feed.rest;
    hub_ = feed.hub;
}

qint64 MarketBook::heardAtMs() const
{
    const qint64 event = hub_ && added_ ? hub_->lastEventMs(streamName_) : -1;
    return std::max(heardMs_, event);
}

bool MarketBook::isLive(qint64 steadyNowMs) const
{
    const qint64 heard = heardAtMs();
    return isSynchronised() && heard >= 0 && steadyNowMs - heard <= Symbol::kLiveMs;
}

void MarketBook::setObserver(BookObserver* observer)
{
    observer_ = observer;
    if (!observer)
        depthWatched_ = false;
}

void MarketBook::changeTickSize(double tickSize)
{
    if (tickSize == book_.tickSize())
        return;
    qCInfo(lcScreener).noquote() << symbol << marketLetter(market()) << "price step changed from" << book_.tickSize()
                                 << "to" << tickSize << "- resynchronising";
    const bool was = book_.isSynchronised();
    book_.setTickSize(tickSize);
    book_.restart();
    ++interruptions_;
    snapshotRetry_->stop();
    awaitingPrice_ = false;
    loadOrderFull();
    if (was)
        emit synchronisationLost();
}

QString MarketBook::streamName() const
{
    return symbol.toLower() + QStringLiteral("@depth");
}

void MarketBook::load(double tickSize, Filter* filter)
{
    filter_ = filter;
    book_.setTickSize(tickSize);
    book_.setDepthGlass(filter ? filter->depthGlass : 0);
    streamName_ = streamName();
    if (rest_)
        depthUrl_ = rest_->endpoints().depth(market(), symbol, requestedLimit_);
    start();
}

void MarketBook::start()
{
    if (added_)
        return;
    if (!hub_ || !rest_) {
        qCWarning(lcScreener).noquote() << symbol << marketLetter(market()) << "has no REST client or stream hub - not started";
        return;
    }
    added_ = true;
    hub_->add(this);
}

void MarketBook::onConnected()
{
    book_.streamConnected();
    // A request still queued from before keeps the limit its turn set.
    if (!snapshotInFlight_)
        book_.setBufferLimit(DepthBook::kQueuedBuffered);
    if (filter_)
        book_.setDepthGlass(filter_->depthGlass);
    // The snapshot is sized to the window, which needs the price. A book
    // that was synchronised before knows it; a new one learns it from the
    // first event, which comes before any snapshot could.
    if (book_.wantedSnapshotLimit() > 0) {
        loadOrderFull();
        return;
    }
    awaitingPrice_ = true;
    snapshotRetry_->start(kPriceWaitMs);
}

void MarketBook::onLost()
{
    const bool was = book_.isSynchronised();
    if (was)
        qCInfo(lcScreener).noquote() << symbol << marketLetter(market()) << "stream lost; resynchronising on reconnect";
    book_.streamLost();
    ++interruptions_;
    snapshotRetry_->stop();
    awaitingPrice_ = false;
    if (was)
        emit synchronisationLost();
}

void MarketBook::onTextMessageReceived(const QString& message)
{
    DepthEvent event;
    QString error;
    if (!DepthEvent::parse(message.toUtf8(), &event, &error)) {
        onMalformedFrame(error);
        return;
    }
    onDepthEvent(event);
}

void MarketBook::streamEvent(const rapidjson::Value& data)
{
    // Events arrive by the thousand every second and are applied at once:
    // one event record, its level arrays kept, serves every book in turn.
    static DepthEvent event;
    QString error;
    if (!DepthParse::readEvent(data, &event, &error)) {
        onMalformedFrame(error);
        return;
    }
    onDepthEvent(event);
}

bool MarketBook::streamEventText(const char* begin, const char* end)
{
    static DepthEvent event;
    // Anything the one-pass reader declines goes through the document
    // reader, which says what is wrong with it.
    if (!DepthParse::readEventText(begin, end, &event))
        return false;
    onDepthEvent(event);
    return true;
}

bool MarketBook::streamMoving()
{
    book_.beginHandover();
    return true;
}

void MarketBook::streamMoved()
{
    const qint64 at = book_.lastUpdateId();
    const DepthEvent* parked = book_.firstParked();
    const QString ahead = parked ? QStringLiteral("events ahead of the book (at %1) from %2 - %3 (%4 of them)")
                                       .arg(at)
                                       .arg(parked->firstId)
                                       .arg(parked->lastId)
                                       .arg(book_.parkedCount())
                                 : QString();
    if (book_.endHandover())
        return;
    resynchronise(ahead + QStringLiteral(" were never joined after a hand-over"));
}

void MarketBook::resynchronise(const QString& why)
{
    ++interruptions_;
    qCInfo(lcScreener).noquote() << symbol << marketLetter(market()) << why + QStringLiteral("; resynchronising");
    loadOrderFull();
    emit synchronisationLost();
}

void MarketBook::onMalformedFrame(const QString& error)
{
    // A bad frame is skipped; if it hid an update, the next event will not
    // follow on and the book resynchronises by itself.
    if (malformedFrames_++ == 0)
        qCWarning(lcScreener).noquote() << symbol << marketLetter(market()) << "ignoring a stream frame:" << error;
}

void MarketBook::onDepthEvent(const DepthEvent& event)
{
    if (filter_)
        book_.setDepthGlass(filter_->depthGlass);
    heardMs_ = clock_->steadyMs();
    if (!book_.applyEvent(event)) {
        resynchronise(QStringLiteral("update ids broke off after %1 (event %2 - %3)")
                          .arg(book_.lastUpdateId())
                          .arg(event.firstId)
                          .arg(event.lastId));
        return;
    }
    if (depthWatched_ && observer_ && book_.isSynchronised())
        observer_->depthApplied(*this, event);
    if (awaitingPrice_ && book_.needsSnapshot() && book_.wantedSnapshotLimit() > 0) {
        loadOrderFull();
        return;
    }
    maybeRefresh();
}

void MarketBook::maybeRefresh()
{
    if (snapshotInFlight_ || book_.refreshing() || !book_.coverageExceeded())
        return;
    if (clock_->steadyMs() - lastSnapshotAt_ < kRefreshMinMs)
        return;
    if (!rest_ || rest_->queuedCount() > 2)
        return;
    book_.beginRefresh();
    loadOrderFull();
}

void MarketBook::loadOrderFull()
{
    if (snapshotInFlight_ || !(book_.needsSnapshot() || book_.refreshing()))
        return;
    if (!rest_)
        return;
    snapshotRetry_->stop();
    awaitingPrice_ = false;
    // A pair that told no price while we waited is most likely one that does
    // not trade (nothing to send): the smallest snapshot settles it, and if
    // it shows a price whose window needs more, the coverage rule takes a
    // larger one.
    const int wanted = book_.wantedSnapshotLimit();
    const int limit = wanted > 0 ? wanted : DepthBook::snapshotLimitFor(market(), 0);
    if (limit != requestedLimit_ || depthUrl_.isEmpty()) {
        requestedLimit_ = limit;
        depthUrl_ = rest_->endpoints().depth(market(), symbol, limit);
    }
    snapshotInFlight_ = true;
    const int weight = DepthBook::snapshotWeight(market(), limit);
    qCDebug(lcScreener).noquote() << symbol << marketLetter(market()) << "snapshot of" << limit << "levels, weight"
                                  << weight << (book_.refreshing() ? "(coverage refresh)" : "");
    turnTold_ = false;
    rest_->get(
        depthUrl_, weight, this, [this, limit](const RestReply& reply) { getJsonBook(reply, limit); },
        RestClient::Priority::Normal, [this](RestClient::Turn turn) {
            turnTold_ = true;
            book_.setBufferLimit(turn == RestClient::Turn::Sent ? DepthBook::kMaxBuffered : DepthBook::kQueuedBuffered);
        });
    // Far back in the queue a book keeps no events: its snapshot will be
    // newer than all of them, and a whole market waiting (a full
    // resynchronisation behind a rate limit) would otherwise hold the
    // events of every book. It keeps the last few once its turn is near,
    // in case the snapshot trails the stream.
    if (!turnTold_)
        book_.setBufferLimit(0);
}

void MarketBook::retrySnapshot(int delayMs)
{
    if (book_.refreshing())
        book_.cancelRefresh();
    // Nothing is kept while the request is not even queued.
    book_.setBufferLimit(0);
    if (book_.needsSnapshot())
        snapshotRetry_->start(delayMs);
}

void MarketBook::getJsonBook(const RestReply& reply)
{
    getJsonBook(reply, DepthBook::kLargestLimit);
}

void MarketBook::getJsonBook(const RestReply& reply, int limit)
{
    snapshotInFlight_ = false;
    lastSnapshotAt_ = clock_->steadyMs();
    if (!reply.ok()) {
        // 4xx other than the rate limits will not mend itself in seconds.
        const bool permanent = reply.httpStatus >= 400 && reply.httpStatus < 500 && reply.httpStatus != 429
            && reply.httpStatus != 418;
        const int delay = permanent ? kPermanentErrorRetryMs : snapshotBackoffMs_;
        // A host that is down fails every book on every retry: one line per
        // book says so, the retries go to the debug log.
        if (!failureLogged_)
            qCWarning(lcScreener).noquote() << symbol << marketLetter(market()) << "snapshot failed:"
                                            << reply.httpStatus << reply.error << "- retrying in" << delay / 1000
                                            << "s (further failures are logged at debug level until it synchronises)";
        else
            qCDebug(lcScreener).noquote() << symbol << marketLetter(market()) << "snapshot failed again:"
                                          << reply.httpStatus << reply.error << "- retrying in" << delay / 1000 << "s";
        failureLogged_ = true;
        snapshotBackoffMs_ = qMin(snapshotBackoffMs_ * 2, kSnapshotRetryMaxMs);
        retrySnapshot(delay);
        return;
    }
    DepthSnapshot snapshot;
    QString error;
    if (!DepthSnapshot::parse(reply.body, &snapshot, &error)) {
        if (!failureLogged_)
            qCWarning(lcScreener).noquote() << symbol << marketLetter(market()) << "unusable snapshot:" << error;
        else
            qCDebug(lcScreener).noquote() << symbol << marketLetter(market()) << "unusable snapshot again:" << error;
        failureLogged_ = true;
        snapshotBackoffMs_ = qMin(snapshotBackoffMs_ * 2, kSnapshotRetryMaxMs);
        retrySnapshot(snapshotBackoffMs_);
        return;
    }
    snapshot.limit = limit;
    snapshotBackoffMs_ = kSnapshotRetryMs;
    const bool wasRefresh = book_.refreshing();
    if (book_.applySnapshot(snapshot)) {
        awaitingPrice_ = false;
        if (book_.isSynchronised())
            failureLogged_ = false;
        qCDebug(lcScreener).noquote() << symbol << marketLetter(market())
                                      << (wasRefresh ? "refreshed" : "synchronised") << "at" << snapshot.lastUpdateId
                                      << "with" << limit << "levels for a window of" << book_.limitTick() << "ticks";
        return;
    }
    // Older than the events already buffered: the exchange's cache lagged.
    // The events stay, so that the next snapshot can follow on from them.
    if (book_.needsSnapshot())
        snapshotRetry_->start(kSnapshotRetryMs / 2);
}
