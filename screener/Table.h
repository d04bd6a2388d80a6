#pragma once

#include "TabBd.h"

#include <QDateTime>
#include <QIcon>
#include <QObject>
#include <QVector>

class Data;
class PairDecimals;
class QTableWidget;
struct Filter;

// Writes the store's densities into the density table: a "SPOTS" block and a
// "FUTURES" block under the header row, each led by a title row.
class Table : public QObject
{
    Q_OBJECT

public:
    explicit Table(QObject* parent = nullptr);

    void setTable(QTableWidget* table, int* sortState);
    void setData(Data* store, Filter* shared);

    // Rebuilds both blocks from the store. When the store holds no record
    // at all, the rows on screen stay as they are.
    void addItem();
    void addItem(const QDateTime& now, qint64 steadyNowMs);
    // Sorts the rows of the last rebuild by the current sort state and
    // writes them again, without reading the store.
    void showRows();
    // The titles and tooltips in the current language.
    void retranslate();

    // The market of a table row: 'S', 'F', or 0 for the header, title and
    // empty rows.
    QChar marketOfRow(int row) const;

    int futuresTitleRow = -1; // row of the "FUTURES" title, -1 without futures rows
    QTableWidget* widget = nullptr;
    Data* data = nullptr;
    Filter* filter = nullptr;
    int spotCount = 0;    // rows of the spot block including its title, 0 when empty
    int futuresCount = 0; // likewise for futures
    QVector<TabBd> spotRows;
    QVector<TabBd> futuresRows;
    int* sortState = nullptr;
    // Whether the "×typical" column is written; a hidden column costs no cells.
    bool typicalColumn = false;

private:
    // The rows of the last rebuild in store order, so that leaving a sort
    // state restores the store's order at once.
    QVector<TabBd> spotStoreOrder;
    QVector<TabBd> futuresStoreOrder;
    // One icon shared by every row: each QIcon made from the file would
    // decode the image again when its row is painted.
    QIcon chartIcon;

    // For the log: live and stale rows, live rows whose book is not
    // synchronised (there should be none), and the pairs of the first stale
    // rows ("BTCUSDT S").
    QString liveSummary() const;
    static constexpr int kStaleNamesShown = 40;
    void addItemSpot();
    void addItemFutures();
    void writeTitle(int tableRow, const QString& text);
    void writeRow(int tableRow, const TabBd& row, const PairDecimals& decimals);
};
