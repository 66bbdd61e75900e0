#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSizeF>
#include <QUrl>
#include <QWidget>

#include <optional>

class MeterWindowContentView;
class MeterWindowController;
class MeterWindowTitlebar;

/*
    A meter's window: a frameless top-level window with its own dark title
    bar across the top and the meter's content view below it. The window
    moves by dragging the title bar, resizes from its right and bottom
    edges (keeping the content's aspect ratio when it has one), and never
    gets smaller than its minimum size.

    The title bar can be hidden: the content then covers the whole window,
    and while the window is visible its bottom edge stays and the top edge
    moves by the title bar's height.

    Frames in the stored form are in screen coordinates with the origin at
    the bottom left of the primary screen (`frame`, `setFrame`); restoring
    one clamps it to the minimum size and the available area of a screen,
    since stored frames may come from another machine or be made up.

    The frame's position is the one the program gave the window (restored,
    placed, moved along the title bar by hand) or the one the window system
    reports after the user dragged the title bar. A position the window
    system chose by itself is not the user's layout and is left out: a
    compositor that puts new windows where it likes, or Wayland, which
    tells no position at all (`ZEPWindowExtension::windowPositionsAreKnown`).

    The window controller is the window's delegate: it hears of closing and
    of becoming active. Main thread only.
*/
class MeterWindow : public QWidget
{
    Q_OBJECT

public:
    // The height of the title bar.
    static constexpr int titleBarHeight = 22;
    // The smallest window without an aspect ratio.
    static constexpr QSize defaultMinimumSize{160, 46};
    // The band along the right and bottom edges that resizes the window.
    static constexpr int resizeMargin = 5;

    explicit MeterWindow(QWidget *parent = nullptr);
    ~MeterWindow() override;

    MeterWindowContentView *contentView() const noexcept { return contentView_; }

    // The title bar across the top (the window takes it over).
    MeterWindowTitlebar *titlebar() const noexcept;
    void setTitlebarBackgroundView(MeterWindowTitlebar *titlebar);

    bool isTitleBarHidden() const noexcept { return titleBarHidden_; }
    void setTitleBarHidden(bool hidden);

    // The content's fixed width-to-height ratio (an empty size for none).
    // Setting one also sets the minimum size to 160 wide and as high as the
    // ratio asks.
    void setContentAspectRatio(QSizeF ratio);

    // The frame in stored screen coordinates (y up).
    QRectF frame() const;
    // The top-left corner of the frame in Qt's coordinates (of the window's
    // content, as `geometry`): where the program or the user put the
    // window, which the window system may not show or tell. Moves that
    // start from where the window is start here.
    QPoint layoutTopLeft() const { return chosenTopLeft_.value_or(geometry().topLeft()); }
    void setLayoutTopLeft(QPoint topLeft) { setGeometry(QRect(topLeft, size())); }
    // Sets a stored frame, clamped to the minimum size and to the available
    // area of the screen it is mostly on (the primary screen when none).
    void setFrame(const QRectF &frame);

    // The size the window takes for a requested size: at least the minimum,
    // with the content's aspect ratio kept (the width decides).
    QSize constrainedSize(QSize requested) const noexcept;

    // The user began to drag the window by its title bar, and the window
    // system moves it: the positions it reports from now on are the user's.
    void userBeganMove() noexcept { userMoving_ = true; }

    // The window delegate (not owned).
    MeterWindowController *delegate() const noexcept;
    void setDelegate(MeterWindowController *delegate);

    // A meter window never shows a document.
    QUrl representedURL() const { return {}; }

    // Conversions between stored screen coordinates (y up, from the bottom
    // of the primary screen) and Qt's (y down), and the clamping of frames.
    static QRect qtRectFromScreenRect(const QRectF &rect) noexcept;
    static QRectF screenRectFromQtRect(const QRect &rect) noexcept;
    static QRect clampedFrame(const QRect &frame, QSize minimum, const QRect &available) noexcept;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutChildren();
    Qt::Edges edgesAt(QPoint point) const noexcept;
    bool handleResizeMouse(QEvent *event);

    MeterWindowContentView *contentView_;
    QPointer<MeterWindowTitlebar> titlebar_;
    QPointer<MeterWindowController> delegate_;
    bool titleBarHidden_ = false;
    // The top-left corner (Qt's coordinates) the program or the user chose
    // last, once the window was shown or given a frame.
    std::optional<QPoint> chosenTopLeft_;
    bool userMoving_ = false;
    QSizeF aspectRatio_;
    Qt::Edges resizeEdges_;
    QPoint resizeStart_;
    QSize resizeStartSize_;
};
