/*
 * Keeps a goniometer's layers in step with its meter and view. `createLayers` makes the grid, the
 * labels and a figure layer for each trace present; from then on the observation made in
 * `setMeter` passes changes of the traces to the layer list. Each display frame asks the figure
 * layers to update.
 */
#include "meters/timedomain/lissajous/LissajousMeterViewController.h"

#include "meters/layers/labels/LabelsLayer.h"
#include "meters/timedomain/lissajous/LissajousMeter.h"
#include "meters/timedomain/lissajous/LissajousMeterGridLayer.h"
#include "meters/timedomain/lissajous/LissajousMeterTrace.h"
#include "meters/timedomain/lissajous/LissajousMeterTraceLayer.h"
#include "ui/layers/ZEPLayerView.h"

#include <algorithm>

REGISTER_METER_VIEW_CONTROLLER(LissajousMeterViewController)

LissajousMeterViewController::LissajousMeterViewController() = default;

LissajousMeterViewController::~LissajousMeterViewController()
{
    // The members are still alive here, and a call from the base's destructor would no longer
    // reach this override.
    destroyLayers();
}

LissajousMeter *LissajousMeterViewController::goniometer() const noexcept
{
    // Null without a meter or for a meter of another kind.
    return dynamic_cast<LissajousMeter *>(meter());
}

void LissajousMeterViewController::setMeter(Meter *meter)
{
    // Ends the old meter's observation before the base takes the new one; a null meter leaves
    // nothing observed.
    observations_.clear();
    MeterViewController::setMeter(meter);
    if (!meter)
        return;
    observations_.observe(*meter, Meter::Key::traces, [this](const ZEPObservedChange &change) {
        // Without a view layer changes are passed over: `createLayers` adds all the traces of that
        // time.
        if (view() && view()->layer())
            traceLayers_.follow(change, *view()->layer(), goniometer());
    });
}

void LissajousMeterViewController::createLayers()
{
    if (!view() || !view()->layer())
        return;
    gridLayer_ = std::make_shared<LissajousMeterGridLayer>();
    gridLayer_->setMeter(goniometer());
    labelsLayer_ = std::make_shared<LabelsLayer>();
    labelsLayer_->setCorner(QStringLiteral("topLeft"));
    labelsLayer_->setMeter(goniometer());
    view()->layer()->addSublayer(gridLayer_);
    view()->layer()->addSublayer(labelsLayer_);
    if (goniometer())
        traceLayers_.add(goniometer()->traces(), *view()->layer(), goniometer());
    // Needed here, as it does nothing before the grid layer exists.
    updateContentsScale();
    view()->layer()->setNeedsLayout();
}

void LissajousMeterViewController::destroyLayers()
{
    traceLayers_.removeAll();
    if (gridLayer_) {
        gridLayer_->setMeter(nullptr);
        gridLayer_->removeFromSuperlayer();
    }
    if (labelsLayer_)
        labelsLayer_->setMeter(nullptr);
}

void LissajousMeterViewController::layoutSublayersOfLayer(ZEPLayer *layer)
{
    // `createLayers` makes the grid and labels together, so the grid's check covers both.
    if (!layer || !gridLayer_)
        return;
    const QRectF bounds = layer->bounds();
    gridLayer_->setFrame(bounds);
    labelsLayer_->setFrame(bounds);
    for (const auto &trace : traceLayers_.layers())
        trace->setFrame(bounds);
}

void LissajousMeterViewController::updateWithDuration(double)
{
    // Asked anew each frame, so a changed pixel ratio reaches the figures at the next one.
    const double pixelRatio = view() ? view()->devicePixelRatioF() : 1.0;
    for (const auto &layer : traceLayers_.layers())
        layer->update(pixelRatio);
}

void LissajousMeterViewController::updateContentsScale()
{
    if (gridLayer_ && view())
        gridLayer_->setBackingScale(view()->devicePixelRatioF());
}
