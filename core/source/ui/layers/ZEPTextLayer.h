#pragma once

#include "ui/layers/ZEPLayer.h"

#include <QColor>
#include <QFont>
#include <QString>

/*
    A layer that shows one line of text at the top of its bounds, aligned
    horizontally and cut at the bounds when it does not fit. The font's family and style come from `font`,
    its size from `fontSize` (in points, which are bounds units). Main thread only.
*/
class ZEPTextLayer : public ZEPLayer
{
public:
    enum class Alignment
    {
        Natural,
        Left,
        Right,
        Center
    };

    ZEPTextLayer();

    const QString &string() const noexcept { return string_; }
    void setString(const QString &string) { setDisplayedValue(string_, string); }
    const QFont &font() const noexcept { return font_; }
    void setFont(const QFont &font) { setDisplayedValue(font_, font); }
    // 36 by default.
    qreal fontSize() const noexcept { return fontSize_; }
    void setFontSize(qreal size) { setDisplayedValue(fontSize_, size); }
    // White by default.
    const QColor &foregroundColor() const noexcept { return foregroundColor_; }
    void setForegroundColor(const QColor &color) { setDisplayedValue(foregroundColor_, color); }
    // Natural (left for left-to-right text) by default.
    Alignment alignmentMode() const noexcept { return alignment_; }
    void setAlignmentMode(Alignment alignment) { setDisplayedValue(alignment_, alignment); }

protected:
    void draw(QPainter &painter) override;

private:
    QFont sizedFont() const;

    QString string_;
    QFont font_;
    qreal fontSize_ = 36;
    QColor foregroundColor_ = Qt::white;
    Alignment alignment_ = Alignment::Natural;
};
