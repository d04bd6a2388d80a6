#pragma once

#include "CandleNews.h"
#include "DbCandle.h"
#include "Market.h"
#include "PairDecimals.h"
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
    // "symbols" of each market's exchange information, taken in through
    // setExchangeInfo so that the price steps below follow them.
    QJsonArray infoSpot;
    QJsonArray infoFutures;
    // Each pair's price step, from the same information; every price the
    // program shows, sends or logs is written at its pair's tick.
    PairDecimals decimalsSpot;
    PairDecimals decimalsFutures;
    // Candle lists of the charts. Append-only: a list's position is its
    // identity for the program's life, so nothing is ever removed or moved.
    QVector<DbCandle> candlesSpot;
    QVector<DbCandle> candlesFutures;
    // Told by the streams whenever they change one of those lists.
    CandleNews candleNews;
    // The chart layout manager; it reads the templates when the store is made.
    SetChart setChart;

    void setList(QStringList* list) { listSpot = list; }
    void setListFutures(QStringList* list) { listFutures = list; }

    // Merges one density into its market's list, then prunes that list to
    // the watch list.
    void setSymbol(const Symbol& symbol);
    void setSymbolFutures(const Symbol& symbol);
    // Drops the densities whose pair is no longer watched.
    void eraseSpots();
    void eraseFutures();

    // Takes in one market's exchange information (its "symbols" array), on
    // every load and reload (every hour), and rebuilds that market's price
    // steps and pair statuses with it.
    void setExchangeInfo(Market market, const QJsonArray& symbols);
    const QJsonArray& exchangeInfo(Market market) const { return market == Market::Spot ? infoSpot : infoFutures; }
    const PairDecimals& decimals(Market market) const;

    // What the exchange information says of one pair.
    struct PairInfo
    {
        bool listed = false;
        QString status;      // "TRADING", "BREAK", "SETTLING", ...
        double tickSize = 0; // 0: none usable
        // An element without a status counts as trading: the exchange always
        // sends one, and a list trimmed by hand that drops it must not stop
        // every book.
        bool trading() const { return listed && (status.isEmpty() || status == QLatin1String("TRADING")); }
    };
    // A pair of the market, matched in any case; not `listed` when the
    // exchange information does not name it (or has not loaded).
    PairInfo pairInfo(Market market, const QString& pair) const;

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

    // Each pair's status, by upper-case name, from the same information.
    QHash<QString, QString> statusSpot_;
    QHash<QString, QString> statusFutures_;
};
