/*
 * Builds the density table's rows from the store's records and holds the table's sort rules.
 * build() keeps each record that shown() passes, and row() fills a TabBd from it: liveness comes
 * from the monotonic clock, age from the wall clock, and a band colour is given to live rows only.
 * sort() reorders rows by the state that nextSortState() advances on each header click, and
 * sortIcon() names the arrow for that state. Times become epoch milliseconds once per record, with
 * the lowest qint64 standing for an invalid time.
 */
#include "TableRows.h"

#include "Filter.h"
#include "Symbol.h"
#include "TypicalSize.h"

#include <algorithm>
#include <limits>

TableRows::Bands TableRows::spotBands(const Filter& filter)
{
    Bands b;
    b.minimum = filter.minVolumeDollar;
    b.minTimesTypical = filter.minTimesTypical;
    b.one = filter.volumeDollarMinOne;
    b.two = filter.volumeDollarMinTwo;
    b.tree = filter.volumeDollarMinTree;
    b.colorOne = filter.colorOne;
    b.colorTwo = filter.colorTwo;
    b.colorTree = filter.colorTree;
    return b;
}

TableRows::Bands TableRows::futuresBands(const Filter& filter)
{
    Bands b;
    b.minimum = filter.minVolumeDollarFutures;
    b.minTimesTypical = filter.minTimesTypicalFutures;
    b.one = filter.volumeDollarMinFuturesOne;
    b.two = filter.volumeDollarMinFuturesTwo;
    b.tree = filter.volumeDollarMinFuturesTree;
    b.colorOne = filter.colorOne;
    b.colorTwo = filter.colorTwo;
    b.colorTree = filter.colorTree;
    return b;
}

qint64 TableRows::epochMs(const QDateTime& time)
{
    // The lowest qint64 marks an invalid time; ageMs() checks for it and gives age 0 rather than
    // subtracting from it.
    return time.isValid() ? time.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

int TableRows::ageMs(qint64 sinceMs, qint64 untilMs)
{
    // A record without a valid start time has age 0.
    if (sinceMs == std::numeric_limits<qint64>::min())
        return 0;
    // Integer division truncates to whole seconds: 61999 ms becomes 61 s, reported as 61000.
    const qint64 seconds = (untilMs - sinceMs) / 1000;
    if (seconds <= 0)
        return 0; // a clock that stepped back: the wall is new, not from the future
    // kMaxSeconds is 2147483, so any age from there up is held at INT_MAX instead of overflowing
    // seconds * 1000.
    constexpr qint64 kMaxSeconds = std::numeric_limits<int>::max() / 1000;
    return seconds >= kMaxSeconds ? std::numeric_limits<int>::max() : int(seconds * 1000);
}

int TableRows::ageMs(const Symbol& record, const QDateTime& now, qint64 steadyNowMs)
{
    const qint64 nowMs = now.toMSecsSinceEpoch();
    // The age stops at the last confirmation only when the record is not live and has a valid
    // confirmation time; otherwise it runs to `now`.
    const bool stopped = !record.isLive(steadyNowMs) && record.confirmed.isValid();
    return ageMs(epochMs(record.since), stopped ? epochMs(record.confirmed) : nowMs);
}

TabBd TableRows::row(const Symbol& record, const Bands& bands, const QDateTime& now, qint64 steadyNowMs)
{
    return row(record, bands, now.toMSecsSinceEpoch(), steadyNowMs);
}

TabBd TableRows::row(const Symbol& record, const Bands& bands, qint64 nowMs, qint64 steadyNowMs)
{
    // Read once here, although it is only used when the row turns out not to be live.
    const qint64 confirmedMs = epochMs(record.confirmed);
    TabBd r;
    r.name = record.symbol;
    r.live = record.isLive(steadyNowMs);
    // The same stopping rule as the public ageMs(), on the epoch values already read.
    r.ageMs = ageMs(epochMs(record.since), !r.live && record.confirmed.isValid() ? confirmedMs : nowMs);
    r.dollars = record.volumeDollar;
    r.price = record.price;
    r.quantity = record.quantity;
    r.distance = record.Procent();
    r.timesTypical = record.timesTypical;
    r.countdown = record.reloadCount;
    r.side = record.side;

    if (!r.live) {
        // A wall its book can no longer vouch for is not graded: a colour
        // would tell the trader it is there.
        static const QBrush kStale{QColor(kStaleColor)};
        r.foreground = kStale;
        return r;
    }
    QColor band;
    // The thresholds are tried from the highest down with strict >, so a level equal to one falls
    // to the band below: with one 100000, two 500000 and tree 1000000, $500000 gets colorOne.
    if (record.volumeDollar > bands.tree)
        band = bands.colorTree;
    else if (record.volumeDollar > bands.two)
        band = bands.colorTwo;
    else if (record.volumeDollar > bands.one)
        band = bands.colorOne;
    // A level at or below `one`, or a band whose colour is unset, leaves both brushes empty, so
    // writeRow gives the row no row colours.
    if (band.isValid()) {
        r.background = QBrush(band);
        static const QBrush kBlackText(Qt::black);
        r.foreground = kBlackText;
    }
    return r;
}

QVector<TabBd> TableRows::build(const QVector<Symbol>& records, const Bands& bands, const QDateTime& now,
                                qint64 steadyNowMs)
{
    // `now` is converted once for the whole rebuild, not once per record.
    const qint64 nowMs = now.toMSecsSinceEpoch();
    QVector<TabBd> rows;
    // Reserved for every record; records below the minimums are skipped, so the result can be
    // shorter.
    rows.reserve(records.size());
    for (const Symbol& record : records)
        if (shown(record, bands))
            rows.append(row(record, bands, nowMs, steadyNowMs));
    return rows;
}

bool TableRows::shown(const Symbol& record, const Bands& bands)
{
    // Both minimums must hold: dollars at or above `minimum`, and the ratio as
    // TypicalSize::reaches judges it, which passes everything when minTimesTypical is 0 or less.
    return record.volumeDollar >= bands.minimum && TypicalSize::reaches(record.timesTypical, bands.minTimesTypical);
}

void TableRows::sort(QVector<TabBd>& rows, int sortState)
{
    // Stable, so rows with equal keys keep the store's order and do not
    // swap places from one refresh to the next.
    const auto by = [&rows](auto less) { std::stable_sort(rows.begin(), rows.end(), less); };
    switch (sortState) {
    case AgeAscending:
        by([](const TabBd& a, const TabBd& b) { return a.ageMs < b.ageMs; });
        break;
    case AgeDescending:
        by([](const TabBd& a, const TabBd& b) { return a.ageMs > b.ageMs; });
        break;
    case NameAscending:
        by([](const TabBd& a, const TabBd& b) { return a.name < b.name; });
        break;
    case NameDescending:
        by([](const TabBd& a, const TabBd& b) { return b.name < a.name; });
        break;
    case DollarsAscending:
        by([](const TabBd& a, const TabBd& b) { return a.dollars < b.dollars; });
        break;
    case DollarsDescending:
        by([](const TabBd& a, const TabBd& b) { return a.dollars > b.dollars; });
        break;
    // Unsorted, and any value outside the enum, leave the rows in the order given.
    default:
        break;
    }
}

int TableRows::nextSortState(int sortState, int column)
{
    // Clicks on one column cycle ascending, descending, Unsorted, then ascending again; a click on
    // a column while another column's sort is active starts it at ascending.
    const auto cycle = [sortState](int up, int down) {
        if (sortState == up)
            return down;
        if (sortState == down)
            return int(Unsorted);
        return up;
    };
    switch (column) {
    case kAgeColumn:
        return cycle(AgeAscending, AgeDescending);
    case kNameColumn:
        return cycle(NameAscending, NameDescending);
    case kDollarsColumn:
        return cycle(DollarsAscending, DollarsDescending);
    default:
        // A click on a column that does not sort keeps the current state, whichever column set it.
        return sortState;
    }
}

QString TableRows::sortIcon(int sortState, int column)
{
    int up = 0;
    switch (column) {
    case kAgeColumn:
        up = AgeAscending;
        break;
    case kNameColumn:
        up = NameAscending;
        break;
    case kDollarsColumn:
        up = DollarsAscending;
        break;
    default:
        return QString();
    }
    if (sortState == up)
        return QStringLiteral(":/image/icon/sort-up.png");
    // Each descending state directly follows its ascending one in the enum, so up + 1 is the
    // matching descending state.
    if (sortState == up + 1)
        return QStringLiteral(":/image/icon/sort-down.png");
    return QString();
}
