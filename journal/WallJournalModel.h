#pragma once

#include <QSqlDatabase>
#include <QSqlQueryModel>
#include <QString>

class Data;

// The journal's walls as a table, read from the database page by page as the
// view scrolls (never all rows at once), filtered and sorted by the database.
class WallJournalModel : public QSqlQueryModel
{
    Q_OBJECT

public:
    enum Column { Pair, MarketColumn, Side, Price, Largest, Now, Typical, TimeToEat, FirstSeen, Lifetime, End, ColumnCount };

    // What the rows must match; empty or negative fields match everything.
    struct Filter
    {
        QString market;       // "S", "F" or empty
        QString pairText;     // part of the pair name, any case
        int side = -1;        // 0 bid, 1 ask
        double minDollars = 0; // largest size at least this
        int end = -1;         // WallEndRule::End; 0 standing now
    };

    explicit WallJournalModel(QObject* parent = nullptr);

    void setDatabase(const QSqlDatabase& database);
    bool hasDatabase() const { return database_.isOpen(); }
    // The store whose ticks the prices are written at (in full without it).
    void setStore(const Data* store) { store_ = store; }
    void setFilter(const Filter& filter);
    const Filter& filter() const { return filter_; }
    // Runs the query again: standing walls change.
    void refresh();

    void sort(int column, Qt::SortOrder order) override;
    // The query's last field, the filled share, is part of the end's text
    // rather than a column of its own.
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Texts, also for tests.
    static QString lifetimeText(qint64 ms);
    static QString minutesText(double minutes);
    // "pulled, 20 % filled": the share (0..1, null unknown) where it says more.
    static QString endText(const QVariant& end, const QVariant& filledShare = QVariant());

private:
    QSqlDatabase database_;
    const Data* store_ = nullptr;
    Filter filter_;
    int sortColumn_ = FirstSeen;
    Qt::SortOrder sortOrder_ = Qt::DescendingOrder;
};
