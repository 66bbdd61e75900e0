/*
 * Fits the shared scrolling history to the correlation axis and to two orientations. Layout turns
 * the trace area and rulers, sets their frames, and passes the trace area's length along time to
 * the meter as its history length, which the traces then read when they show their values. The
 * position methods map correlation to height and time to width in the area's unturned coordinates,
 * so the same formulas serve both orientations. Without a correlation meter, the rates, times and
 * ruler thickness fall back to 0.
 */
#include "meters/timedomain/correlation/CorrelationMeterViewController.h"

#include "meters/layers/history/HistoryGridLayer.h"
#include "meters/layers/history/HistoryRulerLayer.h"
#include "meters/layers/history/HistoryTrace.h"
#include "meters/layers/history/HistoryTraceLayer.h"
#include "meters/layers/labels/CrosshairsLayer.h"
#include "meters/layers/labels/LabelsLayer.h"
#include "meters/model/MeterFunctions.h"
#include "meters/timedomain/correlation/CorrelationMeter.h"
#include "ui/layers/ZEPLayerGeometry.h"
#include "ui/layers/ZEPLayerView.h"

#include <algorithm>

REGISTER_METER_VIEW_CONTROLLER(CorrelationMeterViewController)

const CorrelationMeter *CorrelationMeterViewController::correlationMeter() const
{
    return dynamic_cast<const CorrelationMeter *>(meter());
}

CorrelationMeterViewController::VerticalLayout CorrelationMeterViewController::verticalLayout(const QSizeF &size,
                                                                                              double ruler) noexcept
{
    const double w = size.width();
    const double h = size.height();
    // Lengths below nothing are nothing: a small window shows no history.
    const auto length = [](double value) { return std::max(0.0, value); };
    // In a 480 by 240 view with 20-point rulers, the time ruler is 20 by 220 at x = 460 and the
    // correlation ruler 460 by 20 at y = 220. The trace area fills the rest, less `markerWidth` at
    // the bottom, and the 20-point corner at the top right stays free.
    return {{0, markerWidth, length(w - ruler), length(h - ruler - markerWidth)},
            {w - ruler, 0, ruler, length(h - ruler)},
            {0, h - ruler, length(w - ruler), ruler}};
}

CorrelationMeterViewController::~CorrelationMeterViewController()
{
    // Called here because a call from the base destructor would no longer reach this class's
    // override, which also takes the labels out of the view.
    destroyLayers();
}

void CorrelationMeterViewController::createLayers()
{
    HistoryViewController::createLayers();
    // "-1" starts at the bottom, "+1" ends at the top.
    if (levelRulerLayer())
        levelRulerLayer()->setKeepsLevelLabelsInside(true);
    if (view() && labelsLayer())
        view()->layer()->addSublayer(labelsLayer());
}

void CorrelationMeterViewController::destroyLayers()
{
    // The labels hang on the view's own layer rather than in the trace area, so they are taken out
    // separately, before the base destroys its layers.
    if (labelsLayer())
        labelsLayer()->removeFromSuperlayer();
    HistoryViewController::destroyLayers();
}

void CorrelationMeterViewController::layoutSublayersOfLayer(ZEPLayer *layer)
{
    const CorrelationMeter *correlation = correlationMeter();
    const bool vertical = correlation && correlation->isVertical();
    // Clockwise: the newest end goes down, +1 to the right.
    const QTransform turn = vertical ? ZEPLayerGeometry::quarterTurn(3) : QTransform();
    // The transform is set on each pass, before the frames, so returning to horizontal puts the
    // identity back instead of leaving the layers turned.
    for (ZEPLayer *turned : {meterLayer().get(), static_cast<ZEPLayer *>(levelRulerLayer().get()),
                             static_cast<ZEPLayer *>(timeRulerLayer().get())})
        if (turned)
            turned->setTransform(turn);
    if (!vertical || !layer || !meterLayer())
        HistoryViewController::layoutSublayersOfLayer(layer);
    else
        layoutVertically(*layer);
    // Taken from the finished trace area, so this must follow either layout.
    if (labelsLayer() && meterLayer())
        labelsLayer()->setFrame(meterLayer()->frame());
}

void CorrelationMeterViewController::layoutVertically(ZEPLayer &layer)
{
    const double ruler = rulerThickness();
    const VerticalLayout layout = verticalLayout(layer.bounds().size(), ruler);
    meterLayer()->setFrame(layout.meterArea);
    // Sublayers live in the turned layer's own coordinates, so they take its bounds, not its
    // frame: width runs along time and height along correlation.
    const QRectF area = meterLayer()->bounds();
    gridLayer()->setFrame(area);
    for (const auto &traceLayer : traceLayers())
        traceLayer->setFrame(area);
    crosshairsLayer()->setFrame(area);
    levelRulerLayer()->setHidden(ruler <= 0);
    timeRulerLayer()->setHidden(ruler <= 0);
    levelRulerLayer()->setFrame(layout.correlationRuler);
    levelRulerLayer()->setTraceAreaHeight(area.height());
    timeRulerLayer()->setFrame(layout.timeRuler);
    traceAreaWidthDidChange(area.width());
}

double CorrelationMeterViewController::positionForEntry(float entry) const
{
    // Maps -1 to 0, 0 to 0.5 and +1 to 1.
    const double position = (double(entry) + 1) / 2;
    const double height = meterLayer() ? meterLayer()->bounds().height() : 0.0;
    // Half the widest line and the one-point border inside either end.
    double widest = 0;
    // The widest line among all the traces sets one inset for them all, so equal values in
    // different traces land at the same height.
    if (meter())
        for (const auto &trace : meter()->traces())
            if (const auto *history = dynamic_cast<const HistoryTrace *>(trace.get()))
                widest = std::max(widest, history->lineWidth());
    // With a widest line of 2 and a height of 200 the inset is 0.01, so +1 is drawn at 0.99, or
    // 198 points up.
    const double inset = (widest / 2 + 1) / height;
    // A height of 0 makes the inset infinite; the test also ensures the lower clamp bound stays
    // below the upper one.
    if (!(inset < 0.5))
        return position;
    return std::clamp(position, inset, 1 - inset);
}

double CorrelationMeterViewController::pointsPerSecond() const
{
    const CorrelationMeter *correlation = correlationMeter();
    return correlation ? correlation->sampleRate() / double(correlation->framesPerEntry()) : 0.0;
}

std::vector<HistoryAxis::Label> CorrelationMeterViewController::rulerLabels() const
{
    // The middle first; the ends together or not at all.
    return {{QStringLiteral("-1"), 0, 0}, {QStringLiteral("0"), 0.5, 1}, {QStringLiteral("+1"), 1, 0}};
}

bool CorrelationMeterViewController::showsGrid() const
{
    const CorrelationMeter *correlation = correlationMeter();
    return correlation && correlation->showGrid();
}

double CorrelationMeterViewController::timeForPosition(double x) const
{
    const double perSecond = pointsPerSecond();
    const double width = crosshairsLayer() ? crosshairsLayer()->bounds().width() : 0.0;
    // Age counts back from the right edge: at 100 points per second and a width of 460, x = 260 is
    // 2 s old.
    return perSecond > 0 ? (width - x) / perSecond : 0.0;
}

float CorrelationMeterViewController::levelForPosition(double y) const
{
    const double height = crosshairsLayer() ? crosshairsLayer()->bounds().height() : 0.0;
    // Reverses the plain mapping of `positionForEntry`, without its inset: 150 of 200 points reads
    // 0.5.
    return height > 0 ? float(y / height * 2 - 1) : 0.0f;
}

double CorrelationMeterViewController::rulerThickness() const
{
    const CorrelationMeter *correlation = correlationMeter();
    return correlation ? pointSizeForSizeName(correlation->rulerSize()) : 0.0;
}

QStringList CorrelationMeterViewController::displayKeys() const
{
    return {CorrelationMeter::Key::showGrid, CorrelationMeter::Key::rulerSize, CorrelationMeter::Key::speed,
            CorrelationMeter::Key::vertical};
}

void CorrelationMeterViewController::traceAreaWidthDidChange(double width)
{
    // One value is shown per point, so an area 460 points long asks for 460 values.
    if (auto *correlation = dynamic_cast<CorrelationMeter *>(meter()))
        correlation->setHistoryLength(width);
}
