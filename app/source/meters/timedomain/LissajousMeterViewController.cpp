/*
 * Keeps the layers of the goniometer's view in step with its meter. createLayers puts up the grid,
 * the labels and a figure layer for each goniometer trace already in the meter; after that, the
 * observation started in setMeter passes on insertions and removals. Layout gives every layer the
 * full bounds, and each display tick marks only the figures for redrawing. The layers hold a plain
 * pointer to the meter, which destroyLayers resets.
 */
#include "meters/timedomain/LissajousMeterViewController.h"

#include "meters/layers/LabelsLayer.h"
#include "meters/timedomain/LissajousMeter.h"
#include "meters/timedomain/LissajousMeterGridLayer.h"
#include "meters/timedomain/LissajousMeterTrace.h"
#include "meters/timedomain/LissajousMeterTraceLayer.h"
#include "ui/ZEPLayerView.h"

#include <algorithm>

REGISTER_METER_VIEW_CONTROLLER(LissajousMeterViewController)

LissajousMeterViewController::LissajousMeterViewController() = default;

LissajousMeterViewController::~LissajousMeterViewController()
{
    // The view's layer tree shares the layers and may outlast this controller, so their meter
    // pointers are reset here.
    destroyLayers();
}

LissajousMeter *LissajousMeterViewController::goniometer() const noexcept
{
    return dynamic_cast<LissajousMeter *>(meter());
}

void LissajousMeterViewController::setMeter(Meter *meter)
{
    // The old meter's observation ends before the base class switches meters, so no late change
    // can add layers for the wrong one.
    observations_.clear();
    MeterViewController::setMeter(meter);
    if (!meter)
        return;
    observations_.observe(*meter, Meter::Key::traces, [this](const ZEPObservedChange &change) {
        std::vector<std::shared_ptr<MeterTrace>> traces;
        // An insertion carries its traces in newValues, a removal in oldValues; other kinds of
        // change are ignored below.
        const bool inserted = change.kind == ZEPObservedChange::Kind::Insertion;
        for (const QVariant &value : inserted ? change.newValues : change.oldValues)
            traces.push_back(value.value<std::shared_ptr<MeterTrace>>());
        if (inserted)
            addTraceLayers(traces);
        else if (change.kind == ZEPObservedChange::Kind::Removal)
            removeTraceLayers(traces);
    });
}

void LissajousMeterViewController::createLayers()
{
    // Without a view or its layer nothing is made and gridLayer_ stays empty, which the layout and
    // scale methods test for.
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
        addTraceLayers(goniometer()->traces());
    // The grid layer is new and has not been given the view's pixel ratio yet.
    updateContentsScale();
    view()->layer()->setNeedsLayout();
}

void LissajousMeterViewController::destroyLayers()
{
    for (const auto &layer : traceLayers_) {
        layer->setTrace(nullptr);
        layer->setMeter(nullptr);
        layer->removeFromSuperlayer();
    }
    traceLayers_.clear();
    if (gridLayer_) {
        gridLayer_->setMeter(nullptr);
        gridLayer_->removeFromSuperlayer();
    }
    if (labelsLayer_)
        labelsLayer_->setMeter(nullptr);
}

void LissajousMeterViewController::addTraceLayers(const std::vector<std::shared_ptr<MeterTrace>> &traces)
{
    if (!view() || !view()->layer())
        return;
    for (const auto &entry : traces) {
        // Traces of another type get no layer, so traceLayers_ can be shorter than the meter's
        // list and its indexes need not match.
        auto trace = std::dynamic_pointer_cast<LissajousMeterTrace>(entry);
        if (!trace)
            continue;
        auto layer = std::make_shared<LissajousMeterTraceLayer>();
        layer->setMeter(goniometer());
        layer->setTrace(trace);
        // Gives a trace added between two layouts its place at once.
        layer->setFrame(view()->layer()->bounds());
        view()->layer()->addSublayer(layer);
        traceLayers_.push_back(layer);
    }
}

void LissajousMeterViewController::removeTraceLayers(const std::vector<std::shared_ptr<MeterTrace>> &traces)
{
    for (const auto &trace : traces) {
        const auto gone = std::remove_if(traceLayers_.begin(), traceLayers_.end(), [&trace](const auto &layer) {
            return layer->trace().get() == trace.get();
        });
        for (auto layer = gone; layer != traceLayers_.end(); ++layer) {
            (*layer)->removeFromSuperlayer();
            (*layer)->setTrace(nullptr);
            (*layer)->setMeter(nullptr);
        }
        traceLayers_.erase(gone, traceLayers_.end());
    }
}

void LissajousMeterViewController::layoutSublayersOfLayer(ZEPLayer *layer)
{
    // createLayers makes the grid and the labels together, so testing the grid covers both.
    if (!layer || !gridLayer_)
        return;
    const QRectF bounds = layer->bounds();
    gridLayer_->setFrame(bounds);
    labelsLayer_->setFrame(bounds);
    for (const auto &trace : traceLayers_)
        trace->setFrame(bounds);
}

// The duration is not used; the grid and labels do not change from frame to frame and are left
// alone.
void LissajousMeterViewController::updateWithDuration(double)
{
    for (const auto &layer : traceLayers_)
        layer->setNeedsDisplay();
}

void LissajousMeterViewController::updateContentsScale()
{
    if (gridLayer_ && view())
        gridLayer_->setBackingScale(view()->devicePixelRatioF());
}
