/*
 * Tracks the exchange's clock by pairing the latest reported exchange time with a monotonic
 * reading from the injected clock. now() extrapolates by monotonic elapsed time, so wall-clock
 * changes do not shift it, and agrees() measures a local time against it.
 */
#include "ExchangeTime.h"

#include <QLocale>

#include <cstdlib>

void ExchangeTime::note(const QDateTime& exchangeNow)
{
    if (!exchangeNow.isValid())
        return;
    exchangeMs_ = exchangeNow.toMSecsSinceEpoch();
    steadyMs_ = clock_->steadyMs();
    known_ = true;
}

bool ExchangeTime::noteHttpDate(const QByteArray& header)
{
    // The one form HTTP/1.1 servers send (RFC 9110 "IMF-fixdate"), read
    // without the system's language.
    const QString text = QString::fromLatin1(header.trimmed());
    QDateTime when = QLocale::c().toDateTime(text, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!when.isValid())
        return false;
    // The 'GMT' in the format is matched as literal text, so the parsed fields are marked as UTC
    // here.
    when.setTimeSpec(Qt::UTC);
    note(when);
    return true;
}

QDateTime ExchangeTime::now() const
{
    if (!known_)
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(exchangeMs_ + (clock_->steadyMs() - steadyMs_), Qt::UTC);
}

bool ExchangeTime::agrees(const QDateTime& localNow, QString* why) const
{
    if (!known_) {
        *why = tr("the exchange has not told its time yet");
        return false;
    }
    const qint64 skew = now().msecsTo(localNow);
    if (std::llabs(skew) <= kAgreeMs)
        return true;
    // Rounded to the nearest minute, then shown in days from two days and in hours from two hours;
    // a skew of 90 s gives 2 min.
    const qint64 minutes = (std::llabs(skew) + 30000) / 60000;
    const QString amount = minutes >= 2 * 24 * 60 ? tr("%1 d").arg((minutes + 12 * 60) / (24 * 60))
        : minutes >= 120                          ? tr("%1 h").arg((minutes + 30) / 60)
                                                  : tr("%1 min").arg(minutes);
    *why = skew > 0 ? tr("the computer's clock is %1 ahead of the exchange's").arg(amount)
                    : tr("the computer's clock is %1 behind the exchange's").arg(amount);
    return false;
}
