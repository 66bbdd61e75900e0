/*
 * Places labels at even divisions along a vertical strip, thins out those that would crowd and
 * draws the rest running upward. The setters only store values and ask for a redraw; the work
 * happens in `draw`, which calls `labels`. That gathers the font, texts and numbers as inputs for
 * the cache, and `placeLabels` turns them into positions and ranks from which the shown labels are
 * chosen.
 */
#include "meters/layers/frequency/AmplitudeRulerLayer.h"

#include "meters/layers/frequency/RulerLabelChoice.h"
#include "meters/layers/labels/LayerText.h"

#include <QPainter>

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// Only the first and last labels are not centred, as half of their text would otherwise hang over
// the strip's ends.
enum class Alignment
{
    Start,
    End,
    Centre
};

// How far the end labels stand in from the ends of the strip: the bottom
// one off the window's edge, which cut its first glyph ("-180°" at the
// larger ruler sizes), the top one clear of the frequency labels over it.
constexpr double bottomInset = 3;
constexpr double topInset = 4;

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
    // At least 1, because the step and the positions divide by it. There is one label more than
    // there are divisions.
    divisions_ = std::max(divisions, 1);
    text_ = std::move(text);
    setNeedsDisplay();
}

double AmplitudeRulerLayer::decibelForPosition(double position) const noexcept
{
    // Position 0 is the bottom and 1 the top, without clamping: for -60 to 0, a position of 0.25
    // gives -45.
    return minimum_ + (maximum_ - minimum_) * position;
}

// Size 40 in a height of 300 gives a strip 40 wide and 260 high. Size 0 keeps the current width
// and parks the strip just outside the left edge.
void AmplitudeRulerLayer::placeAtLeft(const QRectF &superBounds, double size)
{
    if (size != 0)
        setFrame(QRectF(0, 0, size, superBounds.height() - size));
    else
        setFrame(QRectF(-bounds().width(), 0, bounds().width(), superBounds.height()));
    setNeedsDisplay();
}

int AmplitudeRulerLayer::rankAt(int division) const noexcept
{
    // Round values rank by their value where the divisions pass 0, else by
    // their place from the bottom (an odd range's middle, then quarters).
    const double step = (maximum_ - minimum_) / divisions_;
    // Written this way to catch a step that is not a number too. Trailing zero bits rank the
    // divisions: 4 gets 2, 6 gets 1 and 3 gets 0. Division 0 has no set bit and would count the
    // full word width, so it is handled apart.
    if (!(step > 0))
        return division == 0 ? RulerLabelChoice::offGrid : std::countr_zero(unsigned(division));
    const double bottom = decibelForPosition(0);
    // Asks whether 0 falls on a division. For -60 to 0 in 6 it does; for -55 to 5 in 6 the step is
    // 10 and 0 is missed, so ranks count from -55.
    const bool passesZero = RulerLabelChoice::stepRank(0, bottom, step) != RulerLabelChoice::offGrid;
    return RulerLabelChoice::stepRank(bottom + division * step, passesZero ? 0 : bottom, step);
}

const std::vector<AmplitudeRulerLayer::PlacedLabel> &AmplitudeRulerLayer::labels() const
{
    const double width = bounds().width();
    RulerLabelCache::Inputs &inputs = cache_.next();
    // The font size is the width less 3 and must be positive. A narrower strip leaves the texts
    // empty and so gets no labels.
    if (width > 3) {
        inputs.font = LayerText::systemFont(width - 3);
        const double step = (maximum_ - minimum_) / divisions_;
        for (int k = 0; k <= divisions_; ++k) {
            const double position = k / double(divisions_);
            inputs.texts.push_back(text_ ? text_(position)
                                         : RulerText::stepValueText(decibelForPosition(position), step));
        }
    }
    // What `placeLabels` and `rankAt` read besides the font and texts; anything new they come to
    // depend on belongs here as well.
    inputs.numbers.assign({width, bounds().height(), minimum_, maximum_, double(divisions_)});
    return cache_.placed([&] { return placeLabels(inputs); });
}

std::vector<AmplitudeRulerLayer::PlacedLabel>
AmplitudeRulerLayer::placeLabels(const RulerLabelCache::Inputs &inputs) const
{
    const double height = bounds().height();
    if (inputs.texts.empty())
        return {};
    std::vector<PlacedLabel> labels;
    std::vector<RulerLabelChoice::Offer> offers;
    for (int k = 0; k <= divisions_; ++k) {
        const double position = k / double(divisions_);
        const Alignment alignment = k == 0 ? Alignment::Start : k == divisions_ ? Alignment::End : Alignment::Centre;
        const QString &text = inputs.texts[std::size_t(k)];
        const double textWidth = LayerText::size(text, inputs.font).width();
        // The text runs along the height, so its width is what counts. With height 200, 4
        // divisions and texts 20 wide, the bottom label starts at 3, the middle one at 90 and the
        // top one at 176.
        double start = height * position;
        if (alignment == Alignment::Start)
            start += bottomInset;
        else if (alignment == Alignment::End)
            start -= textWidth + topInset;
        else
            start -= textWidth / 2;
        labels.push_back({text, start});
        // One offer per label, in the same order, so that the two lists match by index.
        offers.push_back({start, textWidth, rankAt(k)});
    }
    return RulerText::chosen(std::move(labels), offers, 0, height, RulerLabelChoice::Crowding::Even);
}

// The font size must equal the one `labels` measured with, or the texts would not fit their
// places.
void AmplitudeRulerLayer::draw(QPainter &painter)
{
    const auto &placed = labels();
    if (!placed.empty())
        RulerText::drawUpward(painter, bounds(), bounds().width() - 3, placed);
}
