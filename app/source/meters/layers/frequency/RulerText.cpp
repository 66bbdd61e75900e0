#include "meters/layers/frequency/RulerText.h"

#include "meters/layers/labels/LayerText.h"
#include "ui/layers/ZEPLayerGeometry.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// How far from a whole number of its last decimal a step may lie and
// still need no more: the rounding of the range's own arithmetic.
constexpr double stepTolerance = 1e-6;

int decimalsForStep(double step) noexcept
{
    if (!std::isfinite(step))
        return 0;
    for (int decimals = 0; decimals < RulerText::mostDecimals; ++decimals) {
        const double scaled = std::abs(step) * std::pow(10.0, decimals);
        if (std::abs(scaled - std::round(scaled)) <= stepTolerance * std::max(scaled, 1.0))
            return decimals;
    }
    return RulerText::mostDecimals;
}

} // namespace

QString RulerText::stepValueText(double value, double step)
{
    const int decimals = decimalsForStep(step);
    QString text = QString::number(value, 'f', decimals);
    if (decimals > 0) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

std::vector<RulerLabel> RulerText::chosen(std::vector<RulerLabel> labels,
                                          const std::vector<RulerLabelChoice::Offer> &offers, double first, double last,
                                          RulerLabelChoice::Crowding crowding, double gap)
{
    const std::vector<bool> drawn = RulerLabelChoice::choose(offers, first, last, gap, crowding);
    std::vector<RulerLabel> kept;
    for (std::size_t i = 0; i < labels.size() && i < drawn.size(); ++i)
        if (drawn[i])
            kept.push_back(std::move(labels[i]));
    return kept;
}

void RulerText::drawUpward(QPainter &painter, const QRectF &bounds, double fontSize,
                           const std::vector<RulerLabel> &labels)
{
    const QFont font = LayerText::systemFont(fontSize);
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(0.5f, 0.5f, 0.5f));
    // Upright (y down) first, then turned a quarter anticlockwise about
    // the strip's right edge at its bottom: the text runs upward and
    // stands left of that edge.
    painter.setTransform(ZEPLayerGeometry::flipVertically(bounds), true);
    painter.translate(bounds.width() - 0.5, bounds.height());
    painter.rotate(-90);
    const double descent = QFontMetricsF(font).descent();
    for (const RulerLabel &label : labels)
        painter.drawText(QPointF(std::trunc(label.start) + 0.5, -descent), label.text);
}

void RulerText::drawAlong(QPainter &painter, const QRectF &bounds, double fontSize,
                          const std::vector<RulerLabel> &labels)
{
    const QFont font = LayerText::systemFont(fontSize);
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(0.5f, 0.5f, 0.5f));
    painter.setTransform(ZEPLayerGeometry::flipVertically(bounds), true);
    const double baseline = bounds.height() - 0.5 - QFontMetricsF(font).descent();
    for (const RulerLabel &label : labels)
        painter.drawText(QPointF(std::trunc(label.start) + 0.5, baseline), label.text);
}
