/*
 * Describes the analyser's popover as lists of setting rows, each naming its control, its key and
 * how to read and write the value. The meter rows go to the meter's bindings, and the source,
 * display and analysis rows to those of the trace list. Most rows map one control to one property.
 * The ballistics pop-up is different: it shows two settings that exclude each other, so it needs
 * its own conversion and listens to two keys.
 */
#include "meters/spectrum/analyser/SpectrumAnalyserPopoverController.h"

#include "meters/measure/SpectrumFamilyMeter.h"
#include "meters/settings/Ballistic.h"
#include "meters/settings/BallisticsPopUpButton.h"
#include "meters/spectrum/analyser/SpectrumAnalysisTrace.h"
#include "meters/window/MeterRows.h"
#include "meters/window/PopoverPageBuilder.h"
#include "ui/settings/ZEPSettingFieldControls.h"
#include "ui/settings/ZEPSettingPopUpControl.h"
#include "ui/settings/ZEPSettingSliderControl.h"
#include "widgets/ColorWell.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace {

using Analysis = SpectrumAnalysisTrace;
using FamilyMeter = SpectrumFamilyMeter;

// The ballistics pop-up with its averaging items: a ballistic clears the
// averaging, an averaging time clears the ballistic; a trace shows its
// averaging while it has one.
ZEPSettingBinding::Conversion ballisticOrAveraging()
{
    return ZEPSettingBinding::conversion<Analysis>(
        [](const Analysis &trace) {
            // Averaging is looked at first, so a trace holding both shows its averaging. With
            // neither, the pop-up is given 0. Infinite averaging is passed on in the type the
            // trace returns, finite averaging as a double.
            if (trace.averaging() != 0 || !trace.ballistic())
                return std::isinf(trace.averaging()) ? QVariant(trace.averaging())
                                                     : QVariant(double(trace.averaging()));
            return QVariant::fromValue(trace.ballistic());
        },
        [](Analysis &trace, const QVariant &value) {
            // A null ballistic fails this test just as a plain number does, and falls through to
            // the number check below.
            if (auto ballistic = value.value<std::shared_ptr<Ballistic>>()) {
                // Averaging is cleared before the ballistic is set, because the read half prefers
                // averaging. In the other order, news of the ballistic would still find, say, 3
                // seconds of averaging and show that.
                trace.setAveraging(0);
                trace.setBallistic(ballistic);
                return true;
            }
            bool number = false;
            const double seconds = value.toDouble(&number);
            if (!number)
                return false;
            // The averaging first: the ballistic's news then shows it.
            trace.setAveraging(float(seconds));
            trace.setBallistic(nullptr);
            return true;
        });
}

} // namespace

SpectrumAnalyserPopoverController::~SpectrumAnalyserPopoverController()
{
    // Detached here and not left to a base destructor, because by then virtual calls no longer
    // reach this class's overrides.
    setMeter(nullptr);
}

const PopoverPageBuilder &SpectrumAnalyserPopoverController::strings()
{
    // Built on the first call and shared by every controller of this class, so the returned
    // reference outlives each of them.
    static const PopoverPageBuilder builder(QStringLiteral("SpectrumMeterPopover_"));
    return builder;
}

SettingRow SpectrumAnalyserPopoverController::labelsRow()
{
    return SettingRow::names("labels", QStringLiteral("labelsPopup"), "size_", FamilyMeter::Names::sizes,
                             FamilyMeter::Key::labelSize,
                             ZEPSettingBinding::property(&FamilyMeter::labelSize, &FamilyMeter::setLabelSize));
}

SettingRow SpectrumAnalyserPopoverController::rulersRow()
{
    return SettingRow::names("rulers", QStringLiteral("rulersPopup"), "size_", FamilyMeter::Names::sizes,
                             FamilyMeter::Key::rulerSize,
                             ZEPSettingBinding::property(&FamilyMeter::rulerSize, &FamilyMeter::setRulerSize));
}

QList<QWidget *> SpectrumAnalyserPopoverController::makeMeterSections()
{
    return {strings().form(meterBindings(), meterRows())};
}

TracePagesPopoverController::TracePages SpectrumAnalyserPopoverController::tracePages()
{
    // The page makers run only when called, and look up the trace list's bindings at that moment.
    // They capture this, so they must not be called once the controller is gone.
    return {outlets_,
            strings(),
            {},
            [this] { return strings().form(traceList().bindings(), SpectrumTraceControls::sourceRows()); },
            [this] { return makeDisplayPage(); },
            [this] { return makeAnalysisPage(); }};
}

// The ballistics pop-up with its averaging items is bound under both
// keys, so it follows either; a choice writes the same pair through each.
QWidget *SpectrumAnalyserPopoverController::makeAnalysisPage()
{
    ZEPSettingBindings &traceBindings = traceList().bindings();
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    // The wrapper only stacks two forms, so it adds no margin of its own around them.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(
        strings().form(traceBindings, SpectrumTraceControls::analysisRows(largestResolution(), bandGridRow())));
    // The averaging times have to be switched on, or the pop-up couldn't offer the numbers that
    // ballisticOrAveraging reads and writes.
    const auto ballistics = [](const PopoverPageBuilder &) {
        auto *popup = new BallisticsPopUpButton;
        popup->setIncludeAverages(true);
        return popup;
    };
    // The pop-up's value is either a ballistic or a number, so it is read and written through
    // value and setValue of BallisticsPopUpButton. The casts hold because the maker above creates
    // exactly that type; changing the widget there means changing it here too.
    const auto ballisticsKind = [](QWidget *popup) {
        return std::make_unique<ZEPPopUpSettingControl>(
            static_cast<QComboBox *>(popup),
            [](const QComboBox &button) { return static_cast<const BallisticsPopUpButton &>(button).value(); },
            [](QComboBox &button, const QVariant &value) {
                static_cast<BallisticsPopUpButton &>(button).setValue(value);
            });
    };
    // The second row is labelled as overlap but reads and writes the trace's speed, over a range
    // of 0 to 1.
    layout->addWidget(strings().form(
        traceBindings,
        {SettingRow("ballistic", QStringLiteral("traceBallisticPopup"), ballistics, ballisticsKind,
                    Analysis::Key::ballistic, ballisticOrAveraging())
             .alsoBoundTo(Analysis::Key::averaging),
         SettingRow::slider("overlap", QStringLiteral("traceSpeedSlider"), 0, 1, speedSteps, Analysis::Key::speed,
                            ZEPSettingBinding::property(&Analysis::speed, &Analysis::setSpeed))}));
    return page;
}

// Rows for the trace's name and look, all bound straight to properties. The slider limits the line
// width to between 0.5 and 10 for changes made here.
QWidget *SpectrumAnalyserPopoverController::makeDisplayPage()
{
    return strings().form(
        traceList().bindings(),
        {MeterRows::traceName(),
         SettingRow::names("style", QStringLiteral("traceStylePopup"), "style_", Analysis::Names::styles,
                           Analysis::Key::style, ZEPSettingBinding::property(&Analysis::style, &Analysis::setStyle)),
         SettingRow::names("fill", QStringLiteral("traceFillPopup"), "fill_", Analysis::Names::fills,
                           Analysis::Key::fill, ZEPSettingBinding::property(&Analysis::fill, &Analysis::setFill)),
         SettingRow::slider("lineWidth", QStringLiteral("traceLineWidthSlider"), 0.5, 10, lineWidthSteps,
                            Analysis::Key::lineWidth,
                            ZEPSettingBinding::property(&Analysis::lineWidth, &Analysis::setLineWidth)),
         SettingRow::colorWell("color", QStringLiteral("traceColorWell"), Analysis::Key::color,
                               ZEPSettingBinding::property(&Analysis::color, &Analysis::setColor))});
}
