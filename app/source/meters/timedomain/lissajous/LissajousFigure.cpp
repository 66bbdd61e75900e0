/*
 * Turns pairs of samples into the goniometer's geometry without keeping any state.
 * stereographPoint makes an angle and a radius of a pair; point then takes these, or for the other
 * modes the samples themselves, as c0 and c1 and places them with the factor from scaleFactor.
 * gridCircleScales applies the same clamped 8^zoom, so that the circles and the figure stay at one
 * scale.
 */
#include "meters/timedomain/lissajous/LissajousFigure.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace LissajousFigure {

Mode modeNamed(const QString &name) noexcept
{
    if (name == QLatin1String("xy"))
        return Mode::XY;
    if (name == QLatin1String("vector"))
        return Mode::Vector;
    if (name == QLatin1String("stereograph"))
        return Mode::Stereograph;
    if (name == QLatin1String("invertedStereograph"))
        return Mode::InvertedStereograph;
    return Mode::None;
}

// The larger magnitude picks the branch, which also keeps the divisor above zero once the silent
// pair is set aside. q counts quarters of pi: x = 0.5, y = 0.25 gives 3 - 0.5 = 2.5, an angle of
// 5/8 pi. Opposite signs run away from the middle: equal magnitudes give 0, and x only slightly
// larger gives nearly 4.
Polar stereographPoint(float x, float y) noexcept
{
    const float ax = std::fabs(x);
    const float ay = std::fabs(y);
    const float radius = float(std::pow(double((ax + ay) * 0.5f), 0.3));
    double q = 0;
    if (x != 0 || y != 0) {
        const bool sameSign = (x >= 0) == (y >= 0);
        if (ax > ay)
            q = sameSign ? 3.0 - double(ay / ax) : 3.0 + double(ay / ax);
        else
            q = sameSign ? 1.0 + double(ax / ay) : 1.0 - double(ax / ay);
    }
    return {float(q * std::numbers::pi * 0.25), radius};
}

namespace {

// Autozoom of a silent block has nothing to fit: no figure.
float lissajousFitting(double extent) noexcept
{
    return extent > 0 && std::isfinite(extent) ? float(1.0 / extent) : 0.0f;
}

} // namespace

float scaleFactor(Mode mode, double zoom, bool autozoom, float mX, float mY, float mR) noexcept
{
    // std::clamp would hand a NaN through, so it counts as zoom 0, a scale of 1.
    if (!autozoom)
        return float(std::pow(8.0, std::clamp(std::isnan(zoom) ? 0.0 : zoom, minimumZoom, maximumZoom)));
    switch (mode) {
    case Mode::XY:
    case Mode::Vector:
        // The vector figure keeps the xy figure's distances (see point).
        return lissajousFitting(std::hypot(double(mX), double(mY)));
    case Mode::Stereograph:
    case Mode::InvertedStereograph:
        return lissajousFitting(double(mR));
    case Mode::None:
        break;
    }
    return 0.0f;
}

QPointF point(Mode mode, float c0, float c1, float f) noexcept
{
    switch (mode) {
    case Mode::XY:
        return {double(c0 * f), double(c1 * f)};
    case Mode::Vector: {
        const double turn = std::numbers::sqrt2 / 2;
        // For c0 = c1 = 0.5 and f = 1 this gives (0, 0.707), as far from the centre as (0.5, 0.5)
        // is in the xy figure.
        return {double((c1 - c0) * f) * turn, double((c0 + c1) * f) * turn};
    }
    case Mode::Stereograph:
    case Mode::InvertedStereograph: {
        // Here c0 is an angle and c1 a radius, so only c1 is scaled. The cap also keeps the
        // inverted length from going negative: a scaled radius of 0.8 is drawn at 0.2, one of 3 at
        // the centre.
        const double w = std::min(double(c1 * f), 1.0);
        const double length = mode == Mode::Stereograph ? w : 1.0 - w;
        return {std::cos(double(c0)) * length, std::sin(double(c0)) * length};
    }
    case Mode::None:
        break;
    }
    return {};
}

QPointF spokeStart(Mode mode, float angle) noexcept
{
    if (mode == Mode::InvertedStereograph)
        return {std::cos(double(angle)), std::sin(double(angle))};
    return {};
}

std::vector<double> gridCircleScales(double zoom, bool autozoom)
{
    std::vector<double> scales;
    double scale = autozoom ? 1.0 : std::pow(8.0, std::clamp(std::isnan(zoom) ? 0.0 : zoom, minimumZoom, maximumZoom));
    // The loop below adds its first scale before testing it, so a zoom of -2 (1/64) has to leave
    // here without circles. Zoom 0 gives 1, 0.5, 0.25 and 0.125.
    if (scale <= 0.1 && !autozoom)
        return scales;
    do {
        scales.push_back(scale);
        scale /= 2;
    } while (scale > 0.1);
    return scales;
}

} // namespace LissajousFigure
