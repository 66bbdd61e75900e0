/*
 * Chooses places for windows so that they hide as little of each other as possible. Two of the
 * searches try a grid of candidates, made by pairing the flush positions of each axis, and score
 * each by the area it covers; they differ in how they settle ties. The popover search tries just
 * the two sides of its owner. Everything is worked out from the rectangles passed in, and no state
 * is kept.
 */
#include "meters/window/WindowPlacement.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace {

// The positions along one axis where a frame of `length` lies flush with
// the screen's start or against one side of another window, and any
// position `also` asked for, kept on the screen.
QList<int> flushPositions(int length, int screenStart, int screenEnd, const QList<std::pair<int, int>> &others,
                          std::optional<int> also)
{
    // For a frame longer than the screen this falls back to the start, which also keeps the bounds
    // of the clamp below in order, as std::clamp requires.
    const int last = std::max(screenStart, screenEnd - length);
    QList<int> positions{screenStart};
    if (also)
        positions.append(*also);
    for (const auto &[start, end] : others) {
        positions.append(end);
        // For a length of 300 on a screen from 0 to 1000, a window from 200 to 500 offers 500 and
        // -100; the latter is clamped to 0, so 0 and 500 remain.
        positions.append(start - length);
    }
    for (int &position : positions)
        position = std::clamp(position, screenStart, last);
    // Sorting is needed twice over: std::unique drops only neighbouring duplicates, and the
    // ascending order is what settles ties in topLeftCoveringLeast().
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return positions;
}

// The candidate places for a frame of `size`, rows from the top and
// columns from the left; `near` is added when given.
QList<QPoint> candidatePlaces(QSize size, const QRect &screen, const QList<QRect> &others, std::optional<QPoint> near)
{
    // Spans are half-open: a window starts right where another ends.
    QList<std::pair<int, int>> columns;
    QList<std::pair<int, int>> rows;
    for (const QRect &other : others) {
        columns.append({other.left(), other.left() + other.width()});
        rows.append({other.top(), other.top() + other.height()});
    }
    // The end is left plus width because QRect::right() is one less than that.
    const QList<int> xs = flushPositions(size.width(), screen.left(), screen.left() + screen.width(), columns,
                                         near ? std::optional(near->x()) : std::nullopt);
    const QList<int> ys = flushPositions(size.height(), screen.top(), screen.top() + screen.height(), rows,
                                         near ? std::optional(near->y()) : std::nullopt);
    QList<QPoint> places;
    places.reserve(xs.size() * ys.size());
    for (int y : ys)
        for (int x : xs)
            places.append(QPoint(x, y));
    return places;
}

qint64 squaredDistance(QPoint a, QPoint b) noexcept
{
    const qint64 dx = a.x() - b.x();
    const qint64 dy = a.y() - b.y();
    // The root is not needed, as squares sort in the same order as the distances.
    return dx * dx + dy * dy;
}

} // namespace

qint64 WindowPlacement::coveredArea(const QRect &frame, const QList<QRect> &others) noexcept
{
    qint64 area = 0;
    for (const QRect &other : others) {
        const QRect overlap = frame.intersected(other);
        // Rectangles that do not meet give an empty overlap of zero area. Windows that overlap
        // each other are counted separately: a 10 by 10 patch under two of them adds 200, so
        // stacked windows weigh more.
        area += qint64(overlap.width()) * qint64(overlap.height());
    }
    return area;
}

QPoint WindowPlacement::topLeftCoveringLeast(QSize size, const QRect &screen, const QList<QRect> &others)
{
    QPoint best = screen.topLeft();
    qint64 least = std::numeric_limits<qint64>::max();
    // The first of equals wins: the highest, then the leftmost.
    for (const QPoint place : candidatePlaces(size, screen, others, std::nullopt)) {
        const qint64 area = coveredArea(QRect(place, size), others);
        if (area < least) {
            least = area;
            best = place;
        }
    }
    return best;
}

QPoint WindowPlacement::topLeftCoveringLeastNear(const QRect &frame, const QRect &screen, const QList<QRect> &others)
{
    QPoint best = screen.topLeft();
    qint64 least = std::numeric_limits<qint64>::max();
    qint64 nearest = std::numeric_limits<qint64>::max();
    // The frame's own corner is among the candidates, at distance 0, so a frame that lies on the
    // screen and covers nothing stays put. The frame itself must not be in `others`, or its
    // present place would count as covered.
    for (const QPoint place : candidatePlaces(frame.size(), screen, others, frame.topLeft())) {
        const qint64 area = coveredArea(QRect(place, frame.size()), others);
        const qint64 distance = squaredDistance(place, frame.topLeft());
        // Area goes first: a place that covers less wins however far away it is, and distance only
        // decides between equal areas.
        if (area < least || (area == least && distance < nearest)) {
            least = area;
            nearest = distance;
            best = place;
        }
    }
    return best;
}

QRect WindowPlacement::popoverFrameBeside(const QRect &owner, QSize size, const QRect &screen,
                                          const QList<QRect> &others)
{
    const int screenRight = screen.left() + screen.width();
    const int lowestTop = std::max(screen.top(), screen.top() + screen.height() - size.height());
    // An owner top of 900 on a screen 1000 high, with a popover 300 high, gives 700, so the
    // popover's bottom meets the screen's.
    const int top = std::clamp(owner.top(), screen.top(), lowestTop);
    const QRect right(QPoint(owner.left() + owner.width(), top), size);
    const QRect left(QPoint(owner.left() - size.width(), top), size);
    std::optional<QRect> best;
    for (const QRect &side : {right, left}) {
        const bool onScreen = side.left() >= screen.left() && side.left() + side.width() <= screenRight;
        // The right side is tried first and the comparison is strict, so the left one wins only by
        // covering less, or when the right one does not fit.
        if (onScreen && (!best || coveredArea(side, others) < coveredArea(*best, others)))
            best = side;
    }
    if (best)
        return *best;
    // Neither side fits, so the popover may lie over its owner: 400 wide beside an owner from 300
    // to 800 on a screen 1000 wide, it slides from 800 back to 600.
    QRect slid = right;
    slid.moveLeft(std::clamp(right.left(), screen.left(), std::max(screen.left(), screenRight - size.width())));
    return slid;
}
