/*
 * Arranges the waveform's grid, time ruler and trace lanes, and converts positions in the view
 * back to seconds and decibels. Observed changes end in relayout, which only marks layers;
 * layoutSublayersOfLayer later sets the frames and gives the meter its drawn width, which the
 * traces use when they show their entries. The readouts reverse the scaling done in
 * WaveformMeterTraceLayer::columnLines, so the two must change together.
 */
#include "meters/timedomain/waveform/WaveformMeterViewController.h"

#include "foundation/text/ZEPFormat.h"
#include "meters/layers/history/HistoryGridLayer.h"
#include "meters/layers/history/HistoryRulerLayer.h"
#include "meters/layers/labels/CrosshairsLayer.h"
#include "meters/layers/labels/LabelsLayer.h"
#include "meters/model/MeterFunctions.h"
#include "meters/timedomain/oscilloscope/OscilloscopeMeterViewController.h"
#include "meters/timedomain/waveform/WaveformMeter.h"
#include "meters/timedomain/waveform/WaveformMeterTrace.h"
#include "ui/layers/ZEPLayerView.h"

#include <algorithm>
#include <cmath>

REGISTER_METER_VIEW_CONTROLLER(WaveformMeterViewController)

WaveformMeterViewController::WaveformMeterViewController() = default;

WaveformMeterViewController::~WaveformMeterViewController()
{
    destroyLayers();
}

WaveformMeter *WaveformMeterViewController::waveform() const noexcept
{
    return dynamic_cast<WaveformMeter *>(meter());
}

void WaveformMeterViewController::observeMeter(Meter &meter, ZEPObservations &observations)
{
    using Key = WaveformMeter::Key;
    // Zoom and the logarithmic setting are left out because they change neither the frames nor
    // gridPositions(); the trace layers read them at every update.
    observations.observe(meter, {Key::rulerSize, Key::displaySeparate, Key::showGrid, Key::speed, Key::rectified},
                         [this](const ZEPObservedChange &) { relayout(); });
}

void WaveformMeterViewController::tracesDidChange(const ZEPObservedChange &change)
{
    if (meterLayer())
        traceLayers_.follow(change, *meterLayer(), waveform());
    // The labels and crosshairs stay over the traces added after them.
    raiseOverlays();
    relayout();
}

void WaveformMeterViewController::createAxisLayers(ZEPLayer &root, ZEPLayer &meterLayer)
{
    gridLayer_ = std::make_shared<HistoryGridLayer>(*this);
    meterLayer.addSublayer(gridLayer_);
    rulerLayer_ = std::make_shared<HistoryRulerLayer>(*this, HistoryRulerLayer::Edge::Time);
    // "1s" one second left of the newest column.
    rulerLayer_->setTimeOrigin(0, 1);
    root.addSublayer(rulerLayer_);
}

void WaveformMeterViewController::createTraceLayers(ZEPLayer &meterLayer)
{
    if (WaveformMeter *meter = waveform())
        traceLayers_.add(meter->traces(), meterLayer, meter);
    raiseOverlays();
    updateContentsScale();
    relayout();
}

void WaveformMeterViewController::destroyFamilyLayers()
{
    traceLayers_.removeAll();
    // The ruler was added to the root layer, so it is taken out of there before this reference
    // goes; otherwise the root could keep showing it.
    if (rulerLayer_)
        rulerLayer_->removeFromSuperlayer();
    gridLayer_.reset();
    rulerLayer_.reset();
}

void WaveformMeterViewController::relayout()
{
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
    if (!layer || !meterLayer() || !meter)
        return;
    const QRectF bounds = layer->bounds();
    const double ruler = pointSizeForSizeName(meter->rulerSize());
    // With bounds 240 high and a ruler of 20, the meter layer takes 0 to 220 and the ruler 220 to
    // 240. The max keeps the height from going negative when the view is shorter than the ruler.
    meterLayer()->setFrame(QRectF(0, 0, bounds.width(), std::max(bounds.height() - ruler, 0.0)));
    const QRectF area(QPointF(0, 0), meterLayer()->bounds().size());
    gridLayer_->setFrame(area);
    placeOverlays(area);
    const auto &lanes = traceLayers_.layers();
    for (quint64 i = 0; i < lanes.size(); ++i)
        lanes[i]->setFrame(
            OscilloscopeMeterViewController::laneFrame(area, i, lanes.size(), meter->isDisplaySeparate()));
    rulerLayer_->setHidden(ruler <= 0);
    rulerLayer_->setFrame(QRectF(0, bounds.height() - ruler, bounds.width(), ruler));
    // One entry is drawn per point, so the width in points is also the number of entries the
    // traces are asked to show.
    meter->setWidth(area.width());
}

void WaveformMeterViewController::updateWithDuration(double)
{
    for (const auto &layer : traceLayers_.layers())
        layer->update();
}

void WaveformMeterViewController::updateContentsScale()
{
    const double scale = view() ? view()->devicePixelRatioF() : 1.0;
    if (gridLayer_)
        gridLayer_->setGridContentsScale(scale);
    for (ZEPLayer *layer : {static_cast<ZEPLayer *>(labelsLayer().get()), static_cast<ZEPLayer *>(rulerLayer_.get()),
                            static_cast<ZEPLayer *>(crosshairsLayer().get())})
        if (layer)
            layer->setContentsScale(scale);
}

double WaveformMeterViewController::pointsPerSecond() const
{
    const WaveformMeter *meter = waveform();
    // At 48000 Hz and 480 frames per entry, 100 entries and so 100 points pass per second.
    return meter ? meter->sampleRate() / double(meter->framesPerEntry()) : 0.0;
}

std::vector<double> WaveformMeterViewController::gridPositions() const
{
    const WaveformMeter *meter = waveform();
    if (!meter)
        return {};
    const quint64 count = meter->countOfTraces();
    const bool rectified = meter->isRectified();
    // A single rectified lane, or rectified traces overlaid, get no line because their base is the
    // bottom edge.
    if (!meter->isDisplaySeparate() || count == 1)
        return rectified ? std::vector<double>{} : std::vector<double>{0.5};
    // Each lane's centre, or its bottom when rectified, from the top lane down.
    std::vector<double> positions;
    // Four lanes of 0.25 give centres at 0.875, 0.625, 0.375 and 0.125, or bottoms at 0.75, 0.5,
    // 0.25 and 0 when rectified.
    const double lane = count ? 1.0 / double(count) : 0.0;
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
    const double width = crosshairsLayer() ? crosshairsLayer()->bounds().width() : 0.0;
    // The right edge is time 0 and time grows to the left: at 100 points per second, x = 380 in a
    // width of 480 reads 1 s.
    return perSecond > 0 ? (width - x) / perSecond : 0.0;
}

float WaveformMeterViewController::decibelsForPosition(double y) const noexcept
{
    const WaveformMeter *meter = waveform();
    const double height = crosshairsLayer() ? crosshairsLayer()->bounds().height() : 0.0;
    if (!meter || !(height > 0))
        return 0;
    double r = y / height;
    const quint64 count = meter->countOfTraces();
    const bool lanes = meter->isDisplaySeparate() && count > 1;
    // The fraction of the way up the lane that p falls in: with 4 lanes, p = 0.625 is 2.5 lanes up
    // and gives 0.5.
    const auto withinLane = [count](double p) { return p * double(count) - std::floor(p * double(count)); };
    // At the very top r is 1 and withinLane would give 0, the bottom of a lane, so 1 is kept. The
    // centred case needs no such test, since 2 * 0 - 1 is -1, the same magnitude as the top.
    if (meter->isRectified())
        r = lanes && r < 1 ? withinLane(r) : r;
    else
        r = lanes ? 2 * withinLane(r) - 1 : 2 * r - 1;
    // Dividing by 32^zoom undoes the magnification. In one centred lane at zoom 0, three quarters
    // up gives r = 0.5, which reads -6.02 dB on the linear scale or 60 * (0.5 - 1) = -30 dB on the
    // logarithmic one.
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
    return ZEPStringWithFormat(QStringLiteral("%.2f"), std::fabs(timeForPosition(x2) - timeForPosition(x1)));
}

QString WaveformMeterViewController::stringForDeltaY1Position(double y1, double y2) const
{
    return ZEPStringWithFormat(QStringLiteral("Δ %.1f"),
                               double(std::fabs(decibelsForPosition(y2) - decibelsForPosition(y1))));
}
