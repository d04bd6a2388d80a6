#pragma once

#include "HttpFrontend.h"

#include <QJsonObject>

class RestApi;
class SimMarket;
class StreamServer;

// The control interface a test drives while the simulator runs: faults
// (drops, gaps, malformed frames, REST failures and delays, short lifetimes),
// market moves (walls, price, pause), limit resets, and the true order book.
// Parameters come from the query string or a JSON object body; every answer
// is JSON. The endpoints are listed in README.md beside this file.
class ControlApi
{
public:
    struct Market
    {
        SimMarket* market = nullptr;
        RestApi* rest = nullptr;
        StreamServer* streams = nullptr;
    };

    ControlApi(const Market& spot, const Market& futures);

    HttpReply handle(const HttpCall& call);

private:
    HttpReply route(const QString& method, const QString& path, const QJsonObject& args);
    // The markets named by "market" ("spot", "futures", "both"; default both).
    bool markets(const QJsonObject& args, bool required, QList<Market*>* out, QString* error);
    HttpReply book(const QJsonObject& args);
    enum class WallAction { Place, Remove, Fill };
    HttpReply wall(const QJsonObject& args, WallAction action);
    HttpReply price(const QJsonObject& args);
    HttpReply status();

    Market spot_;
    Market futures_;
};
