/*
 * Paints the colours and locations that the gradient layer works out, keeping no copy of them.
 * When the layer calls its update handler, a repaint is scheduled and paintEvent reads the layer
 * afresh.
 */
#include "preferences/GradientsPreferencesPaneGradientView.h"

#include <QLinearGradient>
#include <QPainter>

GradientsPreferencesPaneGradientView::GradientsPreferencesPaneGradientView(QWidget *parent) : QWidget(parent)
{
    setMinimumWidth(24);
    gradientLayer_.setUpdateHandler([this] { update(); });
}

void GradientsPreferencesPaneGradientView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF bounds = rect();
    painter.fillRect(bounds, Qt::white);
    const QRectF inner = bounds.adjusted(1, 1, -1, -1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawPolygon(QPolygonF{inner.topLeft(), inner.topRight(), inner.bottomLeft()});
    if (!gradientLayer_.gradient())
        return;
    // Runs from bottom to top, so location 0 lies at the bottom edge. Locations are clamped
    // because QLinearGradient takes positions from 0 to 1 only.
    QLinearGradient colours(bounds.bottomLeft(), bounds.topLeft());
    const auto &locations = gradientLayer_.locations();
    for (qsizetype index = 0; index < locations.size() && index < gradientLayer_.colors().size(); ++index)
        colours.setColorAt(std::clamp(locations[index], 0.0, 1.0), gradientLayer_.colors()[index]);
    painter.fillRect(bounds, colours);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5));
}
