#pragma once

#include "foundation/observation/ZEPObservations.h"
#include "meters/layers/base/TraceLayerList.h"
#include "meters/spectrum/spectrogram/SpectrogramMeter.h"
#include "meters/spectrum/spectrogram/SpectrogramMeterTrace.h"
#include "meters/spectrum/spectrogram/SpectrogramMeterTraceLayer.h"
#include "meters/window/PlotViewController.h"

#include <memory>
#include <vector>

class SpectrogramMeterHorizontalRulerLayer;

/*
    The SpectrogramMeter's view: one panel per trace (SpectrogramMeterTraceLayer),
    stacked in equal strips from the top down below the time ruler (a
    strip of the meter's ruler size along the top), each as wide as the
    view; the crosshairs over the picture areas of all panels, right of
    the frequency-ruler strips. Every layout hands the panels' width (the
    whole view's, ruler strip included) to the meter, whose traces size
    their pictures from it; every display frame marks the pictures.

    The crosshairs follow the mouse in the view and read the seconds back
    from the present ("s", "%.2f") and the frequency ("Hz", "%.1f") on the
    axis of the panel under the pointer, or their differences from a base
    point. Main thread only.
*/
class SpectrogramMeterViewController : public PlotViewController
{
    Q_OBJECT
    METER_VIEW_CONTROLLER_CLASS(SpectrogramMeterViewController)

public:
    ~SpectrogramMeterViewController() override;

    void updateWithDuration(double duration) override;
    void updateContentsScale() override;
    void layoutSublayersOfLayer(ZEPLayer *layer) override;

    // Seconds back from the right edge and the frequency (Hz) at x and y
    // points of the crosshairs layer.
    double timeForPosition(double x) const;
    float frequencyForPosition(double y) const;

    QString stringForXUnits() const override { return QStringLiteral("s"); }
    QString stringForYUnits() const override { return QStringLiteral("Hz"); }
    QString stringForXPosition(double x) const override;
    QString stringForYPosition(double y) const override;
    QString stringForDeltaX1Position(double x1, double x2) const override;
    QString stringForDeltaY1Position(double y1, double y2) const override;

    const std::vector<std::shared_ptr<SpectrogramMeterTraceLayer>> &traceLayers() const noexcept
    {
        return panels_.layers();
    }
    const std::shared_ptr<SpectrogramMeterHorizontalRulerLayer> &timeRulerLayer() const noexcept { return timeRuler_; }

protected:
    // The meter layer holds the panels; the crosshairs lie over it on the
    // root layer; no labels.
    bool canCreateLayers() const override { return spectrogramMeter() != nullptr; }
    bool showsLabels() const override { return false; }
    bool crosshairsOverRoot() const override { return true; }
    void observeMeter(Meter &meter, ZEPObservations &observations) override;
    void tracesDidChange(const ZEPObservedChange &change) override;
    void createAxisLayers(ZEPLayer &root, ZEPLayer &meterLayer) override;
    void createTraceLayers(ZEPLayer &meterLayer) override;
    void destroyFamilyLayers() override;

private:
    SpectrogramMeter *spectrogramMeter() const noexcept;
    double backingScale() const;
    double rulerSize() const;
    void panelsDidChange();
    void relayOut();

    TraceLayerList<SpectrogramMeterTraceLayer, SpectrogramMeterTrace, SpectrogramMeter> panels_;
    std::shared_ptr<SpectrogramMeterHorizontalRulerLayer> timeRuler_;
    // Declared last: the observations end before anything they use goes.
    ZEPObservations rateObservations_;
};
