/*
 * Draws one pane's button and turns a left click on it into a pane change. The press, move and
 * release handlers share two flags: `tracking_` says that a left press began here, `highlighted_`
 * that the mouse is still over the button. A release inside passes the pane's class name to the
 * panel, and `selected_` is left for the panel to set. Painting goes from back to front: selection
 * light, title, image.
 */
#include "ui/preferences/ZEPPreferencesPaneToolbarButton.h"

#include "ui/preferences/ZEPPreferencesPane.h"
#include "ui/preferences/ZEPPreferencesPanel.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// Qt's y grows downwards: "up" in these gradients runs from the bottom edge.
QLinearGradient upwardGradient(const QRectF &rect, const QColor &low, const QColor &high)
{
    // The low colour fills the lower half and then fades into the high one. With alpha 0.15 below
    // and 0 above, a point three quarters of the way up has about 0.075.
    QLinearGradient gradient(rect.bottomLeft(), rect.topLeft());
    gradient.setColorAt(0, low);
    gradient.setColorAt(0.5, low);
    gradient.setColorAt(1, high);
    return gradient;
}

} // namespace

ZEPPreferencesPaneToolbarButton::ZEPPreferencesPaneToolbarButton(QWidget *parent) : QWidget(parent)
{
    setFixedSize(width, height);
}

void ZEPPreferencesPaneToolbarButton::setTitle(const QString &title)
{
    title_ = title;
    update();
}

void ZEPPreferencesPaneToolbarButton::setSelected(bool selected)
{
    if (selected == selected_)
        return;
    selected_ = selected;
    update();
}

void ZEPPreferencesPaneToolbarButton::setHighlighted(bool highlighted)
{
    // Mouse moves call this at each step, so the early return limits repaints to the moments the
    // pointer crosses the button's edge.
    if (highlighted == highlighted_)
        return;
    highlighted_ = highlighted;
    update();
}

void ZEPPreferencesPaneToolbarButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    tracking_ = true;
    setHighlighted(true);
}

void ZEPPreferencesPaneToolbarButton::mouseMoveEvent(QMouseEvent *event)
{
    // The widget keeps the mouse while pressed, so leaving and coming back
    // show here rather than as enter and leave events.
    if (tracking_)
        setHighlighted(rect().contains(event->position().toPoint()));
}

void ZEPPreferencesPaneToolbarButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !tracking_)
        return;
    setHighlighted(rect().contains(event->position().toPoint()));
    // The choice is read before the highlight is cleared, and the button's own state is settled
    // before the panel runs, since the change of pane calls back into `setSelected` and the panes'
    // hooks.
    const bool chosen = highlighted_;
    tracking_ = false;
    setHighlighted(false);
    if (chosen && panel_ && pane_)
        panel_->setCurrentPane(pane_->className());
}

void ZEPPreferencesPaneToolbarButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (selected_)
        paintSelection(painter);
    paintTitle(painter);
    paintImage(painter);
}

void ZEPPreferencesPaneToolbarButton::paintSelection(QPainter &painter) const
{
    const QRectF bounds = rect();
    painter.fillRect(bounds, upwardGradient(bounds, QColor::fromRgbF(1, 1, 1, 0.15f), QColor::fromRgbF(1, 1, 1, 0)));
    const QColor shade = QColor::fromRgbF(0, 0, 0, 0.3f);
    const QColor clear = QColor::fromRgbF(0, 0, 0, 0);
    // Shades the first and last columns, x = 0 and x = 84. As neighbours are 84 apart, the last
    // column of one button is the first of the next.
    for (const QRectF edge : {QRectF(bounds.x(), 0, 1, height), QRectF(bounds.right() - 1, 0, 1, height)})
        painter.fillRect(edge, upwardGradient(edge, shade, clear));
}

void ZEPPreferencesPaneToolbarButton::paintTitle(QPainter &painter) const
{
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    // A title 40 wide starts at 42.5 - 20 = 22.5. The font's descent counts in the height: with a
    // descent of 3 the baseline is at 50 - 4 - 3 = 43.
    const double x = width / 2.0 - metrics.horizontalAdvance(title_) / 2.0;
    // The title's baseline stands 4 points above the bottom edge.
    const double baseline = height - 4 - metrics.descent();
    QColor shadow = palette().color(QPalette::Shadow);
    shadow.setAlphaF(0.5f);
    painter.setPen(shadow);
    painter.drawText(QPointF(x, baseline + 1), title_);
    painter.setPen(titleColour());
    painter.drawText(QPointF(x, baseline), title_);
}

QColor ZEPPreferencesPaneToolbarButton::titleColour() const
{
    // The palette's text, or its link colour lightened towards the text
    // for the current pane: both read on the window colour and on the
    // selection's light.
    const QColor text = palette().color(QPalette::WindowText);
    if (!selected_)
        return text;
    const QColor link = palette().color(QPalette::Link);
    return QColor::fromRgbF((link.redF() + text.redF()) / 2, (link.greenF() + text.greenF()) / 2,
                            (link.blueF() + text.blueF()) / 2);
}

void ZEPPreferencesPaneToolbarButton::paintImage(QPainter &painter) const
{
    // Neither image stands in for the other: a selected button without a selected image shows its
    // title alone. A 32 x 32 image lands at (27, 1), rounded to whole points.
    QImage image = selected_ ? selectedImage_ : normalImage_;
    if (image.isNull())
        return;
    // The image's centre stands 8 points above the button's.
    const QPointF origin(std::round(width / 2.0 - image.width() / 2.0),
                         std::round(height / 2.0 - 8 - image.height() / 2.0));
    if (highlighted_) {
        // The darkening is done on a local copy, so the stored image keeps its colours. SourceAtop
        // keeps the image's own alpha, which leaves its transparent parts clear instead of showing
        // a dark box.
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter darken(&image);
        darken.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        darken.fillRect(image.rect(), QColor::fromRgbF(0, 0, 0, 0.33f));
    }
    painter.drawImage(origin, image);
}
