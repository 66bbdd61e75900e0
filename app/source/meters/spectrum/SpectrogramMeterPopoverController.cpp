/*
 * Builds the spectrogram popover's controls and binds them to settings. makeMeterSections() and
 * the page callbacks from tracePages() create the widgets and note them in outlets_.
 * bindControls() then joins those same widgets to the meter's bindings and to the trace list's
 * bindings. The pages must be built before it runs, as it uses the outlets without checking them.
 */
#include "meters/spectrum/SpectrogramMeterPopoverController.h"

#include "meters/settings/GradientsPopUpButton.h"
#include "meters/settings/ListPopUpSettingControls.h"
#include "meters/spectrum/SpectrogramMeter.h"
#include "meters/spectrum/SpectrogramMeterTrace.h"
#include "meters/window/MeterRows.h"
#include "meters/window/PopoverPageBuilder.h"
#include "ui/ZEPSettingButtonControls.h"
#include "ui/ZEPSettingFieldControls.h"
#include "ui/ZEPSettingPopUpControl.h"
#include "ui/ZEPSettingSliderControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>

#include <cmath>

REGISTER_METER_POPOVER_CONTROLLER(SpectrogramMeterPopoverController)

namespace {

using Spectrogram = SpectrogramMeter;
using SpectrogramTrace = SpectrogramMeterTrace;

const PopoverPageBuilder spectrogramPages(QStringLiteral("SpectrumMeterPopover_"));

// A frequency bound that keeps the range increasing: an entry at or past
// the other bound is refused.
ZEPSettingBinding::Conversion spectrogramFrequencyBound(bool minimum)
{
    // One conversion serves both fields: `minimum` is captured by the getter and the setter alike,
    // so each field reads and writes its own bound. The setter returns false to refuse an entry
    // and leaves the meter untouched.
    return ZEPSettingBinding::conversion<Spectrogram>(
        [minimum](const Spectrogram &meter) {
            return QVariant(minimum ? meter.minimumFrequency() : meter.maximumFrequency());
        },
        [minimum](Spectrogram &meter, const QVariant &value) {
            const double frequency = value.toDouble();
            // With a range of 20 to 20000, a new minimum of 20000 is refused and 19999 is taken.
            // The comparisons are negated so that NaN, which compares false with everything, is
            // refused as well.
            if (minimum ? !(frequency < meter.maximumFrequency()) : !(frequency > meter.minimumFrequency()))
                return false;
            if (minimum)
                meter.setMinimumFrequency(frequency);
            else
                meter.setMaximumFrequency(frequency);
            return true;
        });
}

} // namespace

SpectrogramMeterPopoverController::~SpectrogramMeterPopoverController()
{
    // Lets go of the meter while outlets_ and this class's overrides still exist; both are gone by
    // the time the base destructor runs.
    setMeter(nullptr);
}

std::shared_ptr<SpectrogramMeterTrace> SpectrogramMeterPopoverController::currentTrace() const
{
    return traceList().current<SpectrogramMeterTrace>();
}

QList<QWidget *> SpectrogramMeterPopoverController::makeMeterSections()
{
    Outlets &o = outlets_;
    o.nameText = PopoverPageBuilder::field("nameText");
    o.minimumFrequencyText = PopoverPageBuilder::field("minimumFrequencyText");
    o.maximumFrequencyText = PopoverPageBuilder::field("maximumFrequencyText");
    o.showGridButton = spectrogramPages.checkBox("showGridButton", "showGrid");
    o.speedSlider = PopoverPageBuilder::named(new QSlider(Qt::Horizontal), "speedSlider");
    // A QSlider holds whole numbers only, so the speed is scaled by speedSteps; a factor of 10
    // would turn 0.5 into position 5. Rounding matters because a product can fall just short of
    // its whole number: 0.29 * 100 is slightly below 29 and would be cut to 28.
    o.speedSlider->setRange(int(std::lround(Spectrogram::minimumSpeed * speedSteps)),
                            int(std::lround(Spectrogram::maximumSpeed * speedSteps)));
    o.labelsPopup = spectrogramPages.namesPopup("labelsPopup", "size_", Spectrogram::Names::sizes);
    o.rulersPopup = spectrogramPages.namesPopup("rulersPopup", "size_", Spectrogram::Names::sizes);
    return {spectrogramPages.form({{"name", o.nameText},
                                   {"minimumFrequency", o.minimumFrequencyText},
                                   {"maximumFrequency", o.maximumFrequencyText},
                                   {nullptr, o.showGridButton},
                                   {"speed", o.speedSlider},
                                   {"labels", o.labelsPopup},
                                   {"rulers", o.rulersPopup}})};
}

TracePagesPopoverController::TracePages SpectrogramMeterPopoverController::tracePages()
{
    // The callbacks capture `this` and build nothing until they are called, so the trace outlets
    // stay unfilled until the pages have been asked for.
    return {outlets_,
            spectrogramPages,
            {},
            [this] { return outlets_.makeSourcePage(spectrogramPages); },
            [this] { return makeDisplayPage(); },
            [this] {
                return outlets_.makeAnalysisPage(spectrogramPages, traceList(), SpectrogramTrace::largestResolution,
                                                 true);
            }};
}

QWidget *SpectrogramMeterPopoverController::makeDisplayPage()
{
    Outlets &o = outlets_;
    // The name row is given the trace bindings right here, which is why bindControls() has no
    // entry for it. The gradient pop-up is only noted in outlets_ and bound there.
    QWidget *name = MeterRows::traceName().make(spectrogramPages, traceList().bindings());
    o.traceGradientPopup = PopoverPageBuilder::named(new GradientsPopUpButton, "traceGradientPopup");
    return spectrogramPages.form({{"traceName", name}, {"gradient", o.traceGradientPopup}});
}

// Each add() joins a control, the key of a setting and the conversion that reads and writes that
// setting. Key and conversion must belong to the same setting, or the control would follow one
// value and edit another. A new control also needs its widget made in one of the page methods.
void SpectrogramMeterPopoverController::bindControls()
{
    const Outlets &o = outlets_;
    ZEPSettingBindings &meterBindings = this->meterBindings();
    using Kind = ZEPNumberFieldSettingControl::Kind;
    meterBindings.add(std::make_unique<ZEPTextFieldSettingControl>(o.nameText), Spectrogram::Key::name,
                      ZEPSettingBinding::property(&Meter::name, &Meter::setName));
    // The two bounds don't use the plain property conversion, since that has no check of one bound
    // against the other.
    meterBindings.add(std::make_unique<ZEPNumberFieldSettingControl>(o.minimumFrequencyText, Kind::Real),
                      Spectrogram::Key::minimumFrequency, spectrogramFrequencyBound(true));
    meterBindings.add(std::make_unique<ZEPNumberFieldSettingControl>(o.maximumFrequencyText, Kind::Real),
                      Spectrogram::Key::maximumFrequency, spectrogramFrequencyBound(false));
    meterBindings.add(std::make_unique<ZEPCheckBoxSettingControl>(o.showGridButton), Spectrogram::Key::showGrid,
                      ZEPSettingBinding::property(&Spectrogram::showGrid, &Spectrogram::setShowGrid));
    // The factor must be the one that scaled the slider's range in makeMeterSections(), or
    // positions and speeds would no longer match.
    meterBindings.add(std::make_unique<ZEPSettingSliderControl>(o.speedSlider, speedSteps), Spectrogram::Key::speed,
                      ZEPSettingBinding::property(&Spectrogram::speed, &Spectrogram::setSpeed));
    meterBindings.add(std::make_unique<ZEPPopUpSettingControl>(o.labelsPopup), Spectrogram::Key::labelSize,
                      ZEPSettingBinding::property(&Spectrogram::labelSize, &Spectrogram::setLabelSize));
    meterBindings.add(std::make_unique<ZEPPopUpSettingControl>(o.rulersPopup), Spectrogram::Key::rulerSize,
                      ZEPSettingBinding::property(&Spectrogram::rulerSize, &Spectrogram::setRulerSize));

    ZEPSettingBindings &traceBindings = traceList().bindings();
    o.bind(traceBindings);
    // Added apart from the outlets' own bind() because its conversion is instantiated for this
    // trace class.
    traceBindings.add(std::make_unique<ZEPPopUpSettingControl>(o.traceInterpolationPopup),
                      SpectrogramTrace::Key::interpolation, SpectrumTraceControls::bandGrid<SpectrogramTrace>());
    // The items of this pop-up carry gradient objects, not names, so it needs a control from
    // ListPopUpSettingControls instead of the plain pop-up control used for the sizes.
    traceBindings.add(ListPopUpSettingControls::gradients(o.traceGradientPopup), SpectrogramTrace::Key::gradient,
                      ZEPSettingBinding::property(&SpectrogramTrace::gradient, &SpectrogramTrace::setGradient));
}
