/*
 * Strokes the arc described by its owner, reading angles, colour and width afresh at each draw.
 */
#include "meters/layers/dial/ArcLayerLayer.h"

#include "meters/layers/dial/ArcLayer.h"
#include "meters/layers/dial/DialGeometry.h"

#include <QPainter>

ArcLayerLayer::ArcLayerLayer()
{
    setNeedsDisplay();
}

void ArcLayerLayer::draw(QPainter &painter)
{
    if (!arc_)
        return;
    const qreal lineWidth = arc_->widthScalar() * arc_->bounds().width();
    // This layer is one line width wider than the arc: an arc 200 wide with a line of 20 gives
    // (220 - 20) / 2 = 100.
    const qreal radius = (bounds().width() - lineWidth) / 2;
    const QPainterPath path =
        DialGeometry::clockwiseArc(bounds().center(), radius, arc_->startRadians(), arc_->endRadians());
    QPen pen(arc_->color(), lineWidth);
    pen.setCapStyle(Qt::FlatCap);
    painter.strokePath(path, pen);
}
