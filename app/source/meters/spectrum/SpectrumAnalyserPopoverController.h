#pragma once

#include "meters/spectrum/SpectrumTraceControls.h"
#include "meters/window/TracePagesPopoverController.h"
#include "ui/ZEPSettingFieldControls.h"

#include <QPointer>

class BallisticsPopUpButton;
class ColorWell;
class PopoverPageBuilder;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QSlider;

/*
    The settings popover of the spectrum analyser and the high-end and
    low-end meters: the member's meter section (name, grid, label and
    ruler sizes, frequency and amplitude ranges, which the popover neither
    orders nor clamps), and for one chosen trace its source, its analysis
    (the spectrum controls, the ballistic or an averaging time from one
    pop-up, the overlap), its name, style, fill, line width and colour,
    and its switches, on four pages. A member makes and binds its meter
    section and, when its traces have one, binds the band grid.
    Main thread only.
*/
class SpectrumAnalyserPopoverController : public TracePagesPopoverController
{
    Q_OBJECT

public:
    // Slider steps per unit of overlap and of line width (points).
    static constexpr double speedSteps = 100;
    static constexpr double lineWidthSteps = 10;

    struct Outlets : TracePageOutlets, SpectrumTraceControls
    {
        QPointer<QLineEdit> nameText, minimumFrequencyText, maximumFrequencyText, minimumAmplitudeText,
            maximumAmplitudeText;
        QPointer<QComboBox> gridTypePopup, labelsPopup, rulersPopup;
        QPointer<QCheckBox> showGridButton;
        QPointer<BallisticsPopUpButton> traceBallisticPopup;
        QPointer<QSlider> traceSpeedSlider, traceLineWidthSlider;
        QPointer<QComboBox> traceStylePopup, traceFillPopup;
        QPointer<ColorWell> traceColorWell;
    };

    ~SpectrumAnalyserPopoverController() override;

    const Outlets &outlets() const noexcept { return outlets_; }

protected:
    static const PopoverPageBuilder &strings();

    // The member's meter section and its bindings.
    virtual QWidget *makeMeterSection(Outlets &outlets) = 0;
    virtual void bindMeter(const Outlets &outlets, ZEPSettingBindings &meterBindings) = 0;
    virtual unsigned largestResolution() const = 0;
    // Whether the traces have a band grid; the member binds it.
    virtual bool hasBandGrid() const { return false; }
    virtual void bindBandGrid(QComboBox *popup, ZEPSettingBindings &traceBindings) const
    {
        (void)popup;
        (void)traceBindings;
    }

    // The meter's name, label and ruler size controls, made and bound
    // alike for every member.
    static void makeNameAndSizes(Outlets &outlets);
    static void bindNameAndSizes(const Outlets &outlets, ZEPSettingBindings &meterBindings);
    // A field of a number of the model (Hz, dB).
    template <class Getter, class Setter>
    static void bindNumber(ZEPSettingBindings &bindings, QLineEdit *field, const QString &key, Getter get, Setter set)
    {
        bindings.add(std::make_unique<ZEPNumberFieldSettingControl>(field, ZEPNumberFieldSettingControl::Kind::Real),
                     key, ZEPSettingBinding::property(get, set));
    }

    QList<QWidget *> makeMeterSections() final;
    TracePages tracePages() final;
    void bindControls() final;

private:
    QWidget *makeAnalysisPage();
    QWidget *makeDisplayPage();

    Outlets outlets_;
};
