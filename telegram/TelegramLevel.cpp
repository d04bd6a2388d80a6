/*
 * Checks the user's price levels every 100 ms against the live density records. Each level first
 * takes a direction from its first live price. On a later check it fires once the price reaches it
 * from that side. A level is removed only when SendTelegram accepts its message, which also raises
 * `announced` with the desktop text. While the token or chat id is empty, nothing is checked.
 */
#include "TelegramLevel.h"

#include "BotFilter.h"
#include "Data.h"
#include "Log.h"
#include "PriceFormat.h"
#include "SendTelegram.h"
#include "Symbol.h"
#include "SymbolLebel.h"
#include "TelegramFormat.h"

#include <QTimer>

TelegramLevel::TelegramLevel(TelegramOutbox* outbox, QObject* parent)
    : QObject(parent)
    , timer_(new QTimer(this))
    , sender(new SendTelegram(outbox))
{
}

TelegramLevel::~TelegramLevel()
{
    delete sender;
}

void TelegramLevel::start(Data* data_, BotFilter* botFilter_)
{
    data = data_;
    botFilter = botFilter_;
    // UniqueConnection lets start be called again without the slot running twice per tick.
    connect(timer_, &QTimer::timeout, this, &TelegramLevel::timerSlots, Qt::UniqueConnection);
    timer_->start(100);
}

void TelegramLevel::timerSlots()
{
    if (!data || !botFilter)
        return;
    if (botFilter->tokenBoot.isEmpty() || botFilter->iDBootChat.isEmpty())
        return;
    check(data->levelsSpot, data->spots, Market::Spot);
    check(data->levelsFutures, data->futures, Market::Futures);
}

void TelegramLevel::check(QVector<SymbolLebel>& levels, const QVector<Symbol>& records, Market market)
{
    if (levels.isEmpty())
        return;
    // One clock reading per pass, so every pair in it is judged live against the same instant.
    const qint64 now = clock_->steadyMs();
    const PairDecimals& decimals = data->decimals(market);
    QVector<SymbolLebel> kept;
    kept.reserve(levels.size());
    // Each level is a copy; its direction change reaches `levels` only through `kept` at the end.
    for (SymbolLebel level : qAsConst(levels)) {
        const double price = livePrice(records, level.symbol, now);
        if (level.below == SymbolLebel::undecided) {
            // Its first live price decides the direction; it fires only once
            // the price then reaches it, on a later check.
            level.below = SymbolLebel::direction(level.price, price);
            // If the direction is still undecided, the level is kept and tried again on the next
            // tick.
            if (level.below != SymbolLebel::undecided)
                qCDebug(lcTelegram).noquote() << (market == Market::Spot ? "spot" : "futures") << level.symbol
                                              << "level" << decimals.price(level.symbol, level.price)
                                              << "settled: below" << level.below;
            kept.append(level);
            continue;
        }
        // A price of 0 means no live record for the pair, so the level waits.
        if (!(price > 0) || !reached(level, price)) {
            kept.append(level);
            continue;
        }
        // A level goes only once its message is on its way; while the bot
        // settings are unusable it waits for them.
        const int pairDecimals = decimals.decimals(level.symbol);
        // A refused send leaves the level in the list, so it is retried 100 ms later.
        if (sender->sendMess(message(level, market, pairDecimals), botFilter->tokenBoot, botFilter->iDBootChat)) {
            emit announced(notice(level, market, pairDecimals));
            qCInfo(lcTelegram).noquote() << (market == Market::Spot ? "spot" : "futures") << level.symbol << "reached"
                                         << PriceFormat::price(level.price, pairDecimals) << "at"
                                         << PriceFormat::price(price, pairDecimals);
            continue;
        }
        kept.append(level);
    }
    // Levels that fired are the only ones missing from `kept`.
    levels = kept;
}

double TelegramLevel::livePrice(const QVector<Symbol>& records, const QString& pair, qint64 steadyNowMs)
{
    for (const Symbol& record : records)
        if (record.symbol == pair && record.isLive(steadyNowMs) && record.tecPrice > 0)
            return record.tecPrice;
    return 0;
}

bool TelegramLevel::reached(const SymbolLebel& level, double price)
{
    // For example, a level at 100 with below == 1 fires at 100 or lower, and one with below == 0
    // fires at 100 or higher. Any other value never fires.
    return level.below == 1 ? price <= level.price : level.below == 0 && price >= level.price;
}

QString TelegramLevel::message(const SymbolLebel& level, Market market, int decimals)
{
    const QString marketName = market == Market::Spot ? tr("SPOT") : tr("FUTURES");
    // Only the pair name goes through TelegramFormat::bold, so an asterisk in it cannot end the
    // bold early.
    return QLatin1Char('*') + marketName + QLatin1String("*\n") + TelegramFormat::bold(level.symbol)
        + QLatin1String(" - ") + tr("Reached the level") + QLatin1String(" - ")
        + PriceFormat::price(level.price, decimals);
}

QString TelegramLevel::notice(const SymbolLebel& level, Market market, int decimals)
{
    const QString marketName = market == Market::Spot ? tr("SPOT") : tr("FUTURES");
    // This is plain text without Markdown, for the desktop.
    return marketName + QLatin1Char('\n') + level.symbol + QLatin1String(" - ") + tr("Reached the level")
        + QLatin1String(" - ") + PriceFormat::price(level.price, decimals);
}
