#include "meters/transfer/TransferMeterPopoverController.h"

#include "foundation/ZEPFormat.h"
#include "foundation/ZEPUserDefaults.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/DefaultsKey.h"
#include "meters/transfer/CompareSpectraMeter.h"
#include "meters/transfer/TransferMeterTrace.h"
#include "meters/window/MeterRows.h"
#include "meters/window/PopoverPageBuilder.h"
#include "ui/ZEPSettingButtonControls.h"
#include "ui/ZEPSettingFieldControls.h"
#include "ui/ZEPSettingPopUpControl.h"
#include "ui/ZEPSettingSliderControl.h"
#include "widgets/ColorWell.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>

#include <cmath>
#include <limits>

namespace {

using Transfer = TransferMeter;
using Compare = CompareSpectraMeter;
using Trace = TransferMeterTrace;

const PopoverPageBuilder transferPages(QStringLiteral("TransferMeterPopover_"));

// The resolutions offered, as FFT lengths.
constexpr unsigned transferSmallestResolution = 8;
// The band grids offered: bins, fractions of an octave, the tables.
const QList<unsigned> transferGrids{0, 3, 6, 12, 24, 48, 15, 25, 31};
// The averaging times offered, in seconds: off, then up to endless.
const QList<float> transferAveragingTimes{0.0f, 0.5f, 1.0f, 2.0f, 5.0f, 10.0f, std::numeric_limits<float>::infinity()};

QComboBox *resolutionPopup()
{
    auto *popup = PopoverPageBuilder::named(new QComboBox, "traceResolutionPopup");
    for (unsigned resolution = transferSmallestResolution; resolution <= Trace::maximumResolution; ++resolution)
        popup->addItem(QString::number(quint64(1) << resolution), resolution);
    return popup;
}

QComboBox *interpolationPopup()
{
    auto *popup = PopoverPageBuilder::named(new QComboBox, "traceInterpolationPopup");
    for (unsigned grid : transferGrids)
        popup->addItem(transferPages.text(QStringLiteral("interpolation_%1").arg(grid)), grid);
    return popup;
}

QComboBox *averagingPopup()
{
    auto *popup = PopoverPageBuilder::named(new QComboBox, "traceAveragingPopup");
    for (float seconds : transferAveragingTimes) {
        const QString key = std::isinf(seconds) ? QStringLiteral("averaging_infinite")
                            : seconds > 0       ? QStringLiteral("averaging_seconds")
                                                : QStringLiteral("averaging_off");
        popup->addItem(ZEPStringWithFormat(transferPages.text(key), QString::number(double(seconds))), seconds);
    }
    return popup;
}

QSlider *transferSlider(const char *name, double low, double high, double steps)
{
    auto *slider = PopoverPageBuilder::named(new QSlider(Qt::Horizontal), name);
    slider->setRange(int(std::lround(low * steps)), int(std::lround(high * steps)));
    return slider;
}

// The width of one bin at the trace's rate and resolution.
QString frequencyWidthText(const Trace &trace)
{
    return QString::asprintf("%.1fHz", trace.sampleRate() / std::exp2(double(trace.resolution())));
}

} // namespace

TransferMeterPopoverController::TransferMeterPopoverController(bool amplitudeRange, bool averaging)
    : offersAmplitudeRange_(amplitudeRange),
      offersAveraging_(averaging),
      sourcePage_([this] { traceList().bindings().show(); })
{
}

TransferMeterPopoverController::~TransferMeterPopoverController()
{
    setMeter(nullptr);
}

std::shared_ptr<TransferMeterTrace> TransferMeterPopoverController::currentTrace() const
{
    return traceList().current<TransferMeterTrace>();
}

QList<QWidget *> TransferMeterPopoverController::makeMeterSections()
{
    Outlets &o = outlets_;
    o.nameText = PopoverPageBuilder::field("nameText");
    o.amplitudeRangeText = offersAmplitudeRange_ ? PopoverPageBuilder::field("amplitudeRangeText") : nullptr;
    o.minimumFrequencyText = PopoverPageBuilder::field("minimumFrequencyText");
    o.maximumFrequencyText = PopoverPageBuilder::field("maximumFrequencyText");
    o.gridTypePopup = transferPages.namesPopup("gridTypePopup", "grid_", Transfer::Names::gridTypes);
    o.labelsPopup = transferPages.namesPopup("labelsPopup", "size_", Transfer::Names::sizes);
    o.rulersPopup = transferPages.namesPopup("rulersPopup", "size_", Transfer::Names::sizes);
    if (!offersAmplitudeRange_)
        return {transferPages.form({{"name", o.nameText},
                                    {"minimumFrequency", o.minimumFrequencyText},
                                    {"maximumFrequency", o.maximumFrequencyText},
                                    {"grid", o.gridTypePopup},
                                    {"labels", o.labelsPopup},
                                    {"rulers", o.rulersPopup}})};
    return {transferPages.form({{"name", o.nameText},
                                {"amplitudeRange", o.amplitudeRangeText},
                                {"minimumFrequency", o.minimumFrequencyText},
                                {"maximumFrequency", o.maximumFrequencyText},
                                {"grid", o.gridTypePopup},
                                {"labels", o.labelsPopup},
                                {"rulers", o.rulersPopup}})};
}

TracePagesPopoverController::TracePages TransferMeterPopoverController::tracePages()
{
    TracePages pages{
        outlets_, transferPages, {}, [this] { return makeSourcePage(); }, [this] { return makeDisplayPage(); }};
    pages.makeAnalysisPage = [this] { return makeAnalysisPage(); };
    pages.fixedTraces = true;
    return pages;
}

void TransferMeterPopoverController::bindControls()
{
    bindMeterControls();
    bindTraceControls();
}

void TransferMeterPopoverController::bindMeterControls()
{
    const Outlets &o = outlets_;
    ZEPSettingBindings &meterBindings = this->meterBindings();
    const auto real = ZEPNumberFieldSettingControl::Kind::Real;
    meterBindings.add(std::make_unique<ZEPTextFieldSettingControl>(o.nameText), Transfer::Key::name,
                      ZEPSettingBinding::property(&Meter::name, &Meter::setName));
    if (o.amplitudeRangeText)
        meterBindings.add(std::make_unique<ZEPNumberFieldSettingControl>(o.amplitudeRangeText, real),
                          Compare::Key::amplitudeRange,
                          ZEPSettingBinding::property(&Compare::amplitudeRange, &Compare::setAmplitudeRange));
    meterBindings.add(std::make_unique<ZEPNumberFieldSettingControl>(o.minimumFrequencyText, real),
                      Transfer::Key::minimumFrequency,
                      ZEPSettingBinding::property(&Transfer::minimumFrequency, &Transfer::setMinimumFrequency));
    meterBindings.add(std::make_unique<ZEPNumberFieldSettingControl>(o.maximumFrequencyText, real),
                      Transfer::Key::maximumFrequency,
                      ZEPSettingBinding::property(&Transfer::maximumFrequency, &Transfer::setMaximumFrequency));
    meterBindings.add(std::make_unique<ZEPPopUpSettingControl>(o.gridTypePopup), Transfer::Key::gridType,
                      ZEPSettingBinding::property(&Transfer::gridType, &Transfer::setGridType));
    meterBindings.add(std::make_unique<ZEPPopUpSettingControl>(o.labelsPopup), Transfer::Key::labelSize,
                      ZEPSettingBinding::property(&Transfer::labelSize, &Transfer::setLabelSize));
    meterBindings.add(std::make_unique<ZEPPopUpSettingControl>(o.rulersPopup), Transfer::Key::rulerSize,
                      ZEPSettingBinding::property(&Transfer::rulerSize, &Transfer::setRulerSize));
}

void TransferMeterPopoverController::bindTraceControls()
{
    const Outlets &o = outlets_;
    ZEPSettingBindings &traceBindings = traceList().bindings();
    sourcePage_.bind(traceBindings);
    if (o.traceAveragingPopup)
        traceBindings.add(std::make_unique<ZEPPopUpSettingControl>(o.traceAveragingPopup), Trace::Key::averaging,
                          ZEPSettingBinding::property(&Trace::averaging, &Trace::setAveraging));
    traceBindings.add(std::make_unique<ZEPPopUpSettingControl>(o.traceWindowTypePopup), Trace::Key::windowType,
                      ZEPSettingBinding::property(&Trace::windowType, &Trace::setWindowType));
    traceBindings.add(std::make_unique<ZEPPopUpSettingControl>(o.traceResolutionPopup), Trace::Key::resolution,
                      ZEPSettingBinding::property(&Trace::resolution, &Trace::setResolution));
    traceBindings.add(
        std::make_unique<ZEPTextFieldSettingControl>(o.traceFrequencyWidthText), Trace::Key::resolution,
        ZEPSettingBinding::conversion<Trace>([](const Trace &current) { return QVariant(frequencyWidthText(current)); },
                                             [](Trace &, const QVariant &) { return false; }));
    traceBindings.add(std::make_unique<ZEPPopUpSettingControl>(o.traceInterpolationPopup), Trace::Key::interpolation,
                      ZEPSettingBinding::property(&Trace::interpolation, &Trace::setInterpolation));
    traceBindings.add(std::make_unique<ZEPSettingSliderControl>(o.traceSpeedSlider, speedSteps), Trace::Key::speed,
                      ZEPSettingBinding::property(&Trace::speed, &Trace::setSpeed));
    traceBindings.add(std::make_unique<ZEPPopUpSettingControl>(o.traceStylePopup), Trace::Key::style,
                      ZEPSettingBinding::property(&Trace::style, &Trace::setStyle));
    traceBindings.add(std::make_unique<ZEPPopUpSettingControl>(o.traceFillPopup), Trace::Key::fill,
                      ZEPSettingBinding::property(&Trace::fill, &Trace::setFill));
    traceBindings.add(std::make_unique<ZEPSettingSliderControl>(o.traceLineWidthSlider, lineWidthSteps),
                      Trace::Key::lineWidth, ZEPSettingBinding::property(&Trace::lineWidth, &Trace::setLineWidth));
    traceBindings.add(std::make_unique<ColorWellSettingControl>(o.traceColorWell), Trace::Key::color,
                      ZEPSettingBinding::property(&Trace::color, &Trace::setColor));
}

QWidget *TransferMeterPopoverController::makeSourcePage()
{
    // Each source is one channel.
    return sourcePage_.makePage(transferPages, traceList(), true, outlets_);
}

QWidget *TransferMeterPopoverController::makeAnalysisPage()
{
    Outlets &o = outlets_;
    o.traceAveragingPopup = offersAveraging_ ? averagingPopup() : nullptr;
    o.traceWindowTypePopup = transferPages.namesPopup("traceWindowTypePopup", "window_", Trace::Names::windowTypes);
    o.traceResolutionPopup = resolutionPopup();
    o.traceFrequencyWidthText = PopoverPageBuilder::field("traceFrequencyWidthText");
    o.traceFrequencyWidthText->setReadOnly(true);
    o.traceInterpolationPopup = interpolationPopup();
    o.traceSpeedSlider = transferSlider("traceSpeedSlider", 0, 1, speedSteps);
    if (!offersAveraging_)
        return transferPages.form({{"window", o.traceWindowTypePopup},
                                   {"resolution", o.traceResolutionPopup},
                                   {"frequencyWidth", o.traceFrequencyWidthText},
                                   {"interpolation", o.traceInterpolationPopup},
                                   {"speed", o.traceSpeedSlider}});
    return transferPages.form({{"averaging", o.traceAveragingPopup},
                               {"window", o.traceWindowTypePopup},
                               {"resolution", o.traceResolutionPopup},
                               {"frequencyWidth", o.traceFrequencyWidthText},
                               {"interpolation", o.traceInterpolationPopup},
                               {"speed", o.traceSpeedSlider}});
}

QWidget *TransferMeterPopoverController::makeDisplayPage()
{
    Outlets &o = outlets_;
    QWidget *name = MeterRows::traceName().make(transferPages, traceList().bindings());
    o.traceStylePopup = transferPages.namesPopup("traceStylePopup", "style_", Trace::Names::styles);
    o.traceFillPopup = transferPages.namesPopup("traceFillPopup", "fill_", Trace::Names::fills);
    o.traceLineWidthSlider = transferSlider("traceLineWidthSlider", 0.5, 10, lineWidthSteps);
    o.traceColorWell = PopoverPageBuilder::named(new ColorWell, "traceColorWell");
    return transferPages.form({{"traceName", name},
                               {"style", o.traceStylePopup},
                               {"fill", o.traceFillPopup},
                               {"lineWidth", o.traceLineWidthSlider},
                               {"color", o.traceColorWell}});
}
