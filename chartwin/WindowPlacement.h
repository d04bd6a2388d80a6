#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QVector>

// Brings a saved window back onto the screens of this start: a size of 0 or
// larger than the screen, or a position off every screen (a monitor that is
// gone), would open a window the user cannot see or cannot paint.
class WindowPlacement
{
public:
    // The screen whose area is nearest to `point` (the one holding it, when
    // one does); an empty rect without screens.
    static QRect nearestScreen(const QVector<QRect>& screens, QPoint point);
    // `size` bounded to `limit`, and `fallback` for a dimension of 0 or less.
    static QSize boundedSize(QSize size, QSize limit, QSize fallback);
    // The frame of a window of `size` (frame included) at `pos`, moved and
    // shrunk as little as needed to lie on the nearest screen.
    static QRect place(const QVector<QRect>& screens, QPoint pos, QSize size, QSize fallback);
};
