/*
 * Places and draws the labels of the spectrogram's two rulers: frequencies running up the side and
 * seconds along the top. In both, placedLabels() computes the texts and positions from the meter
 * and the layer's bounds, and draw() only paints the result. No meter, a hidden grid or a strip of
 * 3 points or less gives no labels.
 */
#include "meters/spectrum/SpectrogramMeterRulerLayers.h"

#include "foundation/ZEPFormat.h"
#include "meters/layers/FrequencyScale.h"
#include "meters/layers/LayerText.h"
#include "meters/layers/RulerLabelSpacing.h"
#include "meters/spectrum/SpectrogramMeter.h"
#include "meters/spectrum/SpectrogramScale.h"

#include <QPainter>

#include <cmath>
#include <limits>

void SpectrogramMeterVerticalRulerLayer::setMeter(const SpectrogramMeter *meter)
{
    meter_ = meter;
    setNeedsDisplay();
}

std::vector<RulerLabel> SpectrogramMeterVerticalRulerLayer::placedLabels() const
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
    std::vector<RulerLabel> placed;
    for (const auto &mark : SpectrogramScale::frequencyMarks) {
        const QString text = QString::fromLatin1(mark.text);
        const double textWidth = LayerText::size(text, font).width();
        // The text runs upward, so its width is measured along the height and half of it centres
        // the label on the mark. A mark halfway up 300 points with a 20-point text starts at 140.
        const double start =
            SpectrogramScale::logPosition(double(mark.frequency), minimum, maximum) * height - textWidth / 2;
        // `spacing` lives across the loop, so a label is judged against those before it; a refused
        // one is left out.
        if (spacing.place(start, textWidth))
            placed.push_back({text, start});
    }
    return placed;
}

void SpectrogramMeterVerticalRulerLayer::draw(QPainter &painter)
{
    const auto placed = placedLabels();
    if (!placed.empty())
        RulerText::drawUpward(painter, bounds(), bounds().width() - 3, placed);
}

void SpectrogramMeterHorizontalRulerLayer::setMeter(const SpectrogramMeter *meter)
{
    meter_ = meter;
    setNeedsDisplay();
}

void SpectrogramMeterHorizontalRulerLayer::placeAtTop(const QRectF &superBounds, double size)
{
    // The larger y is the top edge: in bounds 320 high, a size of 20 covers 300 to 320. With no
    // size the strip keeps its height but lies just beyond that edge.
    if (size > 0)
        setFrame(QRectF(0, superBounds.bottom() - size, superBounds.width(), size));
    else
        setFrame(QRectF(0, superBounds.bottom(), superBounds.width(), bounds().height()));
    setNeedsDisplay();
}

std::vector<RulerLabel> SpectrogramMeterHorizontalRulerLayer::placedLabels() const
{
    const double height = bounds().height();
    if (!meter_ || !meter_->showGrid() || height <= 3)
        return {};
    const QFont font = LayerText::systemFont(height - 3);
    const double perSecond = SpectrogramScale::pointsPerSecond(meter_->sampleRate(), meter_->speed());
    // Labels are accepted from right to left and `last` is the left edge of the latest one. The
    // huge start value lets the first label through.
    double last = double(std::numeric_limits<float>::max());
    std::vector<RulerLabel> placed;
    for (const SpectrogramScale::TimeMark &mark : SpectrogramScale::timeMarks(bounds().width(), perSecond)) {
        QString text = ZEPStringWithFormat(QStringLiteral("%lus"), mark.seconds);
        const double textWidth = LayerText::size(text, font).width();
        const double left = mark.centre - textWidth / 2;
        // With `last` at 200 and a clearance of 4, a label ending at 196 is dropped and one ending
        // at 195 stays. A dropped label leaves `last` as it was.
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
    if (!placed.empty())
        RulerText::drawAlong(painter, bounds(), bounds().height() - 3, placed);
}
