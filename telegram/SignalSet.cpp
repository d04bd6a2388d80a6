/*
 * Settings dialog for the density signals and the Telegram bot. setFilter fills the fields from a
 * BotFilter, OK saves the typed text through Setting and then copies the parsed values into that
 * same BotFilter, and the test button sends with the token and chat id currently typed. The dialog
 * owns its SendTelegram and deletes it in the destructor.
 */
#include "SignalSet.h"

#include "ui_SignalSet.h"

#include "BotFilter.h"
#include "SendTelegram.h"
#include "Setting.h"

#include <QEvent>

SignalSet::SignalSet(TelegramOutbox* outbox, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::SignalSet)
    , sender(new SendTelegram(outbox))
{
    // The setup must come before setFilter, which writes into these widgets.
    ui->setupUi(this);
}

SignalSet::~SignalSet()
{
    delete sender;
    delete ui;
}

void SignalSet::setFilter(BotFilter* botFilter_)
{
    botFilter = botFilter_;
    // With no filter the fields keep whatever they showed before, and OK will save them without
    // updating any filter.
    if (!botFilter)
        return;
    ui->timeReload->setText(QString::number(botFilter->timeReload));
    // Six significant digits: 0.1234567 is shown as 0.123457, so pressing OK without editing it
    // stores the rounded value.
    ui->maxPriceDist->setText(QString::number(botFilter->maxPriceDist, 'g', 6));
    ui->minLocationTime->setText(QString::number(botFilter->minLocationTime));
    ui->minVolSpot->setText(QString::number(botFilter->volumeDollarMinSpotBot));
    ui->minVolFutures->setText(QString::number(botFilter->volumeDollarMinFuturestBot));
    ui->tokenBoot->setText(botFilter->tokenBoot);
    ui->iDBootChat->setText(botFilter->iDBootChat);
}

void SignalSet::on_testBotTel_clicked()
{
    // The typed values are used even if they have not been saved yet, so a token can be tried
    // before OK.
    sender->sendMess(QStringLiteral("TEST"), ui->tokenBoot->text(), ui->iDBootChat->text());
}

void SignalSet::on_buttonBox_accepted()
{
    // What the user typed is what is saved; the numbers are read from it
    // afterwards, and text that is not a number counts as 0.
    Setting setting;
    setting.WriteSetting(QStringLiteral("timeReload"), ui->timeReload->text());
    setting.WriteSetting(QStringLiteral("maxPriceDist"), ui->maxPriceDist->text());
    setting.WriteSetting(QStringLiteral("minLocationTime"), ui->minLocationTime->text());
    setting.WriteSetting(QStringLiteral("volumeDollarMinSpotBot"), ui->minVolSpot->text());
    setting.WriteSetting(QStringLiteral("volumeDollarMinFuturestBot"), ui->minVolFutures->text());
    setting.WriteSetting(QStringLiteral("tokenBoot"), ui->tokenBoot->text());
    setting.WriteSetting(QStringLiteral("iDBootChat"), ui->iDBootChat->text());

    // The Setting writes above run even without a filter; only the in-memory copy needs one.
    if (botFilter) {
        botFilter->timeReload = ui->timeReload->text().toInt(nullptr, 10);
        botFilter->maxPriceDist = ui->maxPriceDist->text().toDouble();
        botFilter->minLocationTime = ui->minLocationTime->text().toInt(nullptr, 10);
        botFilter->volumeDollarMinSpotBot = ui->minVolSpot->text().toInt(nullptr, 10);
        botFilter->volumeDollarMinFuturestBot = ui->minVolFutures->text().toInt(nullptr, 10);
        botFilter->tokenBoot = ui->tokenBoot->text();
        botFilter->iDBootChat = ui->iDBootChat->text();
    }
    accept();
}

void SignalSet::changeEvent(QEvent* event)
{
    // The form's texts follow a language switch at run time.
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QDialog::changeEvent(event);
}
