/*
 * Keeps each market's density list in step with the scans and with the watch lists. It also holds
 * each market's exchange information, together with the price steps and pair statuses taken from
 * it. Densities are matched by pair and side: a match is updated in place and keeps its age unless
 * its price moved, and a record with no match is appended. The single-record setters prune to the
 * watch list after each merge, while mergeAll leaves pruning to its caller. Statuses and price
 * steps are rebuilt together on each setExchangeInfo, so lookups never mix two loads.
 */
#include "Data.h"

#include <QJsonObject>
#include <QMultiHash>
#include <QSet>

#include <algorithm>
#include <cmath>

void Data::setSymbol(const Symbol& symbol)
{
    merge(spots, symbol);
    // Pruning follows every merge, so a record for a pair that is not watched is appended and then
    // dropped at once; with no watch list, the list ends up empty.
    eraseSpots();
}

void Data::setSymbolFutures(const Symbol& symbol)
{
    merge(futures, symbol);
    eraseFutures();
}

void Data::eraseSpots()
{
    prune(spots, listSpot);
}

void Data::eraseFutures()
{
    prune(futures, listFutures);
}

double Data::getTecPriceSpot(const QString& pair) const
{
    return tecPrice(spots, pair);
}

double Data::getTecPriceFuture(const QString& pair) const
{
    return tecPrice(futures, pair);
}

const PairDecimals& Data::decimals(Market market) const
{
    return market == Market::Spot ? decimalsSpot : decimalsFutures;
}

void Data::setExchangeInfo(Market market, const QJsonArray& symbols)
{
    // The market is chosen once; its array, price steps and statuses are then replaced together.
    const bool spot = market == Market::Spot;
    (spot ? infoSpot : infoFutures) = symbols;
    (spot ? decimalsSpot : decimalsFutures).rebuild(symbols);
    QHash<QString, QString>& statuses = spot ? statusSpot_ : statusFutures_;
    // Cleared first, so a pair the new information no longer names drops out.
    statuses.clear();
    statuses.reserve(symbols.size());
    for (const QJsonValue& value : symbols) {
        const QJsonObject element = value.toObject();
        const QString name = element.value(QLatin1String("symbol")).toString();
        // Keyed in upper case, and pairInfo() upper-cases its query, so "btcusdt" finds "BTCUSDT".
        // An element without a status is stored with an empty one, which trading() accepts.
        if (!name.isEmpty())
            statuses.insert(name.toUpper(), element.value(QLatin1String("status")).toString());
    }
}

Data::PairInfo Data::pairInfo(Market market, const QString& pair) const
{
    const QHash<QString, QString>& statuses = market == Market::Spot ? statusSpot_ : statusFutures_;
    const QString name = pair.toUpper();
    const auto it = statuses.constFind(name);
    PairInfo info;
    // An unknown pair returns the defaults: not listed, no status, tick 0.
    if (it == statuses.cend())
        return info;
    info.listed = true;
    info.status = it.value();
    info.tickSize = decimals(market).step(name).tick;
    return info;
}

double Data::getTickSizeSpot(const QString& pair) const
{
    return decimalsSpot.step(pair).tick;
}

double Data::getTickSizeFutures(const QString& pair) const
{
    return decimalsFutures.step(pair).tick;
}

void Data::update(Symbol& entry, const Symbol& symbol)
{
    // A wall that moved is a new wall and gets a fresh time; one that
    // stayed keeps its age. The repeat countdown belongs to the signal
    // sender and is never reset by a scan.
    if (entry.price != symbol.price) {
        // The age is renewed only together with a price change.
        entry.since = symbol.since;
        entry.price = symbol.price;
    }
    entry.volumeDollar = symbol.volumeDollar;
    entry.tecPrice = symbol.tecPrice;
    entry.quantity = symbol.quantity;
    entry.timesTypical = symbol.timesTypical;
    entry.confirmed = symbol.confirmed;
    entry.confirmedSteadyMs = symbol.confirmedSteadyMs;
}

void Data::merge(QVector<Symbol>& list, const Symbol& symbol)
{
    bool matched = false;
    for (Symbol& entry : list) {
        // Every entry of the same pair and side is updated, not only the first.
        if (entry.side != symbol.side || entry.symbol != symbol.symbol)
            continue;
        matched = true;
        update(entry, symbol);
    }
    if (!matched)
        list.append(symbol);
}

void Data::mergeAll(QVector<Symbol>& list, const QVector<Symbol>& records)
{
    // Maps each pair name to its positions in the list. It is a multi-hash because the bid and the
    // ask of a pair share one name.
    QMultiHash<QString, int> bySymbol;
    bySymbol.reserve(list.size() + records.size());
    for (int i = 0; i < list.size(); ++i)
        bySymbol.insert(list.at(i).symbol, i);
    for (const Symbol& symbol : records) {
        bool matched = false;
        // Walks only the entries filed under this pair, stopping when the key changes.
        for (auto it = bySymbol.constFind(symbol.symbol); it != bySymbol.cend() && it.key() == symbol.symbol; ++it) {
            Symbol& entry = list[it.value()];
            if (entry.side != symbol.side)
                continue;
            matched = true;
            update(entry, symbol);
        }
        if (!matched) {
            // An appended record is indexed at once, so a later record of the same pair and side
            // in the same batch updates it, just as merging one by one would.
            bySymbol.insert(symbol.symbol, list.size());
            list.append(symbol);
        }
    }
}

void Data::prune(QVector<Symbol>& list, const QStringList* watched)
{
    // A store without a watch list watches nothing.
    if (!watched || watched->isEmpty()) {
        list.clear();
        return;
    }
    // The scanners merge every pair on every tick, so the lookup must not be
    // quadratic in the size of the watch list.
    const QSet<QString> keep(watched->cbegin(), watched->cend());
    const auto stale = [&keep](const Symbol& s) { return !keep.contains(s.symbol); };
    // When nothing is stale, the list is left untouched.
    if (std::none_of(list.cbegin(), list.cend(), stale))
        return;
    // remove_if keeps the surviving densities in their order.
    list.erase(std::remove_if(list.begin(), list.end(), stale), list.end());
}

double Data::tecPrice(const QVector<Symbol>& list, const QString& pair)
{
    for (const Symbol& entry : list) {
        if (entry.symbol == pair)
            return entry.tecPrice;
    }
    return 0;
}
