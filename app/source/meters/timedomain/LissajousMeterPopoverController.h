#pragma once

#include "foundation/ZEPObservableUserDefaults.h"
#include "foundation/ZEPObservations.h"
#include "meters/measure/TwoSignalTraceBindings.h"
#include "meters/window/TracePagesPopoverController.h"

#include <QPointer>

#include <memory>

class BundlesPopUpButton;
class ColorWell;
class LissajousMeterTrace;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QSlider;

/*
    The goniometer's settings popover: the meter's name, labels, grid,
    zoom and autozoom, and for one chosen trace its X and Y sources (one
    channel each), the delay in the unit of the user default "delayUnits"
    (shared by every popover showing a delay: changing the unit converts
    the shown delay at once) and which source it delays, the filter, the
    mode, style and colour and the trace's switches, on four pages.
    Tables of bindings over the meter, the current trace and the user
    defaults. Main thread only.
*/
class LissajousMeterPopoverController : public TracePagesPopoverController
{
    Q_OBJECT
    METER_POPOVER_CONTROLLER_CLASS(LissajousMeterPopoverController)

public:
    static constexpr double zoomSteps = 100;

    // The trace section's controls (the base's) and the goniometer's own.
    struct Outlets : TracePageOutlets
    {
        QPointer<QLineEdit> nameText;
        QPointer<QComboBox> labelsPopup;
        QPointer<QCheckBox> showGridButton, autozoomEnabledButton;
        QPointer<QSlider> zoomSlider;
        QPointer<BundlesPopUpButton> traceSourceXPopup, traceSourceYPopup;
        QPointer<QLineEdit> traceDelayTimeText;
        QPointer<QComboBox> traceDelayTimeUnitsPopup;
        QPointer<QButtonGroup> traceDelayChannelControl;
        QPointer<QComboBox> traceStylePopup, traceModePopup;
        QPointer<ColorWell> traceColorWell;
    };

    LissajousMeterPopoverController();
    ~LissajousMeterPopoverController() override;

    std::shared_ptr<LissajousMeterTrace> currentTrace() const;
    const Outlets &outlets() const noexcept { return outlets_; }

protected:
    QList<QWidget *> makeMeterSections() override;
    TracePages tracePages() override;
    void bindControls() override;

private:
    QWidget *makeMeterSection();
    QWidget *makeSourcePage();
    QWidget *makeDisplayPage();

    Outlets outlets_;
    TwoSignalTraceControls source_;
    ZEPObservableUserDefaults delayUnits_;
    ZEPSettingBindings unitBindings_;
    ZEPObservations observations_; // last: ends before the rest goes
};
