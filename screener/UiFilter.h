#pragma once

#include <QColor>
#include <QDialog>
#include <QStringList>

QT_BEGIN_NAMESPACE
namespace Ui { class UiFilter; }
QT_END_NAMESPACE

class QPushButton;
struct Filter;

// The dialog in which the user sets the density table's dollar bands and
// minimums, the band colours and the order-book depth. OK writes the values
// into the live filter and into the settings file.
class UiFilter : public QDialog
{
    Q_OBJECT

public:
    explicit UiFilter(QWidget* parent = nullptr);
    ~UiFilter() override;

    void setFilter(Filter* filter);

    // The settings keys OK writes, in the order it writes them; after them
    // it writes the two minimums × typical (typicalKeys).
    static QStringList settingKeys();
    static QStringList typicalKeys();
    // A minimum × typical as typed: a number of at least 0, a comma taken
    // for the decimal point; anything else is 0 (off) and sets `ok` false.
    static double parseMinimum(const QString& text, bool* ok = nullptr);
    // The style sheet that paints a colour button; empty for an invalid colour.
    static QString buttonStyle(const QColor& color);

private slots:
    void on_colorOne_clicked();
    void on_colorTwo_clicked();
    void on_colorTree_clicked();
    void on_buttonBox_accepted();

protected:
    void changeEvent(QEvent* event) override;

private:
    // Opens the colour chooser at the filter's colour; a cancelled chooser
    // leaves the colour being edited as it was.
    void chooseColor(const QColor& initial, QColor& edited, QPushButton* button);

    Ui::UiFilter* ui;
    Filter* filter = nullptr;
    QColor colorOne;
    QColor colorTwo;
    QColor colorTree;
};
