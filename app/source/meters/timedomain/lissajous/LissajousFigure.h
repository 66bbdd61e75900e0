#pragma once

#include <QPointF>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <vector>

/*
    The goniometer's figures as plain numbers, for the trace (the block
    step) and the trace layer (points and scale) alike.

    Modes: "xy" plots X across and Y up; "vector" turns that by 45 degrees
    so that equal X and Y (mono) stand upright and opposite ones lie
    across, scaled by sqrt(1/2) so that a point keeps its distance from
    the centre: full-scale mono reaches the same radius in both modes, and
    a full-scale signal on one side lands on the full-scale circle.
    "stereograph" draws level against balance as polar points of angle
    0 ... pi (Y alone at pi/4, mono at pi/2, X alone at 3pi/4) and radius
    ((|x| + |y|) / 2)^0.3; "invertedStereograph" puts loud frames near the
    centre.
*/
namespace LissajousFigure {

enum class Mode
{
    None,
    XY,
    Vector,
    Stereograph,
    InvertedStereograph
};

// "xy", "vector", "stereograph", "invertedStereograph"; anything else None.
Mode modeNamed(const QString &name) noexcept;

// The zooms the settings offer: 8^zoom from 1/64 to 512.
constexpr double minimumZoom = -2;
constexpr double maximumZoom = 3;

struct Polar
{
    float angle;
    float radius;
};
// The stereograph point of one pair of samples.
Polar stereographPoint(float x, float y) noexcept;

// The scale of a drawing: 8^zoom, or with autozoom the factor that fits
// the block (the largest magnitudes mX, mY of the two channels; for the
// stereographs the largest radius mR). 0 when autozoom finds a silent
// block: nothing is drawn then.
float scaleFactor(Mode mode, double zoom, bool autozoom, float mX, float mY, float mR) noexcept;

// The point of frame (c0, c1) of the display channels at scale f, in the
// layer's -1 ... 1 square; for the stereographs the radius is capped at 1.
QPointF point(Mode mode, float c0, float c1, float f) noexcept;

// Where a stereograph's spoke begins: the centre, or for the inverted one
// the unit circle at the frame's angle.
QPointF spokeStart(Mode mode, float angle) noexcept;

// The radii of the grid's level circles, as fractions of the half width:
// from 8^zoom (1 with autozoom) halving while above 0.1.
std::vector<double> gridCircleScales(double zoom, bool autozoom);

} // namespace LissajousFigure
