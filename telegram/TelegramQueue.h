#pragma once

#include "Endpoints.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// Everything the program says to one Telegram chat through one bot goes out
// through one of these, one message at a time, in an order and at a pace the
// Bot API accepts:
//  - alerts (price levels, the test button) go before density signals;
//  - at most one message per `minIntervalMs` to the chat, and for a group
//    (a chat id starting with "-") at most `groupPerMinute` in any minute;
//  - a 429 holds the chat for the "retry_after" Telegram gives, then the same
//    message goes again;
//  - an outage delays messages, it never loses them: no connection, a
//    time-out or any answer but a refusal for good is retried with a
//    doubling back-off (at most a minute) for as long as it lasts;
//  - a refusal for good (400, 401, 403) is logged with Telegram's
//    description and the message dropped;
//  - a density message still waiting when its record is signalled again is
//    replaced in place, and one whose record no longer deserves it when its
//    turn comes is dropped;
//  - the queue is bounded: when it is full the oldest density messages go
//    first (alerts only when nothing else is left to give way).
// Every message that does not arrive leaves a log line, and the one who
// queued a density message hears of its drop.
class TelegramQueue : public QObject
{
    Q_OBJECT

public:
    struct Settings
    {
        int minIntervalMs = 1000;   // Telegram: about one message a second to a chat
        int groupPerMinute = 20;    // Telegram: 20 messages a minute to a group; 0: no limit
        int retryBaseMs = 1000;     // first back-off after a failure, doubled each time
        int retryMaxMs = 60000;     // longest back-off
        int capacity = 1000;        // messages waiting at most
        int transferTimeoutMs = 30000;
    };

    // Asked when a density message's turn comes: false (with the reason)
    // drops it unsent.
    using StillWanted = std::function<bool(QString* reason)>;
    // Told, with the reason, when a density message is dropped unsent.
    using Dropped = std::function<void(const QString& reason)>;

    TelegramQueue(const QString& token, const QString& chatId, QNetworkAccessManager* manager,
                  const Endpoints& endpoints, QObject* parent = nullptr);
    ~TelegramQueue() override;

    QString chatId() const { return chatId_; }

    void setSettings(const Settings& settings);
    const Settings& settings() const { return settings_; }

    // Price-level alerts and test messages.
    void enqueueAlert(const QString& text);
    // A density signal; `key` names its record, so a newer message for the
    // same record replaces a waiting one.
    void enqueueDensity(const QString& key, const QString& text, StillWanted stillWanted = StillWanted(),
                        Dropped onDropped = Dropped());

    int waitingCount() const { return alerts_.size() + densities_.size(); }
    bool isBusy() const { return current_.has || waitingCount() > 0; }
    // True from a failed attempt that Telegram did not answer (no
    // connection, a time-out, a server error) until it answers again.
    bool isUnreachable() const { return unreachable_; }
    // The texts waiting, in the order they will go (alerts first).
    QStringList waitingTexts() const;

    // What an answer of Telegram's (the HTTP status, the body and the
    // Retry-After header) means for the message it answers. Apart from the
    // queue's state, so that whatever bytes a server sends can be read alone.
    struct Answer
    {
        enum Outcome { Delivered, Wait, Refused, Failed };
        Outcome outcome = Failed;
        bool confirmed = false; // delivered with a readable {"ok":true}
        int waitSeconds = 0;    // for Wait: at least 1
        QString description;    // Telegram's own words, when it gave any
    };
    static Answer readAnswer(int status, const QByteArray& body, const QByteArray& retryAfter);

signals:
    // A message was accepted into the queue (a replacement included).
    void queued(const QString& text);
    void delivered(const QString& text);
    void dropped(const QString& text, const QString& reason);
    // An attempt failed and the message goes again in `delayMs`.
    void retrying(const QString& text, int failures, qint64 delayMs);
    void reachabilityChanged(bool reachable);

private:
    enum class Kind { Alert, Density };
    struct Message
    {
        Kind kind = Kind::Alert;
        QString key;
        QString text;
        StillWanted stillWanted;
        Dropped onDropped;
        int failures = 0;
    };
    struct Current
    {
        bool has = false;
        Message message;
    };

    void schedule();
    void sendNext();
    void onFinished(QNetworkReply* reply);
    void retryLater(qint64 delayMs);
    void drop(const Message& message, const QString& reason);
    void setUnreachable(bool unreachable);
    void trimToCapacity();
    qint64 now() const { return clock_.elapsed(); }
    qint64 nextAllowedMs() const;
    bool isGroup() const { return chatId_.startsWith(QLatin1Char('-')); }

    QString token_;
    QString chatId_;
    QPointer<QNetworkAccessManager> manager_;
    Endpoints endpoints_;
    Settings settings_;
    QList<Message> alerts_;
    QList<Message> densities_;
    Current current_;
    QPointer<QNetworkReply> reply_;
    QTimer* wake_;
    QElapsedTimer clock_;
    qint64 lastStartMs_ = -1;
    qint64 blockedUntilMs_ = 0;
    QList<qint64> recentStarts_; // send starts within the last minute, for groups
    bool unreachable_ = false;
};
