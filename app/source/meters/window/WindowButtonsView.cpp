/*
 * Runs the close, minimise and zoom buttons as one group, whose images follow the window's
 * activation and the mouse. Hovering arrives through the widget's own enter and leave events;
 * during a press the buttons report each move, and the group compares it with two remembered flags
 * to find what was entered or left. The tracked button is set on press and cleared on release, and
 * until then leaving the group does not reset the images.
 */
#include "meters/window/WindowButtonsView.h"

#include "foundation/text/ZEPLocalizedString.h"
#include "meters/window/MeterWindowImages.h"
#include "meters/window/WindowButton.h"

#include <QEvent>

namespace {
constexpr int windowButtonSide = 12;
const QString inactive = QStringLiteral("inactive");
const QString normal = QStringLiteral("normal");
const QString hover = QStringLiteral("hover");
const QString selected = QStringLiteral("selected");
} // namespace

// Each action asks for window() when it runs, so it acts on the window that holds the group at
// that moment, not at construction.
WindowButtonsView::WindowButtonsView(QWidget *parent)
    : QWidget(parent),
      closeButton_(makeButton(QStringLiteral("close"), 0, [this] { window()->close(); })),
      minimizeButton_(makeButton(QStringLiteral("minimize"), 20, [this] { window()->showMinimized(); })),
      zoomButton_(makeButton(QStringLiteral("zoom"), 40,
                             [this] { window()->isMaximized() ? window()->showNormal() : window()->showMaximized(); }))
{
    // The last button starts at 40 and is 12 wide, which gives 52; 12 plus one point above and
    // below gives 14.
    setFixedSize(52, 14);
    setAttribute(Qt::WA_TranslucentBackground);
}

WindowButton *WindowButtonsView::makeButton(const QString &kind, int x, std::function<void()> action)
{
    auto *button = new WindowButton(this);
    button->setGeometry(x, 1, windowButtonSide, windowButtonSide);
    // The button passes itself to its action, which has no use for it here, so the wrapper drops
    // the argument.
    button->setAction([action = std::move(action)](ImageStateButton *) { action(); });
    // Each button has an inactive image of its own, with its mark: three
    // like grey dots would say nothing of which one closes the window.
    for (const QString &state : {inactive, normal, hover, selected})
        button->setImage(
            MeterWindowImages::imageNamed(QStringLiteral("WindowButton_%1_%2").arg(kind, state), devicePixelRatioF()),
            state);
    button->setState(inactive);
    button->setToolTip(ZEPLocalizedString(QStringLiteral("WindowButton_%1_toolTip").arg(kind)));
    return button;
}

void WindowButtonsView::setAllStates(const QString &state)
{
    for (WindowButton *button : {closeButton_, minimizeButton_, zoomButton_})
        button->setState(state);
}

bool WindowButtonsView::isWindowKey() const
{
    return isActiveWindow();
}

void WindowButtonsView::windowKeyStateDidChange()
{
    setAllStates(isWindowKey() ? normal : inactive);
}

void WindowButtonsView::changeEvent(QEvent *event)
{
    // Qt sends this event to the widgets of a window when the window becomes active or stops being
    // so.
    if (event->type() == QEvent::ActivationChange)
        windowKeyStateDidChange();
    QWidget::changeEvent(event);
}

void WindowButtonsView::mouseEnteredView()
{
    mouseInView_ = true;
    // In a plain hover no button is tracked, so all three match nothing and take the hover image.
    for (WindowButton *button : {closeButton_, minimizeButton_, zoomButton_})
        button->setState(button == trackingWindowButton_ ? selected : hover);
}

void WindowButtonsView::mouseExitedView()
{
    mouseInView_ = false;
    // During a press the other buttons keep their hover images even with the mouse outside;
    // mouseUpInWindowButton() settles all three at the end.
    if (!trackingWindowButton_)
        windowKeyStateDidChange();
}

void WindowButtonsView::mouseEnteredButton(WindowButton *button)
{
    if (button == trackingWindowButton_)
        button->setState(selected);
}

void WindowButtonsView::mouseExitedButton(WindowButton *button)
{
    if (button == trackingWindowButton_)
        button->setState(hover);
}

void WindowButtonsView::enterEvent(QEnterEvent *event)
{
    mouseEnteredView();
    QWidget::enterEvent(event);
}

void WindowButtonsView::leaveEvent(QEvent *event)
{
    mouseExitedView();
    QWidget::leaveEvent(event);
}

void WindowButtonsView::mouseDownInWindowButton(WindowButton *button)
{
    // The press itself proves that the mouse is in both the button and the group, so both flags
    // start true and the first drag is compared with a correct state.
    trackingWindowButton_ = button;
    mouseInTrackedButton_ = true;
    mouseInView_ = true;
    button->setState(selected);
}

// The pressed button keeps the mouse, so the group's and the button's
// entering and leaving are worked out here from the drag.
void WindowButtonsView::mouseDraggedInWindowButton(WindowButton *button, QPoint point)
{
    // Moves count only between a press and its release, and only for the button that was pressed.
    if (button != trackingWindowButton_)
        return;
    const bool inView = rect().contains(point);
    const bool inButton = button->geometry().contains(point);
    // The group's change is handled before the button's, so when both happen in one move the
    // button's own state is set last.
    if (inView != mouseInView_)
        inView ? mouseEnteredView() : mouseExitedView();
    if (inButton != mouseInTrackedButton_) {
        mouseInTrackedButton_ = inButton;
        inButton ? mouseEnteredButton(button) : mouseExitedButton(button);
    }
}

void WindowButtonsView::mouseUpInWindowButton(WindowButton *button, QPoint point)
{
    // The release point is treated as one last move, so a release somewhere new is judged by where
    // it happened and not by the previous drag.
    mouseDraggedInWindowButton(button, point);
    // Read before the states are reset below, which would wipe out the selected state that decides
    // this.
    const bool perform = button->state() == selected;
    trackingWindowButton_ = nullptr;
    mouseInView_ = rect().contains(point);
    setAllStates(mouseInView_ ? hover : normal);
    // The action comes last, with tracking already cleared, because it may close the window or
    // change its state.
    if (perform)
        button->performAction();
}
