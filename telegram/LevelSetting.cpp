#include "LevelSetting.h"

#include "ui_LevelSetting.h"

#include "Data.h"
#include "Log.h"
#include "PairDecimals.h"
#include "PriceFormat.h"
#include "SymbolLebel.h"
#include "TelegramLevel.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableWidgetItem>

LevelSetting::LevelSetting(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::LevelSetting)
{
    ui->setupUi(this);
    for (QTableWidget* table : {ui->tableWidgetSpot, ui->tableWidgetFuteres}) {
        table->setRowCount(kRows);
        table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        connect(table, &QTableWidget::itemChanged, this, &LevelSetting::onTableItemChanged);
    }
}

LevelSetting::~LevelSetting()
{
    delete ui;
}

void LevelSetting::setData(BotFilter* botFilter_, QStringList* spotList_, QStringList* futuresList_, Data* data_)
{
    botFilter = botFilter_;
    spotList = spotList_;
    futuresList = futuresList_;
    data = data_;
    if (!data)
        return;
    fill(ui->tableWidgetSpot, data->levelsSpot, data->decimalsSpot);
    fill(ui->tableWidgetFuteres, data->levelsFutures, data->decimalsFutures);
}

namespace {

// A cell keeps the text it was filled with, so that accepting can tell the
// rows the user left alone from those they typed.
constexpr int kShownRole = Qt::UserRole;

QTableWidgetItem* shownItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setData(kShownRole, text);
    return item;
}

bool unchanged(const QTableWidgetItem* item)
{
    const QVariant shown = item->data(kShownRole);
    return shown.isValid() && item->text() == shown.toString();
}

} // namespace

void LevelSetting::fill(QTableWidget* table, const QVector<SymbolLebel>& levels, const PairDecimals& decimals)
{
    const QSignalBlocker quiet(table);
    for (int row = 0; row < kRows && row < levels.size(); ++row) {
        const SymbolLebel& level = levels.at(row);
        table->setItem(row, 0, shownItem(level.symbol));
        table->setItem(row, 1, shownItem(decimals.price(level.symbol, level.price)));
    }
}

void LevelSetting::on_buttonBox_accepted()
{
    if (data) {
        const QVector<SymbolLebel> spotBefore = data->levelsSpot;
        const QVector<SymbolLebel> futuresBefore = data->levelsFutures;
        data->levelsSpot.clear();
        data->levelsFutures.clear();
        collect(ui->tableWidgetSpot, Market::Spot, spotBefore, data->levelsSpot);
        collect(ui->tableWidgetFuteres, Market::Futures, futuresBefore, data->levelsFutures);
    }
    accept();
}

void LevelSetting::collect(const QTableWidget* table, Market market, const QVector<SymbolLebel>& before,
                           QVector<SymbolLebel>& levels) const
{
    const bool spot = market == Market::Spot;
    const QStringList* watched = spot ? spotList : futuresList;
    const QVector<Symbol>& records = spot ? data->spots : data->futures;
    const char* const name = spot ? "spot" : "futures";

    for (int row = 0; row < kRows && row < table->rowCount(); ++row) {
        const QTableWidgetItem* pairItem = table->item(row, 0);
        const QTableWidgetItem* levelItem = table->item(row, 1);
        if (!pairItem || !levelItem)
            continue;
        double level = levelItem->text().toDouble();
        // A stray space around a typed pair is not part of its name.
        QString pair = pairItem->text().trimmed().toUpper();
        if (pair.isEmpty() && levelItem->text().trimmed().isEmpty())
            continue;

        // A row left as it was shown is the level it showed, to the last
        // digit, whatever its text rounds to. An undecided one stays what it
        // was: its pair may have no price yet, which is why it is undecided.
        const bool untouched = row < before.size() && unchanged(pairItem) && unchanged(levelItem);
        if (untouched) {
            const SymbolLebel& was = before.at(row);
            if (was.below == SymbolLebel::undecided) {
                levels.append(was);
                continue;
            }
            level = was.price;
            pair = was.symbol;
        }

        const char* refused = nullptr;
        if (!watched || watched->isEmpty())
            refused = "the watch list is empty";
        else if (records.isEmpty())
            refused = "there are no densities of this market yet";
        else if (!(level > 0))
            refused = "the level is not a positive number";
        else if (!watched->contains(pair))
            refused = "the pair is not on the watch list";
        else if (!((spot ? data->getTecPriceSpot(pair) : data->getTecPriceFuture(pair)) > 0))
            refused = "the pair has no price yet";
        if (refused && untouched) {
            // The user did not touch it, so nothing they did may lose it:
            // after a start the densities arrive only after a while.
            qCInfo(lcTelegram).noquote() << name << "level" << pair << levelItem->text() << "kept as it was:" << refused;
            levels.append(before.at(row));
            continue;
        }
        if (refused) {
            qCInfo(lcTelegram).noquote() << name << "level" << pair << levelItem->text() << "not kept:" << refused;
            continue;
        }

        // Once per watch-list entry, as the pair is listed.
        for (const QString& entry : *watched) {
            if (entry != pair)
                continue;
            // Only a live price decides: a record that is not live leaves the
            // level undecided until the alert watcher sees one.
            const double price = TelegramLevel::livePrice(records, pair);
            SymbolLebel added;
            added.symbol = pair;
            added.below = SymbolLebel::direction(level, price);
            added.price = level;
            levels.append(added);
            qCDebug(lcTelegram).noquote() << name << "level" << pair << PriceFormat::full(level) << "below" << added.below;
        }
    }
}

void LevelSetting::onTableItemChanged(QTableWidgetItem* item)
{
    if (item)
        qCDebug(lcTelegram).noquote() << "level table" << item->row() << item->column() << item->text();
}

void LevelSetting::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QDialog::changeEvent(event);
}
