#include "Table.h"

#include "Data.h"
#include "Filter.h"
#include "Log.h"
#include "OrderBook.h"
#include "OrderBookF.h"
#include "PriceFormat.h"
#include "TableFormat.h"
#include "TableRows.h"

#include <QSet>
#include <QTableWidget>

namespace {

constexpr int kTitleSpan = 7; // the title leaves the distance column free

} // namespace

Table::Table(QObject* parent)
    : QObject(parent)
    , chartIcon(QStringLiteral(":/icon/icon/chart.png"))
{
}

void Table::setTable(QTableWidget* table, int* state)
{
    widget = table;
    sortState = state;
}

void Table::setData(Data* store, Filter* shared)
{
    data = store;
    filter = shared;
}

void Table::addItem()
{
    const Clock& clock = Clock::system();
    addItem(clock.wallTime(), clock.steadyMs());
}

void Table::addItem(const QDateTime& now, qint64 steadyNowMs)
{
    if (!widget || !data || !filter)
        return;
    // Both lists empty happens while the books (re)load: keeping the last
    // rows is kinder than a table that blinks empty.
    if (data->spots.isEmpty() && data->futures.isEmpty())
        return;
    spotStoreOrder = TableRows::build(data->spots, TableRows::spotBands(*filter), now, steadyNowMs);
    futuresStoreOrder = TableRows::build(data->futures, TableRows::futuresBands(*filter), now, steadyNowMs);
    showRows();
    qCDebug(lcScreener).noquote() << "table:" << liveSummary();
}

QString Table::liveSummary() const
{
    // A check from outside the records: rows shown live against the state
    // of their books now.
    QSet<QString> notSynchronised;
    for (const OrderBook* book : qAsConst(data->booksSpot))
        if (!book->isSynchronised())
            notSynchronised.insert(QStringLiteral("S") + book->symbol);
    for (const OrderBookF* book : qAsConst(data->booksFutures))
        if (!book->isSynchronised())
            notSynchronised.insert(QStringLiteral("F") + book->symbol);
    int live = 0, stale = 0, wrong = 0;
    QStringList staleNames; // the first few, for telling what made them so
    for (const auto& [rows, letter] : {qMakePair(&spotStoreOrder, QStringLiteral("S")),
                                       qMakePair(&futuresStoreOrder, QStringLiteral("F"))})
        for (const TabBd& row : *rows) {
            (row.live ? live : stale) += 1;
            if (row.live && notSynchronised.contains(letter + row.name))
                ++wrong;
            if (!row.live && staleNames.size() < kStaleNamesShown)
                staleNames << row.name + QLatin1Char(' ') + letter;
        }
    return QStringLiteral("%1 live rows, %2 not live; %3 live rows whose book is not synchronised; not live: %4")
        .arg(live)
        .arg(stale)
        .arg(wrong)
        .arg(staleNames.join(QLatin1Char(',')));
}

void Table::showRows()
{
    if (!widget)
        return;
    const int state = sortState ? *sortState : TableRows::Unsorted;
    spotRows = spotStoreOrder;
    futuresRows = futuresStoreOrder;
    TableRows::sort(spotRows, state);
    TableRows::sort(futuresRows, state);

    spotCount = spotRows.isEmpty() ? 0 : spotRows.size() + 1;
    futuresCount = futuresRows.isEmpty() ? 0 : futuresRows.size() + 1;

    // One repaint for the whole rebuild instead of one per cell.
    const bool updates = widget->updatesEnabled();
    widget->setUpdatesEnabled(false);
    widget->setRowCount(1); // drops the old rows with their items and spans
    widget->setRowCount(1 + spotCount + futuresCount);
    addItemSpot();
    addItemFutures();
    widget->setUpdatesEnabled(updates);
}

void Table::addItemSpot()
{
    if (spotRows.isEmpty())
        return;
    writeTitle(1, tr("SPOTS"));
    for (int i = 0; i < spotRows.size(); ++i)
        writeRow(i + 2, spotRows.at(i), data->decimalsSpot);
}

void Table::addItemFutures()
{
    if (futuresRows.isEmpty()) {
        futuresTitleRow = -1;
        return;
    }
    futuresTitleRow = spotCount + 1;
    writeTitle(futuresTitleRow, tr("FUTURES"));
    for (int i = 0; i < futuresRows.size(); ++i)
        writeRow(spotCount + 2 + i, futuresRows.at(i), data->decimalsFutures);
}

void Table::retranslate()
{
    // Writing the rows of the last rebuild again brings every text of ours
    // into the new language: the titles and the tooltips of greyed rows.
    // The rows themselves, their order and their ages stay as they were.
    showRows();
}

QChar Table::marketOfRow(int row) const
{
    if (spotCount > 0 && row > 1 && row < 1 + spotCount)
        return QLatin1Char('S');
    if (futuresTitleRow > 0 && row > futuresTitleRow && row < futuresTitleRow + futuresCount)
        return QLatin1Char('F');
    return QChar();
}

void Table::writeTitle(int tableRow, const QString& text)
{
    auto* title = new QTableWidgetItem(text);
    title->setTextAlignment(Qt::AlignCenter);
    title->setFlags(Qt::ItemIsEnabled);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    widget->setItem(tableRow, 0, title);
    widget->setSpan(tableRow, 0, 1, kTitleSpan);
}

void Table::writeRow(int tableRow, const TabBd& row, const PairDecimals& decimals)
{
    // Brushes shared by every rebuild: a brush made from a colour is a new
    // allocation, and a rebuild writes thousands of cells.
    static const QBrush kBlackBrush(Qt::black);
    static const QBrush kBidBrush{QColor(TableRows::kBidColor)};
    static const QBrush kAskBrush{QColor(TableRows::kAskColor)};

    const bool banded = row.background.style() != Qt::NoBrush;
    const bool coloured = row.foreground.style() != Qt::NoBrush;
    QFont staleFont;
    if (!row.live)
        staleFont.setItalic(true);
    const QString staleTip = row.live ? QString()
                                      : tr("The book of %1 is not synchronised, so this wall may be gone. "
                                           "Its age stopped when it was last seen.")
                                            .arg(row.name);

    // Each cell is finished before it enters the table: every change to an
    // item already in it is a signal through the model and the views.
    const auto cell = [&](const QString& text, bool rowColours) {
        auto* item = new QTableWidgetItem(text);
        item->setFlags(Qt::ItemIsEnabled);
        if (rowColours && banded)
            item->setBackground(row.background);
        if (rowColours && coloured)
            item->setForeground(row.foreground);
        if (!row.live) {
            item->setForeground(row.foreground);
            item->setFont(staleFont);
            item->setToolTip(staleTip);
        }
        return item;
    };

    widget->setItem(tableRow, 0, cell(TableFormat::age(row.ageMs), false));
    widget->setItem(tableRow, 1, cell(row.name, true));
    QTableWidgetItem* chart = cell(QString(), true);
    chart->setIcon(chartIcon);
    widget->setItem(tableRow, TableRows::kChartColumn, chart);
    QTableWidgetItem* side = cell(row.side == 0 ? QStringLiteral("bid") : QStringLiteral("ask"), false);
    if (row.live) {
        side->setBackground(row.side == 0 ? kBidBrush : kAskBrush);
        side->setForeground(kBlackBrush);
    }
    widget->setItem(tableRow, 3, side);
    widget->setItem(tableRow, 4, cell(PriceFormat::amount(row.dollars), true));
    widget->setItem(tableRow, TableRows::kPriceColumn, cell(decimals.price(row.name, row.price), true));
    widget->setItem(tableRow, 6, cell(PriceFormat::amount(row.quantity), true));
    widget->setItem(tableRow, TableRows::kDistanceColumn, cell(TableFormat::distance(row.distance), true));
    if (typicalColumn)
        widget->setItem(tableRow, TableRows::kTypicalColumn, cell(TableFormat::timesTypical(row.timesTypical), true));
}
