/*
 * Runs a meter's frame loop from its view's display link and hands root layer layout to the
 * delegate. Setting a view unhooks the old one, installs the frame callback, starts the link and
 * listens for the window changing screens. Detaching and destruction share one path, so the
 * callback capturing the controller is cleared before the controller goes.
 */
#include "meters/window/MeterViewController.h"

#include "meters/model/MeterCompanionNames.h"
#include "ui/layers/ZEPDisplayLink.h"
#include "ui/layers/ZEPLayerView.h"

#include <QScreen>
#include <QWindow>

ZEPLayerView *MeterViewController::view() const noexcept
{
    return view_;
}

REGISTER_METER_VIEW_CONTROLLER(MeterViewController)

MeterViewController::~MeterViewController()
{
    stopDisplayLink();
}

std::shared_ptr<MeterViewController> MeterViewController::viewControllerForMeterClass(const QString &meterClassName)
{
    const QString name = MeterCompanionNames::viewController(meterClassName);
    if (auto controller = MeterViewControllerRegistry::shared().create(name))
        return controller;
    MeterCompanionNames::reportMissing(meterClassName, name);
    return std::make_shared<MeterViewController>();
}

ZEPDisplayLink *MeterViewController::timer() const noexcept
{
    return view_ ? view_->displayLink() : nullptr;
}

void MeterViewController::setView(ZEPLayerView *view)
{
    // Must come before the assignment, since it stops the link of whichever view is still stored.
    stopDisplayLink();
    view_ = view;
    if (!view)
        return;
    view->displayLink()->setCallback([this](double period) { updateWithDuration(period); });
    view->displayLink()->start();
    observeScreenChanges();
}

void MeterViewController::stopDisplayLink()
{
    // Comes before the null check because the view may be destroyed already while its window's
    // connection lives on.
    QObject::disconnect(didChangeScreenObserver_);
    if (!view_)
        return;
    view_->displayLink()->stop();
    view_->displayLink()->setCallback(nullptr);
}

// The window's platform window exists once it was created; make it now so
// the screen changes of the very first showing are seen too.
void MeterViewController::observeScreenChanges()
{
    // The view must already sit in its window: the connection goes to the window it has now.
    QWidget *window = view_->window();
    window->winId();
    if (QWindow *handle = window->windowHandle())
        didChangeScreenObserver_ = connect(handle, &QWindow::screenChanged, this, [this] { windowDidChangeScreen(); });
}

void MeterViewController::windowDidChangeScreen()
{
    updateContentsScale();
}

void MeterRootLayer::layoutSublayers()
{
    if (delegate_)
        delegate_->layoutSublayersOfLayer(this);
}
