#pragma once

#include "widgets/ImageStateButton.h"

class WindowButtonsView;

/*
    One of the close, minimise and zoom buttons of a WindowButtonsView,
    with the states "inactive", "normal", "hover" and "selected". It hands
    its mouse presses, drags and releases to its group, which moves the
    states of all three. Main thread only.
*/
class WindowButton : public ImageStateButton
{
    Q_OBJECT

public:
    explicit WindowButton(WindowButtonsView *group);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    WindowButtonsView *group_;
};
