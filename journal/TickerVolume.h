#pragma once

#include "Market.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class QTimer;
class RestClient;

// Each pair's quote volume of the last 24 hours, from the exchange's
// all-pairs 24-hour ticker of each market, asked for once every five minutes
// through the market's paced REST client.
class TickerVolume : public QObject
{
    Q_OBJECT

public:
    // Request weights of the all-pairs ticker (no "symbol" parameter).
    static constexpr int kSpotWeight = 80;
    static constexpr int kFuturesWeight = 40;
    static constexpr int kIntervalMs = 5 * 60 * 1000;

    TickerVolume(RestClient* spot, RestClient* futures, QObject* parent = nullptr);

    // Asks after `firstDelayMs` (0: at once), then every five minutes.
    void start(int firstDelayMs = 0);
    QTimer* timer() const { return timer_; }

    // The pair's 24-hour quote volume, 0 when not known.
    double quoteVolume(Market market, const QString& pair) const;
    // Minutes the market needs to trade `dollars` at its 24-hour average
    // rate; -1 when the volume is not known.
    static double minutesToEat(double dollars, double quoteVolume24h);

    // Reads a ticker reply; false (and nothing changed) for one that is not
    // an array of tickers.
    bool read(Market market, const QByteArray& body, QString* error = nullptr);

public slots:
    void fetch();

signals:
    void updated(Market market);

private:
    void fetch(Market market);

    QPointer<RestClient> spot_;
    QPointer<RestClient> futures_;
    QTimer* timer_;
    QHash<QString, double> volumes_[2];
    bool inFlight_[2] = {false, false};
};
