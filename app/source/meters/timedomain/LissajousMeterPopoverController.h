#pragma once

#include "meters/timedomain/TimeDomainTwoSignalPopoverController.h"

#include <QPointer>

#include <memory>

class ColorWell;
class LissajousMeterTrace;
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
class LissajousMeterPopoverController : public TimeDomainTwoSignalPopoverController
{
    Q_OBJECT
    METER_POPOVER_CONTROLLER_CLASS(LissajousMeterPopoverController)

public:
    static constexpr double zoomSteps = 100;

    // The trace section's controls (the base's) and the goniometer's own.
    struct Outlets : TwoSignalPageOutlets
    {
        QPointer<QLineEdit> nameText;
        QPointer<QComboBox> labelsPopup;
        QPointer<QCheckBox> showGridButton, autozoomEnabledButton;
        QPointer<QSlider> zoomSlider;
        QPointer<QComboBox> traceStylePopup, traceModePopup;
        QPointer<ColorWell> traceColorWell;
    };

    LissajousMeterPopoverController();
    ~LissajousMeterPopoverController() override;

    std::shared_ptr<LissajousMeterTrace> currentTrace() const;
    const Outlets &outlets() const noexcept { return outlets_; }

protected:
    TwoSignalPageOutlets &twoSignalOutlets() override { return outlets_; }
    QWidget *makeMeterSection() override;
    QWidget *makeDisplayPage() override;
    void bindControls() override;

private:
    Outlets outlets_;
};
