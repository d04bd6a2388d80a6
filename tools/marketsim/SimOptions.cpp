/*
 * Turns the command line into a SimOptions. Every integer flag is one row in kIntFlags, holding
 * its name, help, target member and minimum, so registration, default display and validation all
 * read the same row. parse registers those rows and the string, double and repeatable flags, each
 * with the member's current value as its default. It then reads them back in a fixed order and
 * returns false at the first bad value, with the message in *error. An absent flag leaves whatever
 * the struct passed in already holds.
 */
#include "SimOptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace {

// One integer option. field points to a SimOptions member, so a single loop can both show its
// current value as the default and store the parsed value. minimum is inclusive.
struct IntFlag
{
    const char* name;
    const char* help;
    int SimOptions::*field;
    int minimum;
};

// The minimums follow each value's meaning. 0 is allowed where it means "any free port" or
// "never". -1 is allowed only for rest-fault-count, where it means all requests. Intervals, limits
// and counts that must be positive start at 1.
const IntFlag kIntFlags[] = {
    {"spot-rest-port", "Port of the spot REST API (0: any free port).", &SimOptions::spotRestPort, 0},
    {"futures-rest-port", "Port of the futures REST API (0: any free port).", &SimOptions::futuresRestPort, 0},
    {"spot-stream-port", "Port of the spot streams (0: any free port).", &SimOptions::spotStreamPort, 0},
    {"futures-stream-port", "Port of the futures streams (0: any free port).", &SimOptions::futuresStreamPort, 0},
    {"control-port", "Port of the control interface (0: any free port).", &SimOptions::controlPort, 0},
    {"http-threads", "Worker threads of each HTTP server.", &SimOptions::httpThreads, 1},
    {"step-ms", "How often an active pair's market moves, in ms.", &SimOptions::stepMs, 1},
    {"spot-depth-ms", "Interval of spot <pair>@depth events, in ms.", &SimOptions::spotDepthMs, 1},
    {"futures-depth-ms", "Interval of futures <pair>@depth events, in ms.", &SimOptions::futuresDepthMs, 1},
    {"kline-ms", "Interval of kline events, in ms.", &SimOptions::klineMs, 1},
    {"spot-weight-limit", "Spot REST weight allowed per client IP per window.", &SimOptions::spotWeightLimit, 1},
    {"futures-weight-limit", "Futures REST weight allowed per client IP per window.", &SimOptions::futuresWeightLimit, 1},
    {"weight-window-ms", "Length of the rolling weight window, in ms.", &SimOptions::weightWindowMs, 1},
    {"ban-seconds", "First ban (418) for a client that goes on after a 429; doubles for repeat offenders, up to 3 days.", &SimOptions::banSeconds, 1},
    {"connection-limit", "New stream connections allowed per client IP per window (each market).", &SimOptions::connectionLimit, 1},
    {"connection-window-s", "Length of the new-connection window, in seconds.", &SimOptions::connectionWindowS, 1},
    {"max-streams", "Streams allowed on one connection.", &SimOptions::maxStreams, 1},
    {"spot-message-rate", "Incoming messages per second a spot connection may send before it is closed.", &SimOptions::spotMessageRate, 1},
    {"futures-message-rate", "Incoming messages per second a futures connection may send before it is closed.", &SimOptions::futuresMessageRate, 1},
    {"spot-ping-ms", "Ping interval of spot connections, in ms.", &SimOptions::spotPingMs, 1},
    {"spot-pong-timeout-ms", "A spot connection with no pong for this long is closed, in ms.", &SimOptions::spotPongTimeoutMs, 1},
    {"futures-ping-ms", "Ping interval of futures connections, in ms.", &SimOptions::futuresPingMs, 1},
    {"futures-pong-timeout-ms", "A futures connection with no pong for this long is closed, in ms.", &SimOptions::futuresPongTimeoutMs, 1},
    {"rest-fault-status", "Fault: answer REST requests with this HTTP status (e.g. 500, 503, 429).", &SimOptions::restFaultStatus, 0},
    {"rest-fault-count", "Fault: how many REST requests get --rest-fault-status (-1: all).", &SimOptions::restFaultCount, -1},
    {"rest-delay-ms", "Fault: answer every REST request this many ms late.", &SimOptions::restDelayMs, 0},
    {"gap-every", "Fault: swallow every Nth depth event of each stream, so ids skip (0: never).", &SimOptions::gapEvery, 0},
    {"malformed-every", "Fault: after every Nth depth event send a malformed frame (0: never).", &SimOptions::malformedEvery, 0},
    {"drop-every-s", "Fault: drop every stream connection this often, in seconds (0: never).", &SimOptions::dropEveryS, 0},
    {"shutdown-grace-ms", "Fault: --drop-every-s closes spot connections this long after their serverShutdown notice.", &SimOptions::shutdownGraceMs, 0},
};

} // namespace

bool SimOptions::parse(const QCoreApplication& app, SimOptions* o, QString* error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Market simulator: a stand-in for Binance public market data (spot and USD-M futures) on loopback.\n"
        "Prints one JSON line with the base URLs when it listens. The control interface is described in "
        "tools/marketsim/README.md."));
    parser.addHelpOption();
    // The default shown in --help and returned when the flag is absent is the member's current
    // value.
    parser.addOption({QStringLiteral("host"), QStringLiteral("Address to listen on."), QStringLiteral("address"), o->host});
    parser.addOption({QStringLiteral("seed"), QStringLiteral("Seed of prices, books and walls (runs repeat)."), QStringLiteral("n"), QString::number(o->seed)});
    // symbols has no default text; it is applied later only if set, so an absent flag keeps the
    // existing list.
    parser.addOption({QStringLiteral("symbols"), QStringLiteral("Comma-separated pairs to keep (both markets); default: the whole universe."), QStringLiteral("list")});
    parser.addOption({QStringLiteral("volatility"), QStringLiteral("Daily price volatility in percent."), QStringLiteral("pct"), QString::number(o->volatility)});
    parser.addOption({QStringLiteral("wall-minutes"), QStringLiteral("Typical time a wall stands, in minutes."), QStringLiteral("min"), QString::number(o->wallMinutes)});
    parser.addOption({QStringLiteral("lifetime-s"), QStringLiteral("Stream connection lifetime, in seconds."), QStringLiteral("s"), QString::number(o->lifetimeS)});
    parser.addOption({QStringLiteral("tls-cert"), QStringLiteral("PEM certificate: serve https:// and wss:// (with --tls-key)."), QStringLiteral("file")});
    parser.addOption({QStringLiteral("tls-key"), QStringLiteral("PEM private key for --tls-cert."), QStringLiteral("file")});
    parser.addOption({QStringLiteral("drop-symbols"), QStringLiteral("Fault: --drop-every-s drops only the connections carrying these comma-separated pairs."), QStringLiteral("list")});
    parser.addOption({QStringLiteral("price"), QStringLiteral("Fault: move a pair's price at start, e.g. spot:BTCUSDT:29950.5 (repeatable)."), QStringLiteral("market:SYMBOL:price")});
    parser.addOption({QStringLiteral("wall"), QStringLiteral("Fault: place a wall at start, e.g. futures:ETHUSDT:bid:1990:800 (repeatable; quantity 0 removes the level)."), QStringLiteral("market:SYMBOL:side:price:quantity")});
    // The default is the member printed in decimal. An untouched flag therefore parses back to the
    // same number and passes its own minimum.
    for (const IntFlag& f : kIntFlags)
        parser.addOption({QString::fromLatin1(f.name), QString::fromLatin1(f.help), QStringLiteral("n"), QString::number(o->*(f.field))});

    // parse rather than process: an unknown option or a missing value comes back as an error
    // string instead of ending the program.
    if (!parser.parse(app.arguments())) {
        *error = parser.errorText();
        return false;
    }
    // showHelp prints the usage and exits the process with status 0, so parse does not return on
    // --help.
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    // The simulator takes no positional arguments. Only the first stray one is named in the
    // message.
    if (!parser.positionalArguments().isEmpty()) {
        *error = QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first());
        return false;
    }

    for (const IntFlag& f : kIntFlags) {
        const QString name = QString::fromLatin1(f.name);
        bool ok = false;
        // toInt fails on text such as "1.5", "abc" or a value outside int range, and that is
        // reported like a value below the minimum.
        const int value = parser.value(name).toInt(&ok);
        if (!ok || value < f.minimum) {
            *error = QStringLiteral("--%1 needs a whole number of at least %2").arg(name).arg(f.minimum);
            return false;
        }
        // Writes through the pointer to member into the caller's struct. Earlier rows stay written
        // even if a later row fails.
        o->*(f.field) = value;
    }
    bool ok = false;
    // The seed is read as an unsigned 64-bit number; text that does not convert fails here.
    o->seed = parser.value(QStringLiteral("seed")).toULongLong(&ok);
    if (!ok) {
        *error = QStringLiteral("--seed needs a whole non-negative number");
        return false;
    }
    const struct { const char* name; double* field; double minimum; } doubles[] = {
        {"volatility", &o->volatility, 0.0},
        {"wall-minutes", &o->wallMinutes, 0.01},
        {"lifetime-s", &o->lifetimeS, 0.001},
    };
    for (const auto& d : doubles) {
        const double value = parser.value(QString::fromLatin1(d.name)).toDouble(&ok);
        if (!ok || value < d.minimum) {
            *error = QStringLiteral("--%1 needs a number of at least %2").arg(QString::fromLatin1(d.name)).arg(d.minimum);
            return false;
        }
        *d.field = value;
    }
    o->host = parser.value(QStringLiteral("host"));
    o->tlsCert = parser.value(QStringLiteral("tls-cert"));
    o->tlsKey = parser.value(QStringLiteral("tls-key"));
    // Exactly one of the pair given is an error. Neither given means plain HTTP and ws; both given
    // is what tls() checks.
    if (o->tlsCert.isEmpty() != o->tlsKey.isEmpty()) {
        *error = QStringLiteral("--tls-cert and --tls-key go together");
        return false;
    }
    // SkipEmptyParts drops empty entries, so "BTCUSDT,,ETHUSDT," yields two names. The names are
    // not upper-cased or checked against a market here.
    if (parser.isSet(QStringLiteral("symbols")))
        o->symbols = parser.value(QStringLiteral("symbols")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (parser.isSet(QStringLiteral("drop-symbols")))
        o->dropSymbols = parser.value(QStringLiteral("drop-symbols")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Only the shape is checked here; the markets judge the values once loaded.
    const struct { const char* name; QStringList* field; int fields; } placements[] = {
        {"price", &o->prices, 3},
        {"wall", &o->walls, 5},
    };
    for (const auto& p : placements) {
        const QString name = QString::fromLatin1(p.name);
        for (const QString& value : parser.values(name)) {
            // Only the number of ':'-separated parts is checked. "spot:BTCUSDT:29950.5" has the 3
            // that --price needs, and a value with an extra colon fails.
            if (value.split(QLatin1Char(':')).size() != p.fields) {
                *error = QStringLiteral("--%1 %2: expected %3").arg(name, value,
                    p.fields == 3 ? QStringLiteral("market:SYMBOL:price") : QStringLiteral("market:SYMBOL:side:price:quantity"));
                return false;
            }
            // values() returns every occurrence in command-line order. Appending keeps that order,
            // and with it the order in which placements are applied later.
            p.field->append(value);
        }
    }
    return true;
}
