/*
 * Turns one pair's aggTrade events into Trade values for the sink and counts interruptions. A lost
 * connection while flowing and each unreadable event both raise the break count, whose change
 * tells that trades may be missing.
 */
#include "TradeStream.h"

#include "DepthParse.h"
#include "Log.h"

#include <cstring>

TradeStream::TradeStream(Market market, const QString& pair, Sink sink, QObject* parent)
    : StreamListener(parent)
    , market_(market)
    , pair_(pair)
    , name_(pair.toLower() + QStringLiteral("@aggTrade"))
    , sink_(std::move(sink))
{
}

void TradeStream::streamLost()
{
    // A loss while not flowing adds nothing, so repeated losses before a reconnect count once.
    if (flowing_)
        ++breaks_;
    flowing_ = false;
}

bool TradeStream::read(const rapidjson::Value& event, Trade* trade)
{
    if (!event.IsObject())
        return false;
    // Events of any other type, or with a type that is not a string, are refused before any other
    // field is read.
    const auto kind = event.FindMember("e");
    if (kind == event.MemberEnd() || !kind->value.IsString() || std::strcmp(kind->value.GetString(), "aggTrade") != 0)
        return false;
    const auto price = event.FindMember("p");
    const auto quantity = event.FindMember("q");
    const auto maker = event.FindMember("m");
    if (price == event.MemberEnd() || quantity == event.MemberEnd() || maker == event.MemberEnd()
        || !maker->value.IsBool())
        return false;
    // Read as the depth events are, so that a trade's price equals its level's.
    if (!DepthParse::toNumber(price->value, &trade->price) || !DepthParse::toNumber(quantity->value, &trade->quantity)
        || !(trade->price > 0) || !(trade->quantity >= 0))
        return false;
    trade->buyerMaker = maker->value.GetBool();
    const auto time = event.FindMember("T");
    // A missing or non-integer time leaves 0.
    trade->timeMs = time != event.MemberEnd() && time->value.IsInt64() ? time->value.GetInt64() : 0;
    return true;
}

void TradeStream::streamEvent(const rapidjson::Value& event)
{
    Trade trade;
    // Only the first unreadable event is logged, while each one adds a break.
    if (!read(event, &trade)) {
        // A trade that cannot be read is a trade missed: its wall's fills
        // are no longer known in full.
        if (malformed_++ == 0)
            qCWarning(lcJournal).noquote() << pair_ << marketLetter(market_) << "ignoring an unreadable trade event";
        ++breaks_;
        return;
    }
    sink_(trade);
}
