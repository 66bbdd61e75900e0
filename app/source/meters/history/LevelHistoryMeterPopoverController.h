#pragma once

#include "meters/history/HistoryMeterPopoverController.h"

class BallisticsPopUpButton;
class BundlesPopUpButton;

/*
    The level history's settings popover: the shared history controls,
    with the level road's source settings (bundle, combine, gain,
    measurement, ballistic) on the source page. Main thread only.
*/
class LevelHistoryMeterPopoverController : public HistoryMeterPopoverController
{
    Q_OBJECT
    METER_POPOVER_CONTROLLER_CLASS(LevelHistoryMeterPopoverController)

public:
    struct Outlets
    {
        QPointer<BundlesPopUpButton> traceBundlePopup;
        QPointer<QComboBox> traceCombinePopup;
        QPointer<QLineEdit> traceGainText;
        QPointer<QComboBox> traceMeasurementPopup;
        QPointer<BallisticsPopUpButton> traceBallisticPopup;
    };

    LevelHistoryMeterPopoverController();

    const Outlets &outlets() const noexcept { return outlets_; }

protected:
    QWidget *makeSourcePage() override;
    void bindControls() override;

private:
    Outlets outlets_;
};
