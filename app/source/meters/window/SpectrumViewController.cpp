/*
 * Builds the grid, the two rulers and the trace layers of a spectrum plot and keeps them in step
 * with the meter. Observed axis keys refresh the grid and rulers at once, layout keys only ask for
 * a new layout pass, and inserted or removed traces gain or lose a layer. The layout pass gives
 * the layers their frames, and the position readings at the end of the code use the plot size it
 * sets. The grid pointer stands for all three axis layers: they are made together and released
 * together.
 */
#include "meters/window/SpectrumViewController.h"

#include "meters/layers/frequency/AmplitudeRulerLayer.h"
#include "meters/layers/frequency/FrequencyGridLayer.h"
#include "meters/layers/frequency/SpectrumTraceLayer.h"
#include "meters/model/Meter.h"
#include "ui/layers/ZEPLayerView.h"

#include <algorithm>
#include <cmath>

SpectrumViewController::~SpectrumViewController()
{
    // Done here rather than left to the base class, since a virtual call from the base's
    // destructor no longer reaches this class's overrides and the layer members would already be
    // gone.
    destroyLayers();
}

void SpectrumViewController::observeMeter(Meter &meter, ZEPObservations &observations)
{
    // The callbacks hold a bare `this`, so the observations must not fire once the controller is
    // gone.
    observations.observe(meter, layoutKeys(), [this](const ZEPObservedChange &) { layoutDidChange(); });
    observations.observe(meter, axisKeys(), [this](const ZEPObservedChange &) { axisDidChange(); });
}

double SpectrumViewController::displayScale() const
{
    return view() ? view()->devicePixelRatioF() : 1.0;
}

void SpectrumViewController::createAxisLayers(ZEPLayer &root, ZEPLayer &meterLayer)
{
    gridLayer_ = std::make_shared<FrequencyGridLayer>();
    gridLayer_->setDisplayScale(displayScale());
    // The grid and the frequency ruler call back into this controller for their contents;
    // destroyFamilyLayers() cuts these callbacks again.
    gridLayer_->setLines([this](double width) { return gridLines(width); });
    meterLayer.addSublayer(gridLayer_);
    frequencyRuler_ = std::make_shared<FrequencyRulerLayer>();
    frequencyRuler_->setLabels([this](double width) { return rulerLabels(width); });
    root.addSublayer(frequencyRuler_);
    amplitudeRuler_ = std::make_shared<AmplitudeRulerLayer>();
    root.addSublayer(amplitudeRuler_);
    // The family sets up the value axis before the first refresh. That refresh uses all three
    // layers after testing only the grid, so it must come last.
    prepareValueAxis(*gridLayer_, *amplitudeRuler_);
    axisDidChange();
}

void SpectrumViewController::createTraceLayers(ZEPLayer &)
{
    for (const auto &trace : meter()->traces())
        addTraceLayer(trace);
    layoutDidChange();
}

void SpectrumViewController::destroyFamilyLayers()
{
    // The getters hand out shared pointers, so a layer can outlive this controller; detaching the
    // traces and clearing the callbacks comes before the pointers are dropped. The null tests let
    // this run when no layers were made, or twice.
    for (const auto &layer : traceLayers_) {
        layer->detach();
        layer->removeFromSuperlayer();
    }
    traceLayers_.clear();
    if (gridLayer_)
        gridLayer_->setLines(nullptr);
    if (frequencyRuler_) {
        frequencyRuler_->setLabels(nullptr);
        frequencyRuler_->removeFromSuperlayer();
    }
    if (amplitudeRuler_)
        amplitudeRuler_->removeFromSuperlayer();
    gridLayer_.reset();
    frequencyRuler_.reset();
    amplitudeRuler_.reset();
}

void SpectrumViewController::addTraceLayer(const std::shared_ptr<MeterTrace> &trace)
{
    // A trace that arrives before the plot exists is passed over here; createTraceLayers() goes
    // through all the meter's traces later.
    if (!meterLayer())
        return;
    auto layer = makeTraceLayer(trace);
    if (!layer)
        return;
    // Takes the plot's present size at once, so a trace added to a laid out plot needs no new
    // layout pass.
    layer->setFrame(meterLayer()->bounds());
    meterLayer()->addSublayer(layer);
    traceLayers_.push_back(std::move(layer));
}

void SpectrumViewController::removeTraceLayer(const MeterTrace *trace)
{
    // Layers are matched by the identity of the trace they draw; a trace that was given no layer
    // is simply not found.
    const auto found = std::find_if(traceLayers_.begin(), traceLayers_.end(),
                                    [trace](const auto &layer) { return layer->drawnTrace() == trace; });
    if (found == traceLayers_.end())
        return;
    (*found)->detach();
    (*found)->removeFromSuperlayer();
    traceLayers_.erase(found);
}

void SpectrumViewController::tracesDidChange(const ZEPObservedChange &change)
{
    const bool inserted = change.kind == ZEPObservedChange::Kind::Insertion;
    if (!inserted && change.kind != ZEPObservedChange::Kind::Removal)
        return;
    // An insertion carries its traces in the new values, a removal in the old ones.
    for (const QVariant &value : inserted ? change.newValues : change.oldValues) {
        const auto trace = value.value<std::shared_ptr<MeterTrace>>();
        if (inserted)
            addTraceLayer(trace);
        else
            removeTraceLayer(trace.get());
    }
}

void SpectrumViewController::axisDidChange()
{
    if (!meter() || !gridLayer_)
        return;
    gridLayer_->setHidden(!showsGrid());
    gridLayer_->setNeedsDisplay();
    frequencyRuler_->labelsDidChange();
    const auto [minimum, maximum] = amplitudeRange();
    amplitudeRuler_->setRange(minimum, maximum);
}

void SpectrumViewController::layoutDidChange()
{
    if (view() && view()->layer())
        view()->layer()->setNeedsLayout();
}

void SpectrumViewController::updateWithDuration(double duration)
{
    (void)duration;
    for (const auto &layer : traceLayers_)
        layer->update();
}

void SpectrumViewController::updateContentsScale()
{
    if (gridLayer_)
        gridLayer_->setDisplayScale(displayScale());
}

void SpectrumViewController::layoutSublayersOfLayer(ZEPLayer *layer)
{
    if (!layer || !meter())
        return;
    const double ruler = rulerSize();
    const QRectF bounds = layer->bounds();
    // The family learns the plot width first, even while there is no meter layer, so it is up to
    // date before any frame below changes.
    plotDidLayOut(bounds.width() - 2 * ruler);
    if (!meterLayer())
        return;
    // With bounds of 800 by 400 and a ruler of 20, the plot starts at (20, 0) and measures 760 by
    // 380. Since y counts up from the bottom, the band left free is the one at the top.
    meterLayer()->setFrame(QRectF(ruler, 0, bounds.width() - 2 * ruler, bounds.height() - ruler));
    const QRectF plot = meterLayer()->bounds();
    gridLayer_->setFrame(plot);
    placeOverlays(plot);
    for (const auto &traceLayer : traceLayers_)
        traceLayer->setFrame(plot);
    frequencyRuler_->placeAtTop(bounds, ruler);
    amplitudeRuler_->placeAtLeft(bounds, ruler);
}

float SpectrumViewController::logFrequencyForPosition(double x, double low, double high) const
{
    const double width = meterLayer() ? meterLayer()->bounds().width() : 0;
    const double lowLog = std::log10(double(float(low)));
    const double highLog = std::log10(double(float(high)));
    // Equal distances give equal ratios: from 20 to 20000 Hz over a width of 900, x = 300 is a
    // third of three decades, so 200 Hz.
    return float(std::pow(10.0, lowLog + (highLog - lowLog) * x / width));
}

float SpectrumViewController::amplitudeForPosition(double y) const
{
    const double height = meterLayer() ? meterLayer()->bounds().height() : 0;
    const auto [minimum, maximum] = amplitudeRange();
    const auto low = float(minimum);
    const auto high = float(maximum);
    // Linear from the bottom up: for a range of -120 to 0 dB and a height of 400, y = 300 reads
    // -30 dB.
    return low + (high - low) * float(y / height);
}

QString SpectrumViewController::stringForXPosition(double x) const
{
    return QString::asprintf("%.1f", double(frequencyForPosition(x)));
}

QString SpectrumViewController::stringForYPosition(double y) const
{
    return QString::asprintf("%+.1f", double(amplitudeForPosition(y)));
}

QString SpectrumViewController::stringForDeltaX1Position(double x1, double x2) const
{
    // The two readings are subtracted, not the positions, because the same distance can span
    // different frequencies along the axis. The result has no sign: 200 and 20 Hz give 180.0 in
    // either order.
    return QStringLiteral("\u0394 ")
           + QString::asprintf("%.1f", double(std::abs(frequencyForPosition(x1) - frequencyForPosition(x2))));
}

QString SpectrumViewController::stringForDeltaY1Position(double y1, double y2) const
{
    return QStringLiteral("\u0394 ")
           + QString::asprintf("%.1f", double(std::abs(amplitudeForPosition(y1) - amplitudeForPosition(y2))));
}
