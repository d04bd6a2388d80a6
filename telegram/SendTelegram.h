#pragma once

#include "TelegramQueue.h"

#include <QObject>
#include <QPointer>
#include <QString>

class TelegramOutbox;

// Sends a text message to a Telegram chat (Bot API sendMessage, legacy
// Markdown). The message is handed to the chat's queue in `outbox`,
// which keeps Telegram's pace, retries what can be retried and logs what
// cannot; every value is percent-encoded into the request, so the text
// arrives exactly as written.
class SendTelegram : public QObject
{
    Q_OBJECT

public:
    explicit SendTelegram(TelegramOutbox* outbox, QObject* parent = nullptr);

    // Telegram refuses a bot token or chat id this short, so nothing is sent.
    static bool canSend(const QString& token, const QString& chatId);

    // An alert (price level, test message): it goes before density signals.
    // Returns true when the message was handed on, false when the token or
    // chat id is too short and nothing will be sent.
    bool sendMess(const QString& text, const QString& token, const QString& chatId);
    // A density signal for the record named by `key` (see TelegramQueue).
    bool sendDensity(const QString& key, const QString& text, const QString& token, const QString& chatId,
                     TelegramQueue::StillWanted stillWanted = TelegramQueue::StillWanted(),
                     TelegramQueue::Dropped onDropped = TelegramQueue::Dropped());

private:
    QPointer<TelegramOutbox> outbox_;
};
