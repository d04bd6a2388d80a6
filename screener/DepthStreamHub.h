#pragma once

#include "Clock.h"
#include "DepthEvent.h"
#include "Endpoints.h"
#include "Market.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVector>

#include <memory>
#include <vector>

class DepthStream;
class MarketBook;
class QTimer;
class StreamBudget;

// The depth streams of one market, many pairs to a connection. A connection
// per pair would cost a thousand sockets at full market and, under the
// exchange's 300 new connections per 5 minutes, a quarter of an hour before
// the last book could even start; a hundred pairs to a connection need a
// handful. Pairs join and leave an open connection by SUBSCRIBE and
// UNSUBSCRIBE; a reconnection asks for its current pairs in the URL.
class DepthStreamHub : public QObject
{
    Q_OBJECT

public:
    static constexpr int kStreamsPerConnection = 100;
    // Control messages of one connection are gathered this long: the
    // exchange closes a connection that sends more than 5 messages a second.
    static constexpr int kSubscribeBatchMs = 400;

    // One hub per market serves every book of the process; its connections
    // open through `budget`, which must outlive the hub.
    DepthStreamHub(Market market, StreamBudget* budget, const Endpoints& endpoints, QObject* parent = nullptr);
    ~DepthStreamHub() override;

    // Applies to connections opened from now on.
    void setStreamsPerConnection(int streams);
    // Applies to connections created from now on.
    void setClock(const Clock* clock) { clock_ = clock ? clock : &Clock::system(); }

    // A book hears `connected` (on MarketBook::onConnected) once its stream
    // flows, `lost` when its connection goes, and every event of its stream.
    void add(MarketBook* book);
    void remove(MarketBook* book);

    int connectionCount() const { return int(connections_.size()); }
    int connectedCount() const;
    // The connection's index carrying a book's stream, or -1 (for tests).
    int connectionOf(const MarketBook* book) const;
    // When the connection carrying a flowing stream last delivered a frame,
    // on the monotonic clock; -1 when the stream does not flow.
    qint64 lastFrameMs(const QString& stream) const;
    // Connections given up because they fell silent, over the hub's life.
    int silentLosses() const;

private:
    struct Connection
    {
        DepthStream* stream = nullptr;
        QTimer* batch = nullptr;
        QHash<QString, QVector<QPointer<MarketBook>>> books; // by stream name
        QSet<QString> live;      // streams the server sends on this connection
        QStringList inUrl;       // the streams named by the socket's URL
        QStringList toSubscribe; // gathered for the next control message
        QStringList toUnsubscribe;
        QHash<qint64, QStringList> awaiting; // SUBSCRIBE ids not answered yet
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
    void onReply(Connection* c, qint64 id, bool ok, const QString& error);
    void sendBatch(Connection* c);
    void drop(Connection* c);
    static void notifyConnected(const QVector<QPointer<MarketBook>>& books);

    // Frames arrive by the thousand every second: they are read into these
    // rather than into fresh heap blocks each time.
    DepthEvent event_;
    char valueBuffer_[32 * 1024];
    char stackBuffer_[4 * 1024];

    Market market_;
    QPointer<StreamBudget> budget_;
    Endpoints endpoints_;
    const Clock* clock_ = &Clock::system();
    int silentLossesOfClosed_ = 0;
    int streamsPerConnection_ = kStreamsPerConnection;
    std::vector<std::unique_ptr<Connection>> connections_;
    QTimer* openSoon_;
    qint64 nextId_ = 1;
};
