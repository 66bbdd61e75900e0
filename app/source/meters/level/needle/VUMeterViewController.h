#pragma once

#include "meters/level/needle/NeedleDialViewController.h"

#include <memory>

class ZEPShapeLayer;

/*
    The VU meter's dial: the "VUMeterArcLayouts" layout, the VU law, needle
    pairs for needle traces only, the title "VU", and a lamp of 0.04 W in
    the upper right corner that the LED traces colour (the last one in the
    list wins; without one it stays black). Main thread only.
*/
class VUMeterViewController : public NeedleDialViewController
{
    Q_OBJECT
    METER_VIEW_CONTROLLER_CLASS(VUMeterViewController)

public:
    VUMeterViewController() = default;

    QString dialLayoutName() const override { return QStringLiteral("VUMeterArcLayouts"); }
    // The VU law: -20 dB at 135 degrees, 0 dB at 75.7 degrees, +3 dB at 44
    // degrees; values beyond -20.74 and +3.0465 stay at the ends, and a
    // value that is not a number stands at the high end.
    double radiansForValue(double value) const override;
    // Needle traces only (the type when inserted counts).
    bool traceGetsNeedle(const MeterTrace &trace) const override;
    QString dialTitle() const override { return QStringLiteral("VU"); }

    void createExtraLayers(ZEPLayer &root, double contentsScale) override;
    void layoutExtraLayers(ZEPLayer &root, double dialWidth) override;
    void updateExtraLayers() override;

    // The lamp; null before the layers are made.
    const std::shared_ptr<ZEPShapeLayer> &LEDLayer() const noexcept { return LEDLayer_; }
    void destroyLayers() override;

private:
    std::shared_ptr<ZEPShapeLayer> LEDLayer_;
};
