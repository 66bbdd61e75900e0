#pragma once

#include "ui/ZEPLayer.h"

#include <QColor>
#include <QFont>
#include <QString>

/*
    A layer that shows one line of text at the top of its bounds, aligned
    horizontally and shortened with an ellipsis when it does not fit
    (per the truncation mode). The font's family and style come from `font`,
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
    enum class Truncation
    {
        None,
        Start,
        Middle,
        End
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
    // None (the text is cut at the bounds) by default.
    Truncation truncationMode() const noexcept { return truncation_; }
    void setTruncationMode(Truncation truncation) { setDisplayedValue(truncation_, truncation); }

protected:
    void draw(QPainter &painter) override;

private:
    QFont sizedFont() const;
    QString displayedString(const QPainter &painter) const;

    QString string_;
    QFont font_;
    qreal fontSize_ = 36;
    QColor foregroundColor_ = Qt::white;
    Alignment alignment_ = Alignment::Natural;
    Truncation truncation_ = Truncation::None;
};
