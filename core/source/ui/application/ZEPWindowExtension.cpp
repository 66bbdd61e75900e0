/*
 * Works out window positions and strip heights by comparing a window's outer frame, client area
 * and central widget.
 */
#include "ui/application/ZEPWindowExtension.h"

#include <QGuiApplication>
#include <QMainWindow>

namespace ZEPWindowExtension {

void setFrameCenter(QWidget &window, QPoint center)
{
    const QSize size = window.frameGeometry().size();
    // move places the frame's corner, not the client area's, so the frame size is halved: 401 by
    // 300 centred on (500, 400) goes to (300, 250).
    window.move(center - QPoint(size.width() / 2, size.height() / 2));
}

int toolbarHeight(const QWidget &window)
{
    const auto *mainWindow = qobject_cast<const QMainWindow *>(&window);
    const QWidget *content = mainWindow ? mainWindow->centralWidget() : nullptr;
    return content ? window.height() - content->height() : 0;
}

int titleBarHeight(const QWidget &window)
{
    return window.frameGeometry().height() - window.geometry().height();
}

bool windowPositionsAreKnown()
{
    // "wayland", "wayland-egl", "wayland-generic"
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace ZEPWindowExtension
