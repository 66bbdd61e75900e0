/*
 * Sizes, shapes and paints the bubble. The owner sets the text and then calls placeOverKnob, which
 * measures it and sets the window's frame; a change of size rebuilds the mask from the same path
 * that paintEvent fills and outlines. setString alone repaints but does not resize, so a text too
 * long for the body is elided until the next placement.
 */
#include "ui/controls/ZEPSliderTipView.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace {

constexpr double tipMinimumWidth = 22;
constexpr double tipMargin = 14;
constexpr double tipPointerHeight = 6.5;
constexpr double tipPointerHalfWidth = 6;
constexpr double tipCornerRadius = 5;

} // namespace

ZEPSliderTipView::ZEPSliderTipView()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint),
      textFont_(QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(1, 1);
}

ZEPSliderTipView::~ZEPSliderTipView() = default;

void ZEPSliderTipView::setString(const QString &string)
{
    if (string_ == string)
        return;
    string_ = string;
    update();
}

// For a 30 by 12.5 text over a knob at x 100, top 200, 20 wide: the width is 30 + 14 = 44, the
// height 26.5 rounded up to 27, the centre 110, so the frame starts at (88, 173) and its last row
// is 199.
QRect ZEPSliderTipView::frameForKnob(const QRect &knob, const QSizeF &textSize)
{
    const int width = int(std::ceil(std::max(tipMinimumWidth, textSize.width() + tipMargin)));
    const int height = int(std::ceil(textSize.height() + tipMargin));
    const int centre = knob.x() + knob.width() / 2;
    return {centre - width / 2, knob.top() - height, width, height};
}

void ZEPSliderTipView::placeOverKnob(const QRect &knob)
{
    const QSizeF textSize = QFontMetricsF(textFont_).size(Qt::TextSingleLine, string_);
    setGeometry(frameForKnob(knob, textSize));
}

// The half-pixel inset puts the one-pixel outline on whole pixels.
QPainterPath ZEPSliderTipView::bubblePath() const
{
    // The body leaves a strip at the bottom for the pointer.
    const QRectF body(0.5, 0.5, width() - 1.0, height() - tipPointerHeight - 1.0);
    const double centre = body.center().x();
    QPainterPath body_;
    body_.addRoundedRect(body, tipCornerRadius, tipCornerRadius);
    QPainterPath pointer;
    // Starts one pixel inside the body so that the two shapes overlap and unite into a single
    // outline.
    pointer.moveTo(centre - tipPointerHalfWidth, body.bottom() - 1);
    pointer.lineTo(centre, height());
    pointer.lineTo(centre + tipPointerHalfWidth, body.bottom() - 1);
    pointer.closeSubpath();
    return body_.united(pointer);
}

void ZEPSliderTipView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    setMask(QRegion(bubblePath().toFillPolygon().toPolygon()));
}

void ZEPSliderTipView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = bubblePath();
    painter.fillPath(path, QColor::fromRgbF(0.98F, 0.95F, 0.65F));
    painter.setPen(QPen(Qt::black, 1));
    painter.drawPath(path);
    painter.setFont(textFont_);
    const QRectF body(0, 0, width(), height() - tipPointerHeight);
    painter.drawText(body, Qt::AlignCenter, QFontMetricsF(textFont_).elidedText(string_, Qt::ElideRight, body.width()));
}
