/*
 * Sends notices to the desktop while the options' desktop switch is on: as a tray balloon where
 * the tray can show messages, otherwise on a corner card of the program's own. The tray icon and
 * the card are each made on first use and kept for later notices.
 */
#include "DesktopNotifier.h"

#include "JournalOptions.h"
#include "NotificationPopup.h"

#include <QIcon>
#include <QSystemTrayIcon>

DesktopNotifier::DesktopNotifier(const JournalOptions* options, QObject* parent)
    : QObject(parent)
    , options_(options)
{
}

DesktopNotifier::~DesktopNotifier()
{
    // The card is made without a parent, so nothing else frees it; the guarded pointer reads null
    // if it is already gone.
    delete popup_;
}

void DesktopNotifier::notify(const QString& text)
{
    if (!options_ || !options_->desktop)
        return;
    const QString title = QStringLiteral("Tidemarker");
    if (QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages()) {
        const QIcon icon(QStringLiteral(":/image/logo.png"));
        if (!tray_) {
            tray_ = new QSystemTrayIcon(icon, this);
            tray_->setToolTip(title);
        }
        tray_->show();
        tray_->showMessage(title, text, icon, kShowMs);
        return;
    }
    if (!popup_)
        popup_ = new NotificationPopup;
    popup_->showMessage(title, text, kShowMs);
}

NotificationPopup* DesktopNotifier::popup() const
{
    return popup_.data();
}
