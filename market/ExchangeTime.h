#pragma once

#include "Clock.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QString>

// What time the exchange says it is, for work that must not trust the
// computer's clock alone. Every REST reply carries the exchange's `Date`;
// the latest one is noted with the monotonic time it arrived, and the
// exchange's time now is that plus the monotonic time since. A clock set a
// year ahead (by hand, or after a flat battery) therefore shows as a year
// off, also when it is changed while the program runs.
class ExchangeTime
{
    Q_DECLARE_TR_FUNCTIONS(ExchangeTime)

public:
    // How far the two may differ and still count as the same time: the
    // `Date` has whole seconds, and a reply takes a while to arrive.
    static constexpr qint64 kAgreeMs = 60 * 1000;

    explicit ExchangeTime(const Clock* clock = &Clock::system())
        : clock_(clock)
    {
    }
    void setClock(const Clock* clock) { clock_ = clock ? clock : &Clock::system(); }

    // The exchange's time as a reply that arrived just now says it.
    void note(const QDateTime& exchangeNow);
    // From an HTTP `Date` header ("Sun, 06 Nov 1994 08:49:37 GMT"); false,
    // with nothing noted, when it cannot be read.
    bool noteHttpDate(const QByteArray& header);

    bool isKnown() const { return known_; }
    // The exchange's time now, extrapolated; invalid before the first note.
    QDateTime now() const;
    // Whether `localNow` (the computer's wall clock) agrees with the
    // exchange within kAgreeMs; otherwise `why` says by how much, or that
    // no reply has told the exchange's time yet.
    bool agrees(const QDateTime& localNow, QString* why) const;

private:
    const Clock* clock_;
    bool known_ = false;
    qint64 exchangeMs_ = 0; // as noted
    qint64 steadyMs_ = 0;   // when noted
};
