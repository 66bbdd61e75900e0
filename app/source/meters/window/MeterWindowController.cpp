/*
 * Carries out a meter window's commands, answers its delegate calls and finds it a place among the
 * other windows. Controllers come from a registry under the name derived from the meter class; a
 * family that needs only a size registers a lambda making this base with its own numbers. The
 * window is a QPointer but the meter a plain pointer, so whoever destroys the meter must first set
 * it to null here. Placement gathers the other windows' frames, lets WindowPlacement choose a
 * corner and moves the window there.
 */
#include "meters/window/MeterWindowController.h"

#include "foundation/text/ZEPLocalizedString.h"
#include "meters/model/Meter.h"
#include "meters/model/MeterCompanionNames.h"
#include "meters/model/MeterList.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowCompanions.h"
#include "meters/window/MeterWindowTitlebar.h"
#include "meters/window/WindowPlacement.h"
#include "ui/application/ZEPApplication.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

REGISTER_METER_WINDOW_CONTROLLER(MeterWindowController)

std::shared_ptr<MeterWindowController>
MeterWindowController::windowControllerForMeterClass(const QString &meterClassName)
{
    const QString name = MeterCompanionNames::windowController(meterClassName);
    auto controller = MeterWindowControllerRegistry::shared().create(name);
    if (!controller)
        MeterCompanionNames::reportMissing(meterClassName, name);
    return controller;
}

void MeterWindowController::registerWindowSize(const QString &meterClassName, QSize defaultSize, QSizeF aspectRatio)
{
    const QString name = MeterCompanionNames::windowController(meterClassName);
    // The lambda runs long after this call returns, so it holds copies of its values. Each run
    // makes a fresh controller, which reports the registered name from `className` instead of the
    // base's.
    MeterWindowControllerRegistry::shared().add(name, [name, defaultSize, aspectRatio] {
        auto controller = std::make_shared<MeterWindowController>();
        controller->className_ = name;
        controller->defaultSize_ = defaultSize;
        controller->aspectRatio_ = aspectRatio;
        return controller;
    });
}

void MeterWindowController::windowWillClose()
{
    if (window_)
        if (MeterWindowTitlebar *titlebar = window_->titlebar())
            titlebar->closePopover();
    // A quit closes every window before the meters are stored: the set
    // stays as the user saw it.
    if (ZEPApplication::isClosingWindowsToQuit())
        return;
    // Removing the meter destroys this controller and the window, which are
    // still inside the window's close handling: remove it once that is over.
    QPointer<MeterWindowController> self(this);
    // The application is the context object, so the call is still delivered if this controller
    // goes first; `self` then reads null.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self] {
            MeterList *list = MeterList::shared();
            if (!self || !self->meter_ || !list)
                return;
            // A negative index means the meter has already left the list, and nothing is removed.
            const qint64 index = list->indexOfObjectInMeters(self->meter_);
            if (index >= 0)
                list->removeObjectFromMetersAtIndex(quint64(index));
        },
        Qt::QueuedConnection);
}

void MeterWindowController::windowDidBecomeKey()
{
    // Over the full-screen background the active meter comes to the front.
    if (window_ && window_->windowHandle() && window_->windowHandle()->transientParent())
        window_->raise();
}

// Only a null item gives false. Commands other than the two below keep their text. Without a
// window the title bar item offers to hide, and without a meter the pause item offers to unpause.
bool MeterWindowController::validateMenuItem(QAction *item) const
{
    if (!item)
        return false;
    const QString command = item->objectName();
    if (command == QLatin1String("toggleTitleBar")) {
        const bool hidden = window_ && window_->isTitleBarHidden();
        item->setText(ZEPLocalizedString(hidden ? QStringLiteral("Commands_windowMenu_showTitleBar")
                                                : QStringLiteral("Commands_windowMenu_hideTitleBar")));
    } else if (command == QLatin1String("togglePause")) {
        const bool running = meter_ && meter_->isRunning();
        item->setText(ZEPLocalizedString(running ? QStringLiteral("Commands_windowMenu_pauseMeter")
                                                 : QStringLiteral("Commands_windowMenu_unpauseMeter")));
    }
    return true;
}

void MeterWindowController::duplicateMeter()
{
    if (!meter_)
        return;
    ZEPErrorRef error;
    auto copy = Meter::meterWithClassName(meter_->className(), &error);
    // The copy is a new meter of the same class given this one's properties. If either step fails,
    // the error is shown when there is one, and the list stays as it was.
    if (!copy || !copy->setProperties(meter_->properties(), &error)) {
        if (error)
            error->alert();
        return;
    }
    MeterList *list = MeterList::shared();
    if (!list)
        return;
    // Inserting at the count appends: with three meters the copy gets index 3.
    list->insertObject(copy, list->countOfMeters());
    // Companions of another kind, or none, mean there is no meter window to place; the copy stays
    // in the list all the same.
    auto *companions = dynamic_cast<MeterWindowCompanions *>(copy->companions());
    if (!companions || !window_)
        return;
    MeterWindow *copyWindow = companions->window();
    if (QWidget *background = list->fullScreenWindow()) {
        copyWindow->winId(); // both need their platform windows
        background->winId();
        // `windowDidBecomeKey` looks for this transient parent when it decides whether to raise
        // the window.
        copyWindow->windowHandle()->setTransientParent(background->windowHandle());
    }
    // Cascaded: one title bar's height right of and below this window.
    copyWindow->setLayoutTopLeft(window_->layoutTopLeft()
                                 + QPoint(MeterWindow::titleBarHeight, MeterWindow::titleBarHeight));
    companions->windowController()->showWindow();
}

void MeterWindowController::toggleTitleBar()
{
    if (window_)
        window_->setTitleBarHidden(!window_->isTitleBarHidden());
}

void MeterWindowController::togglePause()
{
    if (meter_)
        meter_->setRunning(!meter_->isRunning());
}

void MeterWindowController::clear()
{
    if (meter_)
        clearTraces(*meter_);
}

// Static, so that the title bar's clear button can use it with nothing but the meter.
void MeterWindowController::clearTraces(Meter &meter)
{
    std::lock_guard lock(meter.tracesLock());
    for (const auto &trace : meter.traces())
        trace->clear();
}

void MeterWindowController::showWindow()
{
    if (!window_)
        return;
    window_->show();
    window_->raise();
    window_->activateWindow();
}

QList<QRect> MeterWindowController::otherWindowFrames(const QWidget *window)
{
    QList<QRect> others;
    for (const QWidget *other : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = other->windowType();
        // `windowType` leaves out the hint flags, so a frameless window still compares equal to
        // Qt::Window, while tool windows, popups and tooltips do not.
        if (other != window && other->isVisible() && (type == Qt::Window || type == Qt::Dialog))
            others.append(layoutFrame(*other));
    }
    return others;
}

// A meter window's frame where the layout puts it (see
// `MeterWindow::layoutTopLeft`); another window's where it is.
QRect MeterWindowController::layoutFrame(const QWidget &window)
{
    QRect frame = window.frameGeometry();
    // The whole frame shifts by the distance between the two corners: with the layout corner at
    // (100, 100) and the geometry at (100, 122), it moves up by 22 and keeps its size.
    if (const auto *meterWindow = qobject_cast<const MeterWindow *>(&window))
        frame.translate(meterWindow->layoutTopLeft() - meterWindow->geometry().topLeft());
    return frame;
}

void MeterWindowController::placeWhereItCoversLeast()
{
    if (!window_)
        return;
    const QWidget *active = QApplication::activeWindow();
    const QScreen *screen = active && active != window_ ? active->screen() : window_->screen();
    if (!screen)
        return;
    // `move` positions the outer frame, so the size passed is the frame's and not that of the
    // content.
    window_->move(WindowPlacement::topLeftCoveringLeast(window_->frameGeometry().size(), screen->availableGeometry(),
                                                        otherWindowFrames(window_)));
}

void MeterWindowController::moveWhereResizedWindowCoversLeast()
{
    if (!window_ || !window_->isVisible())
        return;
    const QScreen *screen = window_->screen();
    if (!screen)
        return;
    const QRect frame = layoutFrame(*window_);
    const QPoint topLeft =
        WindowPlacement::topLeftCoveringLeastNear(frame, screen->availableGeometry(), otherWindowFrames(window_));
    // Moves by the difference, because the frame's corner may lie outside the layout corner by the
    // width of a border. A frame at (96, 76) that should go to (196, 76) takes a layout corner of
    // (100, 100) to (200, 100). An unchanged place gives a shift of zero.
    window_->setLayoutTopLeft(window_->layoutTopLeft() + (topLeft - frame.topLeft()));
}
