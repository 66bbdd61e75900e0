#include "platform/ZEPGradientLayer.h"

#include <QLinearGradient>
#include <QPainter>

ZEPGradientLayer::ZEPGradientLayer()
{
    setNeedsDisplay();
}

QPointF ZEPGradientLayer::pointInBounds(QPointF unitPoint) const noexcept
{
    const QRectF &rect = bounds();
    return {rect.x() + unitPoint.x() * rect.width(), rect.y() + unitPoint.y() * rect.height()};
}

void ZEPGradientLayer::draw(QPainter &painter)
{
    if (colors_.isEmpty())
        return;
    QLinearGradient gradient(pointInBounds(startPoint_), pointInBounds(endPoint_));
    const bool placed = locations_.size() == colors_.size();
    const qsizetype last = std::max<qsizetype>(colors_.size() - 1, 1);
    for (qsizetype i = 0; i < colors_.size(); ++i)
        gradient.setColorAt(placed ? locations_[i] : qreal(i) / qreal(last), colors_[i]);
    painter.fillRect(bounds(), gradient);
}
