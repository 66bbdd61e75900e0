#pragma once

#include "meters/history/HistoryMeterPopoverController.h"

class BundlesPopUpButton;

/*
    The Leq meter's settings popover: the shared history controls with
    the calibration (dB) and the analysis length (milliseconds) among the
    meter's, and the bundle and gain on the source page. Main thread only.
*/
class LeqMeterPopoverController : public HistoryMeterPopoverController
{
    Q_OBJECT
    METER_POPOVER_CONTROLLER_CLASS(LeqMeterPopoverController)

public:
    struct Outlets
    {
        QPointer<QLineEdit> calibrationText, analysisLengthText;
        QPointer<BundlesPopUpButton> traceBundlePopup;
        QPointer<QLineEdit> traceGainText;
    };

    LeqMeterPopoverController();

    const Outlets &outlets() const noexcept { return outlets_; }

protected:
    QList<std::pair<const char *, QWidget *>> extraMeterRows() override;
    QWidget *makeSourcePage() override;
    void bindControls() override;

private:
    Outlets outlets_;
};
