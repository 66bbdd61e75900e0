/*
 * Adds to the needle dial what is special to the VU meter: a curved scale that turns a level into
 * an angle, and a round lamp. The lamp layer is made in createExtraLayers(), placed by
 * layoutExtraLayers(), coloured from the LED traces by updateExtraLayers() and released in
 * destroyLayers(). Layout and update return early while there is no lamp.
 */
#include "meters/level/needle/VUMeterViewController.h"

#include "meters/level/needle/VUMeterTrace.h"
#include "meters/model/Meter.h"
#include "meters/settings/Gradient.h"
#include "ui/layers/ZEPPictureKey.h"
#include "ui/layers/ZEPShapeLayer.h"

#include <cmath>
#include <numbers>

REGISTER_METER_VIEW_CONTROLLER(VUMeterViewController)

namespace {
constexpr double lowestValue = -20.74;
constexpr double highestValue = 3.0465;
} // namespace

double VUMeterViewController::radiansForValue(double value) const
{
    const double x = valueOnScale(value, lowestValue, highestValue);
    const float p = singlePrecisionCubic(x, 20, 0.7855, -0.0849, 0.0106, 0);
    // A growing p turns the needle clockwise: 0 gives 135 degrees and 101 gives 45.
    const float turn = p / -101.0f;
    return double(turn) * std::numbers::pi / 2 + 3 * std::numbers::pi / 4;
}

bool VUMeterViewController::traceGetsNeedle(const MeterTrace &trace) const
{
    const auto *vuTrace = dynamic_cast<const VUMeterTrace *>(&trace);
    return vuTrace && vuTrace->isNeedle();
}

void VUMeterViewController::createExtraLayers(ZEPLayer &root, double contentsScale)
{
    LEDLayer_ = std::make_shared<ZEPShapeLayer>();
    LEDLayer_->setContentsScale(contentsScale);
    root.addSublayer(LEDLayer_);
}

void VUMeterViewController::layoutExtraLayers(ZEPLayer &root, double dialWidth)
{
    if (!LEDLayer_)
        return;
    const QRectF bounds = root.bounds();
    const double size = 0.04 * dialWidth;
    // On a dial 320 wide the lamp is 12.8 across and starts 32 in from the right edge, which
    // leaves 19.2 beside it.
    LEDLayer_->setFrame({bounds.width() - 0.1 * dialWidth, bounds.height() - 0.1 * dialWidth, size, size});
    QPainterPath circle;
    circle.addEllipse(LEDLayer_->bounds());
    LEDLayer_->setPath(circle);
}

void VUMeterViewController::updateExtraLayers()
{
    if (!LEDLayer_ || !meter())
        return;
    for (const auto &entry : meter()->traces()) {
        const auto *trace = dynamic_cast<const VUMeterTrace *>(entry.get());
        if (!trace || !trace->isLED())
            continue;
        // The loop goes on after a match, and a trace without a gradient leaves the colour set
        // before it.
        if (const std::shared_ptr<Gradient> gradient = trace->gradient())
            LEDLayer_->setFillColor(ZEPPictureKey::framePrecision(gradient->colorForLevel(trace->floatValue())));
    }
}

void VUMeterViewController::destroyLayers()
{
    NeedleDialViewController::destroyLayers();
    LEDLayer_.reset();
}
