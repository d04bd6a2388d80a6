#pragma once

#include "Endpoints.h"
#include "TelegramQueue.h"

#include <QHash>
#include <QPair>
#include <QObject>
#include <QString>

class QNetworkAccessManager;

// The set of Telegram queues, one per (bot token, chat id), so that the
// density signals, the level alerts and the dialogs' test buttons all share a
// chat's pace instead of each flooding it on its own. One is made where the
// program is put together and handed to every sender; the queues outlive any
// dialog that queued a message, so a test message still goes after its
// dialog closed.
class TelegramOutbox : public QObject
{
    Q_OBJECT

public:
    explicit TelegramOutbox(const Endpoints& endpoints, QObject* parent = nullptr);

    // The queue of a chat, made on first use.
    TelegramQueue* queue(const QString& token, const QString& chatId);
    // Settings for every queue, present and future.
    void setSettings(const TelegramQueue::Settings& settings);
    const TelegramQueue::Settings& settings() const { return settings_; }
    // True while any queue has a message waiting or on its way.
    bool isBusy() const;
    // True while Telegram cannot be reached for some chat.
    bool isUnreachable() const;

signals:
    void reachabilityChanged(bool reachable);

private:
    Endpoints endpoints_;
    QNetworkAccessManager* manager_;
    TelegramQueue::Settings settings_;
    QHash<QPair<QString, QString>, TelegramQueue*> queues_; // (token, chat id)
};
