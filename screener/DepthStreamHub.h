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

#include <limits>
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
//
// A connection carries streams of one path (Endpoints::StreamPath): futures
// serve book data and other market data under separate paths.
//
// Connections are replaced before the exchange ends them, without a blind
// moment: at a server's shutdown notice, and before the 24 hours a
// connection may live (rotations, spread so that no two of a market fall in
// the same minute). The replacement opens beside the old connection for the
// same streams; each is handed over without streamConnected: a book's stream
// comes from both connections for kOverlapMs (the book takes each event once,
// in order: one connection may be read ahead of the other), longer while a
// book still waits for the old one's events and it goes on delivering them
// (up to kMaxOverlapMs), any other stream until the new connection has sent
// its first event; then the old connection closes. A stream whose new events
// do not follow on from its book is the book's own gap.
//
// A connection that answers pings but carries no event for kSilentMs is
// replaced like a mute one: an open socket is not a delivering one.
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
    // A connection with streams that carries none of their events this long
    // is replaced.
    static constexpr qint64 kSilentMs = 30000;
    // The exchange ends a connection at 24 hours; it is replaced after this
    // age and a random part of kRotationSpreadMs, no two of a market within
    // kRotationSpacingMs (both shrink with a shorter age, see setRotationAgeMs).
    static constexpr qint64 kRotationAgeMs = 23LL * 3600 * 1000;
    static constexpr qint64 kRotationSpreadMs = 30LL * 60 * 1000;
    static constexpr qint64 kRotationSpacingMs = 60LL * 1000;
    // Both connections of a hand-over deliver a book's stream this long after
    // the new one connected (any other stream until the new one has sent an
    // event of it, at most as long): the old one's last events, still on
    // their way or unread, must be in before it closes.
    static constexpr qint64 kOverlapMs = 5000;
    // A loaded machine can read the old connection seconds behind the new
    // one: while a book still waits for its events and it goes on
    // delivering, the overlap goes on, up to this long.
    static constexpr qint64 kMaxOverlapMs = 30000;
    // Looks (kWatchMs apart) without an event after which it counts as
    // delivering no more.
    static constexpr int kQuietLooks = 4;
    // How often silence, rotations and overlaps are looked at.
    static constexpr int kWatchMs = 500;

    // One hub per market serves every book of the process; its connections
    // open through `budget`, which must outlive the hub.
    DepthStreamHub(Market market, StreamBudget* budget, const Endpoints& endpoints, QObject* parent = nullptr);
    ~DepthStreamHub() override;

    // Applies to connections opened from now on.
    void setStreamsPerConnection(int streams);
    // The age at which a connection is replaced, from its connection; the
    // random part and the spacing are a quarter and a twentieth of it when
    // that is less than the defaults. 0 or less: never.
    void setRotationAgeMs(qint64 ms);
    qint64 rotationAgeMs() const { return rotationAgeMs_; }
    qint64 rotationSpacingMs() const;

    // A frame's text as UTF-8 bytes, written over `into`'s block (it grows
    // to the largest frame and stays). The exchange writes ASCII, whose
    // bytes are the UTF-16 units narrowed; anything else is converted in full.
    static void textToBytes(const QString& text, QByteArray& into);
    // Test knob: a shorter wait for a SUBSCRIBE's answer.
    void setSubscribeTimeoutMs(int ms) { subscribeTimeoutMs_ = qMax(1, ms); }
    // Silence, rotations and overlaps are measured on this clock; it also
    // applies to connections created from now on.
    void setClock(const Clock* clock) { clock_ = clock ? clock : &Clock::system(); }

    // A listener hears `streamConnected` once its stream flows,
    // `streamLost` when its connection goes, and every event of its stream.
    // Listeners of the same stream name share it. A hand-over tells them
    // nothing.
    void add(StreamListener* listener);
    void remove(StreamListener* listener);

    int connectionCount() const { return int(connections_.size()); }
    int connectedCount() const;
    // The connection's index carrying a listener's stream, or -1 (for tests).
    int connectionOf(const StreamListener* listener) const;
    // SUBSCRIBEs sent again after a refusal or time-out (for logs and tests).
    int resubscribes() const { return resubscribes_; }
    // When a connection carrying the stream, flowing, last delivered an
    // event of any of its streams, on the monotonic clock; -1 when none has.
    // Pongs and answers do not count: they show an open socket, not a market.
    qint64 lastEventMs(const QString& stream) const;
    // Connections given up because they fell silent, over the hub's life.
    int silentLosses() const;
    // Hand-overs begun, by cause (for logs and tests).
    int rotations() const { return rotations_; }
    int shutdownNotices() const { return shutdownNotices_; }

signals:
    // A connection's streams started moving to a new connection.
    void handoverStarted();

private:
    using Listeners = QVector<QPointer<StreamListener>>;
    struct Request
    {
        QStringList names;
        qint64 sentAt = 0; // on clock_
    };
    struct Connection
    {
        Endpoints::StreamPath path = Endpoints::StreamPath::Spot;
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

        // Delivery and age, on clock_.
        qint64 lastEventMs = -1; // the last event of a live stream
        qint64 expectSince = -1; // since when events are due: connected with a live stream
        qint64 rotateAt = -1;    // when it is to be replaced; -1: not planned

        // Hand-over. The old connection retires: it takes no new streams,
        // sends no control message, and closes once its streams have moved.
        bool retiring = false;
        bool handoverWanted = false; // asked for while this one was still taking over
        qint64 overlapEnds = -1;     // retiring: closed by then, unless a book still waits for it
        qint64 overlapLimit = -1;    // retiring: closed by then at the latest
        qint64 eventsSeenAt = -1;    // retiring: lastEventMs at the last look past overlapEnds
        int looksWithoutEvents = 0;
        Connection* successor = nullptr;
        Connection* predecessor = nullptr;
        // New connection: the listeners already flowing on the old one (they
        // move without streamConnected), and the streams the old one still
        // delivers too: until this one sends their first event, or, for
        // listeners that follow the overlap, until it ends.
        QHash<QString, Listeners> inherited;
        QSet<QString> awaitingFirst;
        QSet<QString> overlapping;
    };

    Connection* newConnection(Endpoints::StreamPath path);
    Connection* connectionWithRoom(Endpoints::StreamPath path);
    // The connection a stream name lives on: the one it is added to and
    // that a hand-over moves it to (never a retiring one).
    Connection* home(const QString& stream) const;
    void openPending();
    void onOpening(Connection* c);
    void onConnected(Connection* c);
    void onLost(Connection* c);
    void onFrame(Connection* c, const QString& frame);
    // The envelope read by its fixed shape, the event handed on as text;
    // false when the frame needs the document reader.
    bool deliverText(Connection* c, const QByteArray& frame);
    // An event of a live stream arrived on `c`.
    void noteEvent(Connection* c, const QString& stream);
    void onReply(Connection* c, qint64 id, bool ok, const QString& error);
    void onOverdue(Connection* c);
    void onRefused(Connection* c, const QStringList& names);
    void resubscribe(Connection* c);
    void queueSubscribe(Connection* c, const QString& name);
    void sendBatch(Connection* c);
    void drop(Connection* c);
    // Control messages gathered, sent or waiting to be sent again: a
    // connection that (re)connects or retires has none.
    void forgetRequests(Connection* c);
    void watch();
    void beginHandover(Connection* c, const char* why);
    // The old connection of a hand-over has nothing left to deliver.
    void finishHandover(Connection* successor);
    // A listener of an overlapping stream still needs the old connection.
    bool oldStillNeeded(const Connection* successor) const;
    qint64 plannedRotation(const Connection* c, qint64 connectedAt) const;
    static void notifyConnected(const Listeners& listeners);
    static void notifyLost(const Listeners& listeners);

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
    int rotations_ = 0;
    int shutdownNotices_ = 0;
    qint64 rotationAgeMs_ = kRotationAgeMs;
    qint64 lastRotationMs_ = std::numeric_limits<qint64>::min() / 2;
    std::vector<std::unique_ptr<Connection>> connections_;
    QTimer* openSoon_;
    QTimer* watch_;
    qint64 nextId_ = 1;
};
