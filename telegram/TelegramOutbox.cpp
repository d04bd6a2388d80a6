/*
 * Holds one TelegramQueue per (token, chat id) pair. All of them share one network manager and the
 * current settings. Their reachability is folded into a single signal.
 */
#include "TelegramOutbox.h"

#include <QNetworkAccessManager>

TelegramOutbox::TelegramOutbox(const Endpoints& endpoints, QObject* parent)
    : QObject(parent)
    , endpoints_(endpoints)
    , manager_(new QNetworkAccessManager(this))
{
    Endpoints::watchTls(manager_);
}

TelegramQueue* TelegramOutbox::queue(const QString& token, const QString& chatId)
{
    // operator[] inserts a null entry on first lookup, and that entry is filled in just below.
    TelegramQueue*& slot = queues_[qMakePair(token, chatId)];
    if (!slot) {
        slot = new TelegramQueue(token, chatId, manager_, endpoints_, this);
        slot->setSettings(settings_);
        // Any queue's change is reported as the combined state, which is reachable only when no
        // queue is unreachable.
        connect(slot, &TelegramQueue::reachabilityChanged, this, [this] { emit reachabilityChanged(!isUnreachable()); });
    }
    return slot;
}

void TelegramOutbox::setSettings(const TelegramQueue::Settings& settings)
{
    // The settings are kept here so that queues made later start with them.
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

bool TelegramOutbox::isUnreachable() const
{
    for (const TelegramQueue* q : queues_)
        if (q->isUnreachable())
            return true;
    return false;
}
