/*
 * Fills the widget's whole rectangle with one fixed opaque colour, whatever region the paint event
 * names.
 */
#include "player/PlayerFooterView.h"

#include <QPainter>

PlayerFooterView::PlayerFooterView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("footerView"));
}

void PlayerFooterView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0.08f, 0.09f, 0.08f));
}
