#pragma once

#include "ui/layers/ZEPLayerView.h"

/*
    The content of a meter window: the layer view the meter's view
    controller draws into, black where no layer draws. The window gives it
    the area below the title bar, or the whole window while the title bar
    is hidden. It takes the keyboard focus when clicked. Main thread only.
*/
class MeterWindowContentView : public ZEPLayerView
{
    Q_OBJECT

public:
    explicit MeterWindowContentView(QWidget *parent = nullptr);

    // The frame it gets in a window of `windowSize` whose title bar is
    // `titleBarHeight` high (0 while hidden).
    static QRect frameInWindow(QSize windowSize, int titleBarHeight) noexcept;
};
