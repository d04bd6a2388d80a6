#pragma once

#include "WallRecord.h"

#include <QObject>

struct BotFilter;
class Data;
struct JournalOptions;
class SendTelegram;
class TelegramOutbox;

// When the user has switched it on, a Telegram message for every wall of at
// least the bot minimum that was eaten, or pulled near the price (within the
// bot's maximum distance), through the program's Telegram queue.
class WallAlerts : public QObject
{
    Q_OBJECT

public:
    // Prices are written at the ticks the store `data` knows (in full
    // without it).
    WallAlerts(TelegramOutbox* outbox, const BotFilter* bot, const JournalOptions* options, const Data* data,
               QObject* parent = nullptr);

    bool deserves(const WallRecord& wall) const;
    // The message, in the interface's language, in the bot's Markdown, the
    // price with the pair's `decimals` (PriceFormat::price).
    static QString message(const WallRecord& wall, int decimals);

public slots:
    void wallEnded(const WallRecord& wall);

signals:
    void sent(const QString& text);

private:
    SendTelegram* sender_;
    const BotFilter* bot_;
    const JournalOptions* options_;
    const Data* data_;
};
