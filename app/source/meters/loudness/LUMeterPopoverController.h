#pragma once

#include "meters/window/MeterPopoverController.h"

#include <QPointer>

class BundlesPopUpButton;
class GradientsPopUpButton;
class QComboBox;
class QLineEdit;

/*
    The loudness dial's settings popover: the meter's name and scale, and
    the bundle, measurement and gradient of its first trace (the dial has
    one trace; the popover neither adds nor removes any). The controls are
    tables of bindings over the meter and, through the trace list, over
    its first trace. Main thread only.
*/
class LUMeterPopoverController : public MeterPopoverController
{
    Q_OBJECT
    METER_POPOVER_CONTROLLER_CLASS(LUMeterPopoverController)

public:
    struct Outlets
    {
        QPointer<QLineEdit> nameText;
        QPointer<QComboBox> scalePopup;
        QPointer<BundlesPopUpButton> traceBundlePopup;
        QPointer<QComboBox> traceMeasurementPopup;
        QPointer<GradientsPopUpButton> traceGradientPopup;
    };

    ~LUMeterPopoverController() override;

    const Outlets &outlets() const noexcept { return outlets_; }

protected:
    QWidget *makeControls() override;

private:
    Outlets outlets_;
};
