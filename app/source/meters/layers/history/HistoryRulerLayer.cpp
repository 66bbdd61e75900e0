/*
 * Draws either ruler, chosen by the edge given at construction. Level labels are first placed as a
 * whole, since which of them stay depends on the others, and then drawn; time labels are placed
 * and drawn in one pass from right to left. Both work in a space whose y runs upwards, so text is
 * flipped before it is drawn.
 */
#include "meters/layers/history/HistoryRulerLayer.h"

#include "foundation/text/ZEPFormat.h"
#include "meters/layers/history/HistoryAxis.h"
#include "meters/layers/labels/LayerText.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// Labels a ruler may hold at most: a guard against a step of nothing.
constexpr int mostRulerLabels = 4096;
} // namespace

void HistoryRulerLayer::setTraceAreaHeight(qreal height)
{
    setDisplayedValue(traceAreaHeight_, height);
}

void HistoryRulerLayer::setTimeOrigin(qreal inset, int firstLabel)
{
    setDisplayedValue(timeInset_, inset);
    setDisplayedValue(firstTimeLabel_, std::max(0, firstLabel));
}

void HistoryRulerLayer::draw(QPainter &painter)
{
    if (!axis_.showsGrid())
        return;
    painter.setPen(Qt::gray);
    if (edge_ == Edge::Level)
        drawLevelLabels(painter);
    else
        drawTimeLabels(painter);
}

std::vector<HistoryRulerLayer::PlacedLabel> HistoryRulerLayer::placedLevelLabels() const
{
    const qreal thickness = bounds().width();
    if (thickness <= 3)
        return {};
    const QFont font = LayerText::systemFont(thickness - 3);
    std::vector<HistoryAxis::Label> labels = axis_.rulerLabels();
    // A level law crowds its quiet end: labels are offered from the top.
    const bool downwards = axis_.crowdsTowardsBottom();
    if (downwards)
        std::reverse(labels.begin(), labels.end());
    std::vector<PlacedLabel> placed;
    std::vector<RulerLabelChoice::Offer> offers;
    for (const HistoryAxis::Label &label : labels) {
        const qreal extent = LayerText::size(label.text, font).width();
        // Centres the text on its level: with an area 200 high, a 20-point label at position 1
        // starts at 190 and ends at 210. Kept inside, it starts at 180 instead.
        qreal y = traceAreaHeight_ * label.position - extent * 0.5;
        // The inner maximum keeps the upper bound from falling below 0 when the text is longer
        // than the area; `std::clamp` needs ordered bounds.
        if (keepsLevelLabelsInside_)
            y = std::clamp(y, qreal(0), std::max(qreal(0), traceAreaHeight_ - extent));
        placed.push_back({label.text, y});
        offers.push_back({y, extent, label.rank});
    }
    // A label stands wholly on the ruler, which runs the view's height: an
    // end label centred across an end of the trace area stands out into
    // the time ruler's band, never past the view's edge.
    std::vector<PlacedLabel> chosen = RulerText::chosen(
        std::move(placed), offers, 0, bounds().height(),
        downwards ? RulerLabelChoice::Crowding::EvenTowardsEnd : RulerLabelChoice::Crowding::Even, labelGap);
    // The labels may have been offered from the top, while callers get them from the bottom up.
    std::sort(chosen.begin(), chosen.end(), [](const auto &a, const auto &b) { return a.start < b.start; });
    return chosen;
}

void HistoryRulerLayer::drawLevelLabels(QPainter &painter)
{
    const qreal thickness = bounds().width();
    if (thickness <= 3)
        return;
    const QFont font = LayerText::systemFont(thickness - 3);
    painter.setFont(font);
    for (const PlacedLabel &label : placedLevelLabels()) {
        const QSizeF size = LayerText::size(label.text, font);
        painter.save();
        // Upwards: the text's baseline runs up the ruler, its top to the left.
        painter.translate((thickness - size.height()) / 2, std::trunc(label.start) + 0.5);
        // The rotation turns the text's reading direction up the ruler; the flip then makes its
        // lines run from left to right, without which the glyphs would be mirrored.
        painter.rotate(90);
        painter.scale(1, -1);
        painter.drawText(QRectF(QPointF(0, 0), size), Qt::AlignLeft | Qt::AlignTop, label.text);
        painter.restore();
    }
}

void HistoryRulerLayer::drawTimeLabels(QPainter &painter)
{
    const qreal thickness = bounds().height();
    const double step = axis_.pointsPerSecond() * axis_.secondsPerTimeStep();
    // Written as a negation so that a step that is not a number is turned away too.
    if (thickness <= 3 || !(step >= 1))
        return;
    const QFont font = LayerText::systemFont(thickness - 3);
    painter.setFont(font);
    // Starts beyond any label, so the first one is not held back by the gap.
    qreal lastLeft = double(std::numeric_limits<float>::max());
    qreal x = bounds().right() - timeInset_ - firstTimeLabel_ * step;
    // Goes on a little past the left end, because a label centred outside can still reach onto the
    // ruler.
    for (int n = firstTimeLabel_; x > -30 && n < mostRulerLabels; ++n, x -= step) {
        const auto seconds = static_cast<unsigned long>(std::lround(n * axis_.secondsPerTimeStep()));
        const QString text = ZEPStringWithFormat(QStringLiteral("%lus"), seconds);
        const QSizeF size = LayerText::size(text, font);
        const qreal left = x - size.width() * 0.5;
        // Labels come from the right, so the new one's right end is compared with the last drawn
        // left end. With that at 340 and a gap of 15, a label ending at 325 or later is skipped;
        // `lastLeft` stays, so the next is measured against the same drawn label.
        if (lastLeft - labelGap <= left + size.width())
            continue;
        painter.save();
        painter.translate(std::trunc(left) + 0.5, (thickness + size.height()) / 2);
        painter.scale(1, -1);
        painter.drawText(QRectF(QPointF(0, 0), size), Qt::AlignLeft | Qt::AlignTop, text);
        painter.restore();
        lastLeft = left;
    }
}
