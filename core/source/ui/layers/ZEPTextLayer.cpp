/*
 * Draws one line of text by flipping the painter upright within the bounds and passing Qt a sized
 * font and alignment.
 */
#include "ui/layers/ZEPTextLayer.h"

#include "ui/layers/ZEPLayerGeometry.h"

#include <QPainter>

ZEPTextLayer::ZEPTextLayer()
{
    setNeedsDisplay();
}

QFont ZEPTextLayer::sizedFont() const
{
    QFont font = font_;
    // A size of zero or less keeps font_'s own size.
    if (fontSize_ > 0)
        font.setPointSizeF(fontSize_);
    return font;
}

void ZEPTextLayer::draw(QPainter &painter)
{
    if (string_.isEmpty())
        return;
    // Indexed by Alignment's value, so the order must match the enum.
    static constexpr Qt::Alignment alignments[] = {Qt::AlignLeading, Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
    // Text runs y-down: draw it in the bounds flipped upright.
    painter.setTransform(ZEPLayerGeometry::flipVertically(bounds()), true);
    painter.setFont(sizedFont());
    painter.setPen(foregroundColor_);
    painter.drawText(bounds(), int(alignments[int(alignment_)] | Qt::AlignTop | Qt::TextSingleLine), string_);
}
