/*
 * Edits the colours of one chart window's record in the shared chart settings, found through the
 * window's index, and manages the named templates. buttons() pairs each colour button with its
 * field, so openColor can paint every button with the record's current colour. Each colour button
 * goes through change(), which asks the chooser, writes the record and signals reloadTheme for a
 * repaint. The template table and the buttons are rebuilt each time the dialog is shown and after
 * each template action.
 */
#include "TemplateCharts.h"

#include "ui_TemplateCharts.h"

#include "Data.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidgetItem>

namespace {

QString buttonStyle(const QColor& colour)
{
    return QStringLiteral("background-color: ") + colour.name() + QLatin1Char(';');
}

} // namespace

TemplateCharts::TemplateCharts(quint32* index, Data* data, const QStringList& coin, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::TemplateCharts)
    , coin(coin)
    , index(index)
    , data(data)
    , choose([](const QColor& initial) { return QColorDialog::getColor(initial); })
{
    // setupUi must come first because openColor styles the ui's buttons; openColor reads the index
    // as getNewIndexChart has just set it.
    ui->setupUi(this);
    *index = data->setChart.getNewIndexChart(*index);
    openColor();

    // The name prompt is a child of this dialog, built once and reused for every new template; it
    // is frameless and modal.
    nameDialog = new QDialog(this, Qt::FramelessWindowHint);
    nameDialog->setObjectName(QStringLiteral("nameDialog"));
    nameDialog->setModal(true);
    auto* row = new QHBoxLayout(nameDialog);
    nameEdit = new QLineEdit(nameDialog);
    nameEdit->setObjectName(QStringLiteral("nameEdit"));
    row->addWidget(nameEdit);
    nameButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, nameDialog);
    row->addWidget(nameButtons);
    // OK does not close the prompt by itself: newTemplate stores the template first and then
    // accepts.
    connect(nameButtons, &QDialogButtonBox::accepted, this, &TemplateCharts::newTemplate);
    connect(nameButtons, &QDialogButtonBox::rejected, nameDialog, &QDialog::reject);

    connect(ui->tableTemplates, &QTableWidget::cellClicked, this, &TemplateCharts::clickedTable);
    connect(ui->tableTemplates, &QTableWidget::cellDoubleClicked, this, &TemplateCharts::doubleClickedTable);
}

TemplateCharts::~TemplateCharts()
{
    delete ui;
}

QList<QPair<QPushButton*, QColor ChartColours::*>> TemplateCharts::buttons() const
{
    // Member pointers let one loop paint all ten buttons; a new colour needs a row here as well as
    // its own clicked slot.
    return {
        {ui->selectBackgroundColor, &ChartColours::bgColor},
        {ui->selectGridColor, &ChartColours::gridColor},
        {ui->selectFrameColor, &ChartColours::borderColor},
        {ui->selectColorText, &ChartColours::textColor},
        {ui->selectBodyColorUp, &ChartColours::bodyColorUp},
        {ui->selectBodyColorDown, &ChartColours::bodyColorDown},
        {ui->selectBorderColorUp, &ChartColours::borderColorUp},
        {ui->selectBorderColorDown, &ChartColours::borderColorDown},
        {ui->selectShadowColorUp, &ChartColours::lineColorUp},
        {ui->selectShadowColorDown, &ChartColours::lineColorDown},
    };
}

void TemplateCharts::openColor()
{
    const ObjChart* record = data->setChart.objChart(*index);
    // An index with no record leaves the buttons as they were.
    if (!record)
        return;
    for (const auto& button : buttons())
        button.first->setStyleSheet(buttonStyle((*record).*(button.second)));
}

void TemplateCharts::change(QColor ChartColours::*field, QPushButton* button)
{
    const ObjChart* record = data->setChart.objChart(*index);
    // With no record, the chooser is not even opened.
    if (!record)
        return;
    const QColor chosen = choose((*record).*field);
    // A cancelled chooser keeps the colour: an invalid one would paint nothing.
    if (!chosen.isValid())
        return;
    button->setStyleSheet(QLatin1Char(' ') + buttonStyle(chosen));
    // The colour is written through the index, so the chart's painters pick it up on the redraw
    // that reloadTheme brings.
    data->setChart.objCharts[int(*index)].*field = chosen;
    emit reloadTheme();
}

void TemplateCharts::on_selectBackgroundColor_clicked()
{
    change(&ChartColours::bgColor, ui->selectBackgroundColor);
}

void TemplateCharts::on_selectGridColor_clicked()
{
    change(&ChartColours::gridColor, ui->selectGridColor);
}

void TemplateCharts::on_selectFrameColor_clicked()
{
    change(&ChartColours::borderColor, ui->selectFrameColor);
}

void TemplateCharts::on_selectColorText_clicked()
{
    change(&ChartColours::textColor, ui->selectColorText);
}

void TemplateCharts::on_selectBodyColorUp_clicked()
{
    change(&ChartColours::bodyColorUp, ui->selectBodyColorUp);
}

void TemplateCharts::on_selectBodyColorDown_clicked()
{
    change(&ChartColours::bodyColorDown, ui->selectBodyColorDown);
}

void TemplateCharts::on_selectBorderColorUp_clicked()
{
    change(&ChartColours::borderColorUp, ui->selectBorderColorUp);
}

void TemplateCharts::on_selectBorderColorDown_clicked()
{
    change(&ChartColours::borderColorDown, ui->selectBorderColorDown);
}

void TemplateCharts::on_selectShadowColorUp_clicked()
{
    change(&ChartColours::lineColorUp, ui->selectShadowColorUp);
}

void TemplateCharts::on_selectShadowColorDown_clicked()
{
    change(&ChartColours::lineColorDown, ui->selectShadowColorDown);
}

void TemplateCharts::loadTableTemplate()
{
    QTableWidget* table = ui->tableTemplates;
    // Clearing drops the old items and headers; with no templates, the table stays empty and has
    // no columns.
    table->clear();
    table->setRowCount(0);
    const QVector<TemplateChart>& templates = data->setChart.templates;
    if (templates.isEmpty())
        return;
    table->setColumnCount(2);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
    // Column 1 is a narrow fixed column for the bin icon, and column 0 takes the rest of the width
    // for the name.
    table->setColumnWidth(1, 25);
    table->setRowCount(templates.size());
    for (int row = 0; row < templates.size(); ++row) {
        table->setItem(row, 0, new QTableWidgetItem(templates[row].name));
        table->setItem(row, 1, new QTableWidgetItem(QIcon(QStringLiteral(":/icon/icon/trash.png")), QString()));
    }
}

void TemplateCharts::clickedTable(int, int)
{
}

void TemplateCharts::doubleClickedTable(int row, int column)
{
    // Both columns act on the name in column 0 of the clicked row, so a double click on the bin
    // deletes that row's template.
    const QTableWidgetItem* nameItem = ui->tableTemplates->item(row, 0);
    if (!nameItem)
        return;
    const QString name = nameItem->text();
    if (column == 1) {
        data->setChart.removeTemplate(name);
        // Rebuilding after the removal keeps the rows in step with the stored templates.
        loadTableTemplate();
    } else if (column == 0) {
        data->setChart.openTemplate(name, *index);
        emit reloadTheme();
        // openColor follows so that the buttons show the template's colours rather than the old
        // ones.
        openColor();
    }
}

void TemplateCharts::on_setApply_clicked()
{
    data->setChart.setApplyTemplate(*index);
}

void TemplateCharts::on_addNewTemplate_clicked()
{
    nameEdit->clear();
    // exec blocks until OK or Cancel ends the prompt; the field is cleared first so that an old
    // name is not offered again.
    nameDialog->exec();
}

void TemplateCharts::newTemplate()
{
    data->setChart.setNewTemplate(nameEdit->text(), *index);
    loadTableTemplate();
    nameDialog->accept();
}

void TemplateCharts::showEvent(QShowEvent* event)
{
    // Both are refreshed on each show, since the templates and this window's colours may have
    // changed while the dialog was hidden.
    loadTableTemplate();
    openColor();
    QDialog::showEvent(event);
}

void TemplateCharts::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QDialog::changeEvent(event);
}
