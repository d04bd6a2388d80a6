#pragma once

#include <QStringList>
#include <QtGlobal>

// Binance kline intervals ("1s" ... "1M"; seconds on spot only) and their
// calendar: seconds, minutes, hours
// and days are aligned to the epoch, weeks start on Monday 00:00 UTC and
// months on the first day of the month, as on the exchange.
namespace Interval {

const QStringList& all();
bool isValid(const QString& name);
// Spot alone serves one-second candles.
bool isValidOn(const QString& name, bool spot);
// The typical length in milliseconds (a month counts 30 days).
qint64 nominalMs(const QString& name);
// Open time of the candle that contains time t.
qint64 openOf(const QString& name, qint64 t);
// Open time of the candle after the one that opens at `open`.
qint64 nextOpen(const QString& name, qint64 open);
// Open time of the candle before the one that opens at `open`.
qint64 previousOpen(const QString& name, qint64 open);

} // namespace Interval
