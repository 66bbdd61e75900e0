#include "meters/spectrum/SpectrogramMeterRulerLayers.h"

#include "foundation/ZEPFormat.h"
#include "meters/layers/FrequencyScale.h"
#include "meters/layers/LayerText.h"
#include "meters/layers/RulerLabelSpacing.h"
#include "meters/spectrum/SpectrogramMeter.h"
#include "meters/spectrum/SpectrogramScale.h"
#include "ui/ZEPLayerGeometry.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>
#include <limits>

namespace {

const QColor spectrogramRulerGrey = QColor::fromRgbF(0.5f, 0.5f, 0.5f);

} // namespace

void SpectrogramMeterVerticalRulerLayer::setMeter(const SpectrogramMeter *meter)
{
    meter_ = meter;
    setNeedsDisplay();
}

std::vector<SpectrogramRulerLabel> SpectrogramMeterVerticalRulerLayer::placedLabels() const
{
    const double width = bounds().width();
    const double height = bounds().height();
    if (!meter_ || !meter_->showGrid() || width <= 3)
        return {};
    const double minimum = meter_->minimumFrequency();
    const double maximum = meter_->maximumFrequency();
    if (!FrequencyScale::isUsableRange(minimum, maximum))
        return {};
    const QFont font = LayerText::systemFont(width - 3);
    RulerLabelSpacing spacing;
    std::vector<SpectrogramRulerLabel> placed;
    for (const auto &mark : SpectrogramScale::frequencyMarks) {
        const QString text = QString::fromLatin1(mark.text);
        const double textWidth = LayerText::size(text, font).width();
        const double start =
            SpectrogramScale::logPosition(double(mark.frequency), minimum, maximum) * height - textWidth / 2;
        if (spacing.place(start, textWidth))
            placed.push_back({text, start});
    }
    return placed;
}

void SpectrogramMeterVerticalRulerLayer::draw(QPainter &painter)
{
    const auto placed = placedLabels();
    if (placed.empty())
        return;
    const double width = bounds().width();
    const QFont font = LayerText::systemFont(width - 3);
    painter.setFont(font);
    painter.setPen(spectrogramRulerGrey);
    // Upright first, then a quarter turn anticlockwise about the strip's
    // bottom right corner: the text reads upward along the picture's edge.
    painter.setTransform(ZEPLayerGeometry::flipVertically(bounds()), true);
    painter.translate(width, bounds().height());
    painter.rotate(-90);
    const double baseline = -0.5 - QFontMetricsF(font).descent();
    for (const SpectrogramRulerLabel &label : placed)
        painter.drawText(QPointF(std::trunc(label.start) + 0.5, baseline), label.text);
}

void SpectrogramMeterHorizontalRulerLayer::setMeter(const SpectrogramMeter *meter)
{
    meter_ = meter;
    setNeedsDisplay();
}

void SpectrogramMeterHorizontalRulerLayer::placeAtTop(const QRectF &superBounds, double size)
{
    if (size > 0)
        setFrame(QRectF(0, superBounds.bottom() - size, superBounds.width(), size));
    else
        setFrame(QRectF(0, superBounds.bottom(), superBounds.width(), bounds().height()));
    setNeedsDisplay();
}

std::vector<SpectrogramRulerLabel> SpectrogramMeterHorizontalRulerLayer::placedLabels() const
{
    const double height = bounds().height();
    if (!meter_ || !meter_->showGrid() || height <= 3)
        return {};
    const QFont font = LayerText::systemFont(height - 3);
    const double perSecond = SpectrogramScale::pointsPerSecond(meter_->sampleRate(), meter_->speed());
    double last = double(std::numeric_limits<float>::max());
    std::vector<SpectrogramRulerLabel> placed;
    for (const SpectrogramScale::TimeMark &mark : SpectrogramScale::timeMarks(bounds().width(), perSecond)) {
        QString text = ZEPStringWithFormat(QStringLiteral("%lus"), mark.seconds);
        const double textWidth = LayerText::size(text, font).width();
        const double left = mark.centre - textWidth / 2;
        if (left + textWidth >= last - RulerLabelSpacing::clearance)
            continue;
        last = left;
        placed.push_back({std::move(text), left});
    }
    return placed;
}

void SpectrogramMeterHorizontalRulerLayer::draw(QPainter &painter)
{
    const auto placed = placedLabels();
    if (placed.empty())
        return;
    const QFont font = LayerText::systemFont(bounds().height() - 3);
    painter.setFont(font);
    painter.setPen(spectrogramRulerGrey);
    painter.setTransform(ZEPLayerGeometry::flipVertically(bounds()), true);
    const double baseline = bounds().height() - 0.5 - QFontMetricsF(font).descent();
    for (const SpectrogramRulerLabel &label : placed)
        painter.drawText(QPointF(std::trunc(label.start) + 0.5, baseline), label.text);
}
