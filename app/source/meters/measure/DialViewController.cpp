/*
 * Passes the view controller's calls on to the dial assembly and gives the dial laws two numeric
 * helpers.
 */
#include "meters/measure/DialViewController.h"

#include "ui/layers/ZEPLayerView.h"

#include <algorithm>
#include <cmath>

DialViewController::DialViewController() : dial_(*this) {}

DialViewController::~DialViewController() = default;

void DialViewController::setMeter(Meter *meter)
{
    dial_.setMeter(meter);
    MeterViewController::setMeter(meter);
}

void DialViewController::createLayers()
{
    if (ZEPLayerView *layerView = view())
        dial_.createLayers(layerView->layer(), layerView->devicePixelRatioF());
}

void DialViewController::layoutSublayersOfLayer(ZEPLayer *layer)
{
    if (layer)
        dial_.layoutSublayersOfLayer(*layer);
}

void DialViewController::updateWithDuration(double duration)
{
    dial_.updateWithDuration(duration);
}

void DialViewController::destroyLayers()
{
    dial_.destroyLayers();
}

double DialViewController::valueOnScale(double value, double lowest, double highest) noexcept
{
    // NaN is tested first because `std::max(lowest, NaN)` returns `lowest`, the wrong end. On a
    // scale of 0 to 10, 12 gives 10 and -3 gives 0.
    return std::isnan(value) ? highest : std::min(std::max(lowest, value), highest);
}

float DialViewController::singlePrecisionCubic(double x, double offset, double c1, double c2, double c3,
                                               double c0) noexcept
{
    // The offset is added in double and rounded once; each power is then made from the rounded one
    // before it, so reordering the products can change the last digits.
    const float a = float(x + offset);
    const float a2 = a * a;
    const float a3 = a2 * a;
    return float(c1 * double(a) + c2 * double(a2) + c3 * double(a3) + c0);
}
