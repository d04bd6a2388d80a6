#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;

// Everything the command line can set. Defaults are the exchange's figures.
struct SimOptions
{
    QString host = QStringLiteral("127.0.0.1");
    int spotRestPort = 0;
    int futuresRestPort = 0;
    int spotStreamPort = 0;
    int futuresStreamPort = 0;
    int controlPort = 0;
    QString tlsCert; // both set: REST and streams speak TLS
    QString tlsKey;
    int httpThreads = 32;

    quint64 seed = 1;
    QStringList symbols; // empty: the whole universe

    // Market motion.
    int stepMs = 100;
    double volatility = 3.0;  // daily, in percent
    double wallMinutes = 3.0; // typical time a wall stands

    // Stream cadence.
    int spotDepthMs = 1000;
    int futuresDepthMs = 250;
    int klineMs = 1000;

    // REST limits.
    int spotWeightLimit = 6000;
    int futuresWeightLimit = 2400;
    int weightWindowMs = 60000;
    int banSeconds = 120;

    // Stream limits.
    int connectionLimit = 300;
    int connectionWindowS = 300;
    int maxStreams = 1024;
    int spotMessageRate = 5;
    int futuresMessageRate = 10;
    int spotPingMs = 20000;
    int spotPongTimeoutMs = 60000;
    int futuresPingMs = 180000;
    int futuresPongTimeoutMs = 600000;
    double lifetimeS = 86400;

    // Faults from the start.
    int restFaultStatus = 0;   // answer REST with this status ...
    int restFaultCount = 0;    // ... this many times (-1: always)
    int restDelayMs = 0;       // answer every REST request this late
    int gapEvery = 0;          // swallow every Nth depth event of a stream
    int malformedEvery = 0;    // follow every Nth depth event with a broken frame
    int dropEveryS = 0;        // drop every stream connection this often
    int shutdownGraceMs = 0;   // ... spot ones this long after their shutdown notice
    QStringList dropSymbols;   // ... only those carrying these pairs (empty: all)
    QStringList prices;        // "market:SYMBOL:price", set before the servers listen
    QStringList walls;         // "market:SYMBOL:side:price:quantity", placed after the prices

    bool tls() const { return !tlsCert.isEmpty() && !tlsKey.isEmpty(); }

    // Parses the application's arguments; on an error prints it and returns
    // false (`--help` prints the usage and exits).
    static bool parse(const QCoreApplication& app, SimOptions* options, QString* error);
};
