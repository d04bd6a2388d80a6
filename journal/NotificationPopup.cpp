/*
 * A frameless, always-on-top card showing a title and plain text in the lower-right corner of the
 * primary screen. showMessage fills the labels, resizes to the new text, places the card and
 * restarts the single-shot timer whose timeout hides it, so each call replaces what is shown.
 */
#include "NotificationPopup.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <QTimer>

namespace {

constexpr int kMargin = 16;     // from the screen's edges
constexpr int kMaxWidth = 420;

} // namespace

NotificationPopup::NotificationPopup(QWidget* parent)
    : QFrame(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , icon_(new QLabel(this))
    , title_(new QLabel(this))
    , text_(new QLabel(this))
    , hideTimer_(new QTimer(this))
{
    setObjectName(QStringLiteral("desktopNotification"));
    // Showing the card does not take focus from the window the user is working in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Together with the fill, this lets the style sheet's background paint the frame, so the card
    // stays opaque.
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    // Its own colours, preferred over any inherited rule by Qt's cascade.
    setStyleSheet(QStringLiteral(
        "#desktopNotification { background-color: #2b2f37; border: 1px solid #6b7385; border-left: 4px solid #daa83c; }"
        "#desktopNotification QLabel { background: transparent; color: #e8eaee; }"
        "#notificationTitle { color: #ffffff; font-weight: bold; }"));
    setMaximumWidth(kMaxWidth);

    icon_->setPixmap(QIcon(QStringLiteral(":/image/logo.png")).pixmap(32, 32));
    icon_->setAlignment(Qt::AlignTop);
    title_->setObjectName(QStringLiteral("notificationTitle"));
    text_->setObjectName(QStringLiteral("notificationText"));
    text_->setWordWrap(true);
    // Plain text, so markup-like characters in a message show as typed.
    text_->setTextFormat(Qt::PlainText);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(12, 10, 14, 12);
    layout->setHorizontalSpacing(12);
    layout->setVerticalSpacing(4);
    layout->addWidget(icon_, 0, 0, 2, 1);
    layout->addWidget(title_, 0, 1);
    layout->addWidget(text_, 1, 1);
    layout->setColumnStretch(1, 1);

    hideTimer_->setSingleShot(true);
    connect(hideTimer_, &QTimer::timeout, this, &QWidget::hide);
}

void NotificationPopup::showMessage(const QString& title, const QString& text, int ms)
{
    title_->setText(title);
    text_->setText(text);
    // Resizing must come before placing, because placeInCorner reads the new width and height.
    adjustSize();
    placeInCorner();
    show();
    raise();
    // A newer message keeps the card up for its own full time.
    hideTimer_->start(ms);
}

QString NotificationPopup::title() const
{
    return title_->text();
}

QString NotificationPopup::text() const
{
    return text_->text();
}

void NotificationPopup::mousePressEvent(QMouseEvent* event)
{
    QFrame::mousePressEvent(event);
    hideTimer_->stop();
    hide();
}

void NotificationPopup::placeInCorner()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // With an available area of 1920x1080 at the origin and a 400x100 card, the top-left goes to x
    // = 1919 - 400 - 16 = 1503 and y = 1079 - 100 - 16 = 963, as QRect's right and bottom are the
    // last pixel.
    move(area.right() - width() - kMargin, area.bottom() - height() - kMargin);
}
