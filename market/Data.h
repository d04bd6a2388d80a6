#pragma once

#include "DbCandle.h"
#include "Market.h"
#include "SetChart.h"
#include "Symbol.h"
#include "SymbolLebel.h"

#include <QHash>
#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <QVector>

class OrderBook;
class OrderBookF;

// The one in-memory store every part of the program shares. It lives on the
// GUI thread for the whole run; readers and writers take turns between events,
// so nothing here is locked. Members are public: the scanners, the table, the
// Telegram senders and the charts read and write them directly.
class Data
{
public:
    Data() = default;
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;

    QVector<Symbol> spots;              // spot densities, one per (pair, side)
    QVector<Symbol> futures;            // futures densities, one per (pair, side)
    QVector<SymbolLebel> levelsSpot;    // the user's spot price-level alerts
    QVector<SymbolLebel> levelsFutures; // the user's futures price-level alerts
    QVector<OrderBook*> booksSpot;      // live spot books, created and deleted by the scanner
    QVector<OrderBookF*> booksFutures;  // live futures books, likewise
    QStringList* listSpot = nullptr;    // spot watch list, owned by the main window
    QStringList* listFutures = nullptr; // futures watch list, owned by the main window
    // "symbols" of the spot and futures exchange information. Written
    // through setExchangeInfo, which also indexes them by pair.
    QJsonArray infoSpot;
    QJsonArray infoFutures;
    // Candle lists of the charts. Append-only: a list's position is its
    // identity for the program's life, so nothing is ever removed or moved.
    QVector<DbCandle> candlesSpot;
    QVector<DbCandle> candlesFutures;
    // The chart layout manager; it reads the templates when the store is made.
    SetChart setChart;

    // What the exchange information says of one pair.
    struct PairInfo
    {
        QString status;      // "TRADING", "BREAK", "SETTLING", ...
        double tickSize = 0; // 0: none usable
        // An element without a status counts as trading: the exchange always
        // sends one, and a list trimmed by hand that drops it must not stop
        // every book.
        bool trading() const { return status.isEmpty() || status == QLatin1String("TRADING"); }
    };

    // Replaces a market's exchange information (loaded again every hour)
    // and its index by pair.
    void setExchangeInfo(Market market, const QJsonArray& symbols);
    const QJsonArray& exchangeInfo(Market market) const { return market == Market::Spot ? infoSpot : infoFutures; }
    // A pair of the market's exchange information, in any case; null when it
    // is not listed (or nothing has loaded).
    const PairInfo* pairInfo(Market market, const QString& pair) const;

    void setList(QStringList* list) { listSpot = list; }
    void setListFutures(QStringList* list) { listFutures = list; }

    // Merges one density into its market's list, then prunes that list to
    // the watch list.
    void setSymbol(const Symbol& symbol);
    void setSymbolFutures(const Symbol& symbol);
    // Drops the densities whose pair is no longer watched.
    void eraseSpots();
    void eraseFutures();

    // Reference price of the first density of the pair (either side), or 0.
    double getTecPriceSpot(const QString& pair) const;
    double getTecPriceFuture(const QString& pair) const;
    // Price step of a pair from the exchange information, or 0 while it has
    // not loaded or the pair is unknown. The pair is matched in any case.
    double getTickSizeSpot(const QString& pair) const;
    double getTickSizeFutures(const QString& pair) const;

    // The same rules on any list, for the twins above and for tests.
    static void merge(QVector<Symbol>& list, const Symbol& symbol);
    // A scan's records at once: the same as merging them one by one in
    // order, but found through an index instead of a walk of the list each.
    static void mergeAll(QVector<Symbol>& list, const QVector<Symbol>& records);
    static void prune(QVector<Symbol>& list, const QStringList* watched);
    static double tecPrice(const QVector<Symbol>& list, const QString& pair);

private:
    static void update(Symbol& entry, const Symbol& symbol);

    // By pair name in upper case; where a name is listed twice the later
    // element wins.
    QHash<QString, PairInfo> pairsSpot_;
    QHash<QString, PairInfo> pairsFutures_;
};
