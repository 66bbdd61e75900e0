/*
 * Builds, follows and tears down the layers that plots share, leaving axes, traces and the meter's
 * own keys to hooks of the derived class. Events of the view pass through the event filter to the
 * crosshairs, while changes of the meter's traces arrive through observations that are renewed
 * with each meter. Layers are made only once the view has a root layer, and the helpers for the
 * overlays do nothing for a layer that is absent.
 */
#include "meters/window/PlotViewController.h"

#include "meters/layers/labels/CrosshairsLayer.h"
#include "meters/layers/labels/LabelsLayer.h"
#include "meters/model/Meter.h"
#include "ui/layers/ZEPLayerView.h"

#include <QEvent>

PlotViewController::PlotViewController() = default;

PlotViewController::~PlotViewController()
{
    // The derived part is already destroyed here, so its hooks can no longer be called; that is
    // why destroyLayers belongs in the derived destructor and only the observations and the filter
    // are dealt with.
    observations_.clear();
    if (view())
        view()->removeEventFilter(this);
}

void PlotViewController::setMeter(Meter *meter)
{
    // Ends the old meter's observations before the switch, so none of its changes reach the hooks
    // once another meter is set.
    observations_.clear();
    MeterViewController::setMeter(meter);
    if (labelsLayer_)
        labelsLayer_->setMeter(meter);
    if (!meter)
        return;
    observations_.observe(*meter, Meter::Key::traces,
                          [this](const ZEPObservedChange &change) { tracesDidChange(change); });
    observeMeter(*meter, observations_);
}

void PlotViewController::createLayers()
{
    ZEPLayerView *layerView = view();
    if (!layerView || !layerView->layer() || !canCreateLayers())
        return;
    ZEPLayer &root = *layerView->layer();
    meterLayer_ = std::make_shared<ZEPLayer>();
    root.addSublayer(meterLayer_);
    createAxisLayers(root, *meterLayer_);
    if (showsLabels()) {
        labelsLayer_ = std::make_shared<LabelsLayer>();
        labelsLayer_->setCorner(QStringLiteral("topLeft"));
        labelsLayer_->setMeter(meter());
        meterLayer_->addSublayer(labelsLayer_);
    }
    crosshairsLayer_ = std::make_shared<CrosshairsLayer>();
    crosshairsLayer_->setView(layerView);
    crosshairsLayer_->setCrosshairsDelegate(this);
    (crosshairsOverRoot() ? root : *meterLayer_).addSublayer(crosshairsLayer_);
    layerView->installEventFilter(this);
    createTraceLayers(*meterLayer_);
}

void PlotViewController::destroyLayers()
{
    if (view())
        view()->removeEventFilter(this);
    // Goes first because the derived class may still need the meter layer and overlays while it
    // lets its own layers go.
    destroyFamilyLayers();
    if (labelsLayer_)
        labelsLayer_->setMeter(nullptr);
    // The crosshairs may lie on the root layer, where removing the meter layer would leave them
    // behind, so they are taken out separately.
    if (crosshairsLayer_) {
        crosshairsLayer_->setCrosshairsDelegate(nullptr);
        crosshairsLayer_->removeFromSuperlayer();
    }
    // The meter layer holds every other shared layer.
    if (meterLayer_)
        meterLayer_->removeFromSuperlayer();
    labelsLayer_.reset();
    crosshairsLayer_.reset();
    meterLayer_.reset();
}

void PlotViewController::raiseOverlays()
{
    if (!meterLayer_)
        return;
    // Adding a layer again moves it to the top; the labels go first so that the crosshairs end up
    // above them.
    if (labelsLayer_)
        meterLayer_->addSublayer(labelsLayer_);
    if (crosshairsLayer_ && !crosshairsOverRoot())
        meterLayer_->addSublayer(crosshairsLayer_);
}

void PlotViewController::placeOverlays(const QRectF &area)
{
    if (labelsLayer_)
        labelsLayer_->setFrame(area);
    if (crosshairsLayer_)
        crosshairsLayer_->setFrame(area);
}

bool PlotViewController::eventFilter(QObject *watched, QEvent *event)
{
    // The event goes on after the crosshairs took it: the window's own
    // filter on the view resizes from its edges.
    if (crosshairsLayer_ && watched == view())
        crosshairsLayer_->takeViewEvent(*event);
    return MeterViewController::eventFilter(watched, event);
}
