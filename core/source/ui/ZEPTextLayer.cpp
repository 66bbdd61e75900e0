/*
 * Paints the string by turning the layer's y-up bounds upright, then setting the font before the
 * text is shortened, because the shortening measures with the painter's own font and device.
 */
#include "ui/ZEPTextLayer.h"

#include "ui/ZEPLayerGeometry.h"

#include <QFontMetricsF>
#include <QPainter>

ZEPTextLayer::ZEPTextLayer()
{
    setNeedsDisplay();
}

QFont ZEPTextLayer::sizedFont() const
{
    QFont font = font_;
    // A size of zero or less keeps the font's own size.
    if (fontSize_ > 0)
        font.setPointSizeF(fontSize_);
    return font;
}

QString ZEPTextLayer::displayedString(const QPainter &painter) const
{
    static constexpr Qt::TextElideMode elideModes[] = {Qt::ElideNone, Qt::ElideLeft, Qt::ElideMiddle, Qt::ElideRight};
    // The enum's value is the index, so the table must keep Truncation's order: End is 3 and picks
    // Qt::ElideRight.
    const Qt::TextElideMode mode = elideModes[int(truncation_)];
    if (mode == Qt::ElideNone)
        return string_;
    return QFontMetricsF(painter.font(), painter.device()).elidedText(string_, mode, bounds().width());
}

void ZEPTextLayer::draw(QPainter &painter)
{
    if (string_.isEmpty())
        return;
    static constexpr Qt::Alignment alignments[] = {Qt::AlignLeading, Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
    // Text runs y-down: draw it in the bounds flipped upright.
    painter.setTransform(ZEPLayerGeometry::flipVertically(bounds()), true);
    painter.setFont(sizedFont());
    painter.setPen(foregroundColor_);
    painter.drawText(bounds(), int(alignments[int(alignment_)] | Qt::AlignTop | Qt::TextSingleLine),
                     displayedString(painter));
}
