/*
 * Picks the screen nearest the saved position by the squared distance to each screen's area,
 * bounds the saved size by that screen, then slides the corner back just enough for the frame to
 * lie on it.
 */
#include "WindowPlacement.h"

#include <algorithm>
#include <climits>

namespace {

qint64 distanceSquared(const QRect& rect, QPoint p)
{
    // right() is left + width - 1, so for a 1920-wide screen at 0, a point at x = 2000 gives dx =
    // 81.
    const qint64 dx = p.x() < rect.left() ? rect.left() - p.x() : (p.x() > rect.right() ? p.x() - rect.right() : 0);
    const qint64 dy = p.y() < rect.top() ? rect.top() - p.y() : (p.y() > rect.bottom() ? p.y() - rect.bottom() : 0);
    return dx * dx + dy * dy;
}

} // namespace

QRect WindowPlacement::nearestScreen(const QVector<QRect>& screens, QPoint point)
{
    QRect best;
    qint64 bestDistance = LLONG_MAX;
    for (const QRect& screen : screens) {
        const qint64 d = distanceSquared(screen, point);
        // The comparison is strict, so on a tie the first screen listed wins; a point inside a
        // screen scores 0.
        if (d < bestDistance) {
            bestDistance = d;
            best = screen;
        }
    }
    return best;
}

QSize WindowPlacement::boundedSize(QSize size, QSize limit, QSize fallback)
{
    int w = size.width() > 0 ? size.width() : fallback.width();
    int h = size.height() > 0 ? size.height() : fallback.height();
    if (limit.width() > 0)
        w = std::min(w, limit.width());
    if (limit.height() > 0)
        h = std::min(h, limit.height());
    return QSize(w, h);
}

QRect WindowPlacement::place(const QVector<QRect>& screens, QPoint pos, QSize size, QSize fallback)
{
    const QRect screen = nearestScreen(screens, pos);
    // With no screens, the frame keeps pos and has no bound; only sizes of 0 or less take the
    // fallback.
    if (screen.isEmpty())
        return QRect(pos, boundedSize(size, QSize(), fallback));
    const QSize bounded = boundedSize(size, screen.size(), fallback);
    // Keep the saved corner when the window fits there; otherwise move it
    // only as far as needed.
    const int x = std::max(screen.left(), std::min(pos.x(), screen.left() + screen.width() - bounded.width()));
    const int y = std::max(screen.top(), std::min(pos.y(), screen.top() + screen.height() - bounded.height()));
    return QRect(QPoint(x, y), bounded);
}
