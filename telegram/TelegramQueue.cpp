#include "TelegramQueue.h"

#include "Endpoints.h"
#include "Log.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {

// A message as one short log-friendly line.
QString excerpt(const QString& text)
{
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1String(" | "));
    if (line.size() > 80)
        line = line.left(77) + QLatin1String("...");
    return QLatin1Char('"') + line + QLatin1Char('"');
}

bool isPermanentRefusal(int status)
{
    // A bad request (chat not found, entities that do not parse, text too
    // long), a bad token, a bot blocked or kicked: sending again changes
    // nothing. Anything else may pass with time.
    return status == 400 || status == 401 || status == 403;
}

} // namespace

TelegramQueue::TelegramQueue(const QString& token, const QString& chatId, QNetworkAccessManager* manager,
                             const Endpoints& endpoints, QObject* parent)
    : QObject(parent)
    , token_(token)
    , chatId_(chatId)
    , manager_(manager)
    , endpoints_(endpoints)
    , wake_(new QTimer(this))
{
    wake_->setSingleShot(true);
    // A coarse timer may fire a little early, which would break the pace.
    wake_->setTimerType(Qt::PreciseTimer);
    connect(wake_, &QTimer::timeout, this, &TelegramQueue::sendNext);
    clock_.start();
}

TelegramQueue::~TelegramQueue()
{
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
    const int left = waitingCount() + (current_.has ? 1 : 0);
    if (left > 0)
        qCWarning(lcTelegram).noquote() << "chat" << chatId_ << ":" << left << "message(s) not sent at exit";
}

void TelegramQueue::setSettings(const Settings& settings)
{
    settings_ = settings;
    settings_.minIntervalMs = std::max(0, settings_.minIntervalMs);
    settings_.groupPerMinute = std::max(0, settings_.groupPerMinute);
    settings_.retryBaseMs = std::max(0, settings_.retryBaseMs);
    settings_.retryMaxMs = std::max(settings_.retryBaseMs, settings_.retryMaxMs);
    settings_.capacity = std::max(1, settings_.capacity);
    trimToCapacity();
    if (!current_.has && wake_->isActive()) {
        wake_->stop();
        schedule();
    }
}

QStringList TelegramQueue::waitingTexts() const
{
    QStringList texts;
    for (const Message& m : alerts_)
        texts << m.text;
    for (const Message& m : densities_)
        texts << m.text;
    return texts;
}

void TelegramQueue::enqueueAlert(const QString& text)
{
    Message m;
    m.kind = Kind::Alert;
    m.text = text;
    alerts_.append(m);
    emit queued(text);
    trimToCapacity();
    schedule();
}

void TelegramQueue::enqueueDensity(const QString& key, const QString& text, StillWanted stillWanted,
                                   Dropped onDropped)
{
    for (Message& waiting : densities_) {
        if (waiting.key == key) {
            qCInfo(lcTelegram).noquote() << "chat" << chatId_ << ": replaced the waiting message for" << key;
            waiting.text = text;
            waiting.stillWanted = std::move(stillWanted);
            waiting.onDropped = std::move(onDropped);
            waiting.failures = 0;
            emit queued(text);
            schedule();
            return;
        }
    }
    Message m;
    m.kind = Kind::Density;
    m.key = key;
    m.text = text;
    m.stillWanted = std::move(stillWanted);
    m.onDropped = std::move(onDropped);
    densities_.append(m);
    emit queued(text);
    trimToCapacity();
    schedule();
}

void TelegramQueue::trimToCapacity()
{
    while (waitingCount() > settings_.capacity) {
        QList<Message>& from = densities_.isEmpty() ? alerts_ : densities_;
        const Message oldest = from.takeFirst();
        drop(oldest, QStringLiteral("the queue is full (%1 waiting)").arg(settings_.capacity));
    }
}

qint64 TelegramQueue::nextAllowedMs() const
{
    qint64 at = blockedUntilMs_;
    if (lastStartMs_ >= 0)
        at = std::max(at, lastStartMs_ + settings_.minIntervalMs);
    if (isGroup() && settings_.groupPerMinute > 0 && recentStarts_.size() >= settings_.groupPerMinute)
        at = std::max(at, recentStarts_.at(recentStarts_.size() - settings_.groupPerMinute) + 60000);
    return at;
}

void TelegramQueue::schedule()
{
    if (current_.has || waitingCount() == 0 || wake_->isActive())
        return;
    // A wait longer than a timer can count (a "retry_after" of weeks) would
    // wrap to a negative interval and never wake; waking early is harmless,
    // sendNext only goes ahead once the wait is over.
    const qint64 wait = std::clamp<qint64>(nextAllowedMs() - now(), 0, std::numeric_limits<int>::max());
    wake_->start(int(wait));
}

void TelegramQueue::sendNext()
{
    if (current_.has)
        return;
    // Density messages are judged again now: the record may have gone,
    // stopped qualifying or lost its live book while it waited.
    while (alerts_.isEmpty() && !densities_.isEmpty()) {
        const Message& head = densities_.first();
        QString reason;
        if (!head.stillWanted || head.stillWanted(&reason))
            break;
        drop(densities_.takeFirst(), reason);
    }
    if (waitingCount() == 0)
        return;
    if (now() < nextAllowedMs()) {
        schedule();
        return;
    }

    current_.message = alerts_.isEmpty() ? densities_.takeFirst() : alerts_.takeFirst();
    current_.has = true;

    const qint64 start = now();
    lastStartMs_ = start;
    recentStarts_.append(start);
    while (!recentStarts_.isEmpty() && recentStarts_.first() <= start - 60000)
        recentStarts_.removeFirst();

    if (!manager_) {
        retryLater(settings_.retryBaseMs);
        return;
    }
    QNetworkRequest request(endpoints_.telegramSendMessage(token_, chatId_, current_.message.text));
    endpoints_.prepare(request);
    request.setTransferTimeout(settings_.transferTimeoutMs);
    QNetworkReply* reply = manager_->get(request);
    reply_ = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onFinished(reply); });
}

TelegramQueue::Answer TelegramQueue::readAnswer(int status, const QByteArray& body, const QByteArray& retryAfter)
{
    Answer answer;
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    answer.description = object.value(QStringLiteral("description")).toString();
    if (status >= 200 && status < 300) {
        answer.outcome = Answer::Delivered;
        answer.confirmed = object.value(QStringLiteral("ok")).toBool();
    } else if (status == 429) {
        answer.outcome = Answer::Wait;
        int wait = object.value(QStringLiteral("parameters")).toObject().value(QStringLiteral("retry_after")).toInt();
        if (wait <= 0)
            wait = retryAfter.trimmed().toInt();
        answer.waitSeconds = std::max(1, wait);
    } else if (isPermanentRefusal(status)) {
        answer.outcome = Answer::Refused;
    }
    return answer;
}

void TelegramQueue::onFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply != reply_)
        return;
    reply_ = nullptr;

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    const Answer answer = readAnswer(status, body, reply->rawHeader("Retry-After"));
    const QString& description = answer.description;
    // Any answer of Telegram's own, a refusal included, shows it can be
    // reached; a server error is its front end failing to reach it.
    if (status >= 200 && status < 500)
        setUnreachable(false);

    switch (answer.outcome) {
    case Answer::Delivered: {
        if (!answer.confirmed)
            qCWarning(lcTelegram).noquote() << "chat" << chatId_ << ": unreadable answer to a delivered message:"
                                            << body.left(200);
        const Message sent = current_.message;
        current_ = Current();
        emit delivered(sent.text);
        schedule();
        return;
    }
    case Answer::Wait:
        qCInfo(lcTelegram).noquote() << "chat" << chatId_ << ": Telegram asks to wait" << answer.waitSeconds
                                     << "s before the next message";
        // Not a failure of the message: it goes again, as often as asked.
        retryLater(qint64(answer.waitSeconds) * 1000);
        return;
    case Answer::Refused: {
        const Message refused = current_.message;
        current_ = Current();
        drop(refused, QStringLiteral("Telegram refused it (%1): %2")
                          .arg(status)
                          .arg(description.isEmpty() ? QString::fromUtf8(body.left(200)) : description));
        schedule();
        return;
    }
    case Answer::Failed:
        break;
    }

    // No answer at all, a cut connection, a time-out, a server error, or an
    // answer that is no refusal for good: an outage, however long, only
    // delays the message.
    QString why = status > 0 ? QStringLiteral("HTTP %1 %2").arg(status).arg(description) : reply->errorString();
    // Some network errors quote the URL, and the bot token is a secret.
    if (!token_.isEmpty())
        why.replace(token_, QLatin1String("<token>"));
    if (status == 0 || status >= 500)
        setUnreachable(true);
    const int failures = ++current_.message.failures;
    qint64 backoff = settings_.retryBaseMs;
    for (int i = 1; i < failures && backoff < settings_.retryMaxMs; ++i)
        backoff *= 2;
    backoff = std::min<qint64>(backoff, settings_.retryMaxMs);
    // The first failures of a message are news; an outage that goes on
    // says so once a back-off has reached its longest.
    if (failures <= 3 || backoff >= settings_.retryMaxMs)
        qCInfo(lcTelegram).noquote() << "chat" << chatId_ << ": sending failed (" + why + "), attempt" << failures
                                     << "- again in" << backoff << "ms";
    const QString text = current_.message.text;
    retryLater(backoff);
    emit retrying(text, failures, backoff);
}

void TelegramQueue::retryLater(qint64 delayMs)
{
    // The message goes back to the head of its line: nothing overtakes it
    // but an alert, and a newer signal of the same record may replace it.
    Message m = current_.message;
    current_ = Current();
    if (m.kind == Kind::Alert) {
        alerts_.prepend(m);
    } else {
        // A newer message for the same record came while this one was out;
        // it takes this one's place.
        int newer = -1;
        for (int i = 0; i < densities_.size() && newer < 0; ++i)
            if (densities_.at(i).key == m.key)
                newer = i;
        if (newer >= 0)
            densities_.move(newer, 0);
        else
            densities_.prepend(m);
    }
    blockedUntilMs_ = std::max(blockedUntilMs_, now() + delayMs);
    schedule();
}

void TelegramQueue::drop(const Message& message, const QString& reason)
{
    qCWarning(lcTelegram).noquote() << "chat" << chatId_ << ": message dropped," << reason << "-"
                                    << excerpt(message.text);
    if (message.onDropped)
        message.onDropped(reason);
    emit dropped(message.text, reason);
}

void TelegramQueue::setUnreachable(bool unreachable)
{
    if (unreachable == unreachable_)
        return;
    unreachable_ = unreachable;
    if (unreachable)
        qCWarning(lcTelegram).noquote() << "chat" << chatId_ << ": Telegram cannot be reached; messages wait";
    else
        qCInfo(lcTelegram).noquote() << "chat" << chatId_ << ": Telegram can be reached again";
    emit reachabilityChanged(!unreachable);
}
