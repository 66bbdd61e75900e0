/*
 * Turns the meter's reported trace insertions and removals into row layers, stacks them from the
 * top of the view's root layer and refreshes their numbers on some of the frames. Placement is
 * left to the layout pass, which walks the meter's own trace list, so the order of `traceLayers_`
 * does not affect the column. Rows made while there is no view are kept unattached until
 * `createLayers` adds them to the root.
 */
#include "meters/level/numerical/NumericalMeterViewController.h"

#include "foundation/observation/ZEPObservable.h"
#include "meters/level/numerical/NumericalMeterTrace.h"
#include "meters/level/numerical/NumericalMeterTraceLayer.h"
#include "meters/model/Meter.h"
#include "ui/layers/ZEPLayerView.h"

#include <algorithm>

REGISTER_METER_VIEW_CONTROLLER(NumericalMeterViewController)

namespace {

} // namespace

NumericalMeterViewController::~NumericalMeterViewController() = default;

void NumericalMeterViewController::setMeter(Meter *meter)
{
    // The old meter's observation ends before the base class switches, so its changes can no
    // longer add or remove rows here.
    observations_.clear();
    MeterViewController::setMeter(meter);
    if (meter)
        observations_.observe(*meter, Meter::Key::traces,
                              [this](const ZEPObservedChange &change) { tracesDidChange(change); });
}

ZEPLayer *NumericalMeterViewController::rootLayer() const noexcept
{
    return view() ? view()->layer().get() : nullptr;
}

// The view paints at its screen's pixel ratio itself: the rows need no
// scale of their own on top of it.
double NumericalMeterViewController::contentsScale() noexcept
{
    return 1;
}

void NumericalMeterViewController::tracesDidChange(const ZEPObservedChange &change)
{
    // Inserted traces are in `newValues` and removed ones in `oldValues`; other kinds of change
    // leave the rows alone.
    if (change.kind == ZEPObservedChange::Kind::Insertion)
        insertRows(change.newValues);
    else if (change.kind == ZEPObservedChange::Kind::Removal)
        removeRows(change.oldValues);
}

void NumericalMeterViewController::insertRows(const QVariantList &traces)
{
    for (const QVariant &value : traces) {
        // A trace of another class, or a value holding no trace, casts to null and gets no row.
        auto trace = std::dynamic_pointer_cast<NumericalMeterTrace>(value.value<std::shared_ptr<MeterTrace>>());
        if (!trace)
            continue;
        // The row must be owned by a shared pointer, since `attachRow` calls `shared_from_this` on
        // it.
        auto row = std::make_shared<NumericalMeterTraceLayer>();
        row->setTrace(trace);
        row->setRowContentsScale(contentsScale());
        attachRow(*row);
        traceLayers_.push_back(std::move(row));
    }
}

void NumericalMeterViewController::removeRows(const QVariantList &traces)
{
    for (const QVariant &value : traces) {
        // The temporary shared pointer ends with this statement, but `traces` still holds the
        // trace, and the raw pointer is only compared.
        const MeterTrace *trace = value.value<std::shared_ptr<MeterTrace>>().get();
        const auto row = std::find_if(traceLayers_.begin(), traceLayers_.end(),
                                      [trace](const auto &layer) { return layer->trace().get() == trace; });
        if (row == traceLayers_.end())
            continue;
        detachRow(**row);
        (*row)->setTrace(nullptr);
        traceLayers_.erase(row);
    }
}

// The row and then its dividers, so the dividers draw over the rows.
void NumericalMeterViewController::attachRow(NumericalMeterTraceLayer &row)
{
    ZEPLayer *root = rootLayer();
    if (!root)
        return;
    root->addSublayer(row.shared_from_this());
    root->addSublayer(row.upperDividerLayer());
    root->addSublayer(row.lowerDividerLayer());
    root->setNeedsLayout();
}

void NumericalMeterViewController::detachRow(NumericalMeterTraceLayer &row)
{
    // The root is read first because the row has no superlayer once removed. The dividers are
    // sublayers of the root, not of the row, so they must be taken out separately or their lines
    // would stay on screen.
    ZEPLayer *root = row.superlayer();
    row.upperDividerLayer()->removeFromSuperlayer();
    row.lowerDividerLayer()->removeFromSuperlayer();
    row.removeFromSuperlayer();
    if (root)
        root->setNeedsLayout();
}

void NumericalMeterViewController::createLayers()
{
    // Rows that already have a superlayer are skipped, so a repeated call adds nothing twice.
    for (const auto &row : traceLayers_)
        if (!row->superlayer())
            attachRow(*row);
}

void NumericalMeterViewController::destroyLayers()
{
    for (const auto &row : traceLayers_) {
        // Letting go of the trace as well means that a row still held elsewhere stops following
        // it, and its `update` does nothing.
        detachRow(*row);
        row->setTrace(nullptr);
    }
    traceLayers_.clear();
}

void NumericalMeterViewController::updateWithDuration(double duration)
{
    (void)duration;
    // The counter rises on skipped frames too. If `framesPerUpdate` were 3, counter values 0, 3
    // and 6 would refresh the rows and those between would not.
    if (updateCounter_++ % framesPerUpdate != 0)
        return;
    for (const auto &row : traceLayers_)
        row->update();
}

void NumericalMeterViewController::updateContentsScale()
{
    for (const auto &row : traceLayers_)
        row->setRowContentsScale(contentsScale());
}

NumericalMeterTraceLayer *NumericalMeterViewController::layerForTrace(const void *trace) const noexcept
{
    // Null means the trace has no row, and the layout then leaves no gap for it.
    for (const auto &row : traceLayers_)
        if (row->trace().get() == trace)
            return row.get();
    return nullptr;
}

void NumericalMeterViewController::layoutSublayersOfLayer(ZEPLayer *layer)
{
    if (!layer || !meter() || meter()->countOfTraces() == 0)
        return;
    const double width = layer->bounds().width();
    // `y` is the top edge of the next item and moves down as items are placed. Supposing a height
    // of 200 and a spacing of 10, it starts at 190; a readout of 56 fills 134 to 190 and leaves
    // `y` at 124, where a lower divider would go, with the next row starting at 114.
    double y = layer->bounds().height() - rowSpacing;
    const auto placeDivider = [&](ZEPLayer &divider, bool shown) {
        // A divider that is not shown returns before `y` moves, so it takes no space in the
        // column.
        divider.setHidden(!shown);
        if (!shown)
            return;
        divider.setFrame(QRectF(dividerInset, y, width - 2 * dividerInset, 1));
        y -= rowSpacing;
    };
    // Hidden traces keep their place in the column.
    for (const auto &entry : meter()->traces()) {
        NumericalMeterTraceLayer *row = layerForTrace(entry.get());
        if (!row)
            continue;
        // Size and dividers are read from the trace on each pass, which is why a row only has to
        // request a layout when they change.
        const NumericalMeterTrace &trace = *row->trace();
        placeDivider(*row->upperDividerLayer(), trace.hasDividerAbove());
        const double height = trace.readoutHeight();
        row->setFrame(QRectF(0, y - height, width, height));
        y -= height + rowSpacing;
        placeDivider(*row->lowerDividerLayer(), trace.hasDividerBelow());
    }
}
