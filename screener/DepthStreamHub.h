#pragma once

#include "Clock.h"
#include "Endpoints.h"
#include "Market.h"
#include "StreamListener.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVector>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class DepthStream;
class QTimer;
class StreamBudget;

// The streams of one market, many to a connection: the order books' depth
// streams and the charts' kline streams alike. A connection per stream would
// cost a thousand sockets at full market and, under the exchange's 300 new
// connections per 5 minutes, a quarter of an hour before the last book could
// even start; a hundred streams to a connection need a handful. Streams join
// and leave an open connection by SUBSCRIBE and UNSUBSCRIBE; a reconnection
// asks for its current streams in the URL. A SUBSCRIBE the exchange refuses
// or leaves unanswered is sent again with backoff, so a stream never waits
// for the next reconnection, possibly a day away.
class DepthStreamHub : public QObject
{
    Q_OBJECT

public:
    static constexpr int kStreamsPerConnection = 100;
    // Control messages of one connection are gathered this long: the
    // exchange closes a connection that sends more than 5 messages a second.
    static constexpr int kSubscribeBatchMs = 400;
    // A SUBSCRIBE without an answer this long counts as refused.
    static constexpr int kSubscribeTimeoutMs = 10000;
    // Delays before a refused SUBSCRIBE is sent again.
    static constexpr int kFirstResubscribeMs = 1000;
    static constexpr int kLastResubscribeMs = 60000;

    // One hub per market serves every book of the process; its connections
    // open through `budget`, which must outlive the hub.
    DepthStreamHub(Market market, StreamBudget* budget, const Endpoints& endpoints, QObject* parent = nullptr);
    ~DepthStreamHub() override;

    // Applies to connections opened from now on.
    void setStreamsPerConnection(int streams);

    // A frame's text as UTF-8 bytes, written over `into`'s block (it grows
    // to the largest frame and stays). The exchange writes ASCII, whose
    // bytes are the UTF-16 units narrowed; anything else is converted in full.
    static void textToBytes(const QString& text, QByteArray& into);
    // Test knob: a shorter wait for a SUBSCRIBE's answer.
    void setSubscribeTimeoutMs(int ms) { subscribeTimeoutMs_ = qMax(1, ms); }
    // Applies to connections created from now on.
    void setClock(const Clock* clock) { clock_ = clock ? clock : &Clock::system(); }

    // A listener hears `streamConnected` once its stream flows,
    // `streamLost` when its connection goes, and every event of its stream.
    // Listeners of the same stream name share it.
    void add(StreamListener* listener);
    void remove(StreamListener* listener);

    int connectionCount() const { return int(connections_.size()); }
    int connectedCount() const;
    // The connection's index carrying a listener's stream, or -1 (for tests).
    int connectionOf(const StreamListener* listener) const;
    // SUBSCRIBEs sent again after a refusal or time-out (for logs and tests).
    int resubscribes() const { return resubscribes_; }
    // When the connection carrying a flowing stream last delivered a frame,
    // on the monotonic clock; -1 when the stream does not flow.
    qint64 lastFrameMs(const QString& stream) const;
    // Connections given up because they fell silent, over the hub's life.
    int silentLosses() const;

private:
    using Listeners = QVector<QPointer<StreamListener>>;
    struct Request
    {
        QStringList names;
        qint64 sentAt = 0; // on clock_
    };
    struct Connection
    {
        DepthStream* stream = nullptr;
        QTimer* batch = nullptr;
        QTimer* answerWatch = nullptr; // fires when the oldest SUBSCRIBE is overdue
        QTimer* resubscribe = nullptr; // backoff before refused streams are asked for again
        QHash<QString, Listeners> listeners; // by stream name
        QSet<QString> live;      // streams the server sends on this connection
        QStringList inUrl;       // the streams named by the socket's URL
        QStringList toSubscribe; // gathered for the next control message
        QStringList toUnsubscribe;
        QStringList refused;     // waiting for `resubscribe`
        QHash<qint64, Request> awaiting; // SUBSCRIBE ids not answered yet
        // The live streams' listeners by the name as the frames spell it:
        // one lookup per frame without building a QString. Rebuilt from
        // `listeners` and `live` after either changes.
        std::unordered_map<std::string, Listeners> routes;
        bool routesStale = true;
        int resubscribeMs = kFirstResubscribeMs;
        bool malformedLogged = false;
        bool otherLogged = false;
    };

    Connection* connectionWithRoom();
    Connection* find(const QString& stream) const;
    void openPending();
    void onOpening(Connection* c);
    void onConnected(Connection* c);
    void onLost(Connection* c);
    void onFrame(Connection* c, const QString& frame);
    // The envelope read by its fixed shape, the event handed on as text;
    // false when the frame needs the document reader.
    bool deliverText(Connection* c, const QByteArray& frame);
    void onReply(Connection* c, qint64 id, bool ok, const QString& error);
    void onOverdue(Connection* c);
    void onRefused(Connection* c, const QStringList& names);
    void resubscribe(Connection* c);
    void queueSubscribe(Connection* c, const QString& name);
    void sendBatch(Connection* c);
    void drop(Connection* c);
    static void notifyConnected(const Listeners& listeners);

    // Frames arrive by the thousand every second: they are read into these
    // rather than into fresh heap blocks each time.
    char valueBuffer_[32 * 1024];
    char stackBuffer_[4 * 1024];
    // The same for the frame's text as bytes and for the stream's name.
    QByteArray frameBytes_;
    std::string routeKey_;

    Market market_;
    QPointer<StreamBudget> budget_;
    Endpoints endpoints_;
    const Clock* clock_ = &Clock::system();
    int silentLossesOfClosed_ = 0;
    int streamsPerConnection_ = kStreamsPerConnection;
    int subscribeTimeoutMs_ = kSubscribeTimeoutMs;
    int resubscribes_ = 0;
    std::vector<std::unique_ptr<Connection>> connections_;
    QTimer* openSoon_;
    qint64 nextId_ = 1;
};
