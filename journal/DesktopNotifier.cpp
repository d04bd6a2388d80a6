#include "DesktopNotifier.h"

#include "JournalOptions.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

DesktopNotifier::DesktopNotifier(const JournalOptions* options, QObject* parent)
    : QObject(parent)
    , options_(options)
{
}

DesktopNotifier::~DesktopNotifier()
{
    delete popup_;
}

QString DesktopNotifier::plain(const QString& markdown)
{
    QString out;
    out.reserve(markdown.size());
    for (int i = 0; i < markdown.size(); ++i) {
        const QChar c = markdown[i];
        if (c == QLatin1Char('\\') && i + 1 < markdown.size()) {
            out += markdown[++i];
            continue;
        }
        if (c == QLatin1Char('*'))
            continue;
        out += c;
    }
    return out;
}

void DesktopNotifier::notify(const QString& text)
{
    if (!options_ || !options_->desktop)
        return;
    const QString message = plain(text);
    const QIcon icon(QStringLiteral(":/image/logo.png"));
    if (QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages()) {
        if (!tray_) {
            tray_ = new QSystemTrayIcon(icon, this);
            tray_->setToolTip(QStringLiteral("Tidemarker"));
        }
        tray_->show();
        tray_->showMessage(QStringLiteral("Tidemarker"), message, icon, kShowMs);
        return;
    }
    if (!popup_) {
        popup_ = new QLabel;
        popup_->setObjectName(QStringLiteral("desktopNotification"));
        popup_->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        popup_->setAttribute(Qt::WA_ShowWithoutActivating);
        popup_->setMargin(12);
        popup_->setWordWrap(true);
        popup_->setMaximumWidth(420);
    }
    popup_->setText(message);
    popup_->adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        popup_->move(area.right() - popup_->width() - 16, area.bottom() - popup_->height() - 16);
    }
    popup_->show();
    QTimer::singleShot(kShowMs, popup_.data(), &QWidget::hide);
}

QLabel* DesktopNotifier::popup() const
{
    return popup_.data();
}
