#include "meters/layers/frequency/RulerText.h"

#include "meters/layers/labels/LayerText.h"
#include "ui/layers/ZEPLayerGeometry.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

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
