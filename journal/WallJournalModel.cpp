/*
 * Builds the SQL for the journal's table from the current filter and sort column, runs it through
 * QSqlQueryModel, and turns the raw fields into display text. Each setter (database, filter, sort)
 * stores its part and calls refresh(), which rebuilds the whole query with bound values; a
 * database that is not open clears the model instead. The query's last field, filled_share, is
 * hidden by columnCount() and read only by data() for the End column. The text helpers are static,
 * so they work without a model.
 */
#include "WallJournalModel.h"

#include "Data.h"
#include "Log.h"
#include "PriceFormat.h"
#include "WallEndRule.h"

#include <QDateTime>

#include <QSqlRecord>

#include <algorithm>
#include <cmath>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Sort keys of the columns, in the query's column order.
const char* const kSortKeys[] = {"pair", "market", "side", "price", "max_usd", "now_usd", "times_typical",
                                 "eat_min", "first_seen", "lifetime", "end_kind"};

} // namespace

WallJournalModel::WallJournalModel(QObject* parent)
    : QSqlQueryModel(parent)
{
}

void WallJournalModel::setDatabase(const QSqlDatabase& database)
{
    database_ = database;
    refresh();
}

void WallJournalModel::setFilter(const Filter& filter)
{
    filter_ = filter;
    refresh();
}

void WallJournalModel::sort(int column, Qt::SortOrder order)
{
    // Columns out of range are ignored, so sortColumn_ always indexes kSortKeys, whose order must
    // match the Column enum.
    if (column < 0 || column >= ColumnCount)
        return;
    sortColumn_ = column;
    sortOrder_ = order;
    refresh();
}

void WallJournalModel::refresh()
{
    if (!database_.isOpen()) {
        clear();
        return;
    }
    // where and values grow in step: each "?" in a clause gets the next value, in order, through
    // addBindValue below.
    QStringList where;
    QVariantList values;
    if (!filter_.market.isEmpty()) {
        where << QStringLiteral("market = ?");
        values << filter_.market;
    }
    const QString text = filter_.pairText.trimmed().toUpper();
    if (!text.isEmpty()) {
        // The backslash is escaped first, so the backslashes added for % and _ are not doubled
        // again; "A_B" becomes "%A\_B%", which matches a literal underscore anywhere in the pair,
        // not any character.
        QString escaped = text;
        escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
            .replace(QLatin1Char('%'), QLatin1String("\\%"))
            .replace(QLatin1Char('_'), QLatin1String("\\_"));
        where << QStringLiteral("pair LIKE ? ESCAPE '\\'");
        values << QStringLiteral("%") + escaped + QStringLiteral("%");
    }
    // Only 0 and 1 narrow the rows; -1 or any other value shows both sides.
    if (filter_.side == 0 || filter_.side == 1) {
        where << QStringLiteral("side = ?");
        values << filter_.side;
    }
    if (filter_.minDollars > 0) {
        where << QStringLiteral("max_usd >= ?");
        values << filter_.minDollars;
    }
    // Standing (0) selects rows without an end_kind; only positive ends are compared, and a
    // negative one matches every row.
    if (filter_.end == WallEndRule::Standing) {
        where << QStringLiteral("end_kind IS NULL");
    } else if (filter_.end > 0) {
        where << QStringLiteral("end_kind = ?");
        values << filter_.end;
    }
    // lifetime is computed in SQL, from last_seen while a wall has not ended, so that it can be
    // sorted; filled_share comes after the ColumnCount shown columns.
    QString sql = QStringLiteral(
        "SELECT pair, market, side, price, max_usd, now_usd, times_typical, eat_min, first_seen, "
        "COALESCE(ended, last_seen) - first_seen AS lifetime, end_kind, filled_share FROM walls");
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    // The sort key is spliced into the text because column names cannot be bound; it only ever
    // comes from kSortKeys. id DESC orders rows with equal keys newest id first.
    sql += QStringLiteral(" ORDER BY %1 %2, id DESC")
               .arg(QLatin1String(kSortKeys[sortColumn_]),
                    sortOrder_ == Qt::AscendingOrder ? QStringLiteral("ASC") : QStringLiteral("DESC"));
    QSqlQuery query(database_);
    query.prepare(sql);
    for (const QVariant& v : values)
        query.addBindValue(v);
    // A failed query is logged and still handed to the model.
    if (!query.exec())
        qCWarning(lcJournal).noquote() << "wall journal query failed:" << query.lastError().text();
    setQuery(std::move(query));
}

int WallJournalModel::columnCount(const QModelIndex& parent) const
{
    // Hides filled_share, the field past the last shown column.
    return std::min<int>(QSqlQueryModel::columnCount(parent), ColumnCount);
}

QString WallJournalModel::lifetimeText(qint64 ms)
{
    // Negative lengths give empty text. Hours wrap at 24 under a day count: 90 061 000 ms is 90
    // 061 s, shown as "1 d 1:01:01".
    if (ms < 0)
        return QString();
    const qint64 s = ms / 1000;
    const QString clock = QStringLiteral("%1:%2:%3")
                              .arg((s / 3600) % 24)
                              .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
                              .arg(s % 60, 2, 10, QLatin1Char('0'));
    return s >= 86400 ? tr("%1 d ").arg(s / 86400) + clock : clock;
}

QString WallJournalModel::minutesText(double minutes)
{
    // Negative minutes give empty text. 0.5 gives "30 s", 7.5 gives "7.5 min", 45 gives "45 min",
    // 150 gives "2.5 h".
    if (minutes < 0)
        return QString();
    if (minutes < 1)
        return tr("%1 s").arg(qRound(minutes * 60));
    if (minutes < 120)
        return tr("%1 min").arg(minutes, 0, 'f', minutes < 10 ? 1 : 0);
    return tr("%1 h").arg(minutes / 60, 0, 'f', 1);
}

QString WallJournalModel::endText(const QVariant& end, const QVariant& filledShare)
{
    if (end.isNull())
        return tr("standing");
    // Whole percent, never rounded up to the line: 79.6 % filled is not 80.
    const bool known = !filledShare.isNull() && filledShare.toDouble() >= 0;
    // The 1e-9 keeps floating error from dropping a percent: 0.29 * 100 is 28.999999999999996 in
    // double, which floors to 29 only with it. A negative or null share counts as unknown.
    const int percent = known ? int(std::floor(filledShare.toDouble() * 100 + 1e-9)) : 0;
    switch (end.toInt()) {
    case WallEndRule::Eaten:
        // A fully filled eaten wall is just "eaten".
        return known && percent < 100 ? tr("eaten, %1 % filled").arg(percent) : tr("eaten");
    case WallEndRule::Pulled:
        // A wall hit before it went was defended, then pulled.
        return known && percent > 0 ? tr("pulled, %1 % filled").arg(percent) : tr("pulled");
    case WallEndRule::Unknown:
        return tr("unknown");
    default:
        return tr("standing");
    }
}

QVariant WallJournalModel::data(const QModelIndex& index, int role) const
{
    // The raw value is read with the display role for every role; alignment puts every column but
    // Pair and End on the right.
    const QVariant raw = QSqlQueryModel::data(index, Qt::DisplayRole);
    if (role == Qt::TextAlignmentRole && index.column() != Pair && index.column() != End)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return QSqlQueryModel::data(index, role);
    switch (index.column()) {
    case MarketColumn:
        return raw.toString() == QLatin1String("F") ? tr("futures") : tr("spot");
    case Side:
        return raw.toInt() == 0 ? QStringLiteral("bid") : QStringLiteral("ask");
    case Price: {
        if (!store_)
            return PriceFormat::full(raw.toDouble());
        // The market is read from the sibling column's raw value, "F" meaning futures and anything
        // else spot, so the store can write the price at that pair's decimals.
        const Market market = QSqlQueryModel::data(index.siblingAtColumn(MarketColumn)).toString()
                == QLatin1String("F")
            ? Market::Futures
            : Market::Spot;
        const QString pair = QSqlQueryModel::data(index.siblingAtColumn(Pair)).toString();
        return store_->decimals(market).price(pair, raw.toDouble());
    }
    case Largest:
    case Now:
        return PriceFormat::amount(raw.toDouble());
    case Typical:
        return raw.isNull() ? QString() : QStringLiteral("×%1").arg(raw.toDouble(), 0, 'f', 1);
    case TimeToEat:
        return raw.isNull() ? QString() : minutesText(raw.toDouble());
    case FirstSeen:
        // first_seen is milliseconds since the epoch, shown in local time.
        return QDateTime::fromMSecsSinceEpoch(raw.toLongLong()).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case Lifetime:
        return lifetimeText(raw.toLongLong());
    case End:
        // The hidden filled_share is field ColumnCount (11) of the row's record.
        return endText(raw, record(index.row()).value(ColumnCount));
    default:
        return raw;
    }
}

QVariant WallJournalModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QSqlQueryModel::headerData(section, orientation, role);
    switch (section) {
    case Pair: return tr("Pair");
    case MarketColumn: return tr("Market");
    case Side: return tr("Side");
    case Price: return tr("Price");
    case Largest: return tr("Largest $");
    case Now: return tr("Now $");
    case Typical: return tr("×typical");
    case TimeToEat: return tr("Time to eat");
    case FirstSeen: return tr("First seen");
    case Lifetime: return tr("Lifetime");
    case End: return tr("End");
    default: return QVariant();
    }
}
