/*
 * Builds and runs the density table: a QTableWidget whose row 0 is a hand-made header, a Table
 * model that fills the rows below it, and the spot and futures scanners that feed the shared
 * store. setData must come first, since it hands the model and scanners their lists, store and
 * filters and starts scanning. After that, a five-second timer asks the model to add rows, and a
 * twenty-minute timer restarts both scanners. Header clicks change sortState, which the model
 * reads through the pointer given in setTable. Column widths are recomputed by fitColumns on each
 * viewport resize, style or font change and header rebuild.
 */
#include "MaxLimit.h"

#include "LoadFutures.h"
#include "LoadSpot.h"
#include "Table.h"
#include "TableRows.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

MaxLimit::MaxLimit(QWidget* parent)
    : QWidget(parent)
    , widget(new QTableWidget(this))
    , spotScanner(new LoadSpot(this))
    , futuresScanner(new LoadFutures(this))
    , refreshTimer(new QTimer(this))
    , restartTimer(new QTimer(this))
    , model(new Table(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(widget);

    // Row 0 is the header: it takes part in the click handling and the
    // spans like any other row, so the built-in headers stay hidden.
    widget->setColumnCount(TableRows::kColumnCount);
    widget->setColumnHidden(TableRows::kTypicalColumn, true);
    // Row 0 exists before any data rows, so the header items and the name/chart span have a place
    // to sit.
    widget->insertRow(0);
    widget->horizontalHeader()->hide();
    widget->verticalHeader()->hide();
    widget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    widget->setSelectionMode(QAbstractItemView::NoSelection);
    widget->setFocusPolicy(Qt::NoFocus);
    // Long header texts wrap onto a second line rather than end in "…".
    widget->setWordWrap(true);
    // Data rows get the font's line height plus ten pixels; row 0 is measured separately from its
    // contents, so wrapped header text can take two lines.
    widget->verticalHeader()->setDefaultSectionSize(widget->fontMetrics().height() + 10);
    widget->horizontalHeader()->setMinimumSectionSize(kChartColumnWidth);
    // The widths are the table's own (fitColumns), on every resize.
    widget->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    widget->setColumnWidth(TableRows::kChartColumn, kChartColumnWidth);
    // Viewport resizes come back through eventFilter, which refits the columns to the new width.
    widget->viewport()->installEventFilter(this);
    // The "Coin" header cell spans two columns from the name column, covering the chart column,
    // whose own header item is never set.
    widget->setSpan(0, TableRows::kNameColumn, 1, 2);

    // The model keeps the address of sortState rather than a copy, so a change made in
    // slotCellClicked is seen by the model without being passed again.
    model->setTable(widget, &sortState);
    // Every width change can alter how the header text wraps, so row 0 is re-measured whenever a
    // section is resized.
    connect(widget->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { widget->resizeRowToContents(0); });

    connect(refreshTimer, &QTimer::timeout, this, &MaxLimit::outTable);
    refreshTimer->start(kRefreshMs);
    connect(restartTimer, &QTimer::timeout, this, &MaxLimit::loadDataConect);
    restartTimer->start(kRestartMs);

    setHeaderText();
    connect(widget, &QTableWidget::cellClicked, this, &MaxLimit::slotCellClicked);
}

MaxLimit::~MaxLimit() = default;

void MaxLimit::setData(QStringList* spots, QStringList* futures, Data* store, Filter* shared, BotFilter* bot)
{
    spotList = spots;
    futuresList = futures;
    data = store;
    filter = shared;
    botFilter = bot;
    model->setData(data, filter);
    futuresScanner->setData(futuresList, data, filter, botFilter);
    spotScanner->setData(spotList, data, filter, botFilter);
    futuresScanner->start();
    spotScanner->start();
}

void MaxLimit::outTable()
{
    model->addItem();
}

void MaxLimit::loadDataConect()
{
    spotScanner->restart();
    futuresScanner->restart();
}

void MaxLimit::setHeaderText()
{
    // One text per column, in column order; the chart column's entry is never used, because the
    // loop skips that column.
    const QString texts[TableRows::kColumnCount] = {
        tr("Location time"), tr("Coin"), QString(), tr("Type"),
        tr("Dollars in the level"), tr("Price"), tr("Volume in coins"), tr("Distance of price to density"),
        tr("×typical"),
    };
    for (int column = 0; column < TableRows::kColumnCount; ++column) {
        if (column == TableRows::kChartColumn)
            continue; // covered by "Coin"
        auto* item = new QTableWidgetItem(texts[column]);
        // Enabled only: the item is neither selectable nor editable, but clicks on it still reach
        // slotCellClicked.
        item->setFlags(Qt::ItemIsEnabled);
        item->setTextAlignment(Qt::AlignCenter);
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
        if (column == TableRows::kTypicalColumn)
            item->setToolTip(tr("The density's dollars over the median dollar value of the levels of its "
                                "side of the book"));
        const QString icon = TableRows::sortIcon(sortState, column);
        if (!icon.isEmpty()) {
            item->setIcon(QIcon(icon));
            item->setData(Qt::UserRole, icon);
        }
        widget->setItem(0, column, item);
    }
    // New header texts change each column's least width, so the columns are refitted and row 0 is
    // re-measured for the new wrapping.
    fitColumns();
    widget->resizeRowToContents(0);
}

void MaxLimit::setTypicalColumnShown(bool shown)
{
    // An unchanged state returns early, skipping a refit and a redraw of the rows.
    if (shown == typicalColumnShown())
        return;
    model->typicalColumn = shown;
    widget->setColumnHidden(TableRows::kTypicalColumn, !shown);
    fitColumns();
    // Filled at once from the last rebuild, not at the next refresh.
    model->showRows();
}

bool MaxLimit::typicalColumnShown() const
{
    return !widget->isColumnHidden(TableRows::kTypicalColumn);
}

void MaxLimit::fitColumns()
{
    constexpr int kColumns = TableRows::kColumnCount;
    // Both sides of a cell's text: the item's margins and the style sheet's
    // padding, with room to spare.
    constexpr int kPadding = 16;
    // Least width per column; hidden columns keep 0 here and are never resized below.
    int least[kColumns] = {};
    for (int column = 0; column < kColumns; ++column) {
        if (column == TableRows::kChartColumn) {
            least[column] = kChartColumnWidth;
            continue;
        }
        if (widget->isColumnHidden(column))
            continue;
        const QTableWidgetItem* item = widget->item(0, column);
        if (!item)
            continue;
        const QFontMetrics metrics(item->font());
        int word = 0;
        // The widest single word counts, not the whole text, because header text wraps at spaces:
        // "Distance of price to density" needs only the width of "Distance".
        for (const QString& w : item->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            word = std::max(word, metrics.horizontalAdvance(w));
        if (!item->icon().isNull())
            word += widget->iconSize().isValid() ? widget->iconSize().width() + 4 : 20;
        least[column] = word + kPadding;
    }
    // "Coin" spans the chart column too; below it, a long pair name.
    const QFontMetrics cells = widget->fontMetrics();
    // The header's least width is shared with the chart column it spans, so the chart's width
    // comes off it; the column must still fit a long pair name in the rows below.
    least[TableRows::kNameColumn] = std::max(least[TableRows::kNameColumn] - kChartColumnWidth,
                                             cells.horizontalAdvance(QStringLiteral("1000SATSUSDT")) + kPadding);
    // A price of 100 000 at cents, or one under 0.0001 at eight decimals.
    least[TableRows::kPriceColumn] = std::max(least[TableRows::kPriceColumn],
                                              cells.horizontalAdvance(QStringLiteral("0.00000000")) + kPadding);

    // The columns whose least width is more than an even share take it; the
    // others share out what is left, as evenly as whole pixels allow.
    int widths[kColumns] = {};
    widths[TableRows::kChartColumn] = kChartColumnWidth;
    int remaining = widget->viewport()->width() - kChartColumnWidth;
    QVector<int> open;
    for (int column = 0; column < kColumns; ++column)
        if (column != TableRows::kChartColumn && !widget->isColumnHidden(column))
            open.append(column);
    // Each pass fixes the first column whose least width exceeds the even share, then starts over,
    // since fixing such a column lowers the share left for the rest. With 700 px over three
    // columns needing 300, 100 and 100, the share is 233; the first column takes 300, and 400 over
    // the other two gives 200 each. Because the share only shrinks, columns that passed earlier
    // must be checked again.
    for (bool settled = false; !settled && !open.isEmpty();) {
        settled = true;
        const int share = remaining / open.size();
        for (int i = 0; i < open.size(); ++i) {
            if (least[open[i]] > share) {
                widths[open[i]] = least[open[i]];
                remaining -= least[open[i]];
                open.remove(i);
                settled = false;
                break;
            }
        }
    }
    // Leftover pixels go one each to the first open columns: 401 px over two columns gives 201 and
    // 200.
    for (int i = 0; i < open.size(); ++i)
        widths[open[i]] = std::max(0, remaining) / open.size() + (i < std::max(0, remaining) % open.size() ? 1 : 0);
    // Only widths that differ are set, because each set fires sectionResized and re-measures the
    // header row.
    for (int column = 0; column < kColumns; ++column)
        if (!widget->isColumnHidden(column) && widget->columnWidth(column) != widths[column])
            widget->setColumnWidth(column, widths[column]);
}

bool MaxLimit::eventFilter(QObject* watched, QEvent* event)
{
    // The event is always passed on; refitting does not consume the resize.
    if (watched == widget->viewport() && event->type() == QEvent::Resize)
        fitColumns();
    return QWidget::eventFilter(watched, event);
}

void MaxLimit::slotCellClicked(int row, int column)
{
    if (row == 0) {
        const int next = TableRows::nextSortState(sortState, column);
        // When the click leaves the sort state unchanged, the rows are not redrawn.
        if (next != sortState) {
            sortState = next;
            // Sorting at once: a click that shows nothing for seconds looks lost.
            model->showRows();
        }
    } else if (column == TableRows::kChartColumn && row > 1) {
        const QChar market = model->marketOfRow(row);
        const QTableWidgetItem* name = widget->item(row, TableRows::kNameColumn);
        if (!market.isNull() && name && !name->text().isEmpty())
            emit openChart(QStringList{name->text(), QString(market)});
    } else if (column == TableRows::kNameColumn && row > 0) {
        const QTableWidgetItem* name = widget->item(row, column);
        if (name && !name->text().isEmpty())
            QGuiApplication::clipboard()->setText(name->text());
    }
    // The header is rebuilt after every click, whatever was clicked, so its sort icons match
    // sortState.
    setHeaderText();
}

void MaxLimit::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        setHeaderText();
        // The model redoes the texts in its own rows as well.
        model->retranslate();
    } else if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        fitColumns(); // a theme brings its own fonts and padding
    }
    QWidget::changeEvent(event);
}
