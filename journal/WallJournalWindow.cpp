/*
 * A window with filter controls above the journal's table and a status line below it. The
 * constructor restores the saved geometry, creates blank combo items that retranslate() fills, and
 * connects every control to applyFilter(), which builds a Filter and hands it to the model, which
 * queries again. The journal's flushed signal schedules a delayed refresh while the window is
 * visible; stateChanged attaches the database once it opens and updates the status. Closing the
 * window saves its geometry and whether it should open at start.
 */
#include "WallJournalWindow.h"

#include "WallEndRule.h"
#include "WallJournal.h"
#include "WallJournalModel.h"
#include "Setting.h"
#include "WallStore.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kCellPadding = 8; // px either side of a cell's text

} // namespace

WallJournalWindow::WallJournalWindow(WallJournal* journal, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , journal_(journal)
    , model_(new WallJournalModel(this))
    , view_(new QTableView(this))
    , market_(new QComboBox(this))
    , pair_(new QLineEdit(this))
    , side_(new QComboBox(this))
    , minimum_(new QLineEdit(this))
    , end_(new QComboBox(this))
    , standing_(new QCheckBox(this))
    , status_(new QLabel(this))
    , refreshTimer_(new QTimer(this))
{
    setObjectName(QStringLiteral("WallJournalWindow"));
    setWindowIcon(QIcon(QStringLiteral(":/image/logo.png")));
    resize(1000, 560);
    // The saved geometry is applied only when its width and height are positive, so a missing
    // setting keeps the 1000 by 560 default.
    const QJsonObject settings = Setting().ReadSetting();
    qint32 x = 0, y = 0, width = 0, height = 0;
    Setting::readInt(settings, QStringLiteral("journalPosX"), x);
    Setting::readInt(settings, QStringLiteral("journalPosY"), y);
    Setting::readInt(settings, QStringLiteral("journalWidth"), width);
    Setting::readInt(settings, QStringLiteral("journalHeight"), height);
    if (width > 0 && height > 0)
        setGeometry(x, y, width, height);
    market_->setObjectName(QStringLiteral("journalMarket"));
    pair_->setObjectName(QStringLiteral("journalPair"));
    side_->setObjectName(QStringLiteral("journalSide"));
    minimum_->setObjectName(QStringLiteral("journalMinimum"));
    end_->setObjectName(QStringLiteral("journalEnd"));
    standing_->setObjectName(QStringLiteral("journalStanding"));
    view_->setObjectName(QStringLiteral("journalTable"));
    pair_->setClearButtonEnabled(true);
    // The items are blank here and retranslate() names them: end_ gets four (all, eaten, pulled,
    // unknown), the others three (all and two choices), the indices applyFilter() maps.
    for (QComboBox* box : {market_, side_, end_})
        for (int i = 0; i < (box == end_ ? 4 : 3); ++i)
            box->addItem(QString());

    auto* filters = new QHBoxLayout;
    for (int i = 0; i < 4; ++i)
        labels_[i] = new QLabel(this);
    filters->addWidget(labels_[0]);
    filters->addWidget(market_);
    filters->addWidget(pair_, 1);
    filters->addWidget(labels_[1]);
    filters->addWidget(side_);
    filters->addWidget(labels_[2]);
    filters->addWidget(minimum_);
    filters->addWidget(labels_[3]);
    filters->addWidget(end_);
    filters->addWidget(standing_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(view_, 1);
    layout->addWidget(status_);

    view_->setModel(model_);
    view_->setSortingEnabled(true);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->verticalHeader()->hide();
    view_->horizontalHeader()->setStretchLastSection(true);
    view_->horizontalHeader()->setSortIndicator(WallJournalModel::FirstSeen, Qt::DescendingOrder);
    // A price is read to its last digit: room for one of 100 000 at cents
    // and one under 0.0001 at eight decimals, never an ellipsis. Each query
    // resets the model, and with it the columns' widths.
    const auto roomForPrices = [this] {
        view_->setColumnWidth(WallJournalModel::Price,
                              view_->fontMetrics().horizontalAdvance(QStringLiteral("0.000000000")) + 2 * kCellPadding);
    };
    // Reapplied after each reset, since every query resets the widths.
    connect(model_, &QAbstractItemModel::modelReset, this, roomForPrices);
    roomForPrices();

    connect(market_, qOverload<int>(&QComboBox::currentIndexChanged), this, &WallJournalWindow::applyFilter);
    connect(side_, qOverload<int>(&QComboBox::currentIndexChanged), this, &WallJournalWindow::applyFilter);
    connect(end_, qOverload<int>(&QComboBox::currentIndexChanged), this, &WallJournalWindow::applyFilter);
    connect(standing_, &QCheckBox::toggled, this, &WallJournalWindow::applyFilter);
    connect(pair_, &QLineEdit::textChanged, this, &WallJournalWindow::applyFilter);
    connect(minimum_, &QLineEdit::textChanged, this, &WallJournalWindow::applyFilter);

    refreshTimer_->setSingleShot(true);
    connect(refreshTimer_, &QTimer::timeout, this, &WallJournalWindow::refresh);
    // Without a journal the model never gets a database and the status says it is not recording.
    if (journal_) {
        connect(journal_, &WallJournal::flushed, this, &WallJournalWindow::scheduleRefresh);
        connect(journal_, &WallJournal::stopped, this, [this] { retranslate(); });
        connect(journal_, &WallJournal::stateChanged, this, [this] {
            // A journal that was paused at start has its database now.
            if (!model_->hasDatabase() && journal_->store() && journal_->store()->isOpen()) {
                model_->setDatabase(journal_->store()->database());
                applyFilter();
            }
            retranslate();
        });
        // A database open now is attached here; one opened later is attached by the stateChanged
        // handler above.
        if (journal_->store() && journal_->store()->isOpen())
            model_->setDatabase(journal_->store()->database());
    }
    // retranslate() names the items and sets the status; applyFilter() then runs the first query.
    retranslate();
    applyFilter();
}

bool WallJournalWindow::openAtStart()
{
    // Only the exact text "true" opens the window at start; a missing setting leaves it closed.
    return Setting::text(Setting().ReadSetting(), QStringLiteral("journalOpen")) == QLatin1String("true");
}

void WallJournalWindow::remember(bool open)
{
    QMap<QString, QString> values;
    values.insert(QStringLiteral("journalOpen"), open ? QStringLiteral("true") : QStringLiteral("false"));
    values.insert(QStringLiteral("journalPosX"), QString::number(geometry().x()));
    values.insert(QStringLiteral("journalPosY"), QString::number(geometry().y()));
    values.insert(QStringLiteral("journalWidth"), QString::number(width()));
    values.insert(QStringLiteral("journalHeight"), QString::number(height()));
    Setting().WriteSetting(values);
}

// The program is exiting with the window open: the flag makes the closeEvent that follows save it
// as open.
void WallJournalWindow::closesWithProgram()
{
    closesWithProgram_ = true;
    remember(true);
}

void WallJournalWindow::closeEvent(QCloseEvent* event)
{
    // A close by the reader saves it as closed, so it does not open at the next start.
    remember(closesWithProgram_);
    QWidget::closeEvent(event);
}

void WallJournalWindow::retranslate()
{
    setWindowTitle(tr("Wall journal"));
    labels_[0]->setText(tr("Market"));
    labels_[1]->setText(tr("Side"));
    labels_[2]->setText(tr("Min $"));
    labels_[3]->setText(tr("End"));
    market_->setItemText(0, tr("All"));
    market_->setItemText(1, tr("spot"));
    market_->setItemText(2, tr("futures"));
    side_->setItemText(0, tr("All"));
    side_->setItemText(1, QStringLiteral("bid"));
    side_->setItemText(2, QStringLiteral("ask"));
    end_->setItemText(0, tr("All"));
    end_->setItemText(1, tr("eaten"));
    end_->setItemText(2, tr("pulled"));
    end_->setItemText(3, tr("unknown"));
    standing_->setText(tr("Standing now"));
    pair_->setPlaceholderText(tr("Pair"));
    // The status takes the first that holds: not running (with its failure, if any), paused, old
    // walls kept waiting, or recording normally.
    if (!journal_ || !journal_->isRunning())
        status_->setText(journal_ && !journal_->failure().isEmpty()
                             ? tr("The journal has stopped: %1").arg(journal_->failure())
                             : tr("The journal is not recording."));
    else if (!journal_->pause().isEmpty())
        status_->setText(tr("The journal is paused: %1. It tries again every %2 s; the walls seen meanwhile wait.")
                             .arg(journal_->pause())
                             .arg(WallJournal::kRetryMs / 1000));
    else if (!journal_->purgeWait().isEmpty())
        status_->setText(tr("Walls of the live books, kept 30 days. Older walls stay for now: %1.").arg(journal_->purgeWait()));
    else
        status_->setText(tr("Walls of the live books, kept 30 days."));
    // Makes the view ask headerData() again, so the column titles follow a language change.
    model_->headerDataChanged(Qt::Horizontal, 0, WallJournalModel::ColumnCount - 1);
}

void WallJournalWindow::applyFilter()
{
    WallJournalModel::Filter f;
    // Index 1 is spot ("S"), 2 futures ("F"), 0 all markets (empty).
    f.market = market_->currentIndex() == 1 ? QStringLiteral("S")
        : market_->currentIndex() == 2      ? QStringLiteral("F")
                                            : QString();
    f.pairText = pair_->text();
    // All (0) becomes -1, any side; bid becomes 0, ask 1.
    f.side = side_->currentIndex() - 1;
    // Empty or unreadable text gives 0, which the model treats as no minimum.
    f.minDollars = minimum_->text().toDouble();
    static const int ends[] = {-1, WallEndRule::Eaten, WallEndRule::Pulled, WallEndRule::Unknown};
    // "Standing now" overrides the End choice, so that combo is disabled while it is checked.
    end_->setEnabled(!standing_->isChecked());
    // qBound maps an index of -1 (no current item) to "All".
    f.end = standing_->isChecked() ? int(WallEndRule::Standing) : ends[qBound(0, end_->currentIndex(), 3)];
    model_->setFilter(f);
}

void WallJournalWindow::scheduleRefresh()
{
    // Flushes arrive about once a second; while a refresh is pending further ones add nothing, and
    // a hidden window does not query at all until showEvent refreshes it.
    if (isVisible() && !refreshTimer_->isActive())
        refreshTimer_->start(kRefreshMs);
}

void WallJournalWindow::refresh()
{
    // Running the query again resets the view; keep the reader's place.
    const int scroll = view_->verticalScrollBar()->value();
    model_->refresh();
    // QSqlQueryModel fetches rows lazily, so rows are fetched until at least 100 beyond the old
    // scroll position exist, letting the scroll bar return there.
    while (model_->rowCount() <= scroll + 100 && model_->canFetchMore())
        model_->fetchMore();
    view_->verticalScrollBar()->setValue(scroll);
    // Sized to the first rows, not to an empty table's headers; later the
    // reader's widths stay.
    if (!sized_ && model_->rowCount() > 0) {
        // Set once, so later refreshes keep the widths the reader chose.
        sized_ = true;
        view_->resizeColumnsToContents();
    }
}

void WallJournalWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Catches up on the flushes skipped while the window was hidden.
    refresh();
}

void WallJournalWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Texts are set again in the new language.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}
