/*
 * Lays out labels along a horizontal ruler. `setLabels` takes a function that `placedLabels` calls
 * with the current width at every layout, so the choice of labels can depend on the width.
 * `logAxisLabels` builds such a list for a logarithmic axis from given frequencies, as notes or as
 * frequency texts.
 */
#include "meters/layers/FrequencyRulerLayer.h"

#include "meters/layers/FrequencyScale.h"
#include "meters/layers/LayerText.h"
#include "meters/layers/RulerLabelSpacing.h"

#include <QPainter>

#include <cmath>

std::vector<FrequencyRulerLayer::Label> FrequencyRulerLayer::logAxisLabels(const std::vector<float> &frequencies,
                                                                           double low, double high, bool notes)
{
    std::vector<Label> labels;
    // Checked first, so that `logPosition` is not reached with a range it can't use.
    if (!FrequencyScale::isUsableRange(low, high))
        return labels;
    for (float frequency : frequencies) {
        // Both ends of the range belong to it.
        if (double(frequency) < low || double(frequency) > high)
            continue;
        QString text = notes ? FrequencyScale::noteText(frequency) : FrequencyScale::frequencyText(frequency);
        // A frequency without a text gets no label and takes up no space.
        if (!text.isEmpty())
            labels.push_back({std::move(text), FrequencyScale::logPosition(double(frequency), low, high)});
    }
    return labels;
}

void FrequencyRulerLayer::setLabels(Labels labels)
{
    labels_ = std::move(labels);
    setNeedsDisplay();
}

void FrequencyRulerLayer::placeAtTop(const QRectF &superBounds, double size)
{
    // `bottom()` is the largest y, which is the upper edge here as y grows upwards. A size of 0
    // keeps the present height and parks the ruler just beyond that edge.
    if (size != 0)
        setFrame(QRectF(0, superBounds.bottom() - size, superBounds.width(), size));
    else
        setFrame(QRectF(0, superBounds.bottom(), superBounds.width(), bounds().height()));
    setNeedsDisplay();
}

std::vector<FrequencyRulerLayer::PlacedLabel> FrequencyRulerLayer::placedLabels() const
{
    const double width = bounds().width();
    const double height = bounds().height();
    if (!labels_ || height <= 3)
        return {};
    const QFont font = LayerText::systemFont(height - 3);
    RulerLabelSpacing spacing;
    std::vector<PlacedLabel> placed;
    for (const Label &label : labels_(width)) {
        const double textWidth = LayerText::size(label.text, font).width();
        // The axis is inset by the ruler's height at both ends. At 500 by 20 points, position 0.5
        // is 20 + 0.5 x 460 = 250, and a text 30 wide starts at 235.
        const double left = height + label.position * (width - 2 * height) - textWidth / 2;
        // Labels are offered in the order the function returns them; refused ones are left out.
        if (spacing.place(left, textWidth))
            placed.push_back({label.text, left});
    }
    return placed;
}

void FrequencyRulerLayer::draw(QPainter &painter)
{
    const auto placed = placedLabels();
    if (!placed.empty())
        RulerText::drawAlong(painter, bounds(), bounds().height() - 3, placed);
}
