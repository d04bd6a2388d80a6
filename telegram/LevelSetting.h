#pragma once

#include "Market.h"

#include <QDialog>
#include <QStringList>
#include <QVector>

struct BotFilter;
class Data;
class PairDecimals;
class QTableWidget;
class QTableWidgetItem;
struct SymbolLebel;

namespace Ui {
class LevelSetting;
}

// Two tables of 20 price levels, spot and futures. Accepting rebuilds both
// level lists of the store from the tables: a row is kept when its pair is
// on the market's watch list and has a price, and its level is positive.
// A level takes its direction from the pair's live price; a pair whose
// record is not live gets an undecided level, and undecided levels already
// in the list (placed on a chart) come through unchanged. A row the user
// left as it was shown is never dropped and keeps its exact price.
class LevelSetting : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kRows = 20;

    explicit LevelSetting(QWidget* parent = nullptr);
    ~LevelSetting() override;

    void setData(BotFilter* botFilter, QStringList* spotList, QStringList* futuresList, Data* data);

private slots:
    void on_buttonBox_accepted();
    void onTableItemChanged(QTableWidgetItem* item);

protected:
    void changeEvent(QEvent* event) override;

private:
    static void fill(QTableWidget* table, const QVector<SymbolLebel>& levels, const PairDecimals& decimals);
    void collect(const QTableWidget* table, Market market, const QVector<SymbolLebel>& before,
                 QVector<SymbolLebel>& levels) const;

    Ui::LevelSetting* ui;
    BotFilter* botFilter = nullptr;
    QStringList* spotList = nullptr;
    QStringList* futuresList = nullptr;
    Data* data = nullptr;
};
