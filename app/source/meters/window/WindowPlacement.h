#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

/*
    Where a window goes on its screen, and where a popover goes beside its
    window.

    A window takes, of the places where its frame lies flush against the
    screen's edges or against the other windows, one where it covers the
    least area of the others (an area covered by two of them counts
    twice). A new window takes the highest of the equally good places,
    then the leftmost, so windows fill the screen from its top left. A
    window that changed its size takes the nearest of them to where it is,
    so it stays put when it covers nothing there. A window larger than the
    screen keeps to its top left.

    A popover opens beside its window's title bar, on the side where it
    covers the least of the other windows, never over its own window while
    a side has room. Pure geometry; any thread.
*/
class WindowPlacement
{
public:
    // The top-left corner for a new frame of `size` on a screen whose
    // available area is `screen`, beside the frames of the `others`.
    static QPoint topLeftCoveringLeast(QSize size, const QRect &screen, const QList<QRect> &others);

    // The top-left corner for `frame`, which has just changed its size:
    // nearest to its own among the places where it covers the least.
    static QPoint topLeftCoveringLeastNear(const QRect &frame, const QRect &screen, const QList<QRect> &others);

    // The frame for a popover of `size` beside the window `owner`, whose
    // title bar runs across its top: level with the owner's top (raised
    // only as far as the screen's bottom asks), on the owner's right or
    // left, whichever lies on the screen and covers the least of the
    // `others` (the right among equals). When neither side has room, the
    // right one slid onto the screen.
    static QRect popoverFrameBeside(const QRect &owner, QSize size, const QRect &screen, const QList<QRect> &others);

    // The area of the others that `frame` covers.
    static qint64 coveredArea(const QRect &frame, const QList<QRect> &others) noexcept;
};
