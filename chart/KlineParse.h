#pragma once

#include "CandlesSymbol.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <rapidjson/document.h>

// Readers for the exchange's kline messages, small and free of state so that
// each can be fed arbitrary bytes on its own. A message is taken whole or not
// at all: a page with one unreadable row is refused rather than stored with
// a hole the chart would draw over.
namespace KlineParse {

// A klines reply: an array of rows [openTime, "open", "high", "low", "close",
// "volume", closeTime, "quoteVolume", trades, ...], oldest first. Fills
// `page` in the reply's order; a body that is not an array is refused.
bool readPage(const QByteArray& body, QVector<CandlesSymbol>* page, QString* error);

// A kline event ({"e":"kline",...,"k":{"t","T","o","c","h","l","v","q","n",...}}),
// read from the event object or from a whole frame (raw or in the combined
// stream's {"stream","data"} envelope).
bool readEvent(const rapidjson::Value& event, CandlesSymbol* candle, QString* error);
bool readEvent(const QByteArray& frame, CandlesSymbol* candle, QString* error);

} // namespace KlineParse
