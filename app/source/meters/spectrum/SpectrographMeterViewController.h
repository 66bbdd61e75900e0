#pragma once

#include "foundation/ZEPObservations.h"
#include "meters/layers/FrequencyRulerLayer.h"
#include "meters/window/MeterViewController.h"

#include <memory>
#include <optional>
#include <vector>

class AmplitudeRulerLayer;
class FrequencyGridLayer;
class LabelsLayer;
class MeterTrace;
class SpectrographMeter;
class SpectrographMeterTraceLayer;

/*
    The spectrum analyser's view: the plot area (grid, trace labels and
    one trace layer per trace, each new trace in front) inside the margins
    of the rulers: a band of the ruler size at the top for the frequency
    ruler, one at the left for the amplitude ruler and an empty one at the
    right. Every display frame redraws the trace layers; the grid and the
    rulers redraw only when the meter's axis, grid type or ruler size, or
    the screen, change.

    The grid and ruler follow "gridType": "logarithmic" decades with their
    cuts, "linear" the third-octave centres, "critical" the critical
    bands, "musical" the notes, "none" nothing (any other type: the rows
    only). Main thread only.
*/
class SpectrographMeterViewController : public MeterViewController
{
    Q_OBJECT
    METER_VIEW_CONTROLLER_CLASS(SpectrographMeterViewController)

public:
    SpectrographMeterViewController() = default;
    ~SpectrographMeterViewController() override;

    void setMeter(Meter *meter) override;
    void createLayers() override;
    void destroyLayers() override;
    void updateWithDuration(double duration) override;
    void updateContentsScale() override;
    void layoutSublayersOfLayer(ZEPLayer *layer) override;

    // The grid's lines as plot positions for a plot `width` points wide,
    // none for "none"; and the ruler's label candidates for a view as wide.
    static std::optional<std::vector<double>> gridLines(const SpectrographMeter &meter, double width);
    static std::vector<FrequencyRulerLayer::Label> rulerLabels(const SpectrographMeter &meter, double width);

    const std::shared_ptr<ZEPLayer> &plotLayer() const noexcept { return plotLayer_; }
    const std::shared_ptr<FrequencyGridLayer> &gridLayer() const noexcept { return gridLayer_; }
    const std::shared_ptr<FrequencyRulerLayer> &frequencyRuler() const noexcept { return frequencyRuler_; }
    const std::shared_ptr<AmplitudeRulerLayer> &amplitudeRuler() const noexcept { return amplitudeRuler_; }
    const std::vector<std::shared_ptr<SpectrographMeterTraceLayer>> &traceLayers() const noexcept
    {
        return traceLayers_;
    }

private:
    SpectrographMeter *spectrographMeter() const noexcept;
    double displayScale() const;
    void tracesDidChange(const ZEPObservedChange &change);
    void addTraceLayer(const std::shared_ptr<MeterTrace> &trace);
    void removeTraceLayer(const MeterTrace *trace);
    void axisDidChange();
    void rulerSizeDidChange();

    std::shared_ptr<ZEPLayer> plotLayer_;
    std::shared_ptr<FrequencyGridLayer> gridLayer_;
    std::shared_ptr<LabelsLayer> labelsLayer_;
    std::shared_ptr<FrequencyRulerLayer> frequencyRuler_;
    std::shared_ptr<AmplitudeRulerLayer> amplitudeRuler_;
    std::vector<std::shared_ptr<SpectrographMeterTraceLayer>> traceLayers_;
    // Declared last: the observations end before anything they use goes.
    ZEPObservations observations_;
};
