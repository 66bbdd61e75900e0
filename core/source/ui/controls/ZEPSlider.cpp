/*
 * Turns QSlider's press, move and release signals into delegate calls and the life of one tip
 * window. The tip is made at the press, refreshed on moves and repaints, and destroyed at the
 * release; without a delegate none is made.
 */
#include "ui/controls/ZEPSlider.h"

#include "ui/controls/ZEPSliderTipView.h"

#include <QStyle>
#include <QStyleOptionSlider>

ZEPSlider::ZEPSlider(Qt::Orientation orientation, QWidget *parent) : QSlider(orientation, parent)
{
    connect(this, &QSlider::sliderPressed, this, &ZEPSlider::startTracking);
    connect(this, &QSlider::sliderMoved, this, &ZEPSlider::continueTracking);
    connect(this, &QSlider::sliderReleased, this, &ZEPSlider::stopTracking);
}

ZEPSlider::~ZEPSlider() = default;

void ZEPSlider::startTracking()
{
    if (delegate_ == nullptr)
        return;
    delegate_->sliderWillBeginMoving(*this);
    // Decided only at the press: a delegate without text then gets no tip for the whole drag, even
    // if it has text later.
    if (usesTip_ && delegate_->tipTextForSlider(*this)) {
        tip_ = std::make_unique<ZEPSliderTipView>();
        tip_->show();
        updateTipPosition();
    }
}

void ZEPSlider::continueTracking()
{
    updateTipPosition();
    if (delegate_ != nullptr)
        delegate_->sliderMoved(*this);
}

void ZEPSlider::stopTracking()
{
    // The delegate hears the end first, while tipView() still returns the tip.
    if (delegate_ != nullptr)
        delegate_->sliderDidEndMoving(*this);
    tip_.reset();
}

QRect ZEPSlider::globalKnobRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect knob = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    return {mapToGlobal(knob.topLeft()), knob.size()};
}

void ZEPSlider::updateTipPosition()
{
    const std::optional<QString> text = delegate_ != nullptr ? delegate_->tipTextForSlider(*this) : std::nullopt;
    // Without text now, an open tip keeps its last text and place.
    if (!tip_ || !text)
        return;
    tip_->setString(*text);
    tip_->placeOverKnob(globalKnobRect());
}

void ZEPSlider::paintEvent(QPaintEvent *event)
{
    QSlider::paintEvent(event);
    // The tip follows the knob on every repaint.
    if (tip_ && usesTip_)
        updateTipPosition();
}
