/*
 * Places and draws the labels of the frequency ruler and the time ruler. In both, placedLabels
 * measures the texts and decides which ones fit, and draw only paints that result, so an empty
 * list means an empty strip. The frequency ruler offers all its candidates to a shared choice,
 * while the time ruler chooses as it goes from right to left.
 */
#include "meters/spectrum/spectrogram/SpectrogramMeterRulerLayers.h"

#include "foundation/text/ZEPFormat.h"
#include "meters/layers/frequency/FrequencyScale.h"
#include "meters/layers/frequency/RulerLabelChoice.h"
#include "meters/layers/labels/LayerText.h"
#include "meters/spectrum/spectrogram/SpectrogramMeter.h"
#include "meters/spectrum/spectrogram/SpectrogramScale.h"

#include <QPainter>

#include <algorithm>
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
    // The text is 3 points smaller than the strip, so a strip of 3 points or less leaves no font
    // size.
    if (!meter_ || !meter_->showGrid() || width <= 3)
        return {};
    const double minimum = meter_->minimumFrequency();
    const double maximum = meter_->maximumFrequency();
    // The logarithmic positions below need a usable range.
    if (!FrequencyScale::isUsableRange(minimum, maximum))
        return {};
    const QFont font = LayerText::systemFont(width - 3);
    std::vector<RulerLabel> labels;
    std::vector<RulerLabelChoice::Offer> offers;
    for (const auto &mark : SpectrogramScale::frequencyMarks) {
        const double position = SpectrogramScale::logPosition(double(mark.frequency), minimum, maximum);
        // Written as a negation so that a position that is not a number is skipped too.
        if (!(position >= 0 && position <= 1))
            continue; // beyond the picture
        QString text = QString::fromLatin1(mark.text);
        const double textWidth = LayerText::size(text, font).width();
        // Centred on its line, but never cut by an end of the ruler.
        const double start = std::clamp(position * height - textWidth / 2, 0.0, std::max(0.0, height - textWidth));
        // Labels and offers must stay in step, one of each per mark, because the choice is made on
        // the offers and applied to the labels. On a strip 300 points high, a text 40 wide at
        // position 0.99 would start at 277 and is moved to 260. Where the text is longer than the
        // strip, the inner maximum keeps the clamp's upper bound from falling below its lower one.
        labels.push_back({std::move(text), start});
        offers.push_back({start, textWidth, RulerLabelChoice::decadeRank(double(mark.frequency))});
    }
    return RulerText::chosen(std::move(labels), offers, 0, height, RulerLabelChoice::Crowding::Even);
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
    // The y axis points up here, so the superlayer's top is the rectangle's bottom(). A size of 0
    // moves the strip just past that edge and keeps its old height.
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
    // No label stands to the right of the first one, so the limit starts far beyond any strip.
    double last = double(std::numeric_limits<float>::max());
    std::vector<RulerLabel> placed;
    for (const SpectrogramScale::TimeMark &mark : SpectrogramScale::timeMarks(bounds().width(), perSecond)) {
        QString text = ZEPStringWithFormat(QStringLiteral("%lus"), mark.seconds);
        const double textWidth = LayerText::size(text, font).width();
        const double left = mark.centre - textWidth / 2;
        // With a clearance of 15 points and the last label starting at 100, a text ending at 85 is
        // left out and one ending at 84 is kept.
        if (left + textWidth >= last - RulerLabelChoice::clearance)
            continue;
        // Only a placed label moves the limit; one left out does not push away those further left.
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
