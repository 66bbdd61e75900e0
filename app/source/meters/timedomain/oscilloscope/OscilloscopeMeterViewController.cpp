/*
 * Lays out the ruler, grid and trace lanes of the oscilloscope and translates crosshair positions
 * into times and levels. Changes to the ruler size, the lane mode or the traces only request a
 * layout; the layout pass then places every layer and reports the plot's width back to the meter.
 * The trace layers are refreshed separately, from the periodic update. The readouts undo the
 * scaling used for drawing, so the zoom factors 4 and 32 must stay the same here, in the ruler and
 * in the trace layer.
 */
#include "meters/timedomain/oscilloscope/OscilloscopeMeterViewController.h"

#include "foundation/text/ZEPFormat.h"
#include "meters/layers/labels/CrosshairsLayer.h"
#include "meters/model/MeterFunctions.h"
#include "meters/timedomain/oscilloscope/OscilloscopeMeter.h"
#include "meters/timedomain/oscilloscope/OscilloscopeMeterGridLayer.h"
#include "meters/timedomain/oscilloscope/OscilloscopeMeterRulerLayer.h"
#include "meters/timedomain/oscilloscope/OscilloscopeMeterTrace.h"
#include "meters/timedomain/oscilloscope/OscilloscopeMeterTraceLayer.h"
#include "ui/layers/ZEPLayerView.h"

#include <algorithm>
#include <cmath>

REGISTER_METER_VIEW_CONTROLLER(OscilloscopeMeterViewController)

OscilloscopeMeterViewController::OscilloscopeMeterViewController() = default;

OscilloscopeMeterViewController::~OscilloscopeMeterViewController()
{
    // During this destructor virtual calls still reach this class's overrides, such as
    // destroyFamilyLayers; in the base's destructor they no longer would.
    destroyLayers();
}

OscilloscopeMeter *OscilloscopeMeterViewController::oscilloscope() const noexcept
{
    return dynamic_cast<OscilloscopeMeter *>(meter());
}

// Only the settings that move or resize layers are observed here. The zooms need no layout, since
// the trace layers read them at each update and the ruler observes its own.
void OscilloscopeMeterViewController::observeMeter(Meter &meter, ZEPObservations &observations)
{
    observations.observe(meter, {OscilloscopeMeter::Key::rulerSize, OscilloscopeMeter::Key::displaySeparate},
                         [this](const ZEPObservedChange &) { relayout(); });
}

void OscilloscopeMeterViewController::tracesDidChange(const ZEPObservedChange &change)
{
    if (meterLayer())
        traceLayers_.follow(change, *meterLayer(), oscilloscope());
    relayout();
}

// The grid lies inside the meter layer and is covered by the plot area, while the ruler hangs on
// the root beside it. The ruler is therefore placed in the root's coordinates.
void OscilloscopeMeterViewController::createAxisLayers(ZEPLayer &root, ZEPLayer &meterLayer)
{
    gridLayer_ = std::make_shared<OscilloscopeMeterGridLayer>();
    gridLayer_->setMeter(oscilloscope());
    meterLayer.addSublayer(gridLayer_);
    rulerLayer_ = std::make_shared<OscilloscopeMeterRulerLayer>();
    rulerLayer_->setMeter(oscilloscope());
    root.addSublayer(rulerLayer_);
}

void OscilloscopeMeterViewController::createTraceLayers(ZEPLayer &meterLayer)
{
    if (OscilloscopeMeter *scope = oscilloscope())
        traceLayers_.add(scope->traces(), meterLayer, scope);
    updateContentsScale();
    relayout();
}

// The ruler is detached from its meter before it is released, which ends its observations even if
// something else still holds the layer. It is also taken off the root by hand, as it is not a
// child of the meter layer.
void OscilloscopeMeterViewController::destroyFamilyLayers()
{
    traceLayers_.removeAll();
    if (gridLayer_)
        gridLayer_->setMeter(nullptr);
    if (rulerLayer_) {
        rulerLayer_->setMeter(nullptr);
        rulerLayer_->removeFromSuperlayer();
    }
    gridLayer_.reset();
    rulerLayer_.reset();
}

// Only marks the root layer, so the frames change later, in layoutSublayersOfLayer. Without a view
// or a layer there is nothing to lay out.
void OscilloscopeMeterViewController::relayout()
{
    if (view() && view()->layer())
        view()->layer()->setNeedsLayout();
}

// The y axis runs upwards, so index 0 gets the highest lane. With a height of 300 and three lanes,
// the traces start at y = 200, 100 and 0. The test for a count of 0 guards the division.
QRectF OscilloscopeMeterViewController::laneFrame(const QRectF &bounds, quint64 index, quint64 count,
                                                  bool separate) noexcept
{
    if (!separate || count == 0)
        return bounds;
    const double lane = bounds.height() / double(count);
    return {bounds.left(), bounds.top() + bounds.height() - double(index + 1) * lane, bounds.width(), lane};
}

// The meter layer is sized first, because the area of the grid, overlays and lanes is read back
// from its bounds. With a height of 400 and a ruler of 15, the plot is 385 high and the ruler
// starts at y = 385. A view lower than the ruler gives a plot of height 0 rather than a negative
// one. The grid and ruler must exist whenever the meter layer does, as they are used unchecked.
void OscilloscopeMeterViewController::layoutSublayersOfLayer(ZEPLayer *layer)
{
    OscilloscopeMeter *scope = oscilloscope();
    if (!layer || !meterLayer() || !scope)
        return;
    const QRectF bounds = layer->bounds();
    const double ruler = pointSizeForSizeName(scope->rulerSize());
    meterLayer()->setFrame(QRectF(0, 0, bounds.width(), std::max(bounds.height() - ruler, 0.0)));
    const QRectF area(QPointF(0, 0), meterLayer()->bounds().size());
    gridLayer_->setFrame(area);
    placeOverlays(area);
    const auto &lanes = traceLayers_.layers();
    for (quint64 i = 0; i < lanes.size(); ++i)
        lanes[i]->setFrame(laneFrame(area, i, lanes.size(), scope->isDisplaySeparate()));
    // The ruler keeps its place at the top; without one it waits just above.
    rulerLayer_->setFrame(ruler > 0 ? QRectF(0, bounds.height() - ruler, bounds.width(), ruler)
                                    : QRectF(0, bounds.height(), bounds.width(), rulerLayer_->bounds().height()));
    rulerLayer_->setNeedsDisplay();
    // The meter gets the width of the plot just laid out, so it follows every resize.
    scope->setWidth(area.width());
}

// Each layer decides for itself whether its picture changed, so calling this on a steady signal is
// cheap in drawing. The duration is not used.
void OscilloscopeMeterViewController::updateWithDuration(double)
{
    for (const auto &layer : traceLayers_.layers())
        layer->update();
}

// The checks allow a call before the layers are created or after they are gone.
void OscilloscopeMeterViewController::updateContentsScale()
{
    if (gridLayer_ && view())
        gridLayer_->setBackingScale(view()->devicePixelRatioF());
    if (rulerLayer_)
        rulerLayer_->setNeedsDisplay();
}

bool OscilloscopeMeterViewController::isFrequencyGrid() const noexcept
{
    const OscilloscopeMeter *scope = oscilloscope();
    return scope && scope->gridType() == QLatin1String("frequency");
}

// Uses the same formula as the ruler's labels, so a crosshair on a tick reads the label's value.
// Without a usable sample rate the result is 0.
double OscilloscopeMeterViewController::timeForPosition(double x) const noexcept
{
    const OscilloscopeMeter *scope = oscilloscope();
    if (!scope || !(scope->sampleRate() > 0))
        return 0;
    return x / scope->sampleRate() / std::pow(4.0, scope->zoomHorizontal());
}

// The height is turned into a sample value between -1 and 1, then the vertical zoom is divided
// out. At zoom 0 and a height of 400, y = 300 gives p = 0.75 and v = 0.5, about -6.02 dB; at zoom
// 1 the same place reads about -36.12 dB. The sign of v is dropped, so places equally far above
// and below the middle read alike, and the middle itself gives minus infinity.
double OscilloscopeMeterViewController::decibelsForPosition(double y) const noexcept
{
    const OscilloscopeMeter *scope = oscilloscope();
    const double height = crosshairsLayer() ? crosshairsLayer()->bounds().height() : 0;
    if (!scope || !(height > 0))
        return 0;
    double p = y / height;
    const quint64 count = scope->countOfTraces();
    // With separate lanes only the position within the lane counts: of two lanes in a height of
    // 400, y = 350 gives 1.75, so p = 0.75. A lane's upper edge falls to p = 0 of the next, which
    // reads the same level because the sign is dropped.
    if (count > 1 && scope->isDisplaySeparate()) {
        const double lanes = p * double(count);
        p = lanes - std::floor(lanes);
    }
    const double v = 2 * p - 1;
    return 20 * std::log10(std::fabs(v / std::pow(32.0, scope->zoomVertical())));
}

QString OscilloscopeMeterViewController::stringForXUnits() const
{
    return isFrequencyGrid() ? QStringLiteral("Hz") : QStringLiteral("ms");
}

QString OscilloscopeMeterViewController::stringForYUnits() const
{
    return QStringLiteral("dB");
}

QString OscilloscopeMeterViewController::stringForXPosition(double x) const
{
    const double t = timeForPosition(x);
    return isFrequencyGrid() ? ZEPStringWithFormat(QStringLiteral("%.1f"), 1.0 / t)
                             : ZEPStringWithFormat(QStringLiteral("%.2f"), 1000.0 * t);
}

QString OscilloscopeMeterViewController::stringForYPosition(double y) const
{
    return ZEPStringWithFormat(QStringLiteral("%+.2f"), decibelsForPosition(y));
}

// The times are subtracted before the inverse is taken, so the frequency is that of a period
// spanning the two positions. Positions at 5 ms and 7.5 ms give 2.5 ms or 400 Hz, not the
// difference between 200 Hz and 133.3 Hz.
QString OscilloscopeMeterViewController::stringForDeltaX1Position(double x1, double x2) const
{
    const double d = std::fabs(timeForPosition(x2) - timeForPosition(x1));
    return isFrequencyGrid() ? ZEPStringWithFormat(QStringLiteral("%.1f"), 1.0 / d)
                             : ZEPStringWithFormat(QStringLiteral("%.2f"), 1000.0 * d);
}

// The levels are subtracted in dB, so this is a ratio of the two heights: sample values of 0.5 and
// 0.25 differ by 6.0 at any vertical zoom.
QString OscilloscopeMeterViewController::stringForDeltaY1Position(double y1, double y2) const
{
    return ZEPStringWithFormat(QStringLiteral("Δ %.1f"), std::fabs(decibelsForPosition(y2) - decibelsForPosition(y1)));
}
