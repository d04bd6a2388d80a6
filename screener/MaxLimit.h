#pragma once

#include <QStringList>
#include <QWidget>

class Data;
class LoadFutures;
class LoadSpot;
class QTableWidget;
class QTimer;
class Table;
struct BotFilter;
struct Filter;

// The main window's density table: the live densities of both markets, each
// block filtered by its minimum and coloured in three dollar bands, sortable
// by age, pair or dollar value. Owns the two density scanners.
class MaxLimit : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRefreshMs = 5000;
    static constexpr int kRestartMs = 20 * 60 * 1000;
    static constexpr int kChartColumnWidth = 22;

    explicit MaxLimit(QWidget* parent = nullptr);
    ~MaxLimit() override;

    // Hands the lists, store and filters to the table and the scanners and
    // starts scanning (futures first).
    void setData(QStringList* spotList, QStringList* futuresList, Data* data, Filter* filter, BotFilter* botFilter);

    void setHeaderText();
    // The "×typical" column (off until the user asks for it).
    void setTypicalColumnShown(bool shown);
    bool typicalColumnShown() const;
    // Gives each column at least the width of the longest word of its
    // header (and the name and price columns that of a long pair name and a
    // long price), the rest of the table's width shared out evenly. None of
    // them ends in "…": a window too narrow for all scrolls sideways instead.
    void fitColumns();

    QTableWidget* tableWidget() const { return widget; }
    Table* table() const { return model; }
    LoadSpot* spotLoader() const { return spotScanner; }
    LoadFutures* futuresLoader() const { return futuresScanner; }
    int currentSortState() const { return sortState; }

signals:
    // The pair and its market letter, "S" or "F".
    void openChart(QStringList coin);

public slots:
    void outTable();
    void loadDataConect();
    void slotCellClicked(int row, int column);

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTableWidget* widget;
    LoadSpot* spotScanner;
    LoadFutures* futuresScanner;
    QStringList* spotList = nullptr;
    QStringList* futuresList = nullptr;
    Data* data = nullptr;
    Filter* filter = nullptr;
    BotFilter* botFilter = nullptr;
    QTimer* refreshTimer;
    QTimer* restartTimer;
    Table* model;
    int sortState = 0;
};
