#include "SendTelegram.h"

#include "TelegramOutbox.h"

SendTelegram::SendTelegram(QObject* parent)
    : QObject(parent)
{
}

bool SendTelegram::canSend(const QString& token, const QString& chatId)
{
    return token.size() > 2 && chatId.size() > 2;
}

bool SendTelegram::sendMess(const QString& text, const QString& token, const QString& chatId)
{
    if (!canSend(token, chatId))
        return false;
    TelegramOutbox::instance()->queue(token, chatId)->enqueueAlert(text);
    return true;
}

bool SendTelegram::sendDensity(const QString& key, const QString& text, const QString& token,
                               const QString& chatId, TelegramQueue::StillWanted stillWanted)
{
    if (!canSend(token, chatId))
        return false;
    TelegramOutbox::instance()->queue(token, chatId)->enqueueDensity(key, text, std::move(stillWanted));
    return true;
}
