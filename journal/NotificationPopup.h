#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QTimer;

// A desktop notification of the program's own, for desktops without a
// system tray: a small framed card in the screen's corner with the
// program's icon and name above the message, which goes by itself after a
// while or at a click. It draws its own opaque colours, whatever the
// application's style sheet says: a top-level window with a transparent
// background shows as a black box where no compositor blends it.
class NotificationPopup : public QFrame
{
    Q_OBJECT

public:
    explicit NotificationPopup(QWidget* parent = nullptr);

    // Shows `text` (plain, lines kept) for `ms` milliseconds from now,
    // replacing what was shown.
    void showMessage(const QString& title, const QString& text, int ms);

    QString title() const;
    QString text() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void placeInCorner();

    QLabel* icon_;
    QLabel* title_;
    QLabel* text_;
    QTimer* hideTimer_;
};
