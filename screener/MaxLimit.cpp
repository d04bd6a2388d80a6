#include "MaxLimit.h"

#include "LoadFutures.h"
#include "LoadSpot.h"
#include "Table.h"
#include "TableRows.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHeaderView>
#include <QIcon>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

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
    widget->setColumnCount(8);
    widget->insertRow(0);
    widget->horizontalHeader()->hide();
    widget->verticalHeader()->hide();
    widget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    widget->setSelectionMode(QAbstractItemView::NoSelection);
    widget->setFocusPolicy(Qt::NoFocus);
    // Long header texts wrap onto a second line rather than end in "…".
    widget->setWordWrap(true);
    widget->verticalHeader()->setDefaultSectionSize(widget->fontMetrics().height() + 10);
    widget->horizontalHeader()->setMinimumSectionSize(kChartColumnWidth);
    widget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    widget->horizontalHeader()->setSectionResizeMode(TableRows::kChartColumn, QHeaderView::Fixed);
    widget->setColumnWidth(TableRows::kChartColumn, kChartColumnWidth);
    widget->setSpan(0, TableRows::kNameColumn, 1, 2);

    model->setTable(widget, &sortState);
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
    const QString texts[8] = {
        tr("Location time"), tr("Coin"), QString(), tr("Type"),
        tr("Dollars in the level"), tr("Price"), tr("Volume in coins"), tr("Distance of price to density"),
    };
    for (int column = 0; column < 8; ++column) {
        if (column == TableRows::kChartColumn)
            continue; // covered by "Coin"
        auto* item = new QTableWidgetItem(texts[column]);
        item->setFlags(Qt::ItemIsEnabled);
        item->setTextAlignment(Qt::AlignCenter);
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
        const QString icon = TableRows::sortIcon(sortState, column);
        if (!icon.isEmpty()) {
            item->setIcon(QIcon(icon));
            item->setData(Qt::UserRole, icon);
        }
        widget->setItem(0, column, item);
    }
    widget->resizeRowToContents(0);
}

void MaxLimit::slotCellClicked(int row, int column)
{
    if (row == 0) {
        const int next = TableRows::nextSortState(sortState, column);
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
    setHeaderText();
}

void MaxLimit::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        setHeaderText();
        model->retranslate();
    }
    QWidget::changeEvent(event);
}
