#pragma once

#include "JournalOptions.h"

#include <QDialog>

namespace Ui { class NotifySettings; }

// The desktop notifications, the journal's Telegram messages and the
// journal's own minimum, written to the settings file on OK.
class NotifySettings : public QDialog
{
    Q_OBJECT

public:
    explicit NotifySettings(QWidget* parent = nullptr);
    ~NotifySettings() override;

    void setOptions(JournalOptions* options);

private slots:
    void on_buttonBox_accepted();

private:
    Ui::NotifySettings* ui;
    JournalOptions* options_ = nullptr;
};
