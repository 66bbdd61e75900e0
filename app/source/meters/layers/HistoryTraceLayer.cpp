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

#include <cmath>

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

} // namespace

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

    if (fill != HistoryTrace::Names::fills.first()) {
        for (quint64 i = 0; i < count; ++i) {
            const float entry = entries.displayEntry(i);
            const double position = axis_.positionForEntry(entry);
            if (!std::isfinite(position))
                continue;
            QColor top = historyColor(gradient.get(), axis_.gradientLevelForEntry(entry), plain);
            QColor bottom = top;
            if (fill == QLatin1String("translucent")) {
                top.setAlphaF(top.alphaF() * 0.5f);
                bottom = top;
            } else if (fill == QLatin1String("faded")) {
                top.setAlphaF(float(std::clamp(position, 0.0, 1.0)));
                bottom.setAlphaF(0);
            }
            const qreal x = qreal(i) + 0.5;
            QLinearGradient column(x, position * height, x, 0);
            column.setColorAt(0, top);
            column.setColorAt(1, bottom);
            painter.setPen(QPen(QBrush(column), 1));
            painter.drawLine(QPointF(x, position * height), QPointF(x, 0));
        }
    }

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
