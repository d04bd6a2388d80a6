#pragma once

#include "DepthStreamHub.h"
#include "Endpoints.h"
#include "ExchangeTime.h"
#include "Market.h"
#include "MarketFeed.h"
#include "RestClient.h"
#include "StreamBudget.h"
#include "TelegramOutbox.h"

// The program's process-wide services, made once where the program is put
// together and handed to what uses them. Members are created in declaration
// order and destroyed in the reverse: a stream hub opens its connections
// through the budget, so it is declared after it and goes before it.
// Nothing here writes the store; the objects that do are owned after it by
// the main window and go first.
class Services
{
public:
    explicit Services(const Endpoints& endpoints);
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    const Endpoints& endpoints() const { return endpoints_; }
    StreamBudget* streamBudget() { return &streamBudget_; }
    RestClient* rest(Market market) { return market == Market::Spot ? &spotRest_ : &futuresRest_; }
    DepthStreamHub* hub(Market market) { return market == Market::Spot ? &spotHub_ : &futuresHub_; }
    MarketFeed feed(Market market) { return {rest(market), hub(market)}; }
    TelegramOutbox* telegram() { return &telegram_; }
    const TelegramOutbox* telegram() const { return &telegram_; }
    // The exchange's time, as its REST replies of both markets tell it.
    const ExchangeTime* exchangeTime() const { return &exchangeTime_; }

private:
    Endpoints endpoints_;
    ExchangeTime exchangeTime_;
    // One per host: Qt gives each network manager a thread and a connection
    // pool, and the exchange counts weight per address.
    RestClient spotRest_;
    RestClient futuresRest_;
    // Every stream connection of the program asks this budget first.
    StreamBudget streamBudget_;
    DepthStreamHub spotHub_;
    DepthStreamHub futuresHub_;
    TelegramOutbox telegram_;
};
