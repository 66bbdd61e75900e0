/*
 * Builds and takes down the window side of one meter, and passes frame and title bar requests on
 * to its window. Construction starts with the window controller, so a class without one gives up
 * before a window exists; the window then takes its sizes from that controller, and the view
 * controller draws into the window's content view. The controllers know the meter by plain
 * pointer, so the destructor unhooks everything from it before letting go. The window is held by a
 * QPointer, and the accessors answer with an empty value once it has gone.
 */
#include "meters/window/MeterWindowCompanions.h"

#include "meters/model/Meter.h"
#include "meters/window/MeterViewController.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowContentView.h"
#include "meters/window/MeterWindowController.h"
#include "meters/window/MeterWindowTitlebar.h"
#include "ui/application/ZEPApplication.h"

#include <QGuiApplication>
#include <QScreen>

std::unique_ptr<MeterWindowCompanions> MeterWindowCompanions::make(Meter &meter, const QString &className)
{
    auto windowController = MeterWindowController::windowControllerForMeterClass(className);
    if (!windowController)
        return nullptr;
    // The constructor is private, so `std::make_unique` could not reach it.
    std::unique_ptr<MeterWindowCompanions> companions(new MeterWindowCompanions);
    companions->windowController_ = std::move(windowController);
    companions->makeWindow(meter);
    companions->makeViewController(meter, className);
    return companions;
}

void MeterWindowCompanions::install()
{
    MeterCompanions::setFactory([](Meter &meter, const QString &className) -> std::unique_ptr<MeterCompanions> {
        return make(meter, className);
    });
}

void MeterWindowCompanions::makeWindow(Meter &meter)
{
    auto *window = new MeterWindow;
    window_ = window;
    window->setContentAspectRatio(windowController_->aspectRatio());
    const QSize content = windowController_->defaultSize();
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    // With an available area starting at (0, 27) and a default size of 480 by 160, the window goes
    // to (4, 31) and asks for 480 by 160 plus the title bar's height. Without a screen it goes to
    // (4, 4).
    window->setGeometry(
        QRect(available.topLeft() + QPoint(4, 4),
              window->constrainedSize(QSize(content.width(), content.height() + MeterWindow::titleBarHeight))));

    auto *titlebar = new MeterWindowTitlebar;
    window->setTitlebarBackgroundView(titlebar);
    // Setting the meter at once titles whatever `window()` returns, so the title bar goes into the
    // window first.
    titlebar->setMeter(&meter);

    // Linux has no menu bar of the application: a meter window offers the
    // main menu on a right click.
    if (ZEPApplication *application = ZEPApplication::sharedApplication())
        application->showMainMenuAsContextMenu(*window);
    windowController_->setWindow(window);
    window->setDelegate(windowController_.get());
    windowController_->setMeter(&meter);
}

void MeterWindowCompanions::makeViewController(Meter &meter, const QString &className)
{
    viewController_ = MeterViewController::viewControllerForMeterClass(className);
    viewController_->setMeter(&meter);
    MeterWindowContentView *view = window_->contentView();
    auto root = std::make_shared<MeterRootLayer>();
    root->setBackgroundColor(Qt::black);
    root->setDelegate(viewController_.get());
    view->setLayer(root);
    viewController_->setView(view);
    // Comes after the meter, the view and the root layer are in place, so the new layers can use
    // all three.
    viewController_->createLayers();
    view->setFocus();
}

MeterWindowCompanions::~MeterWindowCompanions()
{
    if (viewController_) {
        // The layers go while the controller still has its view and meter.
        viewController_->destroyLayers();
        viewController_->setView(nullptr);
        viewController_->setMeter(nullptr);
        viewController_.reset();
    }
    if (window_) {
        if (MeterWindowTitlebar *titlebar = window_->titlebar()) {
            titlebar->closePopover();
            titlebar->setMeter(nullptr);
        }
        // The delegate is a plain pointer to the controller released below; cleared here, it
        // cannot be called by the hiding that follows.
        window_->setDelegate(nullptr);
    }
    if (windowController_) {
        windowController_->setMeter(nullptr);
        windowController_.reset();
    }
    if (window_) {
        window_->hide();
        window_->deleteLater();
    }
}

QRectF MeterWindowCompanions::frame() const
{
    return window_ ? window_->frame() : QRectF();
}

void MeterWindowCompanions::setFrame(const QRectF &frame)
{
    if (window_)
        window_->setFrame(frame);
}

void MeterWindowCompanions::restoreFrame(const QRectF &frame)
{
    setFrame(frame);
    // Only a restored frame that reached a window counts as stored; a plain `setFrame` leaves the
    // flag alone.
    hasStoredFrame_ = window_ != nullptr;
}

bool MeterWindowCompanions::isTitleBarHidden() const
{
    return window_ && window_->isTitleBarHidden();
}

void MeterWindowCompanions::setTitleBarHidden(bool hidden)
{
    if (window_)
        window_->setTitleBarHidden(hidden);
}

QSizeF MeterWindowCompanions::aspectRatio() const
{
    return windowController_ ? windowController_->aspectRatio() : QSizeF();
}
