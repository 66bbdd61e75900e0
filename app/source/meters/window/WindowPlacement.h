#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

/*
    Where a new window goes on its screen: of the places where its frame
    lies flush against the screen's edges or against the other windows,
    the one where it covers the least area of the others (an area covered
    by two of them counts twice). Among equally good places the highest
    wins, then the leftmost, so windows fill the screen from its top left.
    A window larger than the screen keeps to its top left. Pure geometry;
    any thread.
*/
class WindowPlacement
{
public:
    // The top-left corner for a frame of `size` on a screen whose available
    // area is `screen`, beside the frames of the `others`.
    static QPoint topLeftCoveringLeast(QSize size, const QRect &screen, const QList<QRect> &others);

    // The area of the others that `frame` covers.
    static qint64 coveredArea(const QRect &frame, const QList<QRect> &others) noexcept;
};
