/*
 * Keeps a rounded tag and its text sublayer in step: the text is measured in the scaled font, and
 * the box is sized around it.
 */
#include "meters/layers/labels/Label.h"

#include "meters/layers/labels/LayerText.h"
#include "ui/layers/ZEPTextLayer.h"

Label::Label() : textLayer_(std::make_shared<ZEPTextLayer>())
{
    addSublayer(textLayer_);
}

Label::~Label()
{
    // The text layer is shared and may outlive the tag, so its text is cleared.
    textLayer_->setString({});
}

const QString &Label::string() const noexcept
{
    return textLayer_->string();
}

void Label::setString(const QString &string)
{
    textLayer_->setString(string);
}

void Label::setTagContentsScale(qreal scale)
{
    setContentsScale(scale);
    textLayer_->setContentsScale(scale);
}

QSizeF Label::tagSize(QSizeF textSize, qreal scalar) noexcept
{
    return {textSize.width() + horizontalPadding * scalar, textSize.height() + verticalPadding * scalar};
}

// Text measuring 30 by 11 at scalar 2 gives a tag of 50 by 19, with the text placed at (25, 9.5).
void Label::setScalar(qreal scalar)
{
    scalar_ = scalar;
    const QFont font = LayerText::systemFont(fontSize * scalar);
    textLayer_->setFont(font);
    textLayer_->setFontSize(fontSize * scalar);
    const QSizeF textSize = LayerText::size(string(), font);
    const QSizeF size = tagSize(textSize, scalar);
    setBounds({QPointF(0, 0), size});
    textLayer_->setBounds({QPointF(0, 0), textSize});
    textLayer_->setPosition({size.width() / 2, size.height() / 2});
    setBorderWidth(scalar);
    setCornerRadius(cornerRadiusPerScalar * scalar);
}
