#pragma once

#include "DepthLevel.h"

#include <QJsonArray>
#include <QJsonValue>

// Shared readers for the exchange's [price, quantity] pairs, which come as
// decimal strings (numbers are accepted too).
namespace DepthParse {

inline bool toNumber(const QJsonValue& v, double* out)
{
    if (v.isString()) {
        bool ok = false;
        *out = v.toString().toDouble(&ok);
        return ok;
    }
    if (v.isDouble()) {
        *out = v.toDouble();
        return true;
    }
    return false;
}

inline bool readLevels(const QJsonValue& value, DepthLevels* levels)
{
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    levels->clear();
    levels->reserve(size_t(array.size()));
    for (const QJsonValue& entry : array) {
        const QJsonArray pair = entry.toArray();
        DepthLevel level;
        if (pair.size() < 2 || !toNumber(pair.at(0), &level.price) || !toNumber(pair.at(1), &level.quantity)
            || level.price <= 0 || level.quantity < 0)
            return false;
        levels->push_back(level);
    }
    return true;
}

} // namespace DepthParse
