/*
 * Makes the shared source and analysis controls of the spectrum traces and ties them to
 * SpectrumFrontEndTrace settings. The page makers fill the pointers, and bind then looks at each
 * one and skips those that are null, so the pages have to be made before bind is called. Leaving a
 * control out of a page is therefore enough to leave out its binding. The band grid pop-up is the
 * exception: it is made here, but bind doesn't touch it.
 */
#include "meters/spectrum/SpectrumTraceControls.h"

#include "meters/settings/Bundle.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/ListPopUpSettingControls.h"
#include "meters/spectrum/SpectrumFrontEndTrace.h"
#include "meters/window/MeterTraceList.h"
#include "meters/window/PopoverPageBuilder.h"
#include "ui/ZEPSettingBindings.h"
#include "ui/ZEPSettingButtonControls.h"
#include "ui/ZEPSettingFieldControls.h"
#include "ui/ZEPSettingPopUpControl.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>

#include <cmath>

namespace {

using FrontEnd = SpectrumFrontEndTrace;

} // namespace

QString SpectrumTraceControls::binWidthText(double sampleRate, unsigned resolution)
{
    // At 48000 Hz and resolution 12 this is 48000 / 4096 = 11.71875, shown as "11.7Hz". ldexp
    // forms the power of two as a double, so no integer shift can overflow.
    return QString::asprintf("%.1fHz", sampleRate / std::ldexp(1.0, int(resolution)));
}

QWidget *SpectrumTraceControls::makeSourcePage(const PopoverPageBuilder &strings)
{
    traceBundlePopup = PopoverPageBuilder::named(new BundlesPopUpButton, "traceBundlePopup");
    traceCombinePopup = strings.namesPopup("traceCombinePopup", "combine_", FrontEnd::Names::combines);
    traceGainText = PopoverPageBuilder::field("traceGainText");
    return strings.form({{"bundle", traceBundlePopup}, {"combine", traceCombinePopup}, {"gain", traceGainText}});
}

QWidget *SpectrumTraceControls::makeAnalysisPage(const PopoverPageBuilder &strings, MeterTraceList &traces,
                                                 unsigned largestResolution, bool withBandGrid)
{
    traceWindowTypePopup = strings.namesPopup("traceWindowTypePopup", "window_", FrontEnd::Names::windowTypes);
    traceResolutionPopup = PopoverPageBuilder::named(new QComboBox, "traceResolutionPopup");
    // The text is the FFT length and the data its exponent: the item reading "1024" carries 10.
    // The data is what gets bound, so the two must stay paired. The shift is done in 64 bits so
    // that resolutions of 32 and above still print correctly.
    for (unsigned resolution = 1; resolution <= largestResolution; ++resolution)
        traceResolutionPopup->addItem(QString::number(1ull << resolution), QVariant::fromValue(resolution));
    // Without a band grid these two pointers aren't set, which is what makes bind pass over the
    // bin width.
    if (withBandGrid) {
        traceFrequencyWidthText = PopoverPageBuilder::field("traceFrequencyWidthText");
        // The text is worked out from rate and resolution, so there is nothing a typed value could
        // be written to.
        traceFrequencyWidthText->setReadOnly(true);
        // The codes neither rise steadily nor equal the row numbers: the item after 24 carries 15.
        // A choice has to be read from the item's data, not its position.
        traceInterpolationPopup = strings.popup("traceInterpolationPopup", {{QStringLiteral("grid_0"), 0u},
                                                                            {QStringLiteral("grid_1"), 1u},
                                                                            {QStringLiteral("grid_3"), 3u},
                                                                            {QStringLiteral("grid_6"), 6u},
                                                                            {QStringLiteral("grid_12"), 12u},
                                                                            {QStringLiteral("grid_24"), 24u},
                                                                            {QStringLiteral("grid_15"), 15u},
                                                                            {QStringLiteral("grid_25"), 25u},
                                                                            {QStringLiteral("grid_31"), 31u}});
    }
    // The order matters, because bind translates segments by number. Swapping the two names here
    // alone would make each segment choose the other weighting.
    const auto weighting = strings.segments("traceWeightingControl", {"weighting_white", "weighting_pink"});
    traceWeightingControl = weighting.group;
    traces.addControl(weighting.row);
    if (!withBandGrid)
        return strings.form(
            {{"window", traceWindowTypePopup}, {"resolution", traceResolutionPopup}, {"weighting", weighting.row}});
    return strings.form({{"window", traceWindowTypePopup},
                         {"resolution", traceResolutionPopup},
                         {"binWidth", traceFrequencyWidthText},
                         {"bandGrid", traceInterpolationPopup},
                         {"weighting", weighting.row}});
}

void SpectrumTraceControls::bind(ZEPSettingBindings &traceBindings) const
{
    // The pointers are QPointers, so this check also covers a control that was made and has since
    // been deleted.
    if (traceBundlePopup)
        traceBindings.add(ListPopUpSettingControls::bundles(traceBundlePopup), FrontEnd::Key::bundle,
                          ZEPSettingBinding::property(&FrontEnd::bundle, &FrontEnd::setBundle));
    if (traceCombinePopup)
        traceBindings.add(std::make_unique<ZEPPopUpSettingControl>(traceCombinePopup), FrontEnd::Key::combine,
                          ZEPSettingBinding::property(&FrontEnd::combine, &FrontEnd::setCombine));
    if (traceGainText)
        traceBindings.add(
            std::make_unique<ZEPNumberFieldSettingControl>(traceGainText, ZEPNumberFieldSettingControl::Kind::Real),
            FrontEnd::Key::gain, ZEPSettingBinding::property(&FrontEnd::gain, &FrontEnd::setGain));
    if (traceWindowTypePopup)
        traceBindings.add(std::make_unique<ZEPPopUpSettingControl>(traceWindowTypePopup), FrontEnd::Key::windowType,
                          ZEPSettingBinding::property(&FrontEnd::windowType, &FrontEnd::setWindowType));
    // The value exchanged is the exponent, so choosing "4096" passes 12 to setResolution. That
    // setter clamps and drops unchanged values itself, which is why the conversion can report
    // success every time.
    if (traceResolutionPopup)
        traceBindings.add(std::make_unique<ZEPPopUpSettingControl>(traceResolutionPopup), FrontEnd::Key::resolution,
                          ZEPSettingBinding::conversion<FrontEnd>(
                              [](const FrontEnd &trace) { return QVariant::fromValue(trace.resolution()); },
                              [](FrontEnd &trace, const QVariant &value) {
                                  trace.setResolution(value.toLongLong());
                                  return true;
                              }));
    // A second binding under the resolution key, so the readout is renewed when the resolution
    // changes. Its write half returns false because the text can't be turned back into a setting.
    if (traceFrequencyWidthText)
        traceBindings.add(
            std::make_unique<ZEPTextFieldSettingControl>(traceFrequencyWidthText), FrontEnd::Key::resolution,
            ZEPSettingBinding::conversion<FrontEnd>(
                [](const FrontEnd &trace) { return QVariant(binWidthText(trace.sampleRate(), trace.resolution())); },
                [](FrontEnd &, const QVariant &) { return false; }));
    // Segments and names are translated both ways with white as the fallback: a weighting other
    // than "pink" shows segment 0, and a segment number other than 1, such as -1, writes "white".
    if (traceWeightingControl)
        traceBindings.add(
            std::make_unique<ZEPButtonGroupSettingControl>(traceWeightingControl), FrontEnd::Key::weighting,
            ZEPSettingBinding::conversion<FrontEnd>(
                [](const FrontEnd &trace) { return QVariant(trace.weighting() == "pink" ? 1 : 0); },
                [](FrontEnd &trace, const QVariant &segment) {
                    trace.setWeighting(segment.toInt() == 1 ? QStringLiteral("pink") : QStringLiteral("white"));
                    return true;
                }));
}
