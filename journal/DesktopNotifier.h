#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class NotificationPopup;
class QSystemTrayIcon;
struct JournalOptions;

// Shows the program's notices on the desktop (plain text, in words of their
// own rather than the Telegram message's), through the system tray with the
// program's icon, while the user has switched it on. A desktop without a
// tray gets a notification card of the program's own in the corner for a
// few seconds.
class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    static constexpr int kShowMs = 8000;

    explicit DesktopNotifier(const JournalOptions* options, QObject* parent = nullptr);
    ~DesktopNotifier() override;

    // The corner card shown when there is no tray, or null.
    NotificationPopup* popup() const;

public slots:
    void notify(const QString& text);

private:
    const JournalOptions* options_;
    QSystemTrayIcon* tray_ = nullptr;
    QPointer<NotificationPopup> popup_;
};
