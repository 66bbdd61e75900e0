#pragma once

#include "meters/layers/frequency/FrequencyRulerLayer.h"
#include "meters/window/PlotViewController.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class AmplitudeRulerLayer;
class FrequencyGridLayer;
class MeterTrace;
class SpectrumTraceLayer;

/*
    The view of a meter that draws spectra over a frequency axis: the plot
    area (the meter layer: grid, trace labels in its top left corner and
    one trace layer per trace, each new trace in front) inside the margins
    of the rulers:
    a band of the ruler size at the top for the frequency ruler, one at
    the left for the amplitude ruler and an empty one at the right. Every
    display frame redraws the trace layers; the grid and the rulers redraw
    only when the meter's axis, its ruler size or the screen change.
    Crosshairs over the plot follow the mouse in the view and read the
    frequency (Hz) and level (dB) under the pointer, or their differences
    from a base point.

    A family says which of its meter's keys move the axis and the layout,
    where its grid lines and ruler labels fall, and makes the trace layer
    of each of its traces. Main thread only.
*/
class SpectrumViewController : public PlotViewController
{
    Q_OBJECT

public:
    ~SpectrumViewController() override;

    void updateWithDuration(double duration) override;
    void updateContentsScale() override;
    void layoutSublayersOfLayer(ZEPLayer *layer) override;

    // The frequency (Hz) and level (dB) at x and y points of the plot.
    virtual float frequencyForPosition(double x) const = 0;
    float amplitudeForPosition(double y) const;

    QString stringForXUnits() const override { return QStringLiteral("Hz"); }
    QString stringForYUnits() const override { return QStringLiteral("dB"); }
    QString stringForXPosition(double x) const override;
    QString stringForYPosition(double y) const override;
    QString stringForDeltaX1Position(double x1, double x2) const override;
    QString stringForDeltaY1Position(double y1, double y2) const override;

    const std::shared_ptr<FrequencyGridLayer> &gridLayer() const noexcept { return gridLayer_; }
    const std::shared_ptr<AmplitudeRulerLayer> &amplitudeRuler() const noexcept { return amplitudeRuler_; }
    const std::shared_ptr<FrequencyRulerLayer> &frequencyRuler() const noexcept { return frequencyRuler_; }
    const std::vector<std::shared_ptr<SpectrumTraceLayer>> &traceLayers() const noexcept { return traceLayers_; }

protected:
    // The meter's keys that move the grid, the rulers or the amplitude
    // range, and those that move the layout (the ruler size).
    virtual QStringList axisKeys() const = 0;
    virtual QStringList layoutKeys() const = 0;
    // The ruler band in points (0 for none) and the amplitude range in dB.
    virtual double rulerSize() const = 0;
    virtual std::pair<double, double> amplitudeRange() const = 0;
    // The grid's lines as plot positions for a plot `width` wide (none: no
    // lines or rows), and the ruler's labels for a view as wide.
    virtual std::optional<std::vector<double>> gridLines(double width) const = 0;
    virtual std::vector<FrequencyRulerLayer::Label> rulerLabels(double width) const = 0;
    // Whether the grid shows at all.
    virtual bool showsGrid() const { return true; }
    // Sets the grid's rows and the ruler's labels of a value axis that is
    // not in dB (made once with the layers); the eighths in dB otherwise.
    virtual void prepareValueAxis(FrequencyGridLayer &grid, AmplitudeRulerLayer &ruler)
    {
        (void)grid;
        (void)ruler;
    }
    // A bound layer for one of the family's traces; null for any other.
    virtual std::shared_ptr<SpectrumTraceLayer> makeTraceLayer(const std::shared_ptr<MeterTrace> &trace) = 0;
    // The log10 law from low to high Hz across the plot.
    float logFrequencyForPosition(double x, double low, double high) const;
    // The plot has been laid out this wide.
    virtual void plotDidLayOut(double width) { (void)width; }

    bool canCreateLayers() const override { return meter() != nullptr; }
    void observeMeter(Meter &meter, ZEPObservations &observations) override;
    void tracesDidChange(const ZEPObservedChange &change) override;
    void createAxisLayers(ZEPLayer &root, ZEPLayer &meterLayer) override;
    void createTraceLayers(ZEPLayer &meterLayer) override;
    void destroyFamilyLayers() override;

private:
    double displayScale() const;
    void addTraceLayer(const std::shared_ptr<MeterTrace> &trace);
    void removeTraceLayer(const MeterTrace *trace);
    void axisDidChange();
    void layoutDidChange();

    std::shared_ptr<FrequencyGridLayer> gridLayer_;
    std::shared_ptr<FrequencyRulerLayer> frequencyRuler_;
    std::shared_ptr<AmplitudeRulerLayer> amplitudeRuler_;
    std::vector<std::shared_ptr<SpectrumTraceLayer>> traceLayers_;
};
