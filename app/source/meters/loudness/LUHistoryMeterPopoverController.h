#pragma once

#include "meters/window/MeterPopoverController.h"

#include <QPointer>

class BundlesPopUpButton;
class GradientsPopUpButton;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QSlider;

/*
    The loudness history's settings popover: the meter's name, rulers,
    grid and scale, and the bundle, measurement, gradient, fill and line
    width of its first trace (it neither adds nor removes traces). Tables
    of bindings over the meter and, through the trace list, its first
    trace. Main thread only.
*/
class LUHistoryMeterPopoverController : public MeterPopoverController
{
    Q_OBJECT
    METER_POPOVER_CONTROLLER_CLASS(LUHistoryMeterPopoverController)

public:
    // Slider steps per point of line width.
    static constexpr double lineWidthSteps = 10;

    struct Outlets
    {
        QPointer<QLineEdit> nameText;
        QPointer<QComboBox> rulersPopup;
        QPointer<QCheckBox> showGridButton;
        QPointer<QComboBox> scalePopup;
        QPointer<BundlesPopUpButton> traceBundlePopup;
        QPointer<QComboBox> traceMeasurementPopup;
        QPointer<GradientsPopUpButton> traceGradientPopup;
        QPointer<QComboBox> traceFillPopup;
        QPointer<QSlider> traceLineWidthSlider;
    };

    ~LUHistoryMeterPopoverController() override;

    const Outlets &outlets() const noexcept { return outlets_; }

protected:
    QWidget *makeControls() override;

private:
    Outlets outlets_;
};
