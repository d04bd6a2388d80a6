#pragma once

#include <QHash>
#include <QJsonArray>
#include <QString>

// The price step of every pair of one market, as the exchange information
// gives it, kept by name so that each price the program writes finds its
// pair's decimals at once instead of searching the exchange information.
// The store rebuilds it whenever that information is (re)loaded.
class PairDecimals
{
public:
    struct Step
    {
        double tick = 0;    // 0: unknown
        int decimals = -1;  // -1: unknown
    };

    // The price step of one element of "symbols": the tick of its
    // PRICE_FILTER, which the exchange lists first.
    static Step stepOf(const QJsonArray& filters);

    // Replaces every step with those of the "symbols" array. When a pair is
    // listed twice, the last listing holds.
    void rebuild(const QJsonArray& symbols);

    // The step of a pair, matched in any case; unknown when it is not listed.
    Step step(const QString& pair) const;
    int decimals(const QString& pair) const { return step(pair).decimals; }
    // A price of the pair at its tick (see PriceFormat::price).
    QString price(const QString& pair, double value) const;
    int size() const { return int(steps_.size()); }

private:
    QHash<QString, Step> steps_; // by upper-case pair
};
