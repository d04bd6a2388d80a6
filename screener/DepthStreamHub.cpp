#include "DepthStreamHub.h"

#include "DepthStream.h"
#include "Endpoints.h"
#include "Log.h"
#include "StreamBudget.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTimer>

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <rapidjson/error/en.h>

DepthStreamHub::DepthStreamHub(Market market, StreamBudget* budget, const Endpoints& endpoints, QObject* parent)
    : QObject(parent)
    , market_(market)
    , budget_(budget)
    , endpoints_(endpoints)
    , openSoon_(new QTimer(this))
    , watch_(new QTimer(this))
{
    // Books are created a list at a time: open on the next turn of the event
    // loop, so that the first connection already names all of them.
    openSoon_->setSingleShot(true);
    openSoon_->setInterval(0);
    connect(openSoon_, &QTimer::timeout, this, &DepthStreamHub::openPending);
    watch_->setInterval(kWatchMs);
    connect(watch_, &QTimer::timeout, this, &DepthStreamHub::watch);
    watch_->start();
}

DepthStreamHub::~DepthStreamHub()
{
    for (auto& c : connections_)
        c->stream->close();
}

void DepthStreamHub::setStreamsPerConnection(int streams)
{
    streamsPerConnection_ = qBound(1, streams, 1024);
}

void DepthStreamHub::setRotationAgeMs(qint64 ms)
{
    rotationAgeMs_ = ms;
    // Connections already open keep the plan they were given, unless it no
    // longer fits: a shorter age must not wait for a plan made for a day.
    const qint64 now = clock_->steadyMs();
    for (const auto& c : connections_) {
        if (c->retiring || !c->stream->isConnected())
            continue;
        c->rotateAt = -1;
        c->rotateAt = plannedRotation(c.get(), now);
    }
}

qint64 DepthStreamHub::rotationSpacingMs() const
{
    return std::min(kRotationSpacingMs, rotationAgeMs_ / 20);
}

int DepthStreamHub::connectedCount() const
{
    int n = 0;
    for (const auto& c : connections_)
        n += c->stream->isConnected() ? 1 : 0;
    return n;
}

int DepthStreamHub::connectionOf(const StreamListener* listener) const
{
    for (size_t i = 0; i < connections_.size(); ++i) {
        if (connections_[i]->retiring)
            continue;
        const auto it = connections_[i]->listeners.constFind(listener->streamName());
        if (it != connections_[i]->listeners.cend())
            for (const QPointer<StreamListener>& l : it.value())
                if (l == listener)
                    return int(i);
    }
    return -1;
}

qint64 DepthStreamHub::lastEventMs(const QString& stream) const
{
    // Both connections of a hand-over count: either may be the one delivering.
    qint64 last = -1;
    for (const auto& c : connections_)
        if (c->stream->isConnected() && c->live.contains(stream))
            last = std::max(last, c->lastEventMs);
    return last;
}

int DepthStreamHub::silentLosses() const
{
    int n = silentLossesOfClosed_;
    for (const auto& c : connections_)
        n += c->stream->silentLosses();
    return n;
}

DepthStreamHub::Connection* DepthStreamHub::home(const QString& stream) const
{
    for (const auto& c : connections_)
        if (!c->retiring && c->listeners.contains(stream))
            return c.get();
    return nullptr;
}

DepthStreamHub::Connection* DepthStreamHub::connectionWithRoom(Endpoints::StreamPath path)
{
    for (const auto& c : connections_)
        if (!c->retiring && c->path == path && c->listeners.size() < streamsPerConnection_)
            return c.get();
    return newConnection(path);
}

DepthStreamHub::Connection* DepthStreamHub::newConnection(Endpoints::StreamPath path)
{
    auto owned = std::make_unique<Connection>();
    Connection* c = owned.get();
    c->path = path;
    c->stream = new DepthStream(QUrl(), budget_, endpoints_, this);
    c->stream->setClock(clock_);
    const auto singleShot = [this](int ms) {
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(ms);
        return timer;
    };
    c->batch = singleShot(kSubscribeBatchMs);
    c->answerWatch = singleShot(subscribeTimeoutMs_);
    c->resubscribe = singleShot(kFirstResubscribeMs);
    connect(c->batch, &QTimer::timeout, this, [this, c] { sendBatch(c); });
    connect(c->answerWatch, &QTimer::timeout, this, [this, c] { onOverdue(c); });
    connect(c->resubscribe, &QTimer::timeout, this, [this, c] { resubscribe(c); });
    connect(c->stream, &DepthStream::opening, this, [this, c] { onOpening(c); });
    connect(c->stream, &DepthStream::connected, this, [this, c] { onConnected(c); });
    connect(c->stream, &DepthStream::lost, this, [this, c] { onLost(c); });
    connect(c->stream, &DepthStream::message, this, [this, c](const QString& frame) { onFrame(c, frame); });
    connections_.push_back(std::move(owned));
    return c;
}

void DepthStreamHub::add(StreamListener* listener)
{
    const QString name = listener->streamName();
    if (Connection* c = home(name)) {
        // The same stream again (spot watch lists keep names as written): it
        // is shared, and may already flow.
        Listeners& listeners = c->listeners[name];
        for (const QPointer<StreamListener>& l : listeners)
            if (l == listener)
                return;
        listeners.append(listener);
        c->routesStale = true;
        if (c->live.contains(name))
            listener->streamConnected();
        return;
    }
    Connection* c = connectionWithRoom(Endpoints::streamPath(market_, name));
    c->listeners[name].append(listener);
    c->routesStale = true;
    if (c->stream->isConnected())
        queueSubscribe(c, name);
    else
        openSoon_->start();
}

void DepthStreamHub::queueSubscribe(Connection* c, const QString& name)
{
    c->toUnsubscribe.removeAll(name);
    if (!c->toSubscribe.contains(name))
        c->toSubscribe << name;
    if (!c->batch->isActive())
        c->batch->start();
}

void DepthStreamHub::remove(StreamListener* listener)
{
    const QString name = listener->streamName();
    // During a hand-over the stream is on two connections.
    QVector<Connection*> carrying;
    for (const auto& c : connections_)
        if (c->listeners.contains(name))
            carrying << c.get();
    for (Connection* c : carrying) {
        c->routesStale = true;
        const auto without = [listener](Listeners& listeners) {
            listeners.erase(std::remove_if(listeners.begin(), listeners.end(),
                                           [listener](const QPointer<StreamListener>& l) { return !l || l == listener; }),
                            listeners.end());
        };
        const auto inherited = c->inherited.find(name);
        if (inherited != c->inherited.end()) {
            without(inherited.value());
            if (inherited->isEmpty())
                c->inherited.erase(inherited);
        }
        Listeners& listeners = c->listeners[name];
        without(listeners);
        if (!listeners.isEmpty())
            continue;
        c->listeners.remove(name);
        c->toSubscribe.removeAll(name);
        c->refused.removeAll(name);
        c->awaitingFirst.remove(name);
        c->overlapping.remove(name);
        if (c->listeners.isEmpty()) {
            drop(c);
            continue;
        }
        c->live.remove(name);
        // It may be flowing, or about to (a SUBSCRIBE on its way): stop it. A
        // connection not open yet names only its current pairs when it opens;
        // a retiring one is about to close.
        if (c->stream->isConnected() && !c->retiring) {
            c->toUnsubscribe << name;
            if (!c->batch->isActive())
                c->batch->start();
        }
    }
    // The old connection of a hand-over may now have nothing left to deliver.
    for (const auto& c : connections_)
        if (c->predecessor && c->stream->isConnected() && c->awaitingFirst.isEmpty() && c->overlapping.isEmpty()) {
            finishHandover(c.get());
            break;
        }
}

void DepthStreamHub::drop(Connection* c)
{
    silentLossesOfClosed_ += c->stream->silentLosses();
    for (QTimer* timer : {c->batch, c->answerWatch, c->resubscribe}) {
        timer->stop();
        timer->deleteLater();
    }
    if (c->successor) {
        c->successor->predecessor = nullptr;
        c->successor->awaitingFirst.clear();
        c->successor->overlapping.clear();
    }
    if (c->predecessor)
        c->predecessor->successor = nullptr;
    c->stream->disconnect(this);
    c->stream->close();
    c->stream->deleteLater();
    connections_.erase(std::find_if(connections_.begin(), connections_.end(),
                                    [c](const std::unique_ptr<Connection>& owned) { return owned.get() == c; }));
}

void DepthStreamHub::openPending()
{
    for (const auto& c : connections_)
        if (!c->retiring)
            c->stream->open();
}

void DepthStreamHub::onOpening(Connection* c)
{
    c->inUrl = c->listeners.keys();
    c->inUrl.sort();
    c->stream->setUrl(endpoints_.combinedStream(c->path, c->inUrl));
    qCDebug(lcNet).noquote() << marketLetter(market_) << "stream connection opening for" << c->inUrl.size() << "streams";
}

void DepthStreamHub::onConnected(Connection* c)
{
    const qint64 now = clock_->steadyMs();
    c->routesStale = true;
    c->live.clear();
    forgetRequests(c);
    c->lastEventMs = -1;
    for (const QString& name : qAsConst(c->inUrl)) {
        if (c->listeners.contains(name))
            c->live.insert(name);
        else
            c->toUnsubscribe << name; // left while the socket was being opened
    }
    c->expectSince = c->live.isEmpty() ? -1 : now;
    c->rotateAt = plannedRotation(c, now);
    // Streams added while the socket was being opened join by SUBSCRIBE.
    for (auto it = c->listeners.cbegin(); it != c->listeners.cend(); ++it)
        if (!c->live.contains(it.key()))
            c->toSubscribe << it.key();
    if (!c->toSubscribe.isEmpty() || !c->toUnsubscribe.isEmpty())
        c->batch->start();
    if (c->predecessor) {
        // Taking over: the streams flow here now as well. The old connection
        // goes on delivering a stream whose listeners follow the overlap
        // (a book takes each event once, in order) until kOverlapMs have
        // passed, and any other until this one has sent its first event.
        for (const QString& name : qAsConst(c->live)) {
            if (!c->inherited.contains(name) || !c->predecessor->live.contains(name))
                continue;
            bool overlap = false;
            for (const QPointer<StreamListener>& listener : c->inherited.value(name))
                if (listener && listener->streamMoving())
                    overlap = true;
            (overlap ? c->overlapping : c->awaitingFirst).insert(name);
        }
        c->predecessor->overlapEnds = now + kOverlapMs;
        c->predecessor->overlapLimit = now + kMaxOverlapMs;
        qCInfo(lcNet).noquote() << marketLetter(market_) << "replacement connection up with" << c->live.size()
                                << "streams";
    }
    const QHash<QString, Listeners> inherited = c->inherited;
    c->inherited.clear();
    for (const QString& name : qAsConst(c->live)) {
        const Listeners moved = inherited.value(name);
        for (const QPointer<StreamListener>& listener : c->listeners.value(name))
            if (listener && !moved.contains(listener))
                listener->streamConnected();
    }
    if (c->predecessor && c->awaitingFirst.isEmpty() && c->overlapping.isEmpty())
        finishHandover(c);
}

void DepthStreamHub::forgetRequests(Connection* c)
{
    c->awaiting.clear();
    c->toSubscribe.clear();
    c->toUnsubscribe.clear();
    c->refused.clear();
    c->batch->stop();
    c->answerWatch->stop();
    c->resubscribe->stop();
}

void DepthStreamHub::notifyConnected(const Listeners& listeners)
{
    for (const QPointer<StreamListener>& listener : listeners)
        if (listener)
            listener->streamConnected();
}

void DepthStreamHub::notifyLost(const Listeners& listeners)
{
    for (const QPointer<StreamListener>& listener : listeners)
        if (listener)
            listener->streamLost();
}

void DepthStreamHub::onLost(Connection* c)
{
    if (c->retiring) {
        // The old connection of a hand-over went (the server closed it at the
        // end of its notice, or it failed). What the new one carries already
        // has moved; what it does not yet goes through a normal reconnect.
        Connection* next = c->successor;
        if (next && next->stream->isConnected()) {
            finishHandover(next);
            return;
        }
        if (next) {
            const QHash<QString, Listeners> inherited = next->inherited;
            next->inherited.clear();
            qCInfo(lcNet).noquote() << marketLetter(market_) << "connection closed before its replacement was up;"
                                    << inherited.size() << "streams resynchronise";
            for (const Listeners& listeners : inherited)
                notifyLost(listeners);
        }
        drop(c);
        return;
    }
    // A replacement that fails while the old connection still delivers takes
    // the old one with it: its listeners are this one's, and start over.
    if (c->predecessor)
        drop(c->predecessor);
    c->routesStale = true;
    c->live.clear();
    forgetRequests(c);
    c->inherited.clear();
    c->awaitingFirst.clear();
    c->overlapping.clear();
    c->rotateAt = -1;
    c->expectSince = -1;
    c->handoverWanted = false;
    const auto listeners = c->listeners;
    for (const auto& list : listeners)
        notifyLost(list);
}

void DepthStreamHub::beginHandover(Connection* c, const char* why)
{
    if (c->retiring || !c->stream->isConnected())
        return;
    if (c->predecessor) {
        // Still taking over from another: the next hand-over follows that one.
        c->handoverWanted = true;
        return;
    }
    c->retiring = true;
    c->rotateAt = -1;
    forgetRequests(c);
    emit handoverStarted();
    if (c->listeners.isEmpty()) {
        drop(c);
        return;
    }
    Connection* next = newConnection(c->path);
    next->listeners = c->listeners;
    next->routesStale = true;
    for (const QString& name : qAsConst(c->live))
        next->inherited.insert(name, c->listeners.value(name));
    next->predecessor = c;
    c->successor = next;
    qCInfo(lcNet).noquote() << marketLetter(market_) << why << "- replacing a connection of" << c->listeners.size()
                            << "streams";
    next->stream->open();
}

void DepthStreamHub::finishHandover(Connection* successor)
{
    Connection* old = successor->predecessor;
    if (!old)
        return;
    successor->awaitingFirst.clear();
    const QSet<QString> overlapping = successor->overlapping;
    successor->overlapping.clear();
    qCDebug(lcNet).noquote() << marketLetter(market_) << "hand-over done; the old connection closes";
    drop(old);
    // Only this connection delivers them now.
    for (const QString& name : overlapping) {
        const Listeners listeners = successor->listeners.value(name);
        for (const QPointer<StreamListener>& listener : listeners)
            if (listener)
                listener->streamMoved();
    }
    if (successor->handoverWanted) {
        successor->handoverWanted = false;
        beginHandover(successor, "a hand-over asked for meanwhile");
    }
}

bool DepthStreamHub::oldStillNeeded(const Connection* successor) const
{
    for (const QString& name : successor->overlapping)
        for (const QPointer<StreamListener>& listener : successor->listeners.value(name))
            if (listener && listener->streamWaitsForOld())
                return true;
    return false;
}

qint64 DepthStreamHub::plannedRotation(const Connection* c, qint64 connectedAt) const
{
    if (rotationAgeMs_ <= 0)
        return -1;
    const qint64 spread = std::min(kRotationSpreadMs, rotationAgeMs_ / 4);
    const qint64 spacing = rotationSpacingMs();
    qint64 at = connectedAt + rotationAgeMs_ + qint64(QRandomGenerator::global()->bounded(double(spread + 1)));
    // Connections opened together would otherwise come due together: each
    // keeps its distance from the plans already made.
    for (size_t moved = 0; moved <= connections_.size(); ++moved) {
        bool clash = false;
        for (const auto& o : connections_) {
            if (o.get() == c || o->rotateAt < 0 || std::llabs(o->rotateAt - at) >= spacing)
                continue;
            at = o->rotateAt + spacing;
            clash = true;
        }
        if (!clash)
            break;
    }
    return at;
}

void DepthStreamHub::watch()
{
    const qint64 now = clock_->steadyMs();
    // Dropping and hand-overs change the list.
    std::vector<Connection*> all;
    all.reserve(connections_.size());
    for (const auto& c : connections_)
        all.push_back(c.get());
    const auto exists = [this](Connection* c) {
        return std::any_of(connections_.begin(), connections_.end(),
                           [c](const std::unique_ptr<Connection>& owned) { return owned.get() == c; });
    };
    for (Connection* c : all) {
        if (!exists(c))
            continue;
        if (c->retiring) {
            if (c->overlapEnds >= 0 && now >= c->overlapEnds && c->successor) {
                // Behind, but catching up: it delivered since one of the last
                // few looks. Counted in looks, not in time: after the program
                // itself stood still for a while, the first look comes before
                // what arrived meanwhile is read.
                if (c->lastEventMs != c->eventsSeenAt) {
                    c->eventsSeenAt = c->lastEventMs;
                    c->looksWithoutEvents = 0;
                } else {
                    ++c->looksWithoutEvents;
                }
                const bool delivering = c->stream->isConnected() && c->looksWithoutEvents < kQuietLooks;
                if (now < c->overlapLimit && delivering && oldStillNeeded(c->successor))
                    continue;
                finishHandover(c->successor);
            }
            continue;
        }
        if (!c->stream->isConnected())
            continue;
        if (!c->live.isEmpty() && c->expectSince >= 0
            && now - std::max(c->lastEventMs, c->expectSince) >= kSilentMs) {
            qCWarning(lcNet).noquote() << marketLetter(market_) << "stream connection of" << c->live.size()
                                       << "streams carried no event for" << kSilentMs / 1000
                                       << "s although it is open - replacing it";
            c->stream->abandon();
            continue;
        }
        // One rotation at a time per market, spaced even when several come
        // due together.
        if (c->rotateAt >= 0 && now >= c->rotateAt && !c->predecessor
            && now - lastRotationMs_ >= rotationSpacingMs()) {
            lastRotationMs_ = now;
            ++rotations_;
            beginHandover(c, "connection age");
        }
    }
}

void DepthStreamHub::sendBatch(Connection* c)
{
    if (!c->stream->isConnected() || c->retiring)
        return;
    // One message now, the other at the next batch: each counts against the
    // connection's messages per second.
    const bool subscribe = !c->toSubscribe.isEmpty();
    QStringList& names = subscribe ? c->toSubscribe : c->toUnsubscribe;
    if (names.isEmpty())
        return;
    const qint64 id = nextId_++;
    const QJsonObject request{{QStringLiteral("method"), subscribe ? QStringLiteral("SUBSCRIBE") : QStringLiteral("UNSUBSCRIBE")},
                              {QStringLiteral("params"), QJsonArray::fromStringList(names)},
                              {QStringLiteral("id"), id}};
    if (!c->stream->sendText(QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)))) {
        // The connection is going; its reconnection names every pair.
        qCInfo(lcNet).noquote() << marketLetter(market_) << "could not send" << request.value("method").toString();
        return;
    }
    if (subscribe) {
        c->awaiting.insert(id, Request{names, clock_->steadyMs()});
        if (!c->answerWatch->isActive())
            c->answerWatch->start(subscribeTimeoutMs_);
    } else
        for (const QString& name : qAsConst(names))
            c->inUrl.removeAll(name);
    names.clear();
    if (!c->toSubscribe.isEmpty() || !c->toUnsubscribe.isEmpty())
        c->batch->start();
}

void DepthStreamHub::onReply(Connection* c, qint64 id, bool ok, const QString& error)
{
    const auto it = c->awaiting.find(id);
    if (it == c->awaiting.end()) {
        if (!ok)
            qCWarning(lcNet).noquote() << marketLetter(market_) << "stream request" << id << "refused:" << error;
        return;
    }
    const QStringList names = it.value().names;
    c->awaiting.erase(it);
    if (!ok) {
        qCWarning(lcNet).noquote() << marketLetter(market_) << "subscription of" << names.size()
                                   << "streams refused:" << error << "- asking again in"
                                   << c->resubscribeMs / 1000.0 << "s";
        onRefused(c, names);
        return;
    }
    c->resubscribeMs = kFirstResubscribeMs;
    for (const QString& name : names) {
        if (!c->listeners.contains(name) || c->live.contains(name))
            continue;
        if (c->live.isEmpty())
            c->expectSince = clock_->steadyMs();
        c->live.insert(name);
        c->routesStale = true;
        notifyConnected(c->listeners.value(name));
    }
}

void DepthStreamHub::onOverdue(Connection* c)
{
    const qint64 now = clock_->steadyMs();
    QStringList overdue;
    qint64 oldestLeft = -1;
    for (auto it = c->awaiting.begin(); it != c->awaiting.end();) {
        if (now - it->sentAt >= subscribeTimeoutMs_) {
            overdue << it->names;
            it = c->awaiting.erase(it);
        } else {
            oldestLeft = oldestLeft < 0 ? it->sentAt : qMin(oldestLeft, it->sentAt);
            ++it;
        }
    }
    if (oldestLeft >= 0)
        c->answerWatch->start(int(qMax<qint64>(1, oldestLeft + subscribeTimeoutMs_ - now)));
    if (overdue.isEmpty())
        return;
    // A late answer finds its id gone and changes nothing; the streams are
    // asked for again, which the exchange takes as it takes any repeat.
    qCWarning(lcNet).noquote() << marketLetter(market_) << "subscription of" << overdue.size()
                               << "streams unanswered for" << subscribeTimeoutMs_ / 1000.0 << "s - asking again in"
                               << c->resubscribeMs / 1000.0 << "s";
    onRefused(c, overdue);
}

void DepthStreamHub::onRefused(Connection* c, const QStringList& names)
{
    for (const QString& name : names)
        if (c->listeners.contains(name) && !c->live.contains(name) && !c->refused.contains(name))
            c->refused << name;
    if (c->refused.isEmpty() || c->resubscribe->isActive())
        return;
    // Jitter keeps the connections of a market that were refused together
    // from asking again in the same instant.
    const double jitter = 0.8 + 0.4 * QRandomGenerator::global()->generateDouble();
    c->resubscribe->start(int(c->resubscribeMs * jitter));
    c->resubscribeMs = qMin(c->resubscribeMs * 2, kLastResubscribeMs);
}

void DepthStreamHub::resubscribe(Connection* c)
{
    if (!c->stream->isConnected() || c->retiring)
        return; // the reconnection names every stream in its URL
    const QStringList names = c->refused;
    c->refused.clear();
    for (const QString& name : names) {
        if (!c->listeners.contains(name) || c->live.contains(name))
            continue;
        ++resubscribes_;
        queueSubscribe(c, name);
    }
}

void DepthStreamHub::noteEvent(Connection* c, const QString& stream)
{
    c->awaitingFirst.remove(stream);
    Connection* old = c->predecessor;
    if (old && old->listeners.remove(stream)) {
        // The new connection delivers this stream: the old one stops.
        old->live.remove(stream);
        old->routesStale = true;
    }
    if (old && c->awaitingFirst.isEmpty() && c->overlapping.isEmpty())
        finishHandover(c);
}

bool DepthStreamHub::deliverText(Connection* c, const QByteArray& frame)
{
    // {"stream":"<name>","data":{...}} as the exchange writes it.
    static constexpr char kHead[] = "{\"stream\":\"";
    static constexpr char kData[] = ",\"data\":";
    const char* p = frame.constData();
    const char* end = p + frame.size();
    if (!frame.startsWith(kHead))
        return false;
    const char* name = p + sizeof kHead - 1;
    const char* nameEnd = static_cast<const char*>(std::memchr(name, '"', size_t(end - name)));
    if (!nameEnd || std::memchr(name, '\\', size_t(nameEnd - name)))
        return false;
    const char* data = nameEnd + 1;
    if (size_t(end - data) < sizeof kData - 1 || std::memcmp(data, kData, sizeof kData - 1) != 0)
        return false;
    data += sizeof kData - 1;
    const char* dataEnd = end;
    while (dataEnd > data && (dataEnd[-1] == ' ' || dataEnd[-1] == '\n' || dataEnd[-1] == '\r' || dataEnd[-1] == '\t'))
        --dataEnd;
    if (dataEnd == data || dataEnd[-1] != '}')
        return false;
    --dataEnd; // the envelope's own brace
    if (c->routesStale) {
        c->routes.clear();
        for (const QString& live : qAsConst(c->live)) {
            const auto it = c->listeners.constFind(live);
            if (it != c->listeners.cend())
                c->routes.emplace(live.toStdString(), it.value());
        }
        c->routesStale = false;
    }
    // Names are ASCII, so the bytes of a live stream's name match it as
    // written; anything else is left to the document reader, which decides
    // as for any other frame.
    routeKey_.assign(name, size_t(nameEnd - name));
    const auto found = c->routes.find(routeKey_);
    if (found == c->routes.end())
        return false;
    c->lastEventMs = c->stream->lastFrameMs();
    if (!c->awaitingFirst.isEmpty())
        noteEvent(c, QString::fromLatin1(routeKey_.data(), int(routeKey_.size())));
    const Listeners& route = found->second;
    if (route.size() == 1) {
        // Nearly every stream has one listener. Its list is not copied: with
        // a thousand streams the copy's count, in the list's own block, is a
        // cold line to write twice per frame. Nothing reads the route after
        // the call, which may change the routes.
        StreamListener* only = route.first().data();
        return !only || only->streamEventText(data, dataEnd);
    }
    const Listeners listeners = route;
    bool first = true;
    for (const QPointer<StreamListener>& listener : listeners) {
        if (!listener)
            continue;
        if (listener->streamEventText(data, dataEnd)) {
            first = false;
            continue;
        }
        if (first)
            return false;
        // A later listener that wants a document gets one of its own.
        rapidjson::Document doc;
        doc.Parse(data, size_t(dataEnd - data));
        if (!doc.HasParseError())
            listener->streamEvent(doc);
    }
    return true;
}

void DepthStreamHub::textToBytes(const QString& text, QByteArray& into)
{
    const int n = text.size();
    // Reserved, so that a shorter frame after a long one keeps the block
    // rather than trading it for a smaller one.
    into.reserve(std::max(n, into.capacity()));
    into.resize(n);
    const ushort* in = text.utf16();
    char* out = into.data();
    ushort seen = 0;
    int i = 0;
#ifdef __SSE2__
    // Sixteen units at a time: a frame is a few kilobytes, a thousand times
    // a second.
    __m128i any = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 8));
        any = _mm_or_si128(any, _mm_or_si128(a, b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
    }
    alignas(16) ushort lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), any);
    for (const ushort lane : lanes)
        seen |= lane;
#endif
    for (; i < n; ++i) {
        seen |= in[i];
        out[i] = char(in[i]);
    }
    if (seen >= 0x80)
        into = text.toUtf8();
}

void DepthStreamHub::onFrame(Connection* c, const QString& frame)
{
    textToBytes(frame, frameBytes_);
    const QByteArray& bytes = frameBytes_;
    if (deliverText(c, bytes))
        return;
    using Pool = rapidjson::MemoryPoolAllocator<>;
    Pool values(valueBuffer_, sizeof valueBuffer_);
    Pool stack(stackBuffer_, sizeof stackBuffer_);
    rapidjson::GenericDocument<rapidjson::UTF8<>, Pool, Pool> doc(&values, sizeof stackBuffer_ / 2, &stack);
    doc.Parse(bytes.constData(), size_t(bytes.size()));
    if (doc.HasParseError() || !doc.IsObject()) {
        // A frame nobody can be named for: if it hid a depth update, that
        // book's next event will not follow on and it resynchronises by
        // itself; a kline event lost is overwritten by the next one.
        if (!c->malformedLogged)
            qCWarning(lcScreener).noquote() << marketLetter(market_) << "ignoring a stream frame:"
                                            << (doc.HasParseError() ? QString::fromLatin1(rapidjson::GetParseError_En(doc.GetParseError()))
                                                                    : QStringLiteral("not a JSON object"));
        c->malformedLogged = true;
        return;
    }
    const auto stream = doc.FindMember("stream");
    const auto data = doc.FindMember("data");
    const auto event = doc.FindMember("e");
    // {"e":"serverShutdown",...}, or {"stream":"!serverShutdown","data":{...}}:
    // the server closes this connection soon.
    const auto isShutdown = [](const rapidjson::Value& v) {
        return v.IsString() && std::strcmp(v.GetString(), "serverShutdown") == 0;
    };
    if ((event != doc.MemberEnd() && isShutdown(event->value))
        || (stream != doc.MemberEnd() && stream->value.IsString()
            && std::strcmp(stream->value.GetString(), "!serverShutdown") == 0)) {
        ++shutdownNotices_;
        beginHandover(c, "server shutdown notice");
        return;
    }
    if (stream != doc.MemberEnd() && stream->value.IsString() && data != doc.MemberEnd()) {
        const QString name = QString::fromUtf8(stream->value.GetString(), int(stream->value.GetStringLength()));
        if (!c->live.contains(name))
            return; // unsubscribed a moment ago, or not yet acknowledged
        c->lastEventMs = c->stream->lastFrameMs();
        if (!c->awaitingFirst.isEmpty())
            noteEvent(c, name);
        const Listeners listeners = c->listeners.value(name);
        for (const QPointer<StreamListener>& listener : listeners)
            if (listener)
                listener->streamEvent(data->value);
        return;
    }
    const auto id = doc.FindMember("id");
    if (id != doc.MemberEnd() && id->value.IsInt64()) {
        const auto failure = doc.FindMember("error");
        QString why;
        if (failure != doc.MemberEnd() && failure->value.IsObject()) {
            const auto msg = failure->value.FindMember("msg");
            why = msg != failure->value.MemberEnd() && msg->value.IsString() ? QString::fromUtf8(msg->value.GetString())
                                                                             : QStringLiteral("error");
        }
        onReply(c, id->value.GetInt64(), failure == doc.MemberEnd(), why);
        return;
    }
    // Other frames carry nothing for the listeners.
    if (!c->otherLogged)
        qCInfo(lcNet).noquote() << marketLetter(market_) << "stream frame without a stream name ignored:" << frame.left(200);
    c->otherLogged = true;
}
