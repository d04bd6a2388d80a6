#pragma once

#include <QDialog>

struct BotFilter;
class SendTelegram;
class TelegramOutbox;

namespace Ui {
class SignalSet;
}

// The density-signal settings and the bot's token and chat id, with a button
// that sends "TEST" with what is typed, saved or not.
class SignalSet : public QDialog
{
    Q_OBJECT

public:
    // The test button's message goes through `outbox`.
    explicit SignalSet(TelegramOutbox* outbox, QWidget* parent = nullptr);
    ~SignalSet() override;

    void setFilter(BotFilter* botFilter);

private slots:
    void on_buttonBox_accepted();
    void on_testBotTel_clicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    Ui::SignalSet* ui;
    BotFilter* botFilter = nullptr;
    SendTelegram* sender;
};
