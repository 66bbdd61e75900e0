#pragma once

#include "meters/measure/TwoSignalSourcePage.h"
#include "meters/window/TracePagesPopoverController.h"

#include <QPointer>

#include <memory>

class BundlesPopUpButton;
class ColorWell;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class QSlider;
class TransferMeterTrace;

/*
    The settings popover of a transfer meter: the meter's name, frequency
    range, grid, label and ruler sizes (and the kind's own settings, such
    as the difference meter's amplitude range), and for its trace four
    pages: the X and Y sources (one channel each), the delay in the unit
    of the user default "delayUnits" (shared by every popover showing a
    delay: changing the unit converts the shown delay at once) and which
    source it delays; the analysis (averaging where the kind averages,
    window, resolution with the width of one bin, band grid, speed); the
    name, style, fill, line width and colour; the switches and clear.
    Traces are neither added nor removed here. Tables of bindings over
    the meter, the trace and the user defaults. Main thread only.
*/
class TransferMeterPopoverController : public TracePagesPopoverController
{
    Q_OBJECT

public:
    static constexpr double speedSteps = 100;
    static constexpr double lineWidthSteps = 10;

    struct Outlets : TracePageOutlets, TwoSignalSourceOutlets
    {
        QPointer<QLineEdit> nameText, amplitudeRangeText, minimumFrequencyText, maximumFrequencyText;
        QPointer<QComboBox> gridTypePopup, labelsPopup, rulersPopup;
        QPointer<QComboBox> traceAveragingPopup, traceWindowTypePopup, traceResolutionPopup, traceInterpolationPopup;
        QPointer<QLineEdit> traceFrequencyWidthText;
        QPointer<QSlider> traceSpeedSlider;
        QPointer<QComboBox> traceStylePopup, traceFillPopup;
        QPointer<QSlider> traceLineWidthSlider;
        QPointer<ColorWell> traceColorWell;
    };

    ~TransferMeterPopoverController() override;

    std::shared_ptr<TransferMeterTrace> currentTrace() const;
    const Outlets &outlets() const noexcept { return outlets_; }

protected:
    // `amplitudeRange`: whether the meter section offers the amplitude
    // range; `averaging`: whether the analysis page offers the averaging.
    TransferMeterPopoverController(bool amplitudeRange, bool averaging);

    QList<QWidget *> makeMeterSections() override;
    TracePages tracePages() override;
    void bindControls() override;

private:
    void bindMeterControls();
    void bindTraceControls();
    QWidget *makeSourcePage();
    QWidget *makeAnalysisPage();
    QWidget *makeDisplayPage();

    const bool offersAmplitudeRange_;
    const bool offersAveraging_;
    Outlets outlets_;
    TwoSignalSourcePage sourcePage_;
};
