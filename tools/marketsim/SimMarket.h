#pragma once

#include "MarketKind.h"
#include "PairState.h"
#include "SymbolTable.h"

#include <QHash>
#include <QObject>
#include <QTimer>

#include <map>
#include <memory>

struct SimOptions;

// One market (spot or futures): its symbol table, the pairs that have been
// touched so far (made on first use, so the whole universe costs nothing
// until someone asks), and the clock that moves the watched pairs and emits
// their stream events. Only pairs with a live stream subscription move on
// every step; others catch up in one jump when next asked for.
class SimMarket : public QObject
{
    Q_OBJECT
public:
    SimMarket(MarketKind kind, const SimOptions& options, QObject* parent = nullptr);

    bool load(QString* error);
    MarketKind kind() const { return kind_; }
    const SymbolTable& table() const { return table_; }
    // The exchange information lists the pair as it now is.
    void updateListing(const SymbolInfo& info) { table_.update(info); }
    int defaultDepthMs() const;

    // The pair, brought up to date; nullptr for a symbol the market does not list.
    PairState* pair(const QString& symbol);
    // The pairs made so far (asked for by any request or stream), by name.
    QStringList pairsInPlay() const;

    // A stream name got its first subscriber / lost its last one. Returns
    // false for names that carry no data here (unknown pair or kind).
    bool streamStarted(const QString& name);
    void streamStopped(const QString& name);
    int activePairs() const { return int(activeRefs_.size()); }
    // Keeps a pair moving without a subscriber (or stops doing so), as the
    // real market goes on while a client's link is down.
    void keepMoving(const QString& symbol, bool on);

    static qint64 now();

signals:
    void publish(const QString& stream, const QByteArray& event);
    void malformedDue(const QString& stream);

private slots:
    void onTick();

private:
    struct DepthStream
    {
        PairState* pair = nullptr;
        int intervalMs = 0;
    };
    struct KlineStream
    {
        PairState* pair = nullptr;
        QString interval;
        qint64 lastOpen = 0;
        qint64 nextDue = 0;
    };

    void retain(PairState* pair);
    void release(PairState* pair);

    MarketKind kind_;
    const SimOptions& options_;
    SymbolTable table_;
    std::map<QString, std::unique_ptr<PairState>> pairs_;
    QHash<PairState*, int> activeRefs_;
    QHash<PairState*, qint64> nextStep_;
    QHash<QString, DepthStream> depthStreams_;
    QHash<QString, KlineStream> klineStreams_;
    QHash<QString, PairState*> tradeStreams_;
    QTimer tick_;
};
