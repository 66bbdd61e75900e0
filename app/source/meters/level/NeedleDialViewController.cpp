/*
 * Passes the meter, layer and update calls of a view controller on to the dial it owns, and
 * supplies the arithmetic that takes a trace value to a needle position: conversion to calibrated
 * decibels, limiting to the scale and a cubic curve.
 */
#include "meters/level/NeedleDialViewController.h"

#include "meters/level/NeedleMeter.h"
#include "ui/ZEPLayerView.h"

#include <algorithm>
#include <cmath>

NeedleDialViewController::NeedleDialViewController() : dial_(*this) {}

NeedleDialViewController::~NeedleDialViewController() = default;

void NeedleDialViewController::setMeter(Meter *meter)
{
    dial_.setMeter(meter);
    MeterViewController::setMeter(meter);
}

void NeedleDialViewController::createLayers()
{
    if (ZEPLayerView *layerView = view())
        dial_.createLayers(layerView->layer(), layerView->devicePixelRatioF());
}

void NeedleDialViewController::layoutSublayersOfLayer(ZEPLayer *layer)
{
    if (layer)
        dial_.layoutSublayersOfLayer(*layer);
}

void NeedleDialViewController::updateWithDuration(double duration)
{
    dial_.updateWithDuration(duration);
}

void NeedleDialViewController::destroyLayers()
{
    dial_.destroyLayers();
}

// If the meter is no NeedleMeter, a calibration of 0 leaves plain decibels.
double NeedleDialViewController::dialValueForTraceValue(const MeterTrace &, float traceValue) const
{
    const auto *needleMeter = dynamic_cast<const NeedleMeter *>(meter());
    return NeedleMeter::dialValue(traceValue, needleMeter ? needleMeter->calibration() : 0.0);
}

// On a scale from -20 to 3, minus infinity gives -20 and 7 gives 3. NaN is tested first because
// the comparisons would otherwise let it end at the low end instead of the high one.
double NeedleDialViewController::valueOnScale(double value, double lowest, double highest) noexcept
{
    return std::isnan(value) ? highest : std::min(std::max(lowest, value), highest);
}

// The powers are rounded to float at each step, while the sum is formed in double and rounded
// once. Working in double throughout would change the last digits.
float NeedleDialViewController::singlePrecisionCubic(double x, double offset, double c1, double c2, double c3,
                                                     double c0) noexcept
{
    const float a = float(x + offset);
    const float a2 = a * a;
    const float a3 = a2 * a;
    return float(c1 * double(a) + c2 * double(a2) + c3 * double(a3) + c0);
}
