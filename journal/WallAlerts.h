#pragma once

#include "WallRecord.h"

#include <QObject>

struct BotFilter;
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
    WallAlerts(TelegramOutbox* outbox, const BotFilter* bot, const JournalOptions* options, QObject* parent = nullptr);

    bool deserves(const WallRecord& wall) const;
    // The message, in the interface's language, in the bot's Markdown.
    static QString message(const WallRecord& wall);

public slots:
    void wallEnded(const WallRecord& wall);

signals:
    void sent(const QString& text);

private:
    SendTelegram* sender_;
    const BotFilter* bot_;
    const JournalOptions* options_;
};
