#pragma once

#include "foundation/observation/ZEPObservations.h"
#include "meters/layers/labels/CrosshairsLayerDelegate.h"
#include "meters/window/MeterViewController.h"

#include <QRectF>

#include <memory>

class CrosshairsLayer;
class LabelsLayer;
struct ZEPObservedChange;

/*
    The base of the view controllers that draw a meter's traces in a plot
    under crosshairs. It builds what they share once: the meter layer on
    the view's root layer, the trace-name labels at its top left (where
    the family shows them), the crosshairs that follow the mouse (the
    view's mouse and modifier events go to them and then on, so that the
    window still resizes from its edges) and the following of the meter's
    traces; and it
    tears all that down again.

    A family makes its axis layers (grid and rulers) and its trace layers
    through the hooks, which `createLayers` calls in this order: the meter
    layer joins the root layer, `createAxisLayers`, the labels and the
    crosshairs join the meter layer (or the root layer, over everything),
    `createTraceLayers` (which also finishes what the family makes). Trace
    layers added to the meter
    layer after the overlays lie over them unless the family raises the
    overlays again (`raiseOverlays`). `destroyLayers` calls
    `destroyFamilyLayers` before letting the shared layers go. A family's
    destructor calls `destroyLayers`. Main thread only.
*/
class PlotViewController : public MeterViewController, public CrosshairsLayerDelegate
{
    Q_OBJECT

public:
    ~PlotViewController() override;

    // Follows the new meter's traces (and the family's keys); the labels
    // show its traces.
    void setMeter(Meter *meter) override;
    void createLayers() override;
    void destroyLayers() override;

    const std::shared_ptr<ZEPLayer> &meterLayer() const noexcept { return meterLayer_; }
    const std::shared_ptr<CrosshairsLayer> &crosshairsLayer() const noexcept { return crosshairsLayer_; }
    // Null for a family without labels.
    const std::shared_ptr<LabelsLayer> &labelsLayer() const noexcept { return labelsLayer_; }

protected:
    PlotViewController();

    // Whether the layers can be made for the current meter (also without
    // one, or for a meter of another family, unless the family says no).
    virtual bool canCreateLayers() const { return true; }
    // The family's observations of the meter's own keys.
    virtual void observeMeter(Meter &meter, ZEPObservations &observations) = 0;
    // A change of the meter's "traces".
    virtual void tracesDidChange(const ZEPObservedChange &change) = 0;
    // Whether the trace names show as labels.
    virtual bool showsLabels() const { return true; }
    // Whether the crosshairs lie on the root layer over everything rather
    // than on the meter layer.
    virtual bool crosshairsOverRoot() const { return false; }

    // The family's grid and rulers; its trace layers, then what it does
    // once everything is made.
    virtual void createAxisLayers(ZEPLayer &root, ZEPLayer &meterLayer) = 0;
    virtual void createTraceLayers(ZEPLayer &meterLayer) = 0;
    // Lets the family's layers go; the shared ones are still there.
    virtual void destroyFamilyLayers() = 0;

    // Puts the labels and the crosshairs back over the meter layer's other
    // sublayers.
    void raiseOverlays();
    // Gives the labels and the crosshairs the area's frame.
    void placeOverlays(const QRectF &area);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::shared_ptr<ZEPLayer> meterLayer_;
    std::shared_ptr<LabelsLayer> labelsLayer_;
    std::shared_ptr<CrosshairsLayer> crosshairsLayer_;
    // Declared last: the observations end before anything they use goes.
    ZEPObservations observations_;
};
