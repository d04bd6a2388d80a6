// The all-pairs 24-hour ticker reply of either market, as the wall
// journal's time-to-eat figure reads it.
#include "FuzzSupport.h"
#include "TickerVolume.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

TM_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const Market market = data[0] & 1 ? Market::Futures : Market::Spot;
    const QByteArray body = FuzzSupport::bytes(data + 1, size - 1);
    TickerVolume volumes(nullptr, nullptr);
    const bool read = volumes.read(market, body);
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (read != doc.isArray())
        __builtin_trap(); // taken exactly when the reply is an array of tickers
    if (!read)
        return 0;
    for (const QJsonValue& v : doc.array()) {
        const QString pair = v.toObject().value(QLatin1String("symbol")).toString();
        const double volume = volumes.quoteVolume(market, pair);
        // Whatever the reply says, a kept volume is a finite amount, and the
        // time to eat is a finite number of minutes or "unknown".
        if (!std::isfinite(volume) || volume < 0)
            __builtin_trap();
        const double minutes = TickerVolume::minutesToEat(1e6, volume);
        if (!(minutes == -1 || (std::isfinite(minutes) && minutes >= 0)))
            __builtin_trap();
    }
    return 0;
}
