#include "meters/timedomain/lissajous/LissajousPathFlattening.h"

#include <algorithm>
#include <cmath>

namespace {

// Positive when `to` lies anticlockwise of `from` (y up), as a turn.
double lissajousTurn(QPointF from, QPointF to) noexcept
{
    return from.x() * to.y() - from.y() * to.x();
}

} // namespace

void LissajousPathFlattening::start(QPointF at) noexcept
{
    kept_ = last_ = at;
    hasLast_ = false;
    hasWedge_ = false;
    farthest_ = 0;
}

bool LissajousPathFlattening::replacesLast(QPointF at) noexcept
{
    if (hasLast_ && extends(at)) {
        last_ = at;
        return true;
    }
    if (hasLast_)
        kept_ = last_;
    hasLast_ = true;
    last_ = at;
    hasWedge_ = false;
    farthest_ = 0;
    const QPointF d = at - kept_;
    begin(d, std::sqrt(QPointF::dotProduct(d, d)));
    return false;
}

bool LissajousPathFlattening::extends(QPointF at) noexcept
{
    const QPointF d = at - kept_;
    const double distance = std::sqrt(QPointF::dotProduct(d, d));
    // Further back than a point before: the line would end short of it.
    if (!(distance >= farthest_ - tolerance))
        return false;
    if (distance <= tolerance)
        return true;
    if (hasWedge_ && (lissajousTurn(low_, d) < 0 || lissajousTurn(d, high_) < 0))
        return false;
    begin(d, distance);
    return true;
}

void LissajousPathFlattening::begin(QPointF d, double distance) noexcept
{
    farthest_ = std::max(farthest_, distance);
    if (!(distance > tolerance))
        return;
    // The directions from the kept vertex that pass within the tolerance
    // of `at`: its own turned either way by asin(tolerance / distance).
    const double sine = tolerance / distance;
    const double cosine = std::sqrt(1 - sine * sine);
    const QPointF u = d / distance;
    const QPointF clockwise(u.x() * cosine + u.y() * sine, u.y() * cosine - u.x() * sine);
    const QPointF anticlockwise(u.x() * cosine - u.y() * sine, u.y() * cosine + u.x() * sine);
    if (!hasWedge_) {
        low_ = clockwise;
        high_ = anticlockwise;
        hasWedge_ = true;
        return;
    }
    if (lissajousTurn(low_, clockwise) > 0)
        low_ = clockwise;
    if (lissajousTurn(anticlockwise, high_) > 0)
        high_ = anticlockwise;
}
