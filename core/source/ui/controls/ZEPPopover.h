#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

/*
    A settings popover: a frameless tool window shown next to an anchor
    rectangle of another widget. Unlike a Qt popup it stays open when the
    user clicks elsewhere; it closes only when told (`close`). Closed, it
    keeps its content and lets its window go, and gives the memory that
    window's pixels (and the clicks and keys it handled) took back to the
    system. Shown, it is the active window and its content has the keyboard
    focus (unless a control inside it had it before).

        auto *popover = new ZEPPopover(window);
        popover->setContentWidget(editor);
        popover->showRelativeToRect(button->rect(), button, Qt::BottomEdge);

    Main thread only.
*/
class ZEPPopover : public QWidget
{
    Q_OBJECT

public:
    // `parent` is the window the popover floats over and dies with.
    explicit ZEPPopover(QWidget *parent = nullptr);

    // The widget shown, filling the popover; the popover takes it over.
    void setContentWidget(QWidget *content);

    // Shows the popover at the preferred edge of `rect` (in the
    // positioning view's coordinates), at the opposite edge when the
    // screen has no room there, and always within the screen.
    void showRelativeToRect(const QRect &rect, QWidget *positioningView, Qt::Edge preferredEdge);

    // Shows the popover with the frame that `place` gives for its size and
    // the available area of the positioning view's screen (all in global
    // coordinates), for callers that place it by rules of their own.
    using Placement = std::function<QRect(QSize size, const QRect &screen)>;
    void showPlacedBy(QWidget *positioningView, const Placement &place);

    // The widget and window it was last shown relative to (null before).
    QWidget *positioningView() const noexcept { return positioningView_; }
    QWidget *positioningWindow() const noexcept;

    // Where a popover of `size` goes for an anchor (all in global
    // coordinates) on a screen whose available area is `screen`.
    static QRect frameForAnchor(const QRect &anchor, QSize size, Qt::Edge preferredEdge, const QRect &screen) noexcept;

protected:
    void hideEvent(QHideEvent *event) override;

private:
    QPointer<QWidget> content_;
    QPointer<QWidget> positioningView_;
};
