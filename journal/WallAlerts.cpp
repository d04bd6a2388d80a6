/*
 * Sends a Telegram message when a journalled wall ends and wall messages are switched on. deserves
 * applies the bot filter's dollar minimum for the wall's market, then passes every eaten wall but
 * only those pulled walls whose last distance lies within the bot's maximum. message builds the
 * text, and sent is emitted once the sender accepts it.
 */
#include "WallAlerts.h"

#include "BotFilter.h"
#include "Data.h"
#include "JournalOptions.h"
#include "PriceFormat.h"
#include "SendTelegram.h"
#include "TelegramFormat.h"
#include "WallJournalModel.h"

WallAlerts::WallAlerts(TelegramOutbox* outbox, const BotFilter* bot, const JournalOptions* options, const Data* data,
                       QObject* parent)
    : QObject(parent)
    , sender_(new SendTelegram(outbox, this))
    , bot_(bot)
    , options_(options)
    , data_(data)
{
}

bool WallAlerts::deserves(const WallRecord& wall) const
{
    if (!options_ || !options_->wallTelegram || !bot_)
        return false;
    const double minimum = wall.market == Market::Spot ? bot_->volumeDollarMinSpotBot : bot_->volumeDollarMinFuturestBot;
    if (wall.largestDollars < minimum)
        return false;
    if (wall.end == WallEndRule::Eaten)
        return true;
    // With a maximum of 2, a wall pulled at 1.5% is sent, while one pulled at 3% or at a negative
    // distance is not.
    return wall.end == WallEndRule::Pulled && wall.lastPercent >= 0 && wall.lastPercent <= bot_->maxPriceDist;
}

QString WallAlerts::message(const WallRecord& wall, int decimals)
{
    const QString market = wall.market == Market::Spot ? tr("spot") : tr("futures");
    const QString side = wall.side == 0 ? QStringLiteral("bid") : QStringLiteral("ask");
    const QString lifetime = WallJournalModel::lifetimeText(wall.endedMs - wall.firstSeenMs);
    const QString text = wall.end == WallEndRule::Eaten
        ? tr("%1 %2: %3 wall of $%4 at %5 was eaten after %6")
        : tr("%1 %2: %3 wall of $%4 at %5 was pulled %6% from the price after %7");
    QString out = text.arg(TelegramFormat::bold(wall.pair), market, side, PriceFormat::amount(wall.largestDollars),
                           PriceFormat::price(wall.price, decimals));
    // The eaten text has one placeholder left and the pulled text two, so the last arguments
    // differ.
    if (wall.end == WallEndRule::Eaten)
        return out.arg(lifetime);
    return out.arg(TelegramFormat::distance(wall.lastPercent), lifetime);
}

void WallAlerts::wallEnded(const WallRecord& wall)
{
    if (!deserves(wall))
        return;
    const QString text = message(wall, data_ ? data_->decimals(wall.market).decimals(wall.pair) : -1);
    if (sender_->sendMess(text, bot_->tokenBoot, bot_->iDBootChat))
        emit sent(text);
}
