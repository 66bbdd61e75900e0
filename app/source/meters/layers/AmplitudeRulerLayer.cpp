/*
 * Draws evenly spaced level labels up a vertical ruler. `setRange` and `setLabels` supply what the
 * texts are made from and request a redraw; `draw` then has `placedLabels` work out which labels
 * fit and where they start, and paints those.
 */
#include "meters/layers/AmplitudeRulerLayer.h"

#include "meters/layers/LayerText.h"
#include "meters/layers/RulerLabelSpacing.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Which part of a text sits at its position. The lowest label starts there and the highest ends
// there, so neither is cut at the ruler's ends.
enum class Alignment
{
    Start,
    End,
    Centre
};

} // namespace

void AmplitudeRulerLayer::setRange(double minimum, double maximum)
{
    if (minimum == minimum_ && maximum == maximum_)
        return;
    minimum_ = minimum;
    maximum_ = maximum;
    setNeedsDisplay();
}

void AmplitudeRulerLayer::setLabels(int divisions, LabelText text)
{
    // At least one division, as `placedLabels` divides by this number; with one, only the two end
    // labels remain.
    divisions_ = std::max(divisions, 1);
    text_ = std::move(text);
    setNeedsDisplay();
}

double AmplitudeRulerLayer::decibelForPosition(double position) const noexcept
{
    // Linear and not clamped: in a range of -60 to 0 a position of 0.25 reads -45.
    return minimum_ + (maximum_ - minimum_) * position;
}

void AmplitudeRulerLayer::placeAtLeft(const QRectF &superBounds, double size)
{
    // A size of 0 keeps the present width and parks the ruler just outside the left edge. Any
    // other size leaves a strip as high as the ruler is wide free at the top.
    if (size != 0)
        setFrame(QRectF(0, 0, size, superBounds.height() - size));
    else
        setFrame(QRectF(-bounds().width(), 0, bounds().width(), superBounds.height()));
    setNeedsDisplay();
}

std::vector<AmplitudeRulerLayer::PlacedLabel> AmplitudeRulerLayer::placedLabels() const
{
    const double width = bounds().width();
    const double height = bounds().height();
    // The font is 3 points smaller than the ruler is wide, so a narrower ruler has no room for
    // text.
    if (width <= 3)
        return {};
    const QFont font = LayerText::systemFont(width - 3);
    RulerLabelSpacing spacing;
    std::vector<PlacedLabel> placed;
    for (int k = 0; k <= divisions_; ++k) {
        const double position = k / double(divisions_);
        const Alignment alignment = k == 0 ? Alignment::Start : k == divisions_ ? Alignment::End : Alignment::Centre;
        const QString text = text_ ? text_(position) : QString::asprintf("%.0f", decibelForPosition(position));
        const double textWidth = LayerText::size(text, font).width();
        double start = height * position;
        if (alignment == Alignment::End)
            start -= textWidth;
        else if (alignment == Alignment::Centre)
            start -= textWidth / 2;
        // Offered from the bottom up; a refused label is dropped, not moved. With four divisions
        // on 100 points, a text 20 long at k = 1 starts at 25 - 10 = 15.
        if (spacing.place(start, textWidth))
            placed.push_back({text, start});
    }
    return placed;
}

void AmplitudeRulerLayer::draw(QPainter &painter)
{
    const auto placed = placedLabels();
    if (!placed.empty())
        RulerText::drawUpward(painter, bounds(), bounds().width() - 3, placed);
}
