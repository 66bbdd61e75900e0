#pragma once

#include "foundation/observation/ZEPObservations.h"
#include "meters/window/MeterViewController.h"

#include <QVariantList>

#include <memory>
#include <vector>

class NumericalMeterTraceLayer;
struct ZEPObservedChange;

/*
    The numerical meter's display: a column of rows, one
    NumericalMeterTraceLayer per trace, top down in the meter's trace
    order with 16 points between rows and optional divider lines.

    Rows come and go with the meter's traces (a moved trace is removed
    and inserted again, so its row is rebuilt). The numbers change on every
    sixth display frame, the first one included: ten times a second on a
    60 Hz screen, often enough to read and calm enough to follow.

    Main thread only.
*/
class NumericalMeterViewController : public MeterViewController
{
    METER_VIEW_CONTROLLER_CLASS(NumericalMeterViewController)

public:
    // Display frames per refresh of the numbers.
    static constexpr quint64 framesPerUpdate = 6;
    // Space above, between and below rows, and the dividers' inset.
    static constexpr double rowSpacing = 16;
    static constexpr double dividerInset = 14;

    NumericalMeterViewController() = default;
    ~NumericalMeterViewController() override;

    // Stops following the old meter's traces, follows the new meter's.
    void setMeter(Meter *meter) override;
    // Puts rows made before the view existed into the view's layer.
    void createLayers() override;
    // Takes every row out of the view's layer and lets the rows go.
    void destroyLayers() override;
    // Every sixth frame (the first included) updates every row.
    void updateWithDuration(double duration) override;
    // Gives every row the window's contents scale.
    void updateContentsScale() override;
    // Places the rows and dividers top down (see the class comment).
    void layoutSublayersOfLayer(ZEPLayer *layer) override;

    // The rows, in the order their traces were added.
    const std::vector<std::shared_ptr<NumericalMeterTraceLayer>> &traceLayers() const noexcept { return traceLayers_; }
    // Display frames seen.
    quint64 updateCounter() const noexcept { return updateCounter_; }
    // The row of a trace; null when it has none.
    NumericalMeterTraceLayer *layerForTrace(const void *trace) const noexcept;

private:
    void tracesDidChange(const ZEPObservedChange &change);
    void insertRows(const QVariantList &traces);
    void removeRows(const QVariantList &traces);
    void attachRow(NumericalMeterTraceLayer &row);
    static void detachRow(NumericalMeterTraceLayer &row);
    ZEPLayer *rootLayer() const noexcept;
    static double contentsScale() noexcept;

    std::vector<std::shared_ptr<NumericalMeterTraceLayer>> traceLayers_;
    quint64 updateCounter_ = 0;
    // Declared last: the observations end before anything they use goes.
    ZEPObservations observations_;
};
