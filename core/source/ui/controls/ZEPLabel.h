#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QString>
#include <QWidget>

/*
    A text label drawn whole: font, colour, alignment, how a long line is
    cut, and an optional one-colour shadow drawn first at an offset
    (default one point below the text). Every setter repaints only when
    the value really changes.

    Main thread only.
*/
class ZEPLabel : public QWidget
{
    Q_OBJECT

public:
    // How a line too long for the label is shown.
    enum class LineBreakMode
    {
        WordWrap,
        Clip,
        TruncateHead,
        TruncateMiddle,
        TruncateTail,
    };

    explicit ZEPLabel(QWidget *parent = nullptr);
    ~ZEPLabel() override;

    QString text() const { return text_; }
    void setText(const QString &text);
    QFont font() const { return font_; }
    void setFont(const QFont &font);
    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor &color);
    // Invalid: no shadow.
    QColor shadowColor() const { return shadowColor_; }
    void setShadowColor(const QColor &color);
    // In Qt's y-down coordinates: (0, 1) is one point below.
    QPointF shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(const QPointF &offset);
    Qt::Alignment textAlignment() const { return textAlignment_; }
    void setTextAlignment(Qt::Alignment alignment);
    LineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(LineBreakMode mode);

protected:
    // Asks for a repaint; every change that shows goes through here.
    virtual void setNeedsDisplay();

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    template <typename Value>
    void setIfChanged(Value &field, const Value &value);
    void drawText(QPainter &painter, const QRectF &rect, const QColor &color) const;

    QString text_;
    QFont font_;
    QColor textColor_ = Qt::black;
    QColor shadowColor_;
    QPointF shadowOffset_{0, 1};
    Qt::Alignment textAlignment_ = Qt::AlignLeft;
    LineBreakMode lineBreakMode_ = LineBreakMode::TruncateTail;
};
