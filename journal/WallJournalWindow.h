#pragma once

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;
class QTimer;
class WallJournal;
class WallJournalModel;

// The journal's walls in a sortable, filterable table over its database.
// Standing walls follow the journal's writes while the window is shown.
class WallJournalWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRefreshMs = 2000;

    explicit WallJournalWindow(WallJournal* journal, QWidget* parent = nullptr);

    // Whether the window was open when the program last closed.
    static bool openAtStart();

    WallJournalModel* model() const { return model_; }
    QTableView* view() const { return view_; }

public slots:
    void applyFilter();
    // Saves its place and size and whether it is open, for the next start.
    void remember(bool open);
    // The program is closing with this window open: it comes back at the
    // next start, even when its own close comes after this.
    void closesWithProgram();
    void refresh();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();
    void scheduleRefresh();

    QPointer<WallJournal> journal_;
    WallJournalModel* model_;
    QTableView* view_;
    QComboBox* market_;
    QLineEdit* pair_;
    QComboBox* side_;
    QLineEdit* minimum_;
    QComboBox* end_;
    QCheckBox* standing_;
    QLabel* status_;
    QLabel* labels_[4];
    QTimer* refreshTimer_;
    bool sized_ = false;
    bool closesWithProgram_ = false;
};
