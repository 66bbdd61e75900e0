#pragma once

#include <QPoint>

class QWidget;

/*
    Window geometry: centring, the heights of the strips above the content
    (the window manager's title bar, and the tool bars between it and the
    content widget), and whether the window system tells where windows
    are. Main thread only.
*/
namespace ZEPWindowExtension {

// Moves the window so that its frame (title bar included) is centred on
// `center`; its size stays.
void setFrameCenter(QWidget &window, QPoint center);

// The height of the window's client area above its content widget (a main
// window's central widget; 0 for other windows).
int toolbarHeight(const QWidget &window);

// The height the window manager's frame adds to the client area (0 before
// the window was shown, or when it is frameless).
int titleBarHeight(const QWidget &window);

// Whether the window system places top-level windows where they are asked
// to go and tells where they are. Wayland does neither: Qt then reports
// every window at its screen's top-left corner.
bool windowPositionsAreKnown();

} // namespace ZEPWindowExtension
