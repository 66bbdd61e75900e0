#include "ui/layers/ZEPGradientLayer.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace {

QColor mix(const QColor &a, const QColor &b, qreal t)
{
    const auto at = [t](float x, float y) { return x + (y - x) * float(t); };
    return QColor::fromRgbF(at(a.redF(), b.redF()), at(a.greenF(), b.greenF()), at(a.blueF(), b.blueF()),
                            at(a.alphaF(), b.alphaF()));
}

// The stops of `locations` that lie inside 0-1, with the colour the line
// between two neighbours has where it crosses 0 or 1.
QGradientStops stopsInsideTheLine(const QList<QColor> &colors, const QList<qreal> &locations)
{
    QGradientStops stops;
    for (qsizetype i = 0; i < colors.size(); ++i) {
        const qreal location = locations[i];
        if (i > 0) {
            const qreal previous = locations[i - 1];
            for (qreal edge : {qreal(0), qreal(1)}) {
                if (previous < edge && location > edge)
                    stops.append({edge, mix(colors[i - 1], colors[i], (edge - previous) / (location - previous))});
            }
        }
        if (location >= 0 && location <= 1)
            stops.append({location, colors[i]});
    }
    if (stops.isEmpty()) // every colour beyond one end: that end's colour
        stops.append({0, locations.constFirst() > 1 ? colors.constFirst() : colors.constLast()});
    return stops;
}

// QGradient keeps one colour per location, but two colours at one location
// make a hard step: spread the stops by a millionth each so both stay.
void separateEqualLocations(QGradientStops &stops)
{
    constexpr qreal step = 1e-6;
    const qreal squeeze = 1 - step * qreal(stops.size());
    for (qsizetype i = 0; i < stops.size(); ++i)
        stops[i].first = stops[i].first * squeeze + step * qreal(i);
}

} // namespace

ZEPGradientLayer::ZEPGradientLayer()
{
    setNeedsDisplay();
}

QPointF ZEPGradientLayer::pointInBounds(QPointF unitPoint) const noexcept
{
    const QRectF &rect = bounds();
    return {rect.x() + unitPoint.x() * rect.width(), rect.y() + unitPoint.y() * rect.height()};
}

QGradientStops ZEPGradientLayer::gradientStops(const QList<QColor> &colors, const QList<qreal> &locations)
{
    if (colors.isEmpty())
        return {};
    QList<qreal> placed = locations;
    if (placed.size() != colors.size()) {
        placed.clear();
        const qsizetype last = std::max<qsizetype>(colors.size() - 1, 1);
        for (qsizetype i = 0; i < colors.size(); ++i)
            placed.append(qreal(i) / qreal(last));
    }
    QGradientStops stops = stopsInsideTheLine(colors, placed);
    separateEqualLocations(stops);
    return stops;
}

void ZEPGradientLayer::draw(QPainter &painter)
{
    if (colors_.isEmpty())
        return;
    QLinearGradient gradient(pointInBounds(startPoint_), pointInBounds(endPoint_));
    gradient.setStops(gradientStops(colors_, locations_));
    painter.fillRect(bounds(), gradient);
}
