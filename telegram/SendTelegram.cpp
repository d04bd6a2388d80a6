/*
 * Hands Telegram messages to the per-chat queue that the outbox returns for a token and chat id:
 * alerts through enqueueAlert, and density signals with their key and callbacks through
 * enqueueDensity.
 */
#include "SendTelegram.h"

#include "TelegramOutbox.h"

SendTelegram::SendTelegram(TelegramOutbox* outbox, QObject* parent)
    : QObject(parent)
    , outbox_(outbox)
{
}

bool SendTelegram::canSend(const QString& token, const QString& chatId)
{
    return token.size() > 2 && chatId.size() > 2;
}

bool SendTelegram::sendMess(const QString& text, const QString& token, const QString& chatId)
{
    // Nothing is queued once the outbox is gone, since outbox_ is a QPointer that turns null when
    // its object is destroyed.
    if (!canSend(token, chatId) || !outbox_)
        return false;
    outbox_->queue(token, chatId)->enqueueAlert(text);
    return true;
}

bool SendTelegram::sendDensity(const QString& key, const QString& text, const QString& token,
                               const QString& chatId, TelegramQueue::StillWanted stillWanted,
                               TelegramQueue::Dropped onDropped)
{
    if (!canSend(token, chatId) || !outbox_)
        return false;
    outbox_->queue(token, chatId)->enqueueDensity(key, text, std::move(stillWanted), std::move(onDropped));
    return true;
}
