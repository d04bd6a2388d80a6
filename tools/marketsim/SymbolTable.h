#pragma once

#include "Decimal.h"
#include "MarketKind.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

// One listed pair as the exchange describes it.
struct SymbolInfo
{
    QString symbol;          // "BTCUSDT"
    QString status;          // "TRADING", "BREAK", "SETTLING", ...
    QString baseAsset;
    QString quoteAsset;
    QByteArray tickSizeText; // as listed, e.g. "0.01000000"
    QByteArray minPriceText;
    QByteArray maxPriceText;
    QByteArray stepSizeText;
    QByteArray minQtyText;
    QByteArray maxQtyText;
    QString pair;            // futures only
    QString contractType;    // futures only
    int pricePrecision = 8;
    int quantityPrecision = 8;
    Decimal::Step tick;
    Decimal::Step step;

    bool trading() const { return status == QLatin1String("TRADING"); }
};

// The symbol universe of one market, read from the trimmed exchangeInfo
// captures built into the program, and the exchangeInfo reply made from it.
class SymbolTable
{
public:
    // Loads the built-in list; when `only` is not empty the universe is cut to
    // those names (names the market does not list are reported in `missing`).
    bool load(MarketKind kind, const QStringList& only, QStringList* missing, QString* error);
    // Parses the tab-separated text (exposed for the loader and its checks).
    bool parse(MarketKind kind, const QByteArray& text, QString* error);

    MarketKind kind() const { return kind_; }
    const SymbolInfo* find(const QString& symbol) const;
    const QVector<SymbolInfo>& symbols() const { return symbols_; }

    // The full "exchangeInfo" reply, with the given server time.
    QByteArray exchangeInfo(qint64 serverTime, int weightLimit) const;

    // Changes what the table says of a listed pair (for the next reply):
    // its status, and its price step. False for a pair it does not list.
    bool update(const SymbolInfo& info);

private:
    void buildSymbolsJson();

    MarketKind kind_ = MarketKind::Spot;
    QVector<SymbolInfo> symbols_;
    QHash<QString, int> index_;
    QByteArray symbolsJson_; // the "symbols" array, built once
};
