#include "PairDecimals.h"

#include "PriceFormat.h"

#include <QJsonObject>

#include <cmath>

PairDecimals::Step PairDecimals::stepOf(const QJsonArray& filters)
{
    Step step;
    if (filters.isEmpty())
        return step;
    // Should the price filter ever move, it is still found by its type
    // rather than taking another filter's fields.
    QJsonObject price = filters.first().toObject();
    if (price.value(QLatin1String("filterType")).toString() != QLatin1String("PRICE_FILTER")) {
        for (const QJsonValue& f : filters) {
            const QJsonObject o = f.toObject();
            if (o.value(QLatin1String("filterType")).toString() == QLatin1String("PRICE_FILTER")) {
                price = o;
                break;
            }
        }
    }
    const QJsonValue tick = price.value(QLatin1String("tickSize"));
    if (tick.isDouble()) {
        step.tick = tick.toDouble();
        step.decimals = PriceFormat::decimalsOfTick(step.tick);
    } else {
        bool ok = false;
        const QString text = tick.toString();
        step.tick = text.toDouble(&ok); // C locale: a dot is the separator
        // The decimals come from the text itself: it is what the exchange
        // means, where the double is only near it.
        step.decimals = PriceFormat::decimalsOfTick(text);
        if (!ok)
            step.tick = 0;
    }
    // "nan" and "inf" parse too, but are no price step: a book built on one
    // would divide every price by it.
    if (!std::isfinite(step.tick) || !(step.tick > 0) || step.decimals < 0)
        step = Step();
    return step;
}

void PairDecimals::rebuild(const QJsonArray& symbols)
{
    QHash<QString, Step> steps;
    steps.reserve(symbols.size());
    for (const QJsonValue& value : symbols) {
        const QJsonObject element = value.toObject();
        const QString pair = element.value(QLatin1String("symbol")).toString().toUpper();
        if (pair.isEmpty())
            continue;
        steps.insert(pair, stepOf(element.value(QLatin1String("filters")).toArray()));
    }
    steps_.swap(steps);
}

PairDecimals::Step PairDecimals::step(const QString& pair) const
{
    // The program spells pairs as the exchange does, in upper case; only a
    // miss pays for the conversion.
    const auto it = steps_.constFind(pair);
    if (it != steps_.cend())
        return *it;
    return steps_.value(pair.toUpper());
}

QString PairDecimals::price(const QString& pair, double value) const
{
    return PriceFormat::price(value, decimals(pair));
}
