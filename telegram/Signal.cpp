/*
 * Once a minute, turns the store's spot and futures density records into Telegram signals. For
 * each record, pass steps a countdown kept in reloadCount. A record whose countdown has reached
 * the repeat time is tested by qualifies, and one that passes has its countdown reset, gets a
 * message built by message and handed to SendTelegram under its key, and has a plain notice
 * emitted through announced. The queue later calls back stillWanted, which re-runs qualifies on
 * the record found by pair and side, and giveCountdownBack when it drops the message.
 */
#include "Signal.h"

#include "BotFilter.h"
#include "Data.h"
#include "Filter.h"
#include "Log.h"
#include "PriceFormat.h"
#include "SendTelegram.h"
#include "Symbol.h"
#include "TelegramFormat.h"
#include "TypicalSize.h"

#include <QPointer>
#include <QTimer>

Signal::Signal(TelegramOutbox* outbox, QObject* parent)
    : QObject(parent)
    , timer_(new QTimer(this))
    , sender(new SendTelegram(outbox, this))
{
}

void Signal::setData(BotFilter* botFilter_, Data* data_)
{
    botFilter = botFilter_;
    data = data_;
}

void Signal::start()
{
    // UniqueConnection keeps a second start from connecting the slot twice; the 60000 ms interval
    // makes each step of reloadCount one minute.
    connect(timer_, &QTimer::timeout, this, &Signal::timerSlots, Qt::UniqueConnection);
    timer_->start(60000);
}

void Signal::timerSlots()
{
    if (!botFilter || !data)
        return;
    // Without a usable bot nothing is sent, and so no countdown moves.
    if (!SendTelegram::canSend(botFilter->tokenBoot, botFilter->iDBootChat))
        return;
    sendSpot();
    sendFutures();
}

void Signal::sendSpot()
{
    pass(data->spots, Market::Spot);
}

void Signal::sendFutures()
{
    pass(data->futures, Market::Futures);
}

void Signal::pass(QVector<Symbol>& records, Market market)
{
    const QDateTime now = clock_->wallTime();
    const qint64 steadyNow = clock_->steadyMs();
    // The repeat time and the countdowns are compared as unsigned numbers.
    const quint32 repeat = quint32(botFilter->timeReload);
    for (Symbol& record : records) {
        // A negative countdown becomes a large unsigned number and so counts as reached. With a
        // repeat of 0 no countdown is below it, so every record is tested on every pass.
        const quint32 countdown = quint32(record.reloadCount);
        if (countdown < repeat) {
            // Counting down the silence after a message; at 0 the record
            // waits one more minute at the top.
            record.reloadCount = countdown > 0 ? qint32(countdown - 1) : qint32(repeat);
            continue;
        }
        if (!qualifies(record, market, now, steadyNow))
            continue;
        // Straight to one below the repeat time, whatever the countdown was:
        // a countdown left high by a lowered repeat time must not let the
        // record be messaged again on every minute until it comes down.
        record.reloadCount = qint32(repeat - 1);
        // The callbacks may run after this Signal is gone; the QPointer turns them into "not
        // wanted" and into no-ops then. They carry pair and side rather than the record, since the
        // vector can change before they run.
        const QPointer<Signal> self(this);
        const QString pair = record.symbol;
        const qint32 side = record.side;
        const int decimals = data->decimals(market).decimals(record.symbol);
        const QString text = message(record, market, decimals);
        const bool handedOn = sender->sendDensity(
            key(record, market), text, botFilter->tokenBoot, botFilter->iDBootChat,
            [self, market, pair, side](QString* reason) { return self && self->stillWanted(market, pair, side, reason); },
            [self, market, pair, side](const QString&) {
                if (self)
                    self->giveCountdownBack(market, pair, side);
            });
        // announced is emitted only for a message the sender accepted.
        if (handedOn)
            emit announced(notice(record, market, decimals));
    }
}

bool Signal::qualifies(const Symbol& record, Market market, const QDateTime& now, qint64 steadyNowMs,
                       QString* reason) const
{
    auto no = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (!record.isLive(steadyNowMs))
        return no(QStringLiteral("its order book is not live"));
    // Whole minutes, rounded toward zero: a record that has stood 119 s counts as 1 min.
    const qint64 minutes = record.since.secsTo(now) / 60;
    if (minutes < botFilter->minLocationTime)
        return no(QStringLiteral("it has stood %1 min of %2").arg(minutes).arg(botFilter->minLocationTime));
    const qint32 minimum = market == Market::Spot ? botFilter->volumeDollarMinSpotBot
                                                  : botFilter->volumeDollarMinFuturestBot;
    // Strictly above: a volume equal to the minimum does not qualify.
    if (!(record.volumeDollar > minimum))
        return no(QStringLiteral("$%1 is not above $%2").arg(record.volumeDollar, 0, 'f', 0).arg(minimum));
    // With no filter set, the multiple of the typical size asked for is 0.
    const double typical = !filter_ ? 0
        : market == Market::Spot     ? filter_->minTimesTypical
                                     : filter_->minTimesTypicalFutures;
    if (!TypicalSize::reaches(record.timesTypical, typical))
        return no(record.timesTypical > 0 ? QStringLiteral("×%1 the median level of its side is below ×%2")
                                                .arg(record.timesTypical, 0, 'f', 1)
                                                .arg(typical)
                                          : QStringLiteral("its size against its book is not known"));
    // Written as a negated <=, so a distance that is NaN fails too.
    if (!(record.Procent() <= botFilter->maxPriceDist))
        return no(QStringLiteral("%1% from the price is beyond %2%")
                      .arg(TelegramFormat::distance(record.Procent()))
                      .arg(botFilter->maxPriceDist));
    return true;
}

bool Signal::stillWanted(Market market, const QString& pair, qint32 side, QString* reason) const
{
    if (!data || !botFilter)
        return false;
    const QVector<Symbol>& records = market == Market::Spot ? data->spots : data->futures;
    const QString name = (market == Market::Spot ? QStringLiteral("spot ") : QStringLiteral("futures ")) + pair
        + (side == 0 ? QStringLiteral(" bid") : QStringLiteral(" ask"));
    for (const Symbol& record : records) {
        // The first record with this pair and side decides; later records with the same pair and
        // side are not looked at.
        if (record.symbol != pair || record.side != side)
            continue;
        QString why;
        if (qualifies(record, market, clock_->wallTime(), clock_->steadyMs(), &why))
            return true;
        if (reason)
            *reason = name + QStringLiteral(" no longer qualifies: ") + why;
        return false;
    }
    if (reason)
        *reason = name + QStringLiteral(" is no longer in the store");
    return false;
}

void Signal::giveCountdownBack(Market market, const QString& pair, qint32 side)
{
    if (!data || !botFilter)
        return;
    // The message never arrived, so the silence after it is not owed: the
    // record is a candidate again at the next pass.
    QVector<Symbol>& records = market == Market::Spot ? data->spots : data->futures;
    // Every matching record is set to the repeat time itself, not below it, so the countdown check
    // at the next pass lets it through to qualifies at once.
    for (Symbol& record : records)
        if (record.symbol == pair && record.side == side)
            record.reloadCount = botFilter->timeReload;
}

QString Signal::key(const Symbol& record, Market market)
{
    // Market letter, pair and side joined by semicolons, so a pair's bid and ask, and the same
    // pair on each market, give different keys.
    return marketLetter(market) + QLatin1Char(';') + record.symbol + QLatin1Char(';') + QString::number(record.side);
}

QString Signal::message(const Symbol& record, Market market, int decimals)
{
    const QString marketName = market == Market::Spot ? tr("SPOT") : tr("FUTURES");
    // Side 0 is the bid and any other value is written as the ask; the asterisks around the
    // market, volume, price and distance make them bold in legacy Markdown.
    const QString side = record.side == 0 ? QStringLiteral("bid") : QStringLiteral("ask");
    return QLatin1Char('*') + marketName + QLatin1String("*\n") + TelegramFormat::bold(record.symbol)
        + QLatin1String(" - ") + side + QLatin1String("\n\n") + tr("Volime $") + QLatin1String(" - *")
        + PriceFormat::amount(record.volumeDollar) + QLatin1String(" $*\n") + tr("Price") + QLatin1String(" - *")
        + PriceFormat::price(record.price, decimals) + QLatin1String("*\n") + tr("Distance to density")
        + QLatin1String(" - *") + TelegramFormat::distance(record.Procent()) + QLatin1String("%*");
}

QString Signal::notice(const Symbol& record, Market market, int decimals)
{
    // The Telegram message's lines without its Markdown, and in words of
    // its own: the chat has always read "Volime $", a desktop need not.
    const QString marketName = market == Market::Spot ? tr("SPOT") : tr("FUTURES");
    const QString side = record.side == 0 ? QStringLiteral("bid") : QStringLiteral("ask");
    return marketName + QLatin1Char('\n') + record.symbol + QLatin1String(" - ") + side + QLatin1Char('\n')
        + tr("Volume $") + QLatin1String(" - ") + PriceFormat::amount(record.volumeDollar) + QLatin1String(" $\n")
        + tr("Price") + QLatin1String(" - ") + PriceFormat::price(record.price, decimals) + QLatin1Char('\n')
        + tr("Distance to density") + QLatin1String(" - ") + TelegramFormat::distance(record.Procent())
        + QLatin1Char('%');
}
