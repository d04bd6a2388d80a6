#include "DepthStreamHub.h"

#include "DepthEvent.h"
#include "DepthParse.h"
#include "DepthStream.h"
#include "Endpoints.h"
#include "Log.h"
#include "MarketBook.h"
#include "StreamBudget.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <rapidjson/error/en.h>

DepthStreamHub::DepthStreamHub(Market market, StreamBudget* budget, const Endpoints& endpoints, QObject* parent)
    : QObject(parent)
    , market_(market)
    , budget_(budget)
    , endpoints_(endpoints)
    , openSoon_(new QTimer(this))
{
    // Books are created a list at a time: open on the next turn of the event
    // loop, so that the first connection already names all of them.
    openSoon_->setSingleShot(true);
    openSoon_->setInterval(0);
    connect(openSoon_, &QTimer::timeout, this, &DepthStreamHub::openPending);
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

int DepthStreamHub::connectedCount() const
{
    int n = 0;
    for (const auto& c : connections_)
        n += c->stream->isConnected() ? 1 : 0;
    return n;
}

int DepthStreamHub::connectionOf(const MarketBook* book) const
{
    for (size_t i = 0; i < connections_.size(); ++i) {
        const auto it = connections_[i]->books.constFind(book->streamName());
        if (it != connections_[i]->books.cend())
            for (const QPointer<MarketBook>& b : it.value())
                if (b == book)
                    return int(i);
    }
    return -1;
}

qint64 DepthStreamHub::lastFrameMs(const QString& stream) const
{
    const Connection* c = find(stream);
    return c && c->stream->isConnected() && c->live.contains(stream) ? c->stream->lastFrameMs() : -1;
}

int DepthStreamHub::silentLosses() const
{
    int n = silentLossesOfClosed_;
    for (const auto& c : connections_)
        n += c->stream->silentLosses();
    return n;
}

DepthStreamHub::Connection* DepthStreamHub::find(const QString& stream) const
{
    for (const auto& c : connections_)
        if (c->books.contains(stream))
            return c.get();
    return nullptr;
}

DepthStreamHub::Connection* DepthStreamHub::connectionWithRoom()
{
    for (const auto& c : connections_)
        if (c->books.size() < streamsPerConnection_)
            return c.get();

    auto owned = std::make_unique<Connection>();
    Connection* c = owned.get();
    c->stream = new DepthStream(QUrl(), budget_, endpoints_, this);
    c->stream->setClock(clock_);
    c->batch = new QTimer(this);
    c->batch->setSingleShot(true);
    c->batch->setInterval(kSubscribeBatchMs);
    connect(c->batch, &QTimer::timeout, this, [this, c] { sendBatch(c); });
    connect(c->stream, &DepthStream::opening, this, [this, c] { onOpening(c); });
    connect(c->stream, &DepthStream::connected, this, [this, c] { onConnected(c); });
    connect(c->stream, &DepthStream::lost, this, [this, c] { onLost(c); });
    connect(c->stream, &DepthStream::message, this, [this, c](const QString& frame) { onFrame(c, frame); });
    connections_.push_back(std::move(owned));
    return c;
}

void DepthStreamHub::add(MarketBook* book)
{
    const QString name = book->streamName();
    if (Connection* c = find(name)) {
        // The same pair again (spot watch lists keep names as written): it
        // shares the stream, which may already flow.
        QVector<QPointer<MarketBook>>& books = c->books[name];
        for (const QPointer<MarketBook>& b : books)
            if (b == book)
                return;
        books.append(book);
        if (c->live.contains(name))
            book->onConnected();
        return;
    }
    Connection* c = connectionWithRoom();
    c->books[name].append(book);
    if (c->stream->isConnected()) {
        c->toUnsubscribe.removeAll(name);
        c->toSubscribe << name;
        if (!c->batch->isActive())
            c->batch->start();
    } else {
        openSoon_->start();
    }
}

void DepthStreamHub::remove(MarketBook* book)
{
    const QString name = book->streamName();
    Connection* c = find(name);
    if (!c)
        return;
    QVector<QPointer<MarketBook>>& books = c->books[name];
    books.erase(std::remove_if(books.begin(), books.end(),
                               [book](const QPointer<MarketBook>& b) { return !b || b == book; }),
                books.end());
    if (!books.isEmpty())
        return;
    c->books.remove(name);
    c->toSubscribe.removeAll(name);
    if (c->books.isEmpty()) {
        drop(c);
        return;
    }
    c->live.remove(name);
    // It may be flowing, or about to (a SUBSCRIBE on its way): stop it. A
    // connection not open yet names only its current pairs when it opens.
    if (c->stream->isConnected()) {
        c->toUnsubscribe << name;
        if (!c->batch->isActive())
            c->batch->start();
    }
}

void DepthStreamHub::drop(Connection* c)
{
    silentLossesOfClosed_ += c->stream->silentLosses();
    c->batch->stop();
    c->stream->disconnect(this);
    c->stream->close();
    c->stream->deleteLater();
    c->batch->deleteLater();
    connections_.erase(std::find_if(connections_.begin(), connections_.end(),
                                    [c](const std::unique_ptr<Connection>& owned) { return owned.get() == c; }));
}

void DepthStreamHub::openPending()
{
    for (const auto& c : connections_)
        c->stream->open();
}

void DepthStreamHub::onOpening(Connection* c)
{
    c->inUrl = c->books.keys();
    c->inUrl.sort();
    c->stream->setUrl(endpoints_.combinedStream(market_, c->inUrl));
    qCDebug(lcNet).noquote() << marketLetter(market_) << "depth connection opening for" << c->inUrl.size() << "pairs";
}

void DepthStreamHub::onConnected(Connection* c)
{
    c->live.clear();
    c->awaiting.clear();
    c->toSubscribe.clear();
    c->toUnsubscribe.clear();
    for (const QString& name : qAsConst(c->inUrl)) {
        if (c->books.contains(name))
            c->live.insert(name);
        else
            c->toUnsubscribe << name; // left while the socket was being opened
    }
    // Pairs added while the socket was being opened join by SUBSCRIBE.
    for (auto it = c->books.cbegin(); it != c->books.cend(); ++it)
        if (!c->live.contains(it.key()))
            c->toSubscribe << it.key();
    if (!c->toSubscribe.isEmpty() || !c->toUnsubscribe.isEmpty())
        c->batch->start();
    for (const QString& name : qAsConst(c->live))
        notifyConnected(c->books.value(name));
}

void DepthStreamHub::notifyConnected(const QVector<QPointer<MarketBook>>& books)
{
    for (const QPointer<MarketBook>& book : books)
        if (book)
            book->onConnected();
}

void DepthStreamHub::onLost(Connection* c)
{
    c->live.clear();
    c->awaiting.clear();
    c->toSubscribe.clear();
    c->toUnsubscribe.clear();
    c->batch->stop();
    const auto books = c->books;
    for (const auto& list : books)
        for (const QPointer<MarketBook>& book : list)
            if (book)
                book->onLost();
}

void DepthStreamHub::sendBatch(Connection* c)
{
    if (!c->stream->isConnected())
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
    if (subscribe)
        c->awaiting.insert(id, names);
    else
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
    const QStringList names = it.value();
    c->awaiting.erase(it);
    if (!ok) {
        // Those books stay unsynchronised (shown as not live) until the
        // connection is made again with their names in its URL.
        qCWarning(lcNet).noquote() << marketLetter(market_) << "subscription of" << names.size()
                                   << "pairs refused:" << error;
        return;
    }
    for (const QString& name : names) {
        if (!c->books.contains(name) || c->live.contains(name))
            continue;
        c->live.insert(name);
        notifyConnected(c->books.value(name));
    }
}

void DepthStreamHub::onFrame(Connection* c, const QString& frame)
{
    const QByteArray bytes = frame.toUtf8();
    using Pool = rapidjson::MemoryPoolAllocator<>;
    Pool values(valueBuffer_, sizeof valueBuffer_);
    Pool stack(stackBuffer_, sizeof stackBuffer_);
    rapidjson::GenericDocument<rapidjson::UTF8<>, Pool, Pool> doc(&values, sizeof stackBuffer_ / 2, &stack);
    doc.Parse(bytes.constData(), size_t(bytes.size()));
    if (doc.HasParseError() || !doc.IsObject()) {
        // A frame nobody can be named for: if it hid an update, that book's
        // next event will not follow on and it resynchronises by itself.
        if (!c->malformedLogged)
            qCWarning(lcScreener).noquote() << marketLetter(market_) << "ignoring a stream frame:"
                                            << (doc.HasParseError() ? QString::fromLatin1(rapidjson::GetParseError_En(doc.GetParseError()))
                                                                    : QStringLiteral("not a JSON object"));
        c->malformedLogged = true;
        return;
    }
    const auto stream = doc.FindMember("stream");
    const auto data = doc.FindMember("data");
    if (stream != doc.MemberEnd() && stream->value.IsString() && data != doc.MemberEnd()) {
        const QString name = QString::fromUtf8(stream->value.GetString(), int(stream->value.GetStringLength()));
        if (!c->live.contains(name))
            return; // unsubscribed a moment ago, or not yet acknowledged
        const QVector<QPointer<MarketBook>> books = c->books.value(name);
        DepthEvent& event = event_;
        QString error;
        if (!DepthParse::readEvent(data->value, &event, &error)) {
            for (const QPointer<MarketBook>& book : books)
                if (book)
                    book->onMalformedFrame(error);
            return;
        }
        for (const QPointer<MarketBook>& book : books)
            if (book)
                book->onDepthEvent(event);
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
    // Other events (the spot servers announce maintenance with one) carry
    // nothing for the books: the close that follows is handled as any other.
    if (!c->otherLogged)
        qCInfo(lcNet).noquote() << marketLetter(market_) << "stream frame without a stream name ignored:" << frame.left(200);
    c->otherLogged = true;
}
