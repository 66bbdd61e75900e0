#pragma once

#include "foundation/system/ZEPClassRegistry.h"
#include "ui/layers/ZEPLayer.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <memory>

class Meter;
class ZEPDisplayLink;
class ZEPLayerView;

/*
    The base of every meter family's view controller: it runs the meter's
    display loop and leaves all drawing to the families.

    While the controller has a view, the view's display link calls
    `updateWithDuration` on the main thread once per refresh of the screen
    that shows the window, with that screen's frame period (1/60 s at
    60 Hz: the nominal period, not the time since the last frame). When
    the window moves to another screen the link follows that screen's rate
    and `updateContentsScale` is called. The controller is also the
    delegate of the view's root layer (`layoutSublayersOfLayer`).

    A family derives "<Meter class>ViewController", registers it with
    REGISTER_METER_VIEW_CONTROLLER and replaces the empty operations.
    The meter's window side calls, in this order: `setMeter`, `setView`,
    `createLayers`; and when the meter goes: `destroyLayers`,
    `setMeter(nullptr)`, then releases the controller.

    Main thread only.
*/
class MeterViewController : public QObject
{
    Q_OBJECT

public:
    MeterViewController() = default;
    // Stops the display link as `setView(nullptr)` does.
    ~MeterViewController() override;

    virtual QString className() const { return QStringLiteral("MeterViewController"); }

    // A new controller of the class "<meterClassName>ViewController" when
    // one is registered, else of this base class.
    static std::shared_ptr<MeterViewController> viewControllerForMeterClass(const QString &meterClassName);

    // The meter drawn (not owned). Families replace setMeter to observe the
    // meter's settings and call this base.
    Meter *meter() const noexcept { return meter_; }
    virtual void setMeter(Meter *meter) { meter_ = meter; }

    // Replaces the view and restarts the display loop: the old view's link
    // is stopped and loses its callback; with a new view its link starts
    // and screen changes of its window reach `updateContentsScale`. Null
    // stops the loop; no update arrives afterwards.
    void setView(ZEPLayerView *view);
    // Out of line: reading the guarded pointer needs the view's whole type.
    ZEPLayerView *view() const noexcept;
    // The running display link; null while there is no view.
    ZEPDisplayLink *timer() const noexcept;

    // Families build their layer tree here, once, right after setView.
    virtual void createLayers() {}
    // Families tear their layer tree down here, when the meter goes.
    virtual void destroyLayers() {}
    // Families refresh their layers from the traces, once per frame.
    virtual void updateWithDuration(double duration) { (void)duration; }
    // Families set their layers' contents scale for the current screen.
    virtual void updateContentsScale() {}
    // Families lay out the sublayers of the view's root layer.
    virtual void layoutSublayersOfLayer(ZEPLayer *layer) { (void)layer; }

    // The screen-change handling: the link follows the new screen itself;
    // this tells the family. Called when the view's window changes screens.
    void windowDidChangeScreen();

private:
    void stopDisplayLink();
    void observeScreenChanges();

    Meter *meter_ = nullptr;
    QPointer<ZEPLayerView> view_;
    QMetaObject::Connection didChangeScreenObserver_;
};

/*
    The root layer of a meter view: hands its layout to the view
    controller, its delegate (not owned).
*/
class MeterRootLayer : public ZEPLayer
{
public:
    void setDelegate(MeterViewController *delegate) noexcept { delegate_ = delegate; }
    MeterViewController *delegate() const noexcept { return delegate_; }

protected:
    void layoutSublayers() override;

private:
    QPointer<MeterViewController> delegate_;
};

using MeterViewControllerRegistry = ZEPClassRegistry<MeterViewController>;

#define METER_VIEW_CONTROLLER_CLASS(Name)                                                                              \
public:                                                                                                                \
    QString className() const override                                                                                 \
    {                                                                                                                  \
        return QStringLiteral(#Name);                                                                                  \
    }

#define REGISTER_METER_VIEW_CONTROLLER(Name) ZEP_REGISTER_CLASS(MeterViewController, Name)
