#pragma once

#include "ui/ZEPSettingBinding.h"

#include <QPointer>
#include <QString>

class BundlesPopUpButton;
class MeterTraceList;
class PopoverPageBuilder;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class QWidget;
class ZEPSettingBindings;

/*
    The source and analysis pages every spectrum trace shows in its
    family's popover, made and bound the same way in each: the bundle,
    combine and gain; the window, the FFT length (items carry the
    resolution), the bin width it gives ("%.1fHz" of the trace's rate over
    2^resolution, read only), the band grid (items carry the grid code)
    and the weighting (segment 0 "white", 1 "pink"). Traces without a band
    grid (the zoom meters') show neither it nor the bin width. Main
    thread only.
*/
struct SpectrumTraceControls
{
    QPointer<BundlesPopUpButton> traceBundlePopup;
    QPointer<QComboBox> traceCombinePopup;
    QPointer<QLineEdit> traceGainText;
    QPointer<QComboBox> traceWindowTypePopup, traceResolutionPopup, traceInterpolationPopup;
    QPointer<QLineEdit> traceFrequencyWidthText;
    QPointer<QButtonGroup> traceWeightingControl;

    // The bin width readout of a rate and a resolution.
    static QString binWidthText(double sampleRate, unsigned resolution);

    QWidget *makeSourcePage(const PopoverPageBuilder &strings);
    // The resolutions offered run from 1 to `largestResolution`; the
    // weighting segments join the trace list's controls.
    QWidget *makeAnalysisPage(const PopoverPageBuilder &strings, MeterTraceList &traces, unsigned largestResolution,
                              bool withBandGrid);
    // The band grid pop-up's binding over a trace class with one.
    template <class Trace>
    static ZEPSettingBinding::Conversion bandGrid()
    {
        return ZEPSettingBinding::conversion<Trace>(
            [](const Trace &trace) { return QVariant::fromValue(trace.interpolation()); },
            [](Trace &trace, const QVariant &value) {
                trace.setInterpolation(value.toLongLong());
                return true;
            });
    }
    // Binds every control made but the band grid, whose trace class the
    // family binds, to the current trace's table.
    void bind(ZEPSettingBindings &traceBindings) const;
};
