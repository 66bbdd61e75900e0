/*
 * Draws the labels of a history display along one of its edges: levels upwards or times leftwards,
 * as `edge_` says, and nothing while the axis hides its grid. Texts and spacing come from the axis
 * at each draw. Both drawing methods remember where the last drawn label ended and skip one that
 * would come closer than `labelGap`.
 */
#include "meters/layers/HistoryRulerLayer.h"

#include "foundation/ZEPFormat.h"
#include "meters/layers/HistoryAxis.h"
#include "meters/layers/LayerText.h"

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
    // A negative first label becomes 0, so no label counts time from before the origin.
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

void HistoryRulerLayer::drawLevelLabels(QPainter &painter)
{
    const qreal thickness = bounds().width();
    if (thickness <= 3)
        return;
    const QFont font = LayerText::systemFont(thickness - 3);
    painter.setFont(font);
    // Starts below 0 so that a first label reaching under the lower edge can still be drawn.
    qreal last = -30;
    for (const HistoryAxis::Label &label : axis_.rulerLabels()) {
        const QSizeF size = LayerText::size(label.text, font);
        // The text is turned, so its width is its length along the ruler. In a trace area 200
        // high, a text 24 long at position 0.5 starts at 88.
        qreal y = traceAreaHeight_ * label.position - size.width() * 0.5;
        if (keepsLevelLabelsInside_)
            y = std::clamp(y, qreal(0), std::max(qreal(0), traceAreaHeight_ - size.width()));
        if (last + labelGap > y)
            continue;
        painter.save();
        // Upwards: the text's baseline runs up the ruler, its top to the left.
        painter.translate((thickness - size.height()) / 2, std::trunc(y) + 0.5);
        painter.rotate(90);
        painter.scale(1, -1);
        painter.drawText(QRectF(QPointF(0, 0), size), Qt::AlignLeft | Qt::AlignTop, label.text);
        painter.restore();
        last = y + size.width();
    }
}

void HistoryRulerLayer::drawTimeLabels(QPainter &painter)
{
    const qreal thickness = bounds().height();
    const double step = axis_.pointsPerSecond() * axis_.secondsPerTimeStep();
    // Steps under one point draw nothing; written this way round, the test stops NaN too.
    if (thickness <= 3 || !(step >= 1))
        return;
    const QFont font = LayerText::systemFont(thickness - 3);
    painter.setFont(font);
    // Stands for no label to the right yet, so the first one passes the gap test.
    qreal lastLeft = double(std::numeric_limits<float>::max());
    // With the right edge at 480, no inset, a first label of 1 and a step of 50, labels are
    // centred at 430, 380 and so on.
    qreal x = bounds().right() - timeInset_ - firstTimeLabel_ * step;
    // Going on to -30 lets a label centred just outside the left edge show its right part.
    for (int n = firstTimeLabel_; x > -30 && n < mostRulerLabels; ++n, x -= step) {
        const auto seconds = static_cast<unsigned long>(std::lround(n * axis_.secondsPerTimeStep()));
        const QString text = ZEPStringWithFormat(QStringLiteral("%lus"), seconds);
        const QSizeF size = LayerText::size(text, font);
        const qreal left = x - size.width() * 0.5;
        // Labels run from right to left, so this one's right end is compared with the left edge of
        // the last one drawn. A skipped label leaves that edge unchanged.
        if (lastLeft - labelGap <= left + size.width())
            continue;
        painter.save();
        painter.translate(std::trunc(left) + 0.5, (thickness + size.height()) / 2);
        // y grows upwards in the layer, so the text is flipped back to stand upright.
        painter.scale(1, -1);
        painter.drawText(QRectF(QPointF(0, 0), size), Qt::AlignLeft | Qt::AlignTop, text);
        painter.restore();
        lastLeft = left;
    }
}
