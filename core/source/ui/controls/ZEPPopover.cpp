#include "ui/controls/ZEPPopover.h"

#include <QHideEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include <malloc.h>

namespace {

// The frame at one edge of the anchor, centred along it.
QRect frameAtEdge(const QRect &anchor, QSize size, Qt::Edge edge) noexcept
{
    QRect frame(QPoint(0, 0), size);
    const QPoint centre(anchor.left() + anchor.width() / 2, anchor.top() + anchor.height() / 2);
    switch (edge) {
    case Qt::TopEdge:
        frame.moveBottom(anchor.top() - 1);
        frame.moveLeft(centre.x() - size.width() / 2);
        break;
    case Qt::BottomEdge:
        frame.moveTop(anchor.bottom() + 1);
        frame.moveLeft(centre.x() - size.width() / 2);
        break;
    case Qt::LeftEdge:
        frame.moveRight(anchor.left() - 1);
        frame.moveTop(centre.y() - size.height() / 2);
        break;
    case Qt::RightEdge:
        frame.moveLeft(anchor.right() + 1);
        frame.moveTop(centre.y() - size.height() / 2);
        break;
    }
    return frame;
}

Qt::Edge oppositeEdge(Qt::Edge edge) noexcept
{
    switch (edge) {
    case Qt::TopEdge:
        return Qt::BottomEdge;
    case Qt::BottomEdge:
        return Qt::TopEdge;
    case Qt::LeftEdge:
        return Qt::RightEdge;
    case Qt::RightEdge:
        return Qt::LeftEdge;
    }
    return edge;
}

} // namespace

ZEPPopover::ZEPPopover(QWidget *parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void ZEPPopover::setContentWidget(QWidget *content)
{
    if (content == content_)
        return;
    if (content_)
        content_->deleteLater();
    content_ = content;
    if (content)
        layout()->addWidget(content);
}

QWidget *ZEPPopover::positioningWindow() const noexcept
{
    return positioningView_ ? positioningView_->window() : nullptr;
}

QRect ZEPPopover::frameForAnchor(const QRect &anchor, QSize size, Qt::Edge preferredEdge, const QRect &screen) noexcept
{
    QRect frame = frameAtEdge(anchor, size, preferredEdge);
    if (!screen.contains(frame)) {
        const QRect opposite = frameAtEdge(anchor, size, oppositeEdge(preferredEdge));
        if (screen.contains(opposite))
            frame = opposite;
    }
    // Slide along the screen's edges so the whole popover shows.
    frame.moveLeft(std::clamp(frame.left(), screen.left(), std::max(screen.left(), screen.right() - size.width() + 1)));
    frame.moveTop(std::clamp(frame.top(), screen.top(), std::max(screen.top(), screen.bottom() - size.height() + 1)));
    return frame;
}

void ZEPPopover::showRelativeToRect(const QRect &rect, QWidget *positioningView, Qt::Edge preferredEdge)
{
    const QRect anchor = positioningView ? QRect(positioningView->mapToGlobal(rect.topLeft()), rect.size()) : rect;
    showPlacedBy(positioningView,
                 [&](QSize size, const QRect &screen) { return frameForAnchor(anchor, size, preferredEdge, screen); });
}

void ZEPPopover::showPlacedBy(QWidget *positioningView, const Placement &place)
{
    positioningView_ = positioningView;
    const QScreen *screen = positioningView ? positioningView->screen() : this->screen();
    adjustSize();
    setGeometry(place(size(), screen->availableGeometry()));
    show();
    raise();
    // The keys go to the popover from the start: Escape closes it and
    // typing does not reach the window below.
    activateWindow();
    const QWidget *focused = focusWidget();
    if (content_ && !(focused && content_->isAncestorOf(focused)))
        content_->setFocus(Qt::PopupFocusReason);
}

// Once the hiding is done (never inside it): a popover shown again in the
// meantime keeps its window.
void ZEPPopover::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    QTimer::singleShot(0, this, [this] {
        if (!isHidden() || !windowHandle())
            return;
        destroy();
        // The window's pixels and what the clicks, the focus and the keys
        // left behind are freed, but the allocator keeps freed pages
        // between live blocks for itself: give them back, so that a closed
        // popover costs its controls only.
        malloc_trim(0);
    });
}
