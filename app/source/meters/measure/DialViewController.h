#pragma once

#include "meters/layers/dial/DialAssembly.h"
#include "meters/window/MeterViewController.h"
#include "ui/layers/ZEPLayerView.h"

/*
    The view controller of a needle meter: the dial assembly run on the
    view's root layer, with the helpers the dial laws share. A family gives
    the layout, the law, the dial value of a trace, the title and its own
    layers (DialAssemblyDelegate). Main thread only.
*/
class DialViewController : public MeterViewController, public DialAssemblyDelegate
{
    Q_OBJECT

public:
    DialViewController();
    ~DialViewController() override;

    // Follows the new meter's traces (needle pairs for traces inserted later).
    void setMeter(Meter *meter) override;
    // Builds the dial on the view's root layer at the window's backing scale.
    void createLayers() override;
    void layoutSublayersOfLayer(ZEPLayer *layer) override;
    // Turns the needles (and updates the family's layers).
    void updateWithDuration(double duration) override;
    void destroyLayers() override;

    const std::vector<std::shared_ptr<ArcLayer>> &arcs() const noexcept { return dial_.arcs(); }
    const std::vector<std::shared_ptr<NeedleLayer>> &needles() const noexcept { return dial_.needles(); }
    const std::shared_ptr<ZEPTextLayer> &titleLayer() const noexcept { return dial_.titleLayer(); }
    const std::shared_ptr<LabelsLayer> &labelsLayer() const noexcept { return dial_.labelsLayer(); }

protected:
    // A dial value kept to the scale [lowest, highest]; a value that is not
    // a number stands at the high end.
    static double valueOnScale(double value, double lowest, double highest) noexcept;
    // c1 a + c2 a^2 + c3 a^3 + c0 for a = x + offset, with a, a^2 and a^3
    // in single precision and the sum in double, in that order: the
    // rounding the dial laws' reference angles were made with.
    static float singlePrecisionCubic(double x, double offset, double c1, double c2, double c3, double c0) noexcept;
    // Builds the arcs again from the layout resource (after a scale change).
    void rebuildDial() { dial_.rebuildArcs(); }

private:
    DialAssembly dial_;
};
