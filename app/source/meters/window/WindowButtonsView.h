#pragma once

#include <QPointer>
#include <QWidget>

#include "meters/window/WindowButton.h"

/*
    The close, minimise and zoom buttons of a window without the window
    manager's own: three 12-point buttons in a 52 by 14 group. They are
    "inactive" while the window is not active and "normal" while it is;
    the mouse over the group shows "hover" on all three; a pressed button
    is "selected" while the mouse is over it and performs its action when
    released there (close, minimise, zoom of the window). Each shows its
    mark (a cross, a bar, a plus) in every state, the window active or
    not, and says what it does in its tool tip.

    Main thread only.
*/
class WindowButtonsView : public QWidget
{
    Q_OBJECT

public:
    explicit WindowButtonsView(QWidget *parent = nullptr);

    WindowButton *closeButton() const noexcept { return closeButton_; }
    WindowButton *minimizeButton() const noexcept { return minimizeButton_; }
    WindowButton *zoomButton() const noexcept { return zoomButton_; }
    // The button the mouse went down in; null otherwise.
    WindowButton *trackingWindowButton() const noexcept { return trackingWindowButton_; }

    // All three "normal" while the window is active, else "inactive".
    void windowKeyStateDidChange();

    // Called by the buttons; points are in this view's coordinates.
    void mouseDownInWindowButton(WindowButton *button);
    void mouseDraggedInWindowButton(WindowButton *button, QPoint point);
    void mouseUpInWindowButton(WindowButton *button, QPoint point);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    WindowButton *makeButton(const QString &kind, int x, std::function<void()> action);
    void setAllStates(const QString &state);
    void mouseEnteredView();
    void mouseExitedView();
    void mouseEnteredButton(WindowButton *button);
    void mouseExitedButton(WindowButton *button);
    bool isWindowKey() const;

    WindowButton *closeButton_;
    WindowButton *minimizeButton_;
    WindowButton *zoomButton_;
    QPointer<WindowButton> trackingWindowButton_;
    bool mouseInView_ = false;
    bool mouseInTrackedButton_ = false;
};
