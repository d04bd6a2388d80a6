#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// Exchange information as the exchange lists it, cut down to what the
// program reads: one "symbols" element per pair, its PRICE_FILTER first
// with the tick written as the exchange writes it ("0.01000000").
inline QJsonObject listedPair(const QString& pair, const QJsonValue& tickSize)
{
    return QJsonObject{{QStringLiteral("symbol"), pair},
                       {QStringLiteral("filters"),
                        QJsonArray{QJsonObject{{QStringLiteral("filterType"), QStringLiteral("PRICE_FILTER")},
                                               {QStringLiteral("tickSize"), tickSize}}}}};
}
