/*
 * Builds and arranges the layers of the scrolling waveform view and turns crosshair positions into
 * times and levels. createLayers makes a main layer, holding the grid, traces, labels and
 * crosshairs, with the time ruler beside it; setMeter observes the meter and asks for a new layout
 * when a setting or the traces change. The layout pass divides the space into lanes and reports
 * the width back to the meter. The grid positions and the crosshair readings rest on the same lane
 * division, so a change to one has to be matched in the others.
 */
#include "meters/timedomain/WaveformMeterViewController.h"

#include "foundation/ZEPFormat.h"
#include "meters/layers/CrosshairsLayer.h"
#include "meters/layers/HistoryGridLayer.h"
#include "meters/layers/HistoryRulerLayer.h"
#include "meters/layers/LabelsLayer.h"
#include "meters/model/MeterFunctions.h"
#include "meters/timedomain/OscilloscopeMeterViewController.h"
#include "meters/timedomain/WaveformMeter.h"
#include "meters/timedomain/WaveformMeterTrace.h"
#include "ui/ZEPLayerView.h"

#include <algorithm>
#include <cmath>

REGISTER_METER_VIEW_CONTROLLER(WaveformMeterViewController)

WaveformMeterViewController::WaveformMeterViewController() = default;

WaveformMeterViewController::~WaveformMeterViewController()
{
    // Observations end first so that no change can call back into layers that are being taken
    // down.
    observations_.clear();
    destroyLayers();
}

WaveformMeter *WaveformMeterViewController::waveform() const noexcept
{
    return dynamic_cast<WaveformMeter *>(meter());
}

void WaveformMeterViewController::setMeter(Meter *meter)
{
    // Cleared before the base switches meters, so the old meter's changes no longer reach this
    // controller.
    observations_.clear();
    MeterViewController::setMeter(meter);
    if (labelsLayer_)
        labelsLayer_->setMeter(meter);
    if (!meter)
        return;
    using Key = WaveformMeter::Key;
    // These settings move frames or alter what the grid and ruler show, so each asks for both a
    // redraw and a layout.
    observations_.observe(*meter, {Key::rulerSize, Key::displaySeparate, Key::showGrid, Key::speed, Key::rectified},
                          [this](const ZEPObservedChange &) { relayout(); });
    observations_.observe(*meter, Meter::Key::traces, [this](const ZEPObservedChange &change) {
        // Traces can change before createLayers has run. Nothing is lost then, because
        // createLayers adds the traces the meter has at that time.
        if (meterLayer_)
            traceLayers_.follow(change, *meterLayer_, waveform());
        raiseOverlays();
        relayout();
    });
}

void WaveformMeterViewController::createLayers()
{
    if (!view() || !view()->layer())
        return;
    WaveformMeter *meter = waveform();
    meterLayer_ = std::make_shared<ZEPLayer>();
    gridLayer_ = std::make_shared<HistoryGridLayer>(*this);
    labelsLayer_ = std::make_shared<LabelsLayer>();
    labelsLayer_->setCorner(QStringLiteral("topLeft"));
    labelsLayer_->setMeter(meter);
    crosshairsLayer_ = std::make_shared<CrosshairsLayer>();
    crosshairsLayer_->setView(view());
    crosshairsLayer_->setCrosshairsDelegate(this);
    rulerLayer_ = std::make_shared<HistoryRulerLayer>(*this, HistoryRulerLayer::Edge::Time);
    // "1s" one second left of the newest column.
    rulerLayer_->setTimeOrigin(0, 1);
    // Later sublayers lie over earlier ones, so the grid goes in first. The ruler is a sibling of
    // meterLayer_, not a child, which lets the layout shrink the trace area to make room for it.
    meterLayer_->addSublayer(gridLayer_);
    meterLayer_->addSublayer(labelsLayer_);
    meterLayer_->addSublayer(crosshairsLayer_);
    view()->layer()->addSublayer(meterLayer_);
    view()->layer()->addSublayer(rulerLayer_);
    // Lets eventFilter offer the view's events to the crosshairs; destroyLayers removes it again.
    view()->installEventFilter(this);
    if (meter)
        traceLayers_.add(meter->traces(), *meterLayer_, meter);
    raiseOverlays();
    updateContentsScale();
    relayout();
}

// Can run when no layers were made, since the pointers are checked. The meter and the delegate are
// detached before the references are dropped, so a layer still held elsewhere does not keep
// pointing at them.
void WaveformMeterViewController::destroyLayers()
{
    if (view())
        view()->removeEventFilter(this);
    traceLayers_.removeAll();
    if (labelsLayer_)
        labelsLayer_->setMeter(nullptr);
    if (crosshairsLayer_)
        crosshairsLayer_->setCrosshairsDelegate(nullptr);
    // Only the two layers attached to the view's layer need removing; the others hang below
    // meterLayer_.
    for (const auto &layer : {static_cast<std::shared_ptr<ZEPLayer>>(rulerLayer_), meterLayer_})
        if (layer)
            layer->removeFromSuperlayer();
    crosshairsLayer_.reset();
    labelsLayer_.reset();
    gridLayer_.reset();
    rulerLayer_.reset();
    meterLayer_.reset();
}

void WaveformMeterViewController::raiseOverlays()
{
    // The labels and crosshairs stay over the traces added after them.
    if (meterLayer_ && labelsLayer_ && crosshairsLayer_) {
        // Adding a layer again moves it to the top, so the order here puts the crosshairs over the
        // labels.
        meterLayer_->addSublayer(labelsLayer_);
        meterLayer_->addSublayer(crosshairsLayer_);
    }
}

void WaveformMeterViewController::relayout()
{
    // Marked explicitly because a new speed or style can change the grid and ruler while their
    // frames stay the same.
    if (gridLayer_)
        gridLayer_->setNeedsDisplay();
    if (rulerLayer_)
        rulerLayer_->setNeedsDisplay();
    if (view() && view()->layer())
        view()->layer()->setNeedsLayout();
}

void WaveformMeterViewController::layoutSublayersOfLayer(ZEPLayer *layer)
{
    WaveformMeter *meter = waveform();
    if (!layer || !meterLayer_ || !meter)
        return;
    const QRectF bounds = layer->bounds();
    // A ruler of 20 points in a view 384 high leaves 364 for the traces and takes the strip from
    // 364 to 384. If the ruler is higher than the view, the trace area gets height 0 instead of a
    // negative one.
    const double ruler = pointSizeForSizeName(meter->rulerSize());
    meterLayer_->setFrame(QRectF(0, 0, bounds.width(), std::max(bounds.height() - ruler, 0.0)));
    // Starts at the origin because the sublayers are placed in meterLayer_'s own coordinates.
    const QRectF area(QPointF(0, 0), meterLayer_->bounds().size());
    gridLayer_->setFrame(area);
    labelsLayer_->setFrame(area);
    crosshairsLayer_->setFrame(area);
    const auto &lanes = traceLayers_.layers();
    // The lane depends on the index and the count of all layers, so adding or removing one trace
    // moves the rest; hence the relayout after each change of traces.
    for (quint64 i = 0; i < lanes.size(); ++i)
        lanes[i]->setFrame(
            OscilloscopeMeterViewController::laneFrame(area, i, lanes.size(), meter->isDisplaySeparate()));
    rulerLayer_->setHidden(ruler <= 0);
    rulerLayer_->setFrame(QRectF(0, bounds.height() - ruler, bounds.width(), ruler));
    // The traces read this as their number of columns. The width is not among the keys setMeter
    // observes, so setting it here does not start another layout.
    meter->setWidth(area.width());
}

void WaveformMeterViewController::updateWithDuration(double)
{
    for (const auto &layer : traceLayers_.layers())
        layer->update();
}

void WaveformMeterViewController::updateContentsScale()
{
    // Without a view the scale falls back to 1.
    const double scale = view() ? view()->devicePixelRatioF() : 1.0;
    if (gridLayer_)
        gridLayer_->setGridContentsScale(scale);
    for (ZEPLayer *layer : {static_cast<ZEPLayer *>(labelsLayer_.get()), static_cast<ZEPLayer *>(rulerLayer_.get()),
                            static_cast<ZEPLayer *>(crosshairsLayer_.get())})
        if (layer)
            layer->setContentsScale(scale);
}

bool WaveformMeterViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true consumes the event, so what the crosshairs take never reaches the view
    // itself.
    if (crosshairsLayer_ && watched == view() && crosshairsLayer_->takeViewEvent(*event))
        return true;
    return MeterViewController::eventFilter(watched, event);
}

// One entry takes one point, so this is also the entries per second: 48000 Hz at 512 frames an
// entry gives 93.75. Without a meter it is 0, which timeForPosition checks before dividing.
double WaveformMeterViewController::pointsPerSecond() const
{
    const WaveformMeter *meter = waveform();
    return meter ? meter->sampleRate() / double(meter->framesPerEntry()) : 0.0;
}

std::vector<double> WaveformMeterViewController::gridPositions() const
{
    const WaveformMeter *meter = waveform();
    if (!meter)
        return {};
    const quint64 count = meter->countOfTraces();
    const bool rectified = meter->isRectified();
    // A single area has its zero line in the middle, at 0.5. When rectified, zero is the bottom
    // edge and needs no line.
    if (!meter->isDisplaySeparate() || count == 1)
        return rectified ? std::vector<double>{} : std::vector<double>{0.5};
    // Each lane's centre, or its bottom when rectified, from the top lane down.
    std::vector<double> positions;
    const double lane = count ? 1.0 / double(count) : 0.0;
    // Positions are fractions of the height, with 1 at the top. Two lanes give 0.75 and 0.25, or
    // 0.5 and 0 when rectified.
    for (quint64 i = 0; i < count; ++i)
        positions.push_back(1 - double(i + 1) * lane + (rectified ? 0 : lane / 2));
    return positions;
}

bool WaveformMeterViewController::showsGrid() const
{
    const WaveformMeter *meter = waveform();
    return meter && meter->showGrid();
}

double WaveformMeterViewController::timeForPosition(double x) const noexcept
{
    const double perSecond = pointsPerSecond();
    const double width = crosshairsLayer_ ? crosshairsLayer_->bounds().width() : 0.0;
    // Time runs back from the newest column at the right edge: at 100 points per second and a
    // width of 480, x = 280 reads 2 seconds.
    return perSecond > 0 ? (width - x) / perSecond : 0.0;
}

// Reverses the drawing: the height becomes a fraction of its lane, then a deflection from the zero
// line, then an amplitude with the zoom divided out, and last decibels. With two centred lanes at
// zoom 0, y / height = 0.875 is 0.75 of the upper lane, a deflection of 0.5. That reads -30 dB on
// the logarithmic scale and about -6.02 dB on the linear one.
float WaveformMeterViewController::decibelsForPosition(double y) const noexcept
{
    const WaveformMeter *meter = waveform();
    const double height = crosshairsLayer_ ? crosshairsLayer_->bounds().height() : 0.0;
    if (!meter || !(height > 0))
        return 0;
    double r = y / height;
    const quint64 count = meter->countOfTraces();
    const bool lanes = meter->isDisplaySeparate() && count > 1;
    const auto withinLane = [count](double p) { return p * double(count) - std::floor(p * double(count)); };
    // At exactly r = 1 withinLane would wrap to 0 and read the top edge as silence, so that value
    // is kept. The centred case needs no such check: wrapping gives -1, which has the same
    // magnitude as 1.
    if (meter->isRectified())
        r = lanes && r < 1 ? withinLane(r) : r;
    else
        r = lanes ? 2 * withinLane(r) - 1 : 2 * r - 1;
    // The sign is dropped because a trace deflects both ways from its centre line. At zoom 1 the
    // same height stands for an amplitude 32 times smaller.
    const double a = std::fabs(r / std::pow(32.0, meter->zoom()));
    return meter->isLogarithmic() ? float(double(WaveformMeter::logarithmicRange) * (a - 1))
                                  : float(20 * std::log10(a));
}

QString WaveformMeterViewController::stringForXPosition(double x) const
{
    return ZEPStringWithFormat(QStringLiteral("%.2f"), timeForPosition(x));
}

QString WaveformMeterViewController::stringForYPosition(double y) const
{
    return ZEPStringWithFormat(QStringLiteral("%+.2f"), double(decibelsForPosition(y)));
}

QString WaveformMeterViewController::stringForDeltaX1Position(double x1, double x2) const
{
    // The width cancels out in the difference, leaving the distance between the two positions over
    // the points per second, without a sign.
    return ZEPStringWithFormat(QStringLiteral("%.2f"), std::fabs(timeForPosition(x2) - timeForPosition(x1)));
}

QString WaveformMeterViewController::stringForDeltaY1Position(double y1, double y2) const
{
    return ZEPStringWithFormat(QStringLiteral("Δ %.1f"),
                               double(std::fabs(decibelsForPosition(y2) - decibelsForPosition(y1))));
}
