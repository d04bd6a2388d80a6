/*
 * Builds each market's REST client and stream hub, the stream budget they share, and the Telegram
 * outbox, all from one stored copy of the endpoints.
 */
#include "Services.h"

// The members take endpoints_, the stored copy: it is declared first, so it is built before any
// client or hub reads it.
Services::Services(const Endpoints& endpoints)
    : endpoints_(endpoints)
    , spotRest_(endpoints_, Market::Spot, RestClient::defaultBudget(Market::Spot))
    , futuresRest_(endpoints_, Market::Futures, RestClient::defaultBudget(Market::Futures))
    , spotHub_(Market::Spot, &streamBudget_, endpoints_)
    , futuresHub_(Market::Futures, &streamBudget_, endpoints_)
    , telegram_(endpoints_)
{
    spotRest_.setExchangeTime(&exchangeTime_);
    futuresRest_.setExchangeTime(&exchangeTime_);
}
