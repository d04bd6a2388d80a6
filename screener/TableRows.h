#pragma once

#include "TabBd.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QVector>

struct Filter;
struct Symbol;

// Turns the store's density records into the density table's rows, and
// holds the table's sort rules. Widget-free, so the rules can be tested and
// measured without a window.
class TableRows
{
public:
    // Sort states, cycled by clicks on the header row.
    enum SortState {
        Unsorted = 0,   // store order
        AgeAscending,   // youngest first
        AgeDescending,
        NameAscending,  // code-unit order, case-sensitive
        NameDescending,
        DollarsAscending,
        DollarsDescending,
    };

    // The header columns that sort, where the chart icon sits, and the price.
    static constexpr int kAgeColumn = 0;
    static constexpr int kNameColumn = 1;
    static constexpr int kChartColumn = 2;
    static constexpr int kDollarsColumn = 4;
    static constexpr int kPriceColumn = 5;
    static constexpr int kDistanceColumn = 7;
    // Shown only when the user asks for it (View menu).
    static constexpr int kTypicalColumn = 8;
    static constexpr int kColumnCount = 9;

    static constexpr QRgb kBidColor = 0xffaad391;
    static constexpr QRgb kAskColor = 0xffff7575;
    // Text of a row whose book is not synchronised: readable on light and
    // dark backgrounds, and plainly not the normal text colour of either.
    static constexpr QRgb kStaleColor = 0xff8c8c8c;

    // One market's thresholds: the table minimums and the three bands.
    struct Bands
    {
        qint64 minimum = 0;
        double minTimesTypical = 0; // 0: off

        qint64 one = 0;
        qint64 two = 0;
        qint64 tree = 0;
        QColor colorOne;
        QColor colorTwo;
        QColor colorTree;
    };
    static Bands spotBands(const Filter& filter);
    static Bands futuresBands(const Filter& filter);

    // Whether a record reaches the table's minimums.
    static bool shown(const Symbol& record, const Bands& bands);
    // The rows of the records at or above the minimums, in store order.
    // Ages are counted on the wall clock (`now`), liveness on the monotonic
    // one (`steadyNowMs`, see Symbol::isLive).
    static QVector<TabBd> build(const QVector<Symbol>& records, const Bands& bands, const QDateTime& now,
                                qint64 steadyNowMs);
    static TabBd row(const Symbol& record, const Bands& bands, const QDateTime& now, qint64 steadyNowMs);
    // Whole seconds × 1000 from `since` to `now` (for a record that is not
    // live, to its last confirmation: its age stops), never negative, and
    // held at the largest int for walls older than an int can count.
    static int ageMs(const Symbol& record, const QDateTime& now, qint64 steadyNowMs);

    static void sort(QVector<TabBd>& rows, int sortState);
    // The state after a click on a header column; columns that do not sort
    // leave it as it is.
    static int nextSortState(int sortState, int column);
    // The icon the header item of `column` shows in `sortState`, or empty.
    static QString sortIcon(int sortState, int column);

private:
    // The same on epoch milliseconds. Every reading of a local QDateTime
    // asks the C library for the time zone, which costs a file status call:
    // a rebuild reads each record's times once and `now` once.
    static TabBd row(const Symbol& record, const Bands& bands, qint64 nowMs, qint64 steadyNowMs);
    static int ageMs(qint64 sinceMs, qint64 untilMs);
    static qint64 epochMs(const QDateTime& time);
};
