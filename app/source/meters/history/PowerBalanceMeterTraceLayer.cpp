/*
 * Draws a trace's balance entries as bars that grow up or down from the layer's centre. `draw`
 * asks the axis for each entry's height, collects the bars and paints them in one call with the
 * trace's colour. A trace of another type gives no entries and draws nothing.
 */
#include "meters/history/PowerBalanceMeterTraceLayer.h"

#include "meters/history/PowerBalanceMeterTrace.h"
#include "meters/layers/history/HistoryAxis.h"

#include <QPainter>

#include <cmath>
#include <vector>

PowerBalanceMeterTraceLayer::PowerBalanceMeterTraceLayer(const HistoryAxis &axis)
    : HistoryTraceLayer(axis, Marker::None)
{
}

PowerBalanceMeterTraceLayer::~PowerBalanceMeterTraceLayer() = default;

void PowerBalanceMeterTraceLayer::update()
{
    redrawIfChanged(false);
}

const HistoryEntries *PowerBalanceMeterTraceLayer::shownEntries() const
{
    const auto *balance = dynamic_cast<const PowerBalanceMeterTrace *>(trace().get());
    return balance ? &balance->history() : nullptr;
}

void PowerBalanceMeterTraceLayer::draw(QPainter &painter)
{
    const auto *balance = dynamic_cast<const PowerBalanceMeterTrace *>(trace().get());
    if (!balance)
        return;
    const HistoryEntries &entries = balance->history();
    // Entry i fills x from i to i + 1, so no more entries fit than the layer is points wide.
    const quint64 count = std::min(entries.displayCount(), quint64(std::max(0.0, bounds().width())));
    const qreal height = bounds().height();
    const qreal centre = height / 2;
    // A bar is at least one device pixel tall, so a balance of 0 (the same
    // power on both signals) shows as a line on the centre, not as nothing.
    const qreal pixelsPerUnit = std::abs(painter.deviceTransform().m22());
    const qreal pixel = pixelsPerUnit > 0 ? 1 / pixelsPerUnit : 1;
    // The lower edge of the device pixel the centre falls in. At scale 1 and a height of 101 the
    // centre is 50.5, and the pixel runs from 50 to 51.
    const qreal centrePixel = std::floor(centre * pixelsPerUnit) * pixel;
    std::vector<QRectF> bars;
    bars.reserve(count);
    for (quint64 i = 0; i < count; ++i) {
        const double position = axis().positionForEntry(entries.displayEntry(i));
        // An entry without a finite position leaves its column empty; the others keep their
        // places.
        if (!std::isfinite(position))
            continue;
        // Cut at the layer's edges, however far the zoom reaches.
        const qreal top = std::clamp(position * height, -1.0, height + 1);
        qreal low = std::min(centre, top);
        qreal high = std::max(centre, top);
        if (high - low < pixel) {
            // The short bar is extended to take in the centre pixel, not replaced by it, so its
            // own extent stays covered.
            low = std::min(low, centrePixel);
            high = std::max(high, centrePixel + pixel);
        }
        bars.emplace_back(QPointF(qreal(i), low), QPointF(qreal(i + 1), high));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(balance->color());
    painter.drawRects(bars.data(), int(bars.size()));
}
