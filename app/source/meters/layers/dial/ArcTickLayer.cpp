/*
 * Draws a tick's mark and lays out its two texts, all scaled from the superlayer's width. Layout
 * sets fonts, text colours and frames, while `draw` fills the mark alone. Both take the colour
 * from the arc, so a tick without one draws no mark.
 */
#include "meters/layers/dial/ArcTickLayer.h"

#include "meters/layers/dial/ArcLayer.h"
#include "meters/layers/dial/DialGeometry.h"
#include "meters/layers/labels/LayerText.h"
#include "ui/layers/ZEPTextLayer.h"

#include <QPainter>

ArcTickLayer::ArcTickLayer() : label_(std::make_shared<ZEPTextLayer>()), sublabel_(std::make_shared<ZEPTextLayer>())
{
    sublabel_->setOpacity(sublabelOpacity);
    addSublayer(label_);
    addSublayer(sublabel_);
    setNeedsDisplay();
}

void ArcTickLayer::setTickContentsScale(qreal scale)
{
    setContentsScale(scale);
    label_->setContentsScale(scale);
    sublabel_->setContentsScale(scale);
}

qreal ArcTickLayer::dialWidth() const noexcept
{
    // Without a superlayer the width is 0 and the sizes derived from it collapse to 0.
    return superlayer() ? superlayer()->bounds().width() : 0;
}

void ArcTickLayer::draw(QPainter &painter)
{
    if (arc_)
        painter.fillRect(DialGeometry::tickMark(bounds(), dialWidth(), lengthScalar_), arc_->color());
}

void ArcTickLayer::placeText(ZEPTextLayer &text, double fontScalar, bool outside)
{
    const qreal width = dialWidth();
    const QFont font = LayerText::systemFont(fontScalar * width);
    text.setFont(font);
    text.setFontSize(fontScalar * width);
    if (arc_)
        text.setForegroundColor(arc_->color());
    // Measured with the very font just set, so the frame fits the text; the string must be in
    // place before layout.
    const QSizeF size = LayerText::size(text.string(), font);
    // The subtitle also needs the tick length and the stroke width to stand clear of the stroke;
    // without an arc that width counts as 0.
    text.setFrame(outside ? DialGeometry::tickTitleFrame(bounds(), size)
                          : DialGeometry::tickSubtitleFrame(bounds(), size, width, lengthScalar_,
                                                            arc_ ? arc_->widthScalar() : 0));
}

void ArcTickLayer::layoutSublayers()
{
    placeText(*label_, labelScalar_, true);
    placeText(*sublabel_, sublabelScalar_, false);
}
