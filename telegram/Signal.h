#pragma once

#include "Clock.h"
#include "Market.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVector>

struct BotFilter;
class Data;
struct Filter;
class QTimer;
class SendTelegram;
struct Symbol;
class TelegramOutbox;

// Once a minute, a Telegram message for every density that is big enough,
// near enough to the price, old enough and live, at most once per repeat
// period per record. Spot records are judged before futures records. A
// message that is dropped unsent (Telegram refused it, or its record stopped
// deserving it while it waited) gives its record's countdown back, so a
// later pass announces the density if it still qualifies.
class Signal : public QObject
{
    Q_OBJECT

public:
    // Messages go through `outbox`.
    explicit Signal(TelegramOutbox* outbox, QObject* parent = nullptr);

    void setData(BotFilter* botFilter, Data* data);
    // The table's filter, for its minimum size against the book per market
    // (Filter::minTimesTypical); without one that minimum is off.
    void setFilter(const Filter* filter) { filter_ = filter; }
    // Standing time is counted on the clock's wall time, liveness on its
    // monotonic time.
    void setClock(const Clock* clock) { clock_ = clock ? clock : &Clock::system(); }
    // Starts the one-minute timer.
    void start();
    QTimer* timer() const { return timer_; }

    // One pass over one market's records.
    void sendSpot();
    void sendFutures();

    // Whether a record deserves a message at `now` (`steadyNowMs` on the
    // monotonic clock), its countdown aside.
    bool qualifies(const Symbol& record, Market market, const QDateTime& now, qint64 steadyNowMs,
                   QString* reason = nullptr) const;
    // The message for a record, in the interface's language, its price with
    // the pair's `decimals` (PriceFormat::price).
    static QString message(const Symbol& record, Market market, int decimals);
    // The same news as a desktop notification shows it: plain text.
    static QString notice(const Symbol& record, Market market, int decimals);
    // The name of a record in the send queue: market, pair and side.
    static QString key(const Symbol& record, Market market);

public slots:
    void timerSlots();

signals:
    // A density signal was handed to the Telegram queue; `notice` is its
    // text for the desktop.
    void announced(const QString& notice);

private:
    void pass(QVector<Symbol>& records, Market market);
    bool stillWanted(Market market, const QString& pair, qint32 side, QString* reason) const;
    void giveCountdownBack(Market market, const QString& pair, qint32 side);

    BotFilter* botFilter = nullptr;
    Data* data = nullptr;
    const Filter* filter_ = nullptr;
    QTimer* timer_;
    SendTelegram* sender;
    const Clock* clock_ = &Clock::system();
};
