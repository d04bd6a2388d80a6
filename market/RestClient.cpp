#include "RestClient.h"

#include "ExchangeTime.h"
#include "Log.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

const QByteArray kUsedWeightHeader("X-MBX-USED-WEIGHT-1M");
const QByteArray kRetryAfterHeader("Retry-After");
// When a 429/418 names no usable Retry-After: a minute for a rate limit, and
// the exchange's shortest ban for a 418.
constexpr qint64 kDefaultRateLimitPauseMs = 60 * 1000;
constexpr qint64 kDefaultBanPauseMs = 2 * 60 * 1000;
// The exchange bans for three days at most; anything longer is nonsense.
constexpr qint64 kLongestPauseMs = 3LL * 24 * 3600 * 1000;

QString hostOf(const QUrl& url)
{
    return url.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveUserInfo);
}

} // namespace

int RestClient::exchangeLimit(Market market)
{
    return market == Market::Spot ? 6000 : 2400;
}

int RestClient::defaultBudget(Market market)
{
    return exchangeLimit(market) * 19 / 20;
}

RestClient::RestClient(const Endpoints& endpoints, Market market, int budget, QObject* parent)
    : QObject(parent)
    , endpoints_(endpoints)
    , market_(market)
    , budget_(std::max(1, budget))
    , manager_(new QNetworkAccessManager(this))
    , wake_(new QTimer(this))
{
    Endpoints::watchTls(manager_);
    wake_->setSingleShot(true);
    connect(wake_, &QTimer::timeout, this, &RestClient::pump);
    clock_.start();
}

RestClient::~RestClient() = default;

void RestClient::get(const QUrl& url, int weight, QObject* context, std::function<void(const RestReply&)> done,
                     Priority priority, std::function<void(Turn)> turn)
{
    Pending pending;
    pending.url = url;
    pending.weight = std::max(0, weight);
    pending.hasContext = context != nullptr;
    pending.context = context;
    pending.priority = priority;
    pending.done = std::move(done);
    pending.turn = std::move(turn);
    // Behind the last request of its priority or higher: found at once for
    // the common case, a snapshot joining a queue of snapshots.
    const auto last = std::find_if(queue_.rbegin(), queue_.rend(),
                                   [priority](const Pending& p) { return p.priority >= priority; });
    queue_.insert(last.base(), std::move(pending));
    pump();
}

void RestClient::expire()
{
    const qint64 start = now() - windowMs_;
    sent_.erase(std::remove_if(sent_.begin(), sent_.end(),
                               [start](const Sent& s) { return s.answeredAt >= 0 && s.answeredAt <= start; }),
                sent_.end());
    if (serverUsed_ >= 0 && serverUsedAt_ <= start)
        serverUsed_ = -1;
}

// The weight of the window as it will stand at time `t` (t >= now), counting
// only what has been sent so far. Each request of ours counts until a window
// after its reply (the exchange's stamp is no later), so a burst of requests
// comes free as its replies came, not a whole window after the last reply.
// The exchange's own figure adds what others on the address use.
int RestClient::estimateAt(qint64 t) const
{
    const qint64 start = t - windowMs_;
    int own = 0;
    for (const Sent& s : sent_)
        if (s.answeredAt < 0 || s.answeredAt > start)
            own += s.weight;
    if (serverUsed_ >= 0 && serverUsedAt_ > start)
        return own + othersUsed_;
    return own;
}

int RestClient::usedWeight() const
{
    return estimateAt(now());
}

qint64 RestClient::blockedForMs() const
{
    return std::max<qint64>(0, blockedUntil_ - now());
}

qint64 RestClient::waitForRoom(int weight) const
{
    const qint64 t0 = now();
    if (blockedUntil_ > t0)
        return blockedUntil_ - t0;
    const auto fits = [&](qint64 t) {
        const int used = estimateAt(t);
        // A request heavier than the whole budget still goes, alone.
        return used + weight <= budget_ || used == 0;
    };
    if (fits(t0))
        return 0;
    // The estimate only falls when one of our requests or the exchange's
    // figure leaves the window: try those moments in order.
    // (A request in flight frees nothing before its reply, which pumps.)
    std::vector<qint64> moments;
    for (const Sent& s : sent_)
        if (s.answeredAt >= 0)
            moments.push_back(s.answeredAt + windowMs_ + 1);
    if (serverUsed_ >= 0)
        moments.push_back(serverUsedAt_ + windowMs_ + 1);
    std::sort(moments.begin(), moments.end());
    for (qint64 t : moments) {
        if (t > t0 && fits(t))
            return t - t0;
    }
    return windowMs_;
}

void RestClient::pump()
{
    expire();
    while (!queue_.empty()) {
        Pending& front = queue_.front();
        if (front.hasContext && !front.context) {
            queue_.pop_front(); // its requester is gone: the weight is better spent elsewhere
            continue;
        }
        // What is not on the wire stays here, where a 429 can still stop it.
        if (inFlight_ >= kMaxInFlight)
            break; // a reply pumps
        const qint64 wait = waitForRoom(front.weight);
        if (wait > 0) {
            if (!waitingLogged_) {
                waitingLogged_ = true;
                if (blockedUntil_ > now())
                    qCInfo(lcNet).noquote() << hostOf(front.url) << "is paused for" << (wait + 999) / 1000
                                            << "s after a rate-limit answer;" << queue_.size() << "requests wait";
                else
                    qCInfo(lcNet).noquote() << hostOf(front.url)
                                            << QStringLiteral("weight budget reached (%1 of %2 per window);").arg(usedWeight()).arg(budget_)
                                            << queue_.size() << "requests wait" << wait << "ms";
            }
            if (!wake_->isActive() || wake_->remainingTime() > wait)
                wake_->start(int(std::min<qint64>(wait, std::numeric_limits<int>::max())));
            break;
        }
        // Everything queued during a pause would otherwise go out at once
        // when it ends, and if the limit still holds every one of them comes
        // back 429: the exchange bans a client that keeps sending after one.
        if (probing_ && probeInFlight_)
            break; // its answer pumps
        Pending next = std::move(front);
        queue_.pop_front();
        if (probing_) {
            probeInFlight_ = true;
            probeSerial_ = nextSerial_;
        }
        send(std::move(next));
    }
    if (queue_.empty())
        waitingLogged_ = false;
    tellNear();
}

// While the host has told us to wait, nobody can say when the queue moves
// again, so nothing is near then.
void RestClient::tellNear()
{
    if (blockedUntil_ > now())
        return;
    int seen = 0;
    for (size_t i = 0; i < queue_.size() && seen < kNearCount; ++i) {
        Pending& p = queue_[i];
        if (p.hasContext && !p.context)
            continue;
        ++seen;
        if (p.toldNear)
            continue;
        p.toldNear = true;
        if (p.turn)
            p.turn(Turn::Near);
    }
}

void RestClient::send(Pending pending)
{
    QNetworkRequest request(pending.url);
    endpoints_.prepare(request);
    request.setTransferTimeout(transferTimeoutMs_);
    const quint64 serial = nextSerial_++;
    sent_.push_back({serial, now(), -1, pending.weight});
    ++inFlight_;

    if (pending.turn && (!pending.hasContext || pending.context))
        pending.turn(Turn::Sent);
    auto state = std::make_shared<Pending>(std::move(pending));
    auto cancelled = std::make_shared<bool>(false);
    QNetworkReply* reply = manager_->get(request);
    if (state->hasContext && state->context) {
        // A requester that goes away while its reply is on the way no longer
        // wants it: stop the transfer. The flag, not the guard, decides,
        // because a widget announces its destruction before its guards clear.
        connect(state->context, &QObject::destroyed, reply, [reply, cancelled] {
            *cancelled = true;
            reply->abort();
        });
    }
    connect(reply, &QNetworkReply::finished, this, [this, reply, state, cancelled, serial] {
        if (*cancelled)
            state->context = nullptr;
        finished(reply, *state, serial);
    });
}

void RestClient::finished(QNetworkReply* reply, const Pending& pending, quint64 serial)
{
    --inFlight_;
    reply->deleteLater();
    for (Sent& s : sent_)
        if (s.serial == serial)
            s.answeredAt = now();

    RestReply result;
    result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->isOpen())
        result.body = reply->readAll();
    if (reply->error() != QNetworkReply::NoError)
        result.error = reply->errorString();
    else if (result.httpStatus < 200 || result.httpStatus >= 300)
        result.error = QStringLiteral("HTTP status %1").arg(result.httpStatus);

    if (reply->hasRawHeader(kUsedWeightHeader))
        noteUsedWeight(reply->rawHeader(kUsedWeightHeader));
    if (exchangeTime_ && result.httpStatus > 0 && reply->hasRawHeader("Date"))
        exchangeTime_->noteHttpDate(reply->rawHeader("Date"));
    if (result.httpStatus == 429 || result.httpStatus == 418)
        noteRetryAfter(result.httpStatus, reply->rawHeader(kRetryAfterHeader));
    if (probeInFlight_ && serial == probeSerial_) {
        probeInFlight_ = false;
        // Any other answer from the exchange ends the care; no answer at all
        // says nothing of the limit, so the next request goes alone too.
        if (result.httpStatus > 0 && result.httpStatus != 429 && result.httpStatus != 418)
            probing_ = false;
    }

    if (!result.ok() && !(pending.hasContext && !pending.context))
        qCDebug(lcNet).noquote() << "GET" << pending.url.toString(QUrl::RemoveUserInfo) << "failed:" << result.error;

    if ((!pending.hasContext || pending.context) && pending.done)
        pending.done(result);
    pump();
}

void RestClient::noteUsedWeight(const QByteArray& header)
{
    bool ok = false;
    const int used = header.trimmed().toInt(&ok);
    if (!ok || used < 0) {
        qCWarning(lcNet).noquote() << "ignoring an unreadable" << kUsedWeightHeader << "header:" << header.left(40);
        return;
    }
    serverUsed_ = used;
    serverUsedAt_ = now();
    // Our requests sent within the exchange's window were surely in its
    // figure (stamped no earlier than sent); older ones may have left it, so
    // they are not taken off: what is left over counts as others' use.
    const qint64 start = serverUsedAt_ - windowMs_;
    int ours = 0;
    for (const Sent& s : sent_)
        if (s.answeredAt >= 0 && s.at > start)
            ours += s.weight;
    othersUsed_ = std::max(0, used - ours);
}

void RestClient::noteRetryAfter(int status, const QByteArray& header)
{
    const QByteArray text = header.trimmed();
    qint64 pauseMs = -1;
    bool ok = false;
    const qint64 seconds = text.toLongLong(&ok);
    if (ok && seconds >= 0) {
        // Clamped while still in seconds: a huge figure times 1000 would
        // overflow before any ceiling applied.
        pauseMs = std::min(seconds, kLongestPauseMs / 1000) * 1000;
    } else if (!text.isEmpty()) {
        // The header may also carry an HTTP date.
        const QDateTime when = QDateTime::fromString(QString::fromLatin1(text), Qt::RFC2822Date);
        if (when.isValid())
            pauseMs = std::max<qint64>(0, QDateTime::currentDateTimeUtc().msecsTo(when));
    }
    if (pauseMs < 0)
        pauseMs = status == 418 ? kDefaultBanPauseMs : kDefaultRateLimitPauseMs;
    pauseMs = std::min(pauseMs, kLongestPauseMs);
    blockedUntil_ = std::max(blockedUntil_, now() + pauseMs);
    probing_ = true;
    waitingLogged_ = false;
    qCWarning(lcNet).noquote() << "HTTP" << status << (status == 418 ? "(banned)" : "(rate limit)") << "from"
                               << hostOf(endpoints_.exchangeInfo(market_)) << "- sending nothing to it for"
                               << (pauseMs + 999) / 1000 << "s"
                               << (text.isEmpty() ? QStringLiteral("(no Retry-After)") : QStringLiteral("(Retry-After: %1)").arg(QString::fromLatin1(text.left(40))));
}
