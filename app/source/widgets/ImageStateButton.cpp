#include "widgets/ImageStateButton.h"

#include <QPainter>

ImageStateButton::ImageStateButton(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void ImageStateButton::setImage(const QPixmap &image, const QString &state)
{
    if (image.isNull())
        stateImages_.remove(state);
    else
        stateImages_.insert(state, image);
    if (state == state_)
        update();
}

void ImageStateButton::setState(const QString &state)
{
    if (state == state_)
        return;
    state_ = state;
    update();
}

void ImageStateButton::performAction()
{
    if (action_)
        action_(this);
}

void ImageStateButton::paintEvent(QPaintEvent *)
{
    const QPixmap image = stateImages_.value(state_);
    if (image.isNull())
        return;
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawPixmap(0, 0, image);
}
