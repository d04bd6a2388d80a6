#pragma once

#include "Clock.h"
#include "Market.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVector>

struct BotFilter;
class Data;
class QTimer;
class SendTelegram;
struct Symbol;
struct SymbolLebel;
class TelegramOutbox;

// Watches the user's price levels every 100 ms and sends a Telegram message
// once when a pair's price reaches one; the level then goes. The price is
// that of the pair's live density record: a pair whose book is not live, or
// that has no record, has no price and fires nothing.
class TelegramLevel : public QObject
{
    Q_OBJECT

public:
    // Messages go through `outbox`.
    explicit TelegramLevel(TelegramOutbox* outbox, QObject* parent = nullptr);
    ~TelegramLevel() override;

    void start(Data* data, BotFilter* botFilter);
    // Liveness of the records is measured on this clock.
    void setClock(const Clock* clock) { clock_ = clock ? clock : &Clock::system(); }
    QTimer* timer() const { return timer_; }

    // The message for a level, in the interface's language, its price with
    // the pair's `decimals` (PriceFormat::price).
    static QString message(const SymbolLebel& level, Market market, int decimals);
    // The same news as a desktop notification shows it: plain text.
    static QString notice(const SymbolLebel& level, Market market, int decimals);
    // The reference price of the pair's first live record, or 0.
    static double livePrice(const QVector<Symbol>& records, const QString& pair,
                            qint64 steadyNowMs = Clock::system().steadyMs());
    // Whether a price has reached a level: at the level itself, to the last
    // digit, so an alert at 101234.56 fires neither at 101235 on the way up
    // nor early on the way down.
    static bool reached(const SymbolLebel& level, double price);

public slots:
    void timerSlots();

signals:
    // A level alert was handed to the Telegram queue; `notice` is its text
    // for the desktop.
    void announced(const QString& notice);

private:
    void check(QVector<SymbolLebel>& levels, const QVector<Symbol>& records, Market market);

    Data* data = nullptr;
    BotFilter* botFilter = nullptr;
    QTimer* timer_;
    SendTelegram* sender;
    const Clock* clock_ = &Clock::system();
};
