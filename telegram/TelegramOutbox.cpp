#include "TelegramOutbox.h"

#include "Endpoints.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>

TelegramOutbox* TelegramOutbox::instance()
{
    static QPointer<TelegramOutbox> outbox;
    if (!outbox)
        outbox = new TelegramOutbox(QCoreApplication::instance());
    return outbox;
}

TelegramOutbox::TelegramOutbox(QObject* parent)
    : QObject(parent)
    , manager_(new QNetworkAccessManager(this))
{
    Endpoints::watchTls(manager_);
}

TelegramQueue* TelegramOutbox::queue(const QString& token, const QString& chatId)
{
    TelegramQueue*& slot = queues_[qMakePair(token, chatId)];
    if (!slot) {
        slot = new TelegramQueue(token, chatId, manager_, this);
        slot->setSettings(settings_);
    }
    return slot;
}

void TelegramOutbox::setSettings(const TelegramQueue::Settings& settings)
{
    settings_ = settings;
    for (TelegramQueue* q : qAsConst(queues_))
        q->setSettings(settings);
}

bool TelegramOutbox::isBusy() const
{
    for (const TelegramQueue* q : queues_)
        if (q->isBusy())
            return true;
    return false;
}
