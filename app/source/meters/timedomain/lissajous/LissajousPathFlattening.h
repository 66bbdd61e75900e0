#pragma once

#include <QPointF>

/*
    Which points of a path a line strip keeps: a point takes the place of
    the strip's last vertex while the line from the vertex before it still
    passes within `tolerance` of every point it stands for, so a smooth
    stretch of many short steps draws as a few lines and a corner keeps its
    vertex (a high tone's few points a period are its figure's corners;
    no point is dropped for another one further on).

        flattening.start(first);             // the strip's first vertex
        if (flattening.replacesLast(next))   // or a vertex of its own
            ...

    Each point narrows the directions the line may take from the vertex
    kept before to those that pass within `tolerance` of it (a wedge), and
    a point further back along the line than the farthest so far ends the
    line there, so a path that turns back keeps its tip. O(1) a point.
*/
class LissajousPathFlattening
{
public:
    // How far, in device pixels, the line may lie from a point it stands
    // for (a quarter of a pixel, as curves are flattened for drawing).
    static constexpr double tolerance = 0.25;

    // Starts a strip at its first vertex.
    void start(QPointF at) noexcept;
    // Whether `at` takes the place of the strip's last vertex; if not, the
    // last vertex stays and `at` becomes the next.
    bool replacesLast(QPointF at) noexcept;

private:
    // Whether the line from the kept vertex may end at `at` (narrowing its
    // directions when so).
    bool extends(QPointF at) noexcept;
    // The line from the kept vertex may go within the tolerance of the
    // point `d` from it, `distance` away.
    void begin(QPointF d, double distance) noexcept;

    QPointF kept_; // the vertex before the last
    QPointF last_;
    bool hasLast_ = false;
    bool hasWedge_ = false; // whether a point beyond the tolerance narrowed the directions
    QPointF low_, high_; // the directions allowed, anticlockwise from low_ to high_
    double farthest_ = 0; // the farthest point from the kept vertex so far
};
