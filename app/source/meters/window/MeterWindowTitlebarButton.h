#pragma once

#include "widgets/ImageStateButton.h"

/*
    A button of the meter window's title bar, with the states "normal" and
    "selected". A press selects it; dragged out it turns "normal", dragged
    back in "selected" again; releasing it while "selected" performs the
    action once. A click on it never moves the window. Main thread only.
*/
class MeterWindowTitlebarButton : public ImageStateButton
{
    Q_OBJECT

public:
    explicit MeterWindowTitlebarButton(QWidget *parent = nullptr);

    // The mouse went down in the button and has not come up.
    bool isTracking() const noexcept { return tracking_; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool tracking_ = false;
};
