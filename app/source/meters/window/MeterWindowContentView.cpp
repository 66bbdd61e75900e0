/*
 * Sets up the black, focusable layer view and computes its rectangle, whose height stops at 0 in a
 * window lower than its title bar.
 */
#include "meters/window/MeterWindowContentView.h"

MeterWindowContentView::MeterWindowContentView(QWidget *parent) : ZEPLayerView(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    layer()->setBackgroundColor(Qt::black);
}

QRect MeterWindowContentView::frameInWindow(QSize windowSize, int titleBarHeight) noexcept
{
    return QRect(0, titleBarHeight, windowSize.width(), qMax(0, windowSize.height() - titleBarHeight));
}
