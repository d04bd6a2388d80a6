#pragma once

#include <QColor>
#include <QDialog>
#include <QStringList>

#include <functional>

class Data;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;
struct ChartColours;

namespace Ui {
class TemplateCharts;
}

// A chart window's colour dialog: one button per colour acts on the window
// at once; the table lists the templates (double click a name to apply it,
// the bin to delete it); Apply stores the window's colours into its template
// and "Add new template" makes a new one from them. Nothing here writes the
// layout file: the templates are saved when the main window closes.
class TemplateCharts : public QDialog
{
    Q_OBJECT

public:
    // Asks for a colour starting from the given one; an invalid result means
    // the user cancelled. Replaceable, so the dialog can be driven without a
    // modal colour chooser.
    using Chooser = std::function<QColor(const QColor&)>;

    TemplateCharts(quint32* index, Data* data, const QStringList& coin, QWidget* parent = nullptr);
    ~TemplateCharts() override;

    void openColor();
    void loadTableTemplate();
    void setChooser(Chooser chooser) { choose = std::move(chooser); }
    QDialog* nameDialogWidget() const { return nameDialog; }
    QLineEdit* nameField() const { return nameEdit; }

signals:
    void reloadTheme();

public slots:
    void on_selectBackgroundColor_clicked();
    void on_selectGridColor_clicked();
    void on_selectFrameColor_clicked();
    void on_selectColorText_clicked();
    void on_selectBodyColorUp_clicked();
    void on_selectBodyColorDown_clicked();
    void on_selectBorderColorUp_clicked();
    void on_selectBorderColorDown_clicked();
    void on_selectShadowColorUp_clicked();
    void on_selectShadowColorDown_clicked();
    void on_addNewTemplate_clicked();
    void newTemplate();
    void clickedTable(int row, int column);
    void doubleClickedTable(int row, int column);
    void on_setApply_clicked();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void change(QColor ChartColours::*field, QPushButton* button);
    QList<QPair<QPushButton*, QColor ChartColours::*>> buttons() const;

    Ui::TemplateCharts* ui;
    QStringList coin;
    quint32* index;
    Data* data;
    QDialog* nameDialog = nullptr;
    QLineEdit* nameEdit = nullptr;
    QDialogButtonBox* nameButtons = nullptr;
    Chooser choose;
};
