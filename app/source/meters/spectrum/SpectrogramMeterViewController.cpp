/*
 * Keeps the view's layer tree in step with the meter: one panel per spectrogram trace, a time
 * ruler above them and the crosshairs on top. createLayers() builds the tree, and
 * tracesDidChange() adds or removes panels as the trace list changes. Changes that move frames go
 * through relayOut() to layoutSublayersOfLayer(), which also hands the panels' width back to the
 * meter. The string methods turn crosshairs positions into seconds and hertz using the crosshairs
 * layer's size, so they rely on that layout.
 */
#include "meters/spectrum/SpectrogramMeterViewController.h"

#include "meters/layers/CrosshairsLayer.h"
#include "meters/model/MeterFunctions.h"
#include "meters/spectrum/SpectrogramMeter.h"
#include "meters/spectrum/SpectrogramMeterRulerLayers.h"
#include "meters/spectrum/SpectrogramMeterTrace.h"
#include "meters/spectrum/SpectrogramMeterTraceLayer.h"
#include "meters/spectrum/SpectrogramScale.h"
#include "ui/ZEPLayerView.h"

#include <QEvent>

#include <algorithm>
#include <cmath>

REGISTER_METER_VIEW_CONTROLLER(SpectrogramMeterViewController)

SpectrogramMeterViewController::~SpectrogramMeterViewController()
{
    // The crosshairs layer holds this controller as its delegate and the view holds it as an event
    // filter; both ties must be cut before it goes.
    destroyLayers();
}

SpectrogramMeter *SpectrogramMeterViewController::spectrogramMeter() const noexcept
{
    return dynamic_cast<SpectrogramMeter *>(meter());
}

void SpectrogramMeterViewController::setMeter(Meter *meter)
{
    // Drops the observers of the old meter and of its traces' sample rates before the switch.
    // spectrogramMeter() is asked only after the base call, as it reads the base's meter.
    observations_.clear();
    MeterViewController::setMeter(meter);
    auto *spectrogram = spectrogramMeter();
    if (!spectrogram)
        return;
    using Key = SpectrogramMeter::Key;
    // A new ruler size moves every frame and needs a layout; speed and grid only change what the
    // time ruler draws.
    observations_.observe(*spectrogram, Key::rulerSize, [this](const ZEPObservedChange &) { relayOut(); });
    observations_.observe(*spectrogram, {Key::speed, Key::showGrid}, [this](const ZEPObservedChange &) {
        if (timeRuler_)
            timeRuler_->setNeedsDisplay();
    });
    observations_.observe(*spectrogram, Key::traces,
                          [this](const ZEPObservedChange &change) { tracesDidChange(change); });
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

void SpectrogramMeterViewController::createLayers()
{
    if (!view() || !view()->layer() || !spectrogramMeter())
        return;
    ZEPLayer &root = *view()->layer();
    timeRuler_ = std::make_shared<SpectrogramMeterHorizontalRulerLayer>();
    timeRuler_->setMeter(spectrogramMeter());
    root.addSublayer(timeRuler_);
    // The crosshairs must stand before any trace is added: addTraceLayer() does nothing without
    // them and uses their place in the tree to insert the panel.
    crosshairsLayer_ = std::make_shared<CrosshairsLayer>();
    crosshairsLayer_->setView(view());
    crosshairsLayer_->setCrosshairsDelegate(this);
    root.addSublayer(crosshairsLayer_);
    view()->installEventFilter(this);
    for (const auto &trace : meter()->traces())
        addTraceLayer(trace);
    root.setNeedsLayout();
}

void SpectrogramMeterViewController::destroyLayers()
{
    // Panels lose their trace and meter as well as their place, since another holder of the shared
    // pointer could keep a layer alive. Calling this again, or before createLayers(), does no
    // harm: the list is then empty and the pointers are null.
    for (const auto &panel : traceLayers_) {
        panel->setTrace(nullptr);
        panel->setMeter(nullptr);
        panel->removeFromSuperlayer();
    }
    traceLayers_.clear();
    if (timeRuler_) {
        timeRuler_->setMeter(nullptr);
        timeRuler_->removeFromSuperlayer();
    }
    if (crosshairsLayer_) {
        crosshairsLayer_->setCrosshairsDelegate(nullptr);
        crosshairsLayer_->removeFromSuperlayer();
    }
    if (view())
        view()->removeEventFilter(this);
    timeRuler_.reset();
    crosshairsLayer_.reset();
}

void SpectrogramMeterViewController::tracesDidChange(const ZEPObservedChange &change)
{
    const bool inserted = change.kind == ZEPObservedChange::Kind::Insertion;
    if (!inserted && change.kind != ZEPObservedChange::Kind::Removal)
        return;
    // An insertion carries its traces in newValues, a removal in oldValues.
    for (const QVariant &value : inserted ? change.newValues : change.oldValues) {
        const auto trace = value.value<std::shared_ptr<MeterTrace>>();
        if (inserted)
            addTraceLayer(trace);
        else
            removeTraceLayers(trace.get());
    }
    // The panels share the height equally, so one more or one fewer resizes the rest.
    relayOut();
}

void SpectrogramMeterViewController::addTraceLayer(const std::shared_ptr<MeterTrace> &trace)
{
    auto spectrogramTrace = std::dynamic_pointer_cast<SpectrogramMeterTrace>(trace);
    if (!crosshairsLayer_ || !spectrogramTrace || !view() || !view()->layer())
        return;
    auto panel = std::make_shared<SpectrogramMeterTraceLayer>();
    panel->setMeter(spectrogramMeter());
    panel->setTrace(spectrogramTrace);
    panel->setBackingScale(backingScale());
    ZEPLayer &root = *view()->layer();
    // Just below the crosshairs.
    const auto &sublayers = root.sublayers();
    // With the ruler at index 0 and the crosshairs at 1, the panel takes 1 and the crosshairs move
    // to 2. Later panels go in above earlier ones, still below the crosshairs.
    const auto crosshairs = std::find(sublayers.begin(), sublayers.end(), crosshairsLayer_);
    root.insertSublayer(panel, crosshairs - sublayers.begin());
    traceLayers_.push_back(std::move(panel));
    // Observed only while its panel stands: a new rate moves the time ruler.
    observations_.observe(*spectrogramTrace, SpectrogramMeterTrace::Key::sampleRate, [this](const ZEPObservedChange &) {
        if (timeRuler_)
            timeRuler_->setNeedsDisplay();
    });
}

void SpectrogramMeterViewController::removeTraceLayers(const MeterTrace *trace)
{
    if (trace)
        observations_.forget(*trace);
    // Taken out of the list first: a panel given no trace no longer
    // shows whose it was.
    std::vector<std::shared_ptr<SpectrogramMeterTraceLayer>> removed;
    // Panels are matched by the trace's address. `removed` keeps each one alive after it leaves
    // traceLayers_, until it has been detached below.
    std::erase_if(traceLayers_, [&](const std::shared_ptr<SpectrogramMeterTraceLayer> &panel) {
        if (panel->trace().get() != trace)
            return false;
        removed.push_back(panel);
        return true;
    });
    for (const auto &panel : removed) {
        panel->removeFromSuperlayer();
        panel->setTrace(nullptr);
        panel->setMeter(nullptr);
    }
}

void SpectrogramMeterViewController::relayOut()
{
    if (view() && view()->layer())
        view()->layer()->setNeedsLayout();
}

void SpectrogramMeterViewController::updateWithDuration(double duration)
{
    (void)duration;
    for (const auto &panel : traceLayers_)
        panel->update();
}

void SpectrogramMeterViewController::updateContentsScale()
{
    for (const auto &panel : traceLayers_)
        panel->setBackingScale(backingScale());
    if (timeRuler_)
        timeRuler_->setNeedsDisplay();
}

void SpectrogramMeterViewController::layoutSublayersOfLayer(ZEPLayer *layer)
{
    auto *spectrogram = spectrogramMeter();
    if (!spectrogram || !layer)
        return;
    // Here y grows upward and the first trace gets the top panel. In bounds of 800 by 320 with a
    // ruler of 20, two panels share 300 points: the first lies at y 150, the second at 0, and the
    // time ruler fills 300 to 320.
    const double ruler = rulerSize();
    const QRectF bounds = layer->bounds();
    const double panelsHeight = bounds.height() - ruler;
    const auto count = double(traceLayers_.size());
    const double panelHeight = count > 0 ? panelsHeight / count : 0;
    for (std::size_t i = 0; i < traceLayers_.size(); ++i)
        traceLayers_[i]->setFrame(QRectF(0, panelsHeight - double(i + 1) * panelHeight, bounds.width(), panelHeight));
    // The crosshairs leave out the ruler strip at the left but end at the panels' right edge: in
    // the same example they start at x 20 and are 780 wide.
    if (crosshairsLayer_)
        crosshairsLayer_->setFrame(QRectF(ruler, 0, bounds.width() - ruler, panelsHeight));
    if (timeRuler_)
        timeRuler_->placeAtTop(bounds, ruler);
    // All panels are equally wide, so the first stands for them all; without panels the meter's
    // width becomes 0. It is written only when it differs, so a repeated layout changes nothing in
    // the meter.
    const double width = traceLayers_.empty() ? 0.0 : traceLayers_.front()->bounds().width();
    if (!(width == spectrogram->width()))
        spectrogram->setWidth(width);
}

double SpectrogramMeterViewController::timeForPosition(double x) const
{
    // `x` counts from the crosshairs layer's left edge, so that layer's width is the one to
    // convert with, not the meter's width, which includes the ruler strip.
    const auto *spectrogram = spectrogramMeter();
    const double width = crosshairsLayer_ ? crosshairsLayer_->bounds().width() : 0;
    return spectrogram ? SpectrogramScale::secondsForPosition(x, width, spectrogram->sampleRate(), spectrogram->speed())
                       : 0.0;
}

float SpectrogramMeterViewController::frequencyForPosition(double y) const
{
    // The crosshairs layer spans all the stacked panels, so the number of traces is needed to
    // convert a height into a frequency.
    const auto *spectrogram = spectrogramMeter();
    const double height = crosshairsLayer_ ? crosshairsLayer_->bounds().height() : 0;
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
    // The absolute difference makes the order of the two lines irrelevant: 0.25 s and 1.5 s read
    // 1.25 either way.
    return QString::asprintf("%.2f", std::abs(timeForPosition(x2) - timeForPosition(x1)));
}

QString SpectrogramMeterViewController::stringForDeltaY1Position(double y1, double y2) const
{
    // Frequencies are subtracted after conversion, not the positions: 440 Hz and 1000 Hz read
    // 560.0 behind the delta sign.
    return QStringLiteral("\u0394 ")
           + QString::asprintf("%.1f", double(std::abs(frequencyForPosition(y2) - frequencyForPosition(y1))));
}

bool SpectrogramMeterViewController::eventFilter(QObject *watched, QEvent *event)
{
    // The crosshairs only look on: the event still goes to the base, whose answer decides whether
    // it is filtered out.
    if (crosshairsLayer_ && watched == view())
        crosshairsLayer_->forwardViewEvent(*event);
    return MeterViewController::eventFilter(watched, event);
}
