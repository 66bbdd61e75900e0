/*
 * Keeps a frameless window's geometry: converts stored frames to Qt's coordinates, clamps them to
 * a screen, divides the area between title bar and content, and resizes by mouse. Mouse events
 * arrive through an event filter on the content view, and a dragged size passes the size
 * constraint and then the delegate before it is applied. The position the program or the user
 * chose is kept apart from the geometry Qt reports, because the window system may place the window
 * on its own.
 */
#include "meters/window/MeterWindow.h"

#include "meters/window/MeterWindowContentView.h"
#include "meters/window/MeterWindowController.h"
#include "meters/window/MeterWindowTitlebar.h"
#include "ui/application/ZEPWindowExtension.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace {

// The height of the primary screen: stored y coordinates count up from its
// bottom edge.
int primaryScreenBottom()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // QRect::bottom() is the last row inside the rectangle, hence the added one.
    return screen ? screen->geometry().bottom() + 1 : 0;
}

// The available area of the screen that holds most of the rectangle (the
// primary screen's when it is on none).
QRect availableAreaFor(const QRect &rect)
{
    QScreen *best = QGuiApplication::primaryScreen();
    qint64 bestArea = 0;
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect overlap = screen->geometry().intersected(rect);
        const qint64 area = qint64(overlap.width()) * overlap.height();
        // Strictly greater, so on equal overlap the screen listed first wins, and with no overlap
        // the primary screen stays chosen.
        if (area > bestArea) {
            bestArea = area;
            best = screen;
        }
    }
    return best ? best->availableGeometry() : QRect();
}

int clampedInt(double value) noexcept
{
    // Checked first because a NaN would pass through std::clamp and has no defined integer result.
    // The limit of a million leaves room to add and subtract coordinates without overflowing int.
    if (!std::isfinite(value))
        return 0;
    return int(std::lround(std::clamp(value, -1.0e6, 1.0e6)));
}

} // namespace

MeterWindow::MeterWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), contentView_(new MeterWindowContentView(this))
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Meters stand side by side and the user points at any of them: the
    // title bar's buttons explain themselves in windows that are not active.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setMinimumSize(defaultMinimumSize);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    // Without tracking, Qt reports moves only while a button is held, and the resize cursors would
    // not appear on hover.
    contentView_->setMouseTracking(true);
    contentView_->installEventFilter(this);
    layoutChildren();
}

MeterWindow::~MeterWindow() = default;

MeterWindowTitlebar *MeterWindow::titlebar() const noexcept
{
    return titlebar_;
}

MeterWindowController *MeterWindow::delegate() const noexcept
{
    return delegate_;
}

void MeterWindow::setDelegate(MeterWindowController *delegate)
{
    delegate_ = delegate;
}

void MeterWindow::setTitlebarBackgroundView(MeterWindowTitlebar *titlebar)
{
    // Deletion is deferred, so a bar can be replaced from within its own event handler. Passing
    // the same bar again keeps it.
    if (titlebar_ && titlebar_ != titlebar)
        titlebar_->deleteLater();
    titlebar_ = titlebar;
    if (titlebar) {
        titlebar->setParent(this);
        // Has to follow setParent, which hides the widget.
        titlebar->setHidden(titleBarHidden_);
        titlebar->raise();
    }
    layoutChildren();
}

void MeterWindow::setTitleBarHidden(bool hidden)
{
    if (hidden == titleBarHidden_)
        return;
    titleBarHidden_ = hidden;
    if (isVisible()) {
        // The bottom edge stays: the top edge moves by the bar's height.
        const QRect old(layoutTopLeft(), size());
        // Hiding the bar of a window at y 100 and 200 high gives y 122 and height 178, so the
        // bottom edge stays at 300. The flag is already switched here, so the layout a resize
        // triggers uses the new state.
        const int change = hidden ? -titleBarHeight : titleBarHeight;
        setGeometry(old.x(), old.y() - change, old.width(), old.height() + change);
    }
    if (titlebar_)
        titlebar_->setHidden(hidden);
    layoutChildren();
}

void MeterWindow::setContentAspectRatio(QSizeF ratio)
{
    if (ratio.width() <= 0 || ratio.height() <= 0 || !std::isfinite(ratio.width() / ratio.height())) {
        aspectRatio_ = QSizeF();
        setMinimumSize(defaultMinimumSize);
        return;
    }
    aspectRatio_ = ratio;
    const int width = defaultMinimumSize.width();
    // This minimum leaves out the title bar: a 4:1 ratio gives 160 by 40.
    setMinimumSize(width, clampedInt(width * ratio.height() / ratio.width()));
}

QSize MeterWindow::constrainedSize(QSize requested) const noexcept
{
    QSize size = requested.expandedTo(minimumSize());
    if (!aspectRatio_.isEmpty()) {
        const int bar = titleBarHidden_ ? 0 : titleBarHeight;
        // The requested height is dropped here. With a 4:1 ratio and the bar shown, a request of
        // 200 by 500 becomes 200 by 72: 50 for the content and 22 for the bar.
        size.setHeight(clampedInt(size.width() * aspectRatio_.height() / aspectRatio_.width()) + bar);
    }
    return size;
}

QRectF MeterWindow::frame() const
{
    return screenRectFromQtRect(QRect(layoutTopLeft(), size()));
}

void MeterWindow::setFrame(const QRectF &frame)
{
    const QRect requested = qtRectFromScreenRect(frame);
    const QRect clamped = clampedFrame(requested, minimumSize(), availableAreaFor(requested));
    setGeometry(clamped);
    // Recorded directly, since Qt holds back move events for a window not yet shown and sends none
    // when the position is unchanged.
    chosenTopLeft_ = clamped.topLeft();
}

QRect MeterWindow::qtRectFromScreenRect(const QRectF &rect) noexcept
{
    const int width = std::max(0, clampedInt(rect.width()));
    const int height = std::max(0, clampedInt(rect.height()));
    const int x = clampedInt(rect.x());
    // Flips the axis and moves from the bottom edge to the top one: on a primary screen 1080 high,
    // a stored y of 100 with height 300 becomes 680.
    const int y = primaryScreenBottom() - clampedInt(rect.y()) - height;
    return QRect(x, y, width, height);
}

QRectF MeterWindow::screenRectFromQtRect(const QRect &rect) noexcept
{
    return QRectF(rect.x(), primaryScreenBottom() - rect.y() - rect.height(), rect.width(), rect.height());
}

QRect MeterWindow::clampedFrame(const QRect &frame, QSize minimum, const QRect &available) noexcept
{
    if (available.isEmpty())
        return QRect(frame.topLeft(), frame.size().expandedTo(minimum));
    // The minimum wins over the available area, so a window may still be larger than a very small
    // screen.
    const QSize size = frame.size().expandedTo(minimum).boundedTo(available.size().expandedTo(minimum));
    // In an area 1000 wide starting at 0, a window 300 wide at x 900 moves to 700. The inner
    // maximum keeps the bounds in order when the window is wider than the area, which pins it to
    // the left edge.
    const int x =
        std::clamp(frame.x(), available.left(), std::max(available.left(), available.right() + 1 - size.width()));
    const int y =
        std::clamp(frame.y(), available.top(), std::max(available.top(), available.bottom() + 1 - size.height()));
    return QRect(QPoint(x, y), size);
}

void MeterWindow::layoutChildren()
{
    const int bar = titleBarHidden_ ? 0 : titleBarHeight;
    contentView_->setGeometry(MeterWindowContentView::frameInWindow(size(), bar));
    if (titlebar_)
        titlebar_->setGeometry(0, 0, width(), titleBarHeight);
}

void MeterWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

// Moves the program makes arrive as they are made; the window system's come
// as spontaneous events, and only a drag of the user's is taken from them.
void MeterWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (!event->spontaneous()) {
        chosenTopLeft_ = geometry().topLeft();
        // A move by the program ends the user's drag; until then, reported positions keep counting
        // as the user's.
        userMoving_ = false;
    } else if (userMoving_ && ZEPWindowExtension::windowPositionsAreKnown()) {
        chosenTopLeft_ = geometry().topLeft();
    }
}

void MeterWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // Checked after the base class has handled the event, so the delegate hears only of a close
    // that goes ahead.
    if (event->isAccepted() && delegate_)
        delegate_->windowWillClose();
}

void MeterWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The event also arrives when the window loses activation, which the second test filters out.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && delegate_)
        delegate_->windowDidBecomeKey();
}

Qt::Edges MeterWindow::edgesAt(QPoint point) const noexcept
{
    Qt::Edges edges;
    // In a window 400 wide the band starts at x 395. Near the bottom right corner both edges are
    // set.
    if (point.x() >= width() - resizeMargin)
        edges |= Qt::RightEdge;
    if (point.y() >= height() - resizeMargin)
        edges |= Qt::BottomEdge;
    return edges;
}

bool MeterWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true keeps the event from the content view, so a press that starts a resize does
    // not also act on the meter.
    if (watched == contentView_ && handleResizeMouse(event))
        return true;
    return QWidget::eventFilter(watched, event);
}

// Resizing by hand rather than by the window manager keeps the aspect
// ratio and works without a window manager.
bool MeterWindow::handleResizeMouse(QEvent *event)
{
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    // Edges are tested in window coordinates, while the event's own position is relative to the
    // content view.
    const QPoint point = mapFromGlobal(mouse->globalPosition().toPoint());
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton && edgesAt(point)) {
        resizeEdges_ = edgesAt(point);
        resizeStart_ = mouse->globalPosition().toPoint();
        // Each move is measured from this starting size and point, so steps cut off by the
        // constraint do not add up to a drift.
        resizeStartSize_ = size();
        return true;
    }
    if (type == QEvent::MouseMove && resizeEdges_) {
        const QPoint delta = mouse->globalPosition().toPoint() - resizeStart_;
        QSize requested = resizeStartSize_;
        if (resizeEdges_ & Qt::RightEdge)
            requested.rwidth() += delta.x();
        if (resizeEdges_ & Qt::BottomEdge)
            requested.rheight() += delta.y();
        const QSize constrained = constrainedSize(requested);
        // The delegate has the last word: its answer is not put through the constraint again.
        resize(delegate_ ? delegate_->windowWillResize(constrained) : constrained);
        return true;
    }
    if (type == QEvent::MouseButtonRelease && resizeEdges_) {
        resizeEdges_ = {};
        return true;
    }
    // Reached only when no resize is under way, so the cursor stays put during a drag. The event
    // is not consumed, and the content view still sees the move.
    if (type == QEvent::MouseMove) {
        const Qt::Edges edges = edgesAt(point);
        if (edges == (Qt::RightEdge | Qt::BottomEdge))
            contentView_->setCursor(Qt::SizeFDiagCursor);
        else if (edges)
            contentView_->setCursor(edges & Qt::RightEdge ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        else
            contentView_->unsetCursor();
    }
    return false;
}
