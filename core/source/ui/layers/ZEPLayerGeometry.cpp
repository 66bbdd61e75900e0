/*
 * Turns a layer's bounds, position, anchor point and transform into one matrix, and solves the
 * reverse: which size and position give a wanted frame. frame() and placementForFrame() both rest
 * on toSuperlayer(), so the two directions agree.
 */
#include "ui/layers/ZEPLayerGeometry.h"

#include <cmath>

namespace ZEPLayerGeometry {

QPointF anchorInBounds(const QRectF &bounds, QPointF anchorPoint) noexcept
{
    // Bounds at (10, 20) sized 100 by 50 with anchor (0.5, 0.5) give (60, 45).
    return {bounds.x() + anchorPoint.x() * bounds.width(), bounds.y() + anchorPoint.y() * bounds.height()};
}

QTransform toSuperlayer(const QRectF &bounds, QPointF position, QPointF anchorPoint,
                        const QTransform &transform) noexcept
{
    const QPointF anchor = anchorInBounds(bounds, anchorPoint);
    return QTransform::fromTranslate(-anchor.x(), -anchor.y()) * transform
           * QTransform::fromTranslate(position.x(), position.y());
}

QRectF frame(const QRectF &bounds, QPointF position, QPointF anchorPoint, const QTransform &transform) noexcept
{
    return toSuperlayer(bounds, position, anchorPoint, transform).mapRect(bounds);
}

Placement placementForFrame(const QRectF &frame, const QRectF &bounds, QPointF anchorPoint,
                            const QTransform &transform) noexcept
{
    bool invertible = false;
    const QTransform inverse = transform.inverted(&invertible);
    QRectF placed = bounds;
    if (invertible) {
        // Only the linear part decides the size; translation moves nothing.
        const QTransform linear(inverse.m11(), inverse.m12(), inverse.m21(), inverse.m22(), 0, 0);
        // Under one quarter turn a 30 by 20 frame gives bounds of 20 by 30.
        placed.setSize(linear.mapRect(QRectF(QPointF(0, 0), frame.size())).size());
    }
    // Where the bounds land with the position at zero tells how far to move.
    const QRectF atZero = ZEPLayerGeometry::frame(placed, QPointF(0, 0), anchorPoint, transform);
    // With those bounds at the origin and a centred anchor, the frame at position zero starts at
    // (-15, -10); a frame wanted at (100, 50) so needs position (115, 60).
    return {placed, frame.topLeft() - atZero.topLeft()};
}

QTransform quarterTurn(int quarterTurns) noexcept
{
    // The remainder of a negative count is negative in C++, hence the added 4: -1 becomes 3.
    switch (((quarterTurns % 4) + 4) % 4) {
    case 1:
        return QTransform(0, 1, -1, 0, 0, 0);
    case 2:
        return QTransform(-1, 0, 0, -1, 0, 0);
    case 3:
        return QTransform(0, -1, 1, 0, 0, 0);
    default:
        return QTransform();
    }
}

int quarterTurns(const QTransform &transform) noexcept
{
    for (int turns = 0; turns < 4; ++turns) {
        // The entries are compared exactly, translation included, so a turn that also moves or
        // scales gives -1.
        if (transform == quarterTurn(turns))
            return turns;
    }
    return -1;
}

QTransform flipVertically(const QRectF &rect) noexcept
{
    // Maps y to top + bottom - y: between 10 and 30, 12 becomes 28.
    return QTransform(1, 0, 0, -1, 0, rect.top() + rect.bottom());
}

bool coversWholePixels(const QRectF &rect, const QTransform &toPixels) noexcept
{
    // The type values rise with complexity, so this turns away rotation, shear and projection.
    if (toPixels.type() > QTransform::TxScale)
        return false;
    const QRectF pixels = toPixels.mapRect(rect);
    constexpr double onPixel = 1e-9;
    const auto whole = [](qreal value) { return std::abs(value - std::round(value)) <= onPixel; };
    return whole(pixels.left()) && whole(pixels.top()) && whole(pixels.right()) && whole(pixels.bottom());
}

} // namespace ZEPLayerGeometry
