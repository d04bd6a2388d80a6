#pragma once

class DepthStreamHub;
class RestClient;

// Where the order books of one market get their data: the market's REST
// client for snapshots and its stream hub for events. Both are made once
// where the program is put together and outlive every book.
struct MarketFeed
{
    RestClient* rest = nullptr;
    DepthStreamHub* hub = nullptr;
};
