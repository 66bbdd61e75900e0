/*
 * Turns a gradient's stops into parallel colour and location lists, rebuilt from scratch on each
 * change. Levels pass through one law, the built-in one or a replacement, so stops and midpoints
 * stay consistent. `setGradient` moves the observations from the old gradient and its stops to the
 * new ones, and each rebuild ends by calling the update handler.
 */
#include "meters/layers/base/GradientLayer.h"

#include <cmath>

namespace {

QColor colorOf(const GradientStop &stop)
{
    return QColor::fromRgbF(float(stop.red()), float(stop.green()), float(stop.blue()), float(stop.alpha()));
}

QColor evenMix(const GradientStop &a, const GradientStop &b)
{
    const auto half = [](double x, double y) { return float(x + (y - x) * 0.5); };
    return QColor::fromRgbF(half(a.red(), b.red()), half(a.green(), b.green()), half(a.blue(), b.blue()),
                            half(a.alpha(), b.alpha()));
}

} // namespace

GradientLayer::~GradientLayer()
{
    endObservingGradient();
}

double GradientLayer::positionForLevel(double level) noexcept
{
    // Level 0 gives minus infinity here, takes the square root branch and lands at 0. The branches
    // meet at level 0.1 (-20 dB), where both give 0.5.
    const float dB = float(20.0 * std::log10(level));
    if (dB < -20.0f)
        return std::sqrt(10.0 * level) * 0.5;
    return double((dB + 20.0f) / 40.0f) + 0.5;
}

double GradientLayer::levelForPosition(double position) noexcept
{
    // Position 0.25 gives 0.5 * 0.5 / 10 = 0.025, and the square root branch takes that back to
    // 0.25.
    if (position < 0.5)
        return (2 * position) * (2 * position) / 10;
    return std::pow(10.0, ((position - 0.5) * 40 - 20) / 20);
}

void GradientLayer::setPositionLaw(PositionLaw law)
{
    positionLaw_ = std::move(law);
    update();
}

double GradientLayer::positionFor(double level) const
{
    return positionLaw_ ? positionLaw_(level) : positionForLevel(level);
}

void GradientLayer::endObservingGradient()
{
    if (!gradient_)
        return;
    // Drops the observations of the stops along with the gradient's own.
    observations_.clear();
}

void GradientLayer::setGradient(const std::shared_ptr<Gradient> &gradient)
{
    endObservingGradient();
    gradient_ = gradient;
    update();
    if (!gradient_)
        return;
    for (const auto &stop : gradient_->stops())
        beginObservingStop(*stop);
    observations_.observe(*gradient_, Gradient::Key::stops, [this](const ZEPObservedChange &change) {
        // Removed stops are let go before inserted ones are taken, so a stop found in both lists
        // ends up observed.
        for (const QVariant &removed : change.oldValues)
            if (auto stop = removed.value<std::shared_ptr<GradientStop>>())
                endObservingStop(*stop);
        for (const QVariant &inserted : change.newValues)
            if (auto stop = inserted.value<std::shared_ptr<GradientStop>>())
                beginObservingStop(*stop);
        update();
    });
}

void GradientLayer::beginObservingStop(GradientStop &stop)
{
    observations_.observe(stop, GradientStop::keys(), [this](const ZEPObservedChange &) { update(); });
}

void GradientLayer::endObservingStop(GradientStop &stop)
{
    observations_.forget(stop);
}

void GradientLayer::update()
{
    colors_.clear();
    locations_.clear();
    if (gradient_)
        appendStops();
    if (updateHandler_)
        updateHandler_();
}

void GradientLayer::appendStops()
{
    for (const auto &stop : gradient_->stops()) {
        colors_.append(colorOf(*stop));
        locations_.append(positionFor(stop->level()));
        auto next = gradient_->stopFollowingStop(stop.get());
        if (!next)
            continue;
        // The midpoint is a fraction of the level difference, not of the distance drawn. Stops at
        // 0.1 and 1.0 with midpoint 0.5 split at level 0.55, about -5.2 dB, which the built-in law
        // puts near 0.87.
        const double split = positionFor(stop->level() + stop->midpoint() * (next->level() - stop->level()));
        if (stop->blend()) {
            colors_.append(evenMix(*stop, *next));
            locations_.append(split);
        } else {
            // Two colours at one location leave no width to interpolate over, so the colour stays
            // flat up to the split and then jumps.
            colors_.append(colorOf(*stop));
            colors_.append(colorOf(*next));
            locations_.append(split);
            locations_.append(split);
        }
    }
}
