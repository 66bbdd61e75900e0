#include "meters/window/WindowPlacement.h"

#include <algorithm>
#include <limits>

namespace {

// The positions along one axis where a frame of `length` lies flush with
// the screen's start or against one side of another window, kept on the
// screen.
QList<int> flushPositions(int length, int screenStart, int screenEnd, const QList<std::pair<int, int>> &others)
{
    const int last = std::max(screenStart, screenEnd - length);
    QList<int> positions{screenStart};
    for (const auto &[start, end] : others) {
        positions.append(end);
        positions.append(start - length);
    }
    for (int &position : positions)
        position = std::clamp(position, screenStart, last);
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return positions;
}

} // namespace

qint64 WindowPlacement::coveredArea(const QRect &frame, const QList<QRect> &others) noexcept
{
    qint64 area = 0;
    for (const QRect &other : others) {
        const QRect overlap = frame.intersected(other);
        area += qint64(overlap.width()) * qint64(overlap.height());
    }
    return area;
}

QPoint WindowPlacement::topLeftCoveringLeast(QSize size, const QRect &screen, const QList<QRect> &others)
{
    // Spans are half-open: a window starts right where another ends.
    QList<std::pair<int, int>> columns;
    QList<std::pair<int, int>> rows;
    for (const QRect &other : others) {
        columns.append({other.left(), other.left() + other.width()});
        rows.append({other.top(), other.top() + other.height()});
    }
    const QList<int> xs = flushPositions(size.width(), screen.left(), screen.left() + screen.width(), columns);
    const QList<int> ys = flushPositions(size.height(), screen.top(), screen.top() + screen.height(), rows);

    QPoint best = screen.topLeft();
    qint64 least = std::numeric_limits<qint64>::max();
    // Rows from the top, then columns from the left: the first of equals wins.
    for (int y : ys) {
        for (int x : xs) {
            const qint64 area = coveredArea(QRect(QPoint(x, y), size), others);
            if (area < least) {
                least = area;
                best = QPoint(x, y);
            }
        }
    }
    return best;
}
