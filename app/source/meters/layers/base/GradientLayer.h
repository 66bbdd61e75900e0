#pragma once

#include "foundation/observation/ZEPObservations.h"
#include "meters/settings/Gradient.h"

#include <QColor>
#include <QList>

#include <functional>
#include <memory>

/*
    The colour and location lists that draw a Gradient as a linear
    gradient along one axis: each stop's colour at the position of its
    level (the level-to-position law), plus the even mix at a blending
    stop's midpoint or two colours at one location for a hard step.

    It follows its gradient by itself: a change of any stop's seven keys
    or of the gradient's "stops" rebuilds the lists. The drawing layer tree
    paints `colors` at `locations` (interpolating linearly between
    neighbours). Main thread.
*/
class GradientLayer
{
public:
    GradientLayer() = default;
    ~GradientLayer();
    GradientLayer(const GradientLayer &) = delete;
    GradientLayer &operator=(const GradientLayer &) = delete;

    // The level-to-position law: linear amplitude -> position, 0 for
    // silence, 0.5 at -20 dBFS, 1.0 at 0 dBFS; square root of the
    // amplitude below -20 dBFS, linear in decibels above.
    static double positionForLevel(double level) noexcept;
    // The law's inverse: the level at a position from 0 to 1.
    static double levelForPosition(double position) noexcept;

    const std::shared_ptr<Gradient> &gradient() const noexcept { return gradient_; }
    // Ends observing the old gradient, takes the new one (or none),
    // rebuilds and observes it and its stops.
    void setGradient(const std::shared_ptr<Gradient> &gradient);

    // Places levels along the line instead of `positionForLevel` (a
    // zoomed law); rebuilds the lists. None restores the plain law.
    using PositionLaw = std::function<double(double level)>;
    void setPositionLaw(PositionLaw law);
    // Called after every rebuild, so a drawing layer can take the new lists.
    void setUpdateHandler(std::function<void()> handler) { updateHandler_ = std::move(handler); }

    // Rebuilds the lists (both empty without a gradient), then tells the
    // update handler.
    void update();
    const QList<QColor> &colors() const noexcept { return colors_; }
    const QList<double> &locations() const noexcept { return locations_; }

    void beginObservingStop(GradientStop &stop);
    void endObservingStop(GradientStop &stop);

private:
    void endObservingGradient();

    double positionFor(double level) const;
    void appendStops();

    std::shared_ptr<Gradient> gradient_;
    PositionLaw positionLaw_;
    std::function<void()> updateHandler_;
    QList<QColor> colors_;
    QList<double> locations_;
    // Declared last: the observations end before anything they use goes.
    ZEPObservations observations_;
};
