#pragma once

#include <QPointF>
#include <QRectF>
#include <QTransform>

/*
    The maths of the layer tree, kept apart from the layers so it can be
    checked with tables. Coordinates are y-up (the origin of a rectangle is
    its lower-left corner); only the view flips, once, at the root.

    A layer places its bounds in its superlayer like this: the anchor point
    (unit coordinates of the bounds, (0.5, 0.5) is the centre) is moved to
    the origin, the layer's transform is applied, and the result is moved to
    `position`. The frame is the smallest rectangle around the placed bounds.

    QTransform maps row vectors, so `a * b` applies `a` first.

    Pure functions; any thread.
*/
namespace ZEPLayerGeometry {

// Bounds and position that together place a layer.
struct Placement
{
    QRectF bounds;
    QPointF position;
};

// The anchor point in the layer's own coordinates.
QPointF anchorInBounds(const QRectF &bounds, QPointF anchorPoint) noexcept;

// Maps the layer's own coordinates to its superlayer's.
QTransform toSuperlayer(const QRectF &bounds, QPointF position, QPointF anchorPoint,
                        const QTransform &transform) noexcept;

// The rectangle the layer covers in its superlayer.
QRectF frame(const QRectF &bounds, QPointF position, QPointF anchorPoint, const QTransform &transform) noexcept;

// The bounds size and position that make `frame(...)` equal `frame`: the
// size is the frame's size taken back through the transform (exact for
// scales and quarter turns; other rotations keep the frame's origin and
// get a larger frame). The bounds keep `boundsOrigin`. A transform that
// cannot be inverted keeps `bounds` and only moves the layer.
Placement placementForFrame(const QRectF &frame, const QRectF &bounds, QPointF anchorPoint,
                            const QTransform &transform) noexcept;

// A rotation by `quarterTurns` times 90 degrees, counter-clockwise in y-up
// coordinates, with exact entries (0, 1, -1).
QTransform quarterTurn(int quarterTurns) noexcept;

// The number of quarter turns (0-3) of a transform that is a pure quarter
// turn; -1 for any other transform.
int quarterTurns(const QTransform &transform) noexcept;

// The reflection about the rectangle's horizontal mid-line: it turns the
// y-up rectangle into a y-down one on the same place, and back. The view
// flips its whole area with it; upright drawing (text, images) inside a
// y-up layer uses it on the layer's bounds.
QTransform flipVertically(const QRectF &rect) noexcept;

// Whether `toPixels` maps the rectangle, unturned, onto whole pixels:
// drawn there it covers each pixel it touches wholly.
bool coversWholePixels(const QRectF &rect, const QTransform &toPixels) noexcept;

} // namespace ZEPLayerGeometry
