#include "TelegramLevel.h"

#include "BotFilter.h"
#include "Data.h"
#include "Log.h"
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
    const qint64 now = clock_->steadyMs();
    QVector<SymbolLebel> kept;
    kept.reserve(levels.size());
    for (SymbolLebel level : qAsConst(levels)) {
        const double price = livePrice(records, level.symbol, now);
        if (level.below == SymbolLebel::undecided) {
            // Its first live price decides the direction; it fires only once
            // the price then reaches it, on a later check.
            level.below = SymbolLebel::direction(level.price, price);
            if (level.below != SymbolLebel::undecided)
                qCDebug(lcTelegram).noquote() << (market == Market::Spot ? "spot" : "futures") << level.symbol
                                              << "level" << level.price << "settled: below" << level.below;
            kept.append(level);
            continue;
        }
        // A level goes only once its message is on its way; while the bot
        // settings are unusable it waits for them.
        const QString text = price > 0 && reached(level, price) ? message(level, market) : QString();
        if (!text.isEmpty() && sender->sendMess(text, botFilter->tokenBoot, botFilter->iDBootChat)) {
            emit announced(text);
            qCInfo(lcTelegram).noquote() << (market == Market::Spot ? "spot" : "futures") << level.symbol
                                         << "reached" << TelegramFormat::number(level.price) << "at" << price;
            continue;
        }
        kept.append(level);
    }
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
    const double threshold = TelegramFormat::number(level.price).toDouble();
    return level.below == 1 ? price <= threshold : level.below == 0 && price >= threshold;
}

QString TelegramLevel::message(const SymbolLebel& level, Market market)
{
    const QString marketName = market == Market::Spot ? tr("SPOT") : tr("FUTURES");
    return QLatin1Char('*') + marketName + QLatin1String("*\n") + TelegramFormat::bold(level.symbol)
        + QLatin1String(" - ") + tr("Reached the level") + QLatin1String(" - ") + TelegramFormat::number(level.price);
}
