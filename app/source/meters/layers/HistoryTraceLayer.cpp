#include "meters/layers/HistoryTraceLayer.h"

#include "meters/layers/HistoryAxis.h"
#include "meters/layers/HistoryTrace.h"
#include "meters/layers/IndicatorLayer.h"
#include "meters/layers/TraceAppearance.h"
#include "meters/model/HistoryEntries.h"
#include "meters/model/MeterTrace.h"
#include "meters/settings/Gradient.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

HistoryTraceLayer::HistoryTraceLayer(const HistoryAxis &axis) : HistoryTraceLayer(axis, Marker::Shown) {}

HistoryTraceLayer::HistoryTraceLayer(const HistoryAxis &axis, Marker marker) : axis_(axis)
{
    if (marker == Marker::None)
        return;
    indicator_ = std::make_shared<IndicatorLayer>();
    addSublayer(indicator_);
}

HistoryTraceLayer::~HistoryTraceLayer() = default;

void HistoryTraceLayer::setTrace(const std::shared_ptr<MeterTrace> &trace)
{
    if (trace == trace_)
        return;
    observations_.clear();
    trace_ = trace;
    if (!trace_)
        return;
    setHidden(trace_->isHidden());
    observations_.observe(*trace_, MeterTrace::Key::hidden,
                          [this](const ZEPObservedChange &) { setHidden(trace_ && trace_->isHidden()); });
}

void HistoryTraceLayer::update()
{
    const auto *history = dynamic_cast<const HistoryTrace *>(trace_.get());
    if (!history)
        return;
    // A faded fill on a transparent layer masks what it drew: it needs
    // the layer's own image.
    setPaintsOnFrame(history->fill() != QLatin1String("faded") || backgroundColor().alpha() != 0);
    setNeedsDisplay();
    if (!indicator_)
        return;
    const float newest = history->history().newestEntry();
    const double position = axis_.positionForEntry(newest);
    if (!std::isfinite(position))
        return;
    indicator_->setPosition({bounds().right() + IndicatorLayer::width / 2, position * bounds().height()});
    if (const auto *graded = dynamic_cast<const MeterTraceGradientProvider *>(trace_.get())) {
        if (const std::shared_ptr<Gradient> gradient = graded->gradient())
            indicator_->setFillColor(gradient->colorForLevel(newest));
    } else if (const auto *coloured = dynamic_cast<const MeterTraceColorProvider *>(trace_.get())) {
        indicator_->setFillColor(coloured->color());
    }
}

namespace {

// A trace without a gradient draws in its own colour, else in white.
QColor historyColor(const Gradient *gradient, float level, const QColor &plain)
{
    if (!gradient)
        return plain;
    double red = 0, green = 0, blue = 0, alpha = 0;
    gradient->getColorRed(red, green, blue, alpha, level);
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}

// The stretch a one-point line from the bottom to `top` covers with its
// square caps: half a point beyond both ends.
QRectF columnRect(quint64 column, qreal top)
{
    return QRectF(qreal(column), std::min(top, 0.0) - 0.5, 1, std::abs(top) + 1);
}

// One column of a faded fill on its own: from `top` in the colour at the
// alpha given down to nothing at the bottom.
void fadeColumn(QPainter &painter, quint64 column, qreal top, QColor color, qreal topAlpha)
{
    const qreal x = qreal(column) + 0.5;
    QColor bottom = color;
    color.setAlphaF(float(topAlpha));
    bottom.setAlphaF(0);
    QLinearGradient gradient(x, top, x, 0);
    gradient.setColorAt(0, color);
    gradient.setColorAt(1, bottom);
    painter.fillRect(columnRect(column, top), QBrush(gradient));
}

} // namespace

/*
    Each column is one flat rectangle in its entry's colour, from the bottom
    to the entry. A faded column fades from the alpha of its height (0 at
    the bottom of the layer, 1 at the top) to nothing at the bottom: its
    alpha at every height is that height's share of the layer's, the same
    in every column, so the columns are drawn opaque on the transparent
    image and one gradient fades them all. Columns above the top, and the
    fill of a layer with a background, fade one by one.
*/
void HistoryTraceLayer::drawFill(QPainter &painter, const FillColumns &columns)
{
    const qreal height = bounds().height();
    const bool faded = columns.fill == QLatin1String("faded");
    const bool translucent = columns.fill == QLatin1String("translucent");
    const bool fadeTogether = faded && backgroundColor().alpha() == 0 && height > 0;
    std::vector<std::pair<quint64, qreal>> alone; // faded columns drawn on their own
    for (quint64 i = 0; i < columns.count; ++i) {
        const float entry = columns.entries.displayEntry(i);
        const double position = axis_.positionForEntry(entry);
        if (!std::isfinite(position))
            continue;
        QColor color = historyColor(columns.gradient, axis_.gradientLevelForEntry(entry), columns.plain);
        if (faded && (!fadeTogether || position > 1)) {
            alone.emplace_back(i, position);
            continue;
        }
        if (translucent)
            color.setAlphaF(color.alphaF() * 0.5f);
        else if (faded)
            color.setAlphaF(1);
        painter.fillRect(columnRect(i, position * height), color);
    }
    if (fadeTogether) {
        QLinearGradient fade(0, 0, 0, height);
        fade.setColorAt(0, Qt::transparent);
        fade.setColorAt(1, Qt::black);
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.fillRect(QRectF(0, -1, qreal(columns.count) + 1, height + 2), QBrush(fade));
        painter.restore();
    }
    for (const auto &[column, position] : alone) {
        const float entry = columns.entries.displayEntry(column);
        const QColor color = historyColor(columns.gradient, axis_.gradientLevelForEntry(entry), columns.plain);
        fadeColumn(painter, column, position * height, color, std::clamp(position, 0.0, 1.0));
    }
}

void HistoryTraceLayer::draw(QPainter &painter)
{
    const auto *history = dynamic_cast<const HistoryTrace *>(trace_.get());
    if (!history)
        return;
    const auto *graded = dynamic_cast<const MeterTraceGradientProvider *>(trace_.get());
    const std::shared_ptr<Gradient> gradient = graded ? graded->gradient() : nullptr;
    const auto *coloured = dynamic_cast<const MeterTraceColorProvider *>(trace_.get());
    const QColor plain = coloured ? coloured->color() : QColor(Qt::white);
    const HistoryEntries &entries = history->history();
    const quint64 count = std::min(entries.displayCount(), quint64(std::max(0.0, bounds().width())));
    const qreal height = bounds().height();
    const QString fill = history->fill();
    painter.setRenderHint(QPainter::Antialiasing);

    if (fill != HistoryTrace::Names::fills.first())
        drawFill(painter, {entries, count, gradient.get(), plain, fill});

    const qreal lineWidth = history->lineWidth();
    bool drawing = false;
    QPointF last;
    for (quint64 i = 0; i < count; ++i) {
        const float entry = entries.displayEntry(i);
        const double position = axis_.positionForEntry(entry);
        if (!std::isfinite(position)) {
            drawing = false;
            continue;
        }
        const QPointF point(qreal(i) + 0.5, position * height);
        if (drawing) {
            painter.setPen(QPen(historyColor(gradient.get(), axis_.gradientLevelForEntry(entry), plain), lineWidth));
            painter.drawLine(last, point);
        }
        last = point;
        drawing = true;
    }
}
