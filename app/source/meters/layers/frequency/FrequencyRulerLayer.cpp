/*
 * Lays out frequency labels along a horizontal band, from ranked labels at plot positions to texts
 * with left edges. Two caches stand between the labels function and draw: one keeps what the
 * function offered until the width changes or labelsDidChange is called, the other keeps the
 * placed result until its inputs differ. draw and placedLabels both go through placed, so they see
 * the same labels.
 */
#include "meters/layers/frequency/FrequencyRulerLayer.h"

#include "meters/layers/frequency/FrequencyScale.h"
#include "meters/layers/frequency/RulerLabelChoice.h"
#include "meters/layers/labels/LayerText.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

std::vector<FrequencyRulerLayer::Label> FrequencyRulerLayer::logAxisLabels(const std::vector<float> &frequencies,
                                                                           double low, double high, LabelKind kind)
{
    const bool notes = kind == LabelKind::Notes;
    std::vector<Label> labels;
    if (!FrequencyScale::isUsableRange(low, high))
        return labels;
    float last = -1;
    for (float frequency : frequencies) {
        // A cut gap starts again at its first line: one label for it.
        if (double(frequency) < low || double(frequency) > high || frequency == last)
            continue;
        last = frequency;
        QString text = notes ? FrequencyScale::noteText(frequency) : FrequencyScale::frequencyText(frequency);
        // noteText is empty for pitches below its lowest name; such a line gets no label.
        if (text.isEmpty())
            continue;
        const int rank = notes                                 ? FrequencyScale::noteRank(frequency)
                         : kind == LabelKind::LogarithmicLines ? RulerLabelChoice::logLineRank(double(frequency))
                                                               : RulerLabelChoice::decadeRank(double(frequency));
        labels.push_back({std::move(text), FrequencyScale::logPosition(double(frequency), low, high), rank});
    }
    return labels;
}

void FrequencyRulerLayer::setLabels(Labels labels)
{
    labels_ = std::move(labels);
    labelsDidChange();
}

void FrequencyRulerLayer::labelsDidChange()
{
    // Without the reset an unchanged width would keep the old offer and the function would not be
    // asked again.
    offeredWidth_.reset();
    setNeedsDisplay();
}

void FrequencyRulerLayer::placeAtTop(const QRectF &superBounds, double size)
{
    // Y grows upward here, so bottom() is the superlayer's top edge. For size 0 the band keeps its
    // height and moves just past that edge.
    if (size != 0)
        setFrame(QRectF(0, superBounds.bottom() - size, superBounds.width(), size));
    else
        setFrame(QRectF(0, superBounds.bottom(), superBounds.width(), bounds().height()));
    setNeedsDisplay();
}

const std::vector<FrequencyRulerLayer::PlacedLabel> &FrequencyRulerLayer::placed() const
{
    const double width = bounds().width();
    const double height = bounds().height();
    RulerLabelCache::Inputs &inputs = cache_.next();
    inputs.numbers.assign({width, height});
    if (labels_ && height > 3) {
        inputs.font = LayerText::systemFont(height - 3);
        // An empty offeredWidth_ differs from every width, so the first call and the one after a
        // reset both ask.
        if (offeredWidth_ != width) {
            offered_ = labels_(width);
            offeredWidth_ = width;
        }
        for (const Label &label : offered_) {
            inputs.texts.push_back(label.text);
            inputs.numbers.push_back(label.position);
            inputs.numbers.push_back(double(label.rank));
        }
    }
    // The cache runs this before it swaps its inputs away, so the reference still holds the values
    // just filled in.
    return cache_.placed([&] { return placeLabels(inputs); });
}

std::vector<FrequencyRulerLayer::PlacedLabel>
FrequencyRulerLayer::placeLabels(const RulerLabelCache::Inputs &inputs) const
{
    const double width = bounds().width();
    const double height = bounds().height();
    if (inputs.texts.empty())
        return {};
    std::vector<PlacedLabel> labels;
    std::vector<RulerLabelChoice::Offer> offers;
    for (const Label &label : offered_) {
        // In a band 800 by 20 the plot runs from 20 to 780: a 30 point text at position 0.5 starts
        // at 20 + 380 - 15 = 385, while a 50 point text at 0 would start at -5 and is moved to 0.
        const double textWidth = LayerText::size(label.text, inputs.font).width();
        // Centred on its line, but never cut by an end of the band.
        const double centred = height + label.position * (width - 2 * height) - textWidth / 2;
        // The inner max keeps the upper limit from falling below 0 for a text wider than the band,
        // which std::clamp does not allow.
        const double left = std::clamp(centred, 0.0, std::max(0.0, width - textWidth));
        labels.push_back({label.text, left});
        offers.push_back({left, textWidth, label.rank});
    }
    return RulerText::chosen(std::move(labels), offers, 0, width, RulerLabelChoice::Crowding::Even);
}

void FrequencyRulerLayer::draw(QPainter &painter)
{
    // Labels exist only when the height exceeds 3, so the value passed below is positive and the
    // same one that sized the measuring font.
    const auto &placed = this->placed();
    if (!placed.empty())
        RulerText::drawAlong(painter, bounds(), bounds().height() - 3, placed);
}
