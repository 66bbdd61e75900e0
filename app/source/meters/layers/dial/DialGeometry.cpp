/*
 * Works out where the parts of a needle dial stand from the dial width and an angle, keeping no
 * state between calls. Ticks and needles share one scheme: an upright rectangle centred on the
 * dial's centre, then turned, so its height spans both sides of the centre and not just the
 * visible length. The mark and text frames of a tick are worked out inside the unturned bounds
 * that `tick` returns, so they need the same width and length scalar.
 */
#include "meters/layers/dial/DialGeometry.h"

#include <cmath>
#include <numbers>

namespace {
constexpr double quarterTurn = std::numbers::pi / 2;
constexpr double fullTurn = 2 * std::numbers::pi;
constexpr double degreesPerRadian = 180 / std::numbers::pi;
constexpr qreal needleWidthScalar = 0.007;
constexpr qreal needleLengthScalar = 1.1;
constexpr qreal shadowDrop = 0.01;
constexpr qreal titleHeightScalar = 0.13;
} // namespace

// The y comes from the width alone and the bounds' own y is not added, so the bottom edge is taken
// to be at 0: W = 1000 gives y = -220.
QPointF DialGeometry::center(const QRectF &rootBounds) noexcept
{
    return {rootBounds.center().x(), -centerDepth * rootBounds.width()};
}

// An upright layer already points at pi/2, so only the difference is turned: pi/2 gives no
// rotation, 0 a quarter turn clockwise.
QTransform DialGeometry::rotationTowards(double radians) noexcept
{
    // QTransform's rotation is counter-clockwise in y-up coordinates.
    return QTransform().rotateRadians(radians - quarterTurn);
}

QRectF DialGeometry::arcStrokeFrame(const QRectF &arcBounds, double widthScalar) noexcept
{
    const qreal grow = widthScalar * 0.5 * arcBounds.width();
    return arcBounds.adjusted(-grow, -grow, grow, grow);
}

QPainterPath DialGeometry::clockwiseArc(QPointF center, qreal radius, double startRadians, double endRadians)
{
    QPainterPath path;
    // `fmod` keeps the sign of the difference, so a negative sweep is wrapped once: from pi/4 to
    // 3pi/4 it is -pi/2, which becomes 3pi/2, the long way round clockwise.
    double sweep = std::fmod(startRadians - endRadians, fullTurn); // clockwise: the angle falls
    if (sweep < 0)
        sweep += fullTurn;
    // A difference of a whole turn also comes out as 0 and draws nothing. Angles that are not
    // finite pass both comparisons as not-a-number, so the last test is needed.
    if (sweep == 0 || radius <= 0 || !std::isfinite(sweep))
        return path;
    // QPainterPath's angles run counter-clockwise on a y-down surface, which
    // is clockwise in y-up coordinates: negate them.
    const QRectF circle(center.x() - radius, center.y() - radius, 2 * radius, 2 * radius);
    // Without this move, `arcTo` would first draw a line from the path's origin to the arc.
    path.arcMoveTo(circle, -startRadians * degreesPerRadian);
    path.arcTo(circle, -startRadians * degreesPerRadian, sweep * degreesPerRadian);
    return path;
}

DialGeometry::Placement DialGeometry::tick(qreal width, QPointF center, double widthScalar, double lengthScalar,
                                           double radians) noexcept
{
    // For W = 1000 and a length scalar of 0.1 the height is 1100, which puts the top edge 550 from
    // the centre.
    return {QRectF(0, 0, widthScalar * width, lengthScalar * width + width), center, rotationTowards(radians)};
}

QRectF DialGeometry::tickMark(const QRectF &tickBounds, qreal width, double lengthScalar) noexcept
{
    // Half, because the extra height is split between both ends: with the numbers above the mark
    // is 50 long and runs from radius 500 to 550.
    const qreal length = width * lengthScalar * 0.5;
    // y-up: bottom() is the top edge.
    return {0, tickBounds.bottom() - length, tickBounds.width(), length};
}

QRectF DialGeometry::tickTitleFrame(const QRectF &tickBounds, QSizeF textSize) noexcept
{
    return {tickBounds.center().x() - textSize.width() / 2, tickBounds.bottom(), textSize.width(), textSize.height()};
}

QRectF DialGeometry::tickSubtitleFrame(const QRectF &tickBounds, QSizeF textSize, qreal width, double lengthScalar,
                                       double arcWidthScalar) noexcept
{
    // Steps down from the top edge past the mark, half the arc's stroke and the text itself. With
    // W = 1000, length 0.1, arc width 0.04 and text 30 high, y is 1100 - 50 - 20 - 30 = 1000.
    const qreal y = tickBounds.bottom() - lengthScalar * width * 0.5 - width * arcWidthScalar * 0.5 - textSize.height();
    return {tickBounds.center().x() - textSize.width() / 2, y, textSize.width(), textSize.height()};
}

DialGeometry::Placement DialGeometry::needle(qreal width, qreal middleX, double radians, bool isShadow) noexcept
{
    // The shadow is lowered in the root's coordinates, not along the needle, so it falls straight
    // down at every angle.
    const qreal y = -centerDepth * width - (isShadow ? shadowDrop * width : 0);
    return {QRectF(0, 0, needleWidthScalar * width, needleLengthScalar * width), QPointF(middleX, y),
            rotationTowards(radians)};
}

qreal DialGeometry::needleTipRadius(qreal width) noexcept
{
    return needleLengthScalar * width / 2;
}

DialGeometry::Placement DialGeometry::title(const QRectF &rootBounds, qreal textHeight) noexcept
{
    return {QRectF(0, 0, rootBounds.width(), textHeight),
            QPointF(rootBounds.center().x(), titleHeightScalar * rootBounds.width()), QTransform()};
}
