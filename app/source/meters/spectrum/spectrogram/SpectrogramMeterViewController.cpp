/*
 * Arranges the panels, time ruler and crosshairs, and turns pointer positions into readout text.
 * Changes of ruler size or traces place nothing themselves: they ask the view's layer for layout,
 * and layoutSublayersOfLayer then sets the frames and passes the panel width to the meter. The
 * readouts measure against the crosshairs layer's bounds, so they depend on the latest layout.
 */
#include "meters/spectrum/spectrogram/SpectrogramMeterViewController.h"

#include "meters/layers/labels/CrosshairsLayer.h"
#include "meters/model/MeterFunctions.h"
#include "meters/spectrum/spectrogram/SpectrogramMeter.h"
#include "meters/spectrum/spectrogram/SpectrogramMeterRulerLayers.h"
#include "meters/spectrum/spectrogram/SpectrogramMeterTrace.h"
#include "meters/spectrum/spectrogram/SpectrogramMeterTraceLayer.h"
#include "meters/spectrum/spectrogram/SpectrogramScale.h"
#include "ui/layers/ZEPLayerView.h"

#include <cmath>

REGISTER_METER_VIEW_CONTROLLER(SpectrogramMeterViewController)

SpectrogramMeterViewController::~SpectrogramMeterViewController()
{
    // Must run in this destructor: once the base destructor starts, virtual calls no longer reach
    // this class's overrides and its members are gone.
    destroyLayers();
}

SpectrogramMeter *SpectrogramMeterViewController::spectrogramMeter() const noexcept
{
    // Null without a meter or with one of another kind. canCreateLayers refuses such a meter, and
    // the layout and readouts check for it themselves.
    return dynamic_cast<SpectrogramMeter *>(meter());
}

void SpectrogramMeterViewController::observeMeter(Meter &meter, ZEPObservations &observations)
{
    using Key = SpectrogramMeter::Key;
    // The ruler size moves the frames, so it needs a layout; speed and grid only change what the
    // time ruler draws.
    observations.observe(meter, Key::rulerSize, [this](const ZEPObservedChange &) { relayOut(); });
    observations.observe(meter, {Key::speed, Key::showGrid}, [this](const ZEPObservedChange &) {
        if (timeRuler_)
            timeRuler_->setNeedsDisplay();
    });
}

double SpectrogramMeterViewController::backingScale() const
{
    return view() ? view()->devicePixelRatioF() : 1.0;
}

double SpectrogramMeterViewController::rulerSize() const
{
    const auto *spectrogram = spectrogramMeter();
    return spectrogram ? pointSizeForSizeName(spectrogram->rulerSize()) : 0;
}

void SpectrogramMeterViewController::createAxisLayers(ZEPLayer &root, ZEPLayer &)
{
    timeRuler_ = std::make_shared<SpectrogramMeterHorizontalRulerLayer>();
    timeRuler_->setMeter(spectrogramMeter());
    root.addSublayer(timeRuler_);
}

void SpectrogramMeterViewController::createTraceLayers(ZEPLayer &meterLayer)
{
    panels_.add(meter()->traces(), meterLayer, spectrogramMeter());
    panelsDidChange();
}

void SpectrogramMeterViewController::destroyFamilyLayers()
{
    // The observations watch the panels' traces, so they end before the panels go.
    rateObservations_.clear();
    panels_.removeAll();
    if (timeRuler_) {
        // Others may still hold the ruler through timeRulerLayer, so it is cut off from the meter
        // before this reference is dropped.
        timeRuler_->setMeter(nullptr);
        timeRuler_->removeFromSuperlayer();
    }
    timeRuler_.reset();
}

void SpectrogramMeterViewController::tracesDidChange(const ZEPObservedChange &change)
{
    // Without a meter layer there are no panels to change; createTraceLayers later starts from the
    // meter's whole trace list.
    if (!meterLayer())
        return;
    panels_.follow(change, *meterLayer(), spectrogramMeter());
    panelsDidChange();
}

void SpectrogramMeterViewController::panelsDidChange()
{
    // A new rate of any trace moves the time ruler's marks.
    rateObservations_.clear();
    // Observing again from an empty set means that a trace that stayed is not observed twice and a
    // removed one not at all. Each panel must have a trace here, as it is dereferenced.
    for (const auto &panel : panels_.layers()) {
        panel->setBackingScale(backingScale());
        rateObservations_.observe(*panel->trace(), SpectrogramMeterTrace::Key::sampleRate,
                                  [this](const ZEPObservedChange &) {
                                      if (timeRuler_)
                                          timeRuler_->setNeedsDisplay();
                                  });
    }
    relayOut();
}

void SpectrogramMeterViewController::relayOut()
{
    if (view() && view()->layer())
        view()->layer()->setNeedsLayout();
}

void SpectrogramMeterViewController::updateWithDuration(double duration)
{
    (void)duration;
    for (const auto &panel : panels_.layers())
        panel->update();
}

void SpectrogramMeterViewController::updateContentsScale()
{
    for (const auto &panel : panels_.layers())
        panel->setBackingScale(backingScale());
    if (timeRuler_)
        timeRuler_->setNeedsDisplay();
}

void SpectrogramMeterViewController::layoutSublayersOfLayer(ZEPLayer *layer)
{
    auto *spectrogram = spectrogramMeter();
    if (!spectrogram || !layer)
        return;
    const double ruler = rulerSize();
    const QRectF bounds = layer->bounds();
    const double panelsHeight = bounds.height() - ruler;
    const auto &panels = panels_.layers();
    // Guards the division when there are no panels.
    const double panelHeight = panels.empty() ? 0 : panelsHeight / double(panels.size());
    if (meterLayer())
        meterLayer()->setFrame(bounds);
    // y grows upwards, so the first panel takes the highest strip. With 430 points of height, a
    // ruler of 30 and two panels, each is 200 high, at y = 200 and y = 0.
    for (std::size_t i = 0; i < panels.size(); ++i)
        panels[i]->setFrame(QRectF(0, panelsHeight - double(i + 1) * panelHeight, bounds.width(), panelHeight));
    // Covers just the picture areas, so x and y in this layer can go straight to the time and
    // frequency conversions.
    if (crosshairsLayer())
        crosshairsLayer()->setFrame(QRectF(ruler, 0, bounds.width() - ruler, panelsHeight));
    if (timeRuler_)
        timeRuler_->placeAtTop(bounds, ruler);
    const double width = panels.empty() ? 0.0 : panels.front()->bounds().width();
    // A new width makes the traces start blank pictures, so it is handed over only when it
    // differs.
    if (!(width == spectrogram->width()))
        spectrogram->setWidth(width);
}

double SpectrogramMeterViewController::timeForPosition(double x) const
{
    const auto *spectrogram = spectrogramMeter();
    const double width = crosshairsLayer() ? crosshairsLayer()->bounds().width() : 0;
    return spectrogram ? SpectrogramScale::secondsForPosition(x, width, spectrogram->sampleRate(), spectrogram->speed())
                       : 0.0;
}

float SpectrogramMeterViewController::frequencyForPosition(double y) const
{
    const auto *spectrogram = spectrogramMeter();
    // Without a crosshairs layer the height is 0, which reads as the bottom of a panel and so
    // gives the minimum frequency. The trace count serves as the panel count, one panel per trace.
    const double height = crosshairsLayer() ? crosshairsLayer()->bounds().height() : 0;
    return spectrogram ? SpectrogramScale::frequencyForPosition(y, height, spectrogram->countOfTraces(),
                                                                spectrogram->minimumFrequency(),
                                                                spectrogram->maximumFrequency())
                       : 0.0f;
}

QString SpectrogramMeterViewController::stringForXPosition(double x) const
{
    return QString::asprintf("%.2f", timeForPosition(x));
}

QString SpectrogramMeterViewController::stringForYPosition(double y) const
{
    return QString::asprintf("%.1f", double(frequencyForPosition(y)));
}

QString SpectrogramMeterViewController::stringForDeltaX1Position(double x1, double x2) const
{
    // The absolute value makes the order of the two points irrelevant.
    return QString::asprintf("%.2f", std::abs(timeForPosition(x2) - timeForPosition(x1)));
}

QString SpectrogramMeterViewController::stringForDeltaY1Position(double y1, double y2) const
{
    // A difference in Hz, not a ratio: 100 to 1000 Hz reads 900.0, while the equally long step
    // from 1000 to 10000 Hz reads 9000.0. Each point is folded into its own panel first, so points
    // in different panels compare by frequency alone.
    return QStringLiteral("\u0394 ")
           + QString::asprintf("%.1f", double(std::abs(frequencyForPosition(y2) - frequencyForPosition(y1))));
}
