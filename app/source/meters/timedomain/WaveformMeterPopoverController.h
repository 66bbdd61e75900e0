#pragma once

#include "meters/timedomain/TimeDomainHistoryControls.h"
#include "meters/window/TracePagesPopoverController.h"

#include <QPointer>

#include <memory>

class BundlesPopUpButton;
class ColorWell;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QSlider;
class WaveformMeterTrace;

/*
    The scrolling waveform's settings popover: the meter's name, label and
    ruler sizes, grid, style (waveform or rectified), scale (linear or
    logarithmic), lanes (overlaid or separate), speed and zoom, and for one
    chosen trace its source (bundle, combination, gain, measurement), the
    filter, name and colour and the trace's switches, on four pages.
    Tables of bindings over the meter and the current trace. Main thread
    only.
*/
class WaveformMeterPopoverController : public TracePagesPopoverController
{
    Q_OBJECT
    METER_POPOVER_CONTROLLER_CLASS(WaveformMeterPopoverController)

public:
    static constexpr double zoomSteps = 100;

    // The trace section's controls (the base's) and the waveform's own.
    struct Outlets : TracePageOutlets
    {
        TimeDomainHistoryControls meter;
        QPointer<QButtonGroup> styleControl, scaleControl, displayControl;
        QPointer<QSlider> zoomSlider;
        QPointer<BundlesPopUpButton> traceBundlePopup;
        QPointer<QComboBox> traceCombinePopup, traceMeasurementPopup;
        QPointer<QLineEdit> traceGainText;
        QPointer<ColorWell> traceColorWell;
    };

    WaveformMeterPopoverController();
    ~WaveformMeterPopoverController() override;

    std::shared_ptr<WaveformMeterTrace> currentTrace() const;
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
};
