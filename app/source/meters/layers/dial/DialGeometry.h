#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QTransform>

/*
    The geometry of a needle dial, as pure functions so it can be checked
    with tables. All sizes are fractions of the dial width W (the width of
    the dial's root layer); angles are radians, 0 pointing right and
    growing counter-clockwise; coordinates are y-up. Every dial turns
    about one centre, 0.22 W below the middle of the root's bottom edge,
    so only the upper part of the circle shows. Any thread.
*/
namespace DialGeometry {

// How far below the bottom edge the centre lies, as a fraction of W.
constexpr qreal centerDepth = 0.22;

// Bounds, position and transform that place one layer.
struct Placement
{
    QRectF bounds;
    QPointF position;
    QTransform transform;
};

// The dial centre for a root layer of `bounds`.
QPointF center(const QRectF &rootBounds) noexcept;

// A rotation that turns a layer's upward axis to point at `radians`.
QTransform rotationTowards(double radians) noexcept;

// The frame of an arc's stroke layer: the arc's bounds grown by half the
// stroke width (widthScalar x 0.5 x arc width) on every side.
QRectF arcStrokeFrame(const QRectF &arcBounds, double widthScalar) noexcept;

// A circular arc in y-up coordinates from `startRadians` clockwise (the
// angle falling) to `endRadians`; equal angles give an empty path.
QPainterPath clockwiseArc(QPointF center, qreal radius, double startRadians, double endRadians);

// A tick of a dial of width W: bounds (tick width x W, lengthScalar x W + W)
// at the centre, turned so that its top edge lies at radius
// (W + lengthScalar x W) / 2 in the direction `radians`.
Placement tick(qreal width, QPointF center, double widthScalar, double lengthScalar, double radians) noexcept;

// The rectangle of a tick's mark in the tick's bounds: the full width, the
// top `lengthScalar x W / 2` of its height.
QRectF tickMark(const QRectF &tickBounds, qreal width, double lengthScalar) noexcept;

// Frames of a tick's title (centred just above its top edge) and subtitle
// (centred just inside the inner edge of the arc's stroke) for texts of
// the given sizes.
QRectF tickTitleFrame(const QRectF &tickBounds, QSizeF textSize) noexcept;
QRectF tickSubtitleFrame(const QRectF &tickBounds, QSizeF textSize, qreal width, double lengthScalar,
                         double arcWidthScalar) noexcept;

// A needle (or its shadow, 0.01 W lower) of a dial of width W whose middle
// is at `middleX`: 0.007 W by 1.1 W, through the centre, its upper half
// pointing at `radians`.
Placement needle(qreal width, qreal middleX, double radians, bool isShadow) noexcept;
// How far the needle's tip lies from the centre: 0.55 W.
qreal needleTipRadius(qreal width) noexcept;

// The title's bounds height and position: W wide, centred, 0.13 W up.
Placement title(const QRectF &rootBounds, qreal textHeight) noexcept;

// The title's font size as a fraction of W.
constexpr qreal titleFontScalar = 0.1;

} // namespace DialGeometry
