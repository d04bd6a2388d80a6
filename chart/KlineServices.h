#pragma once

class DepthStreamHub;
class RestClient;

// What the kline streams of one market use and do not own: the market's
// stream hub, which carries them on the connections it already keeps, and
// the market's paced REST client, through which their history is asked for.
struct KlineServices
{
    DepthStreamHub* hub = nullptr;
    RestClient* rest = nullptr;
};
