#pragma once

#include "meters/history/HistoryMeterPopoverController.h"
#include "meters/measure/TwoSignalSourcePage.h"

class BundlesPopUpButton;
class ColorWell;
class QButtonGroup;

/*
    The power balance meter's settings popover: the shared history
    controls with the display (segment 0 all traces together, segment 1
    separate lanes) and the zoom among the meter's; on the source page the
    X and Y sources (one-channel bundles), the delay in the unit of the
    user default "delayUnits" (changing the unit converts the shown delay
    at once) and which source it delays (segment 0 X, segment 1 Y); on the
    display page the trace's name and colour. Main thread only.
*/
class PowerBalanceMeterPopoverController : public HistoryMeterPopoverController
{
    Q_OBJECT
    METER_POPOVER_CONTROLLER_CLASS(PowerBalanceMeterPopoverController)

public:
    // Slider steps per unit of zoom.
    static constexpr double zoomSteps = 100;

    struct Outlets : TwoSignalSourceOutlets
    {
        QPointer<QButtonGroup> displayControl;
        QPointer<QSlider> zoomSlider;
        QPointer<QLineEdit> traceNameText;
        QPointer<ColorWell> traceColorWell;
    };

    PowerBalanceMeterPopoverController();
    ~PowerBalanceMeterPopoverController() override;

    const Outlets &outlets() const noexcept { return outlets_; }

protected:
    QList<std::pair<const char *, QWidget *>> extraMeterRows() override;
    QWidget *makeSourcePage() override;
    QWidget *makeDisplayPage() override;
    void bindControls() override;

private:
    Outlets outlets_;
    TwoSignalSourcePage sourcePage_;
};
