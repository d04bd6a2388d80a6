/*
 * A dialog that shows a JournalOptions in its controls and, on OK, copies them back into that same
 * object and writes them to the settings file. Nothing is saved unless setOptions was called
 * first.
 */
#include "NotifySettings.h"
#include "ui_NotifySettings.h"

NotifySettings::NotifySettings(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::NotifySettings)
{
    ui->setupUi(this);
}

NotifySettings::~NotifySettings()
{
    delete ui;
}

void NotifySettings::setOptions(JournalOptions* options)
{
    options_ = options;
    ui->desktop->setChecked(options->desktop);
    ui->wallTelegram->setChecked(options->wallTelegram);
    ui->journal->setChecked(options->journal);
    ui->minSpot->setText(QString::number(options->minSpot));
    ui->minFutures->setText(QString::number(options->minFutures));
}

void NotifySettings::on_buttonBox_accepted()
{
    if (options_) {
        options_->desktop = ui->desktop->isChecked();
        options_->wallTelegram = ui->wallTelegram->isChecked();
        options_->journal = ui->journal->isChecked();
        // Text that is not a number reads as 0, and a negative number is raised to 0.
        options_->minSpot = qMax(0, ui->minSpot->text().toInt());
        options_->minFutures = qMax(0, ui->minFutures->text().toInt());
        options_->write();
    }
    accept();
}
