#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QSystemTrayIcon;
struct JournalOptions;

// Shows the program's messages on the desktop, through the system tray with
// the program's icon, while the user has switched it on. A desktop without
// a tray gets a small window of its own in the corner for a few seconds.
class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    static constexpr int kShowMs = 8000;

    explicit DesktopNotifier(const JournalOptions* options, QObject* parent = nullptr);
    ~DesktopNotifier() override;

    // The message's text without the Telegram Markdown.
    static QString plain(const QString& markdown);
    // The corner window shown when there is no tray, or null.
    QLabel* popup() const;

public slots:
    void notify(const QString& text);

private:
    const JournalOptions* options_;
    QSystemTrayIcon* tray_ = nullptr;
    QPointer<QLabel> popup_;
};
