/*
 * Builds the controls of a transfer meter's settings popover as rows, where a row ties a control
 * to a settings key and to a getter and setter of the meter or its trace. The meter rows go
 * through meterBindings(), the trace rows through traceList().bindings(), so the pages follow
 * whichever trace the list has current. makeMeterSections returns the meter's form at once, while
 * tracePages hands over callbacks that build the source, analysis and display pages when they are
 * called. Two flags fixed at construction decide whether the amplitude range and the averaging
 * rows exist.
 */
#include "meters/transfer/TransferMeterPopoverController.h"

#include "foundation/observation/ZEPUserDefaults.h"
#include "foundation/text/ZEPFormat.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/DefaultsKey.h"
#include "meters/transfer/CompareSpectraMeter.h"
#include "meters/transfer/TransferMeterTrace.h"
#include "meters/window/MeterRows.h"
#include "meters/window/PopoverPageBuilder.h"
#include "ui/settings/ZEPSettingButtonControls.h"
#include "ui/settings/ZEPSettingFieldControls.h"
#include "ui/settings/ZEPSettingPopUpControl.h"
#include "ui/settings/ZEPSettingSliderControl.h"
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

// One builder serves the meter form and the trace pages, and tracePages passes it on as well, so
// their texts are looked up the same way.
const PopoverPageBuilder transferPages(QStringLiteral("TransferMeterPopover_"));

// The cast is unchecked, so a row using this kind must make a QComboBox in its widget maker.
// resolutionRow and averagingRow below both do.
SettingRow::KindMaker popUpKind()
{
    return [](QWidget *popup) { return std::make_unique<ZEPPopUpSettingControl>(static_cast<QComboBox *>(popup)); };
}

// The resolutions offered, as FFT lengths.
constexpr unsigned transferSmallestResolution = 8;
// The band grids offered: bins, fractions of an octave, the tables.
const QList<unsigned> transferGrids{0, 3, 6, 12, 24, 48, 15, 25, 31};
// The averaging times offered, in seconds: off, then up to endless.
const QList<float> transferAveragingTimes{0.0f, 0.5f, 1.0f, 2.0f, 5.0f, 10.0f, std::numeric_limits<float>::infinity()};

// The FFT lengths offered, items carrying the resolution.
SettingRow resolutionRow()
{
    return {"resolution",
            QStringLiteral("traceResolutionPopup"),
            [](const PopoverPageBuilder &) {
                auto *popup = new QComboBox;
                // Runs from 8 to 16, which gives nine items labelled 256 to 65536. The label is
                // the length but the item's data is the exponent, because setResolution takes the
                // exponent: choosing "8192" sets 13. The trace also accepts 1 to 7, for which
                // there is no item here.
                for (unsigned resolution = transferSmallestResolution; resolution <= Trace::maximumResolution;
                     ++resolution)
                    popup->addItem(QString::number(quint64(1) << resolution), resolution);
                return popup;
            },
            popUpKind(),
            Trace::Key::resolution,
            ZEPSettingBinding::property(&Trace::resolution, &Trace::setResolution)};
}

// The item's text key is made from the grid code, so code 12 looks up "interpolation_12" and code
// 0 "interpolation_0". A code added to transferGrids therefore needs a text of that name.
SettingRow interpolationRow()
{
    QList<std::pair<QString, QVariant>> grids;
    for (unsigned grid : transferGrids)
        grids.append({QStringLiteral("interpolation_%1").arg(grid), grid});
    return SettingRow::popup("interpolation", QStringLiteral("traceInterpolationPopup"), grids,
                             Trace::Key::interpolation,
                             ZEPSettingBinding::property(&Trace::interpolation, &Trace::setInterpolation));
}

SettingRow averagingRow()
{
    return {"averaging",
            QStringLiteral("traceAveragingPopup"),
            [](const PopoverPageBuilder &strings) {
                auto *popup = new QComboBox;
                for (float seconds : transferAveragingTimes) {
                    // Infinity is also greater than 0, so it has to be tested first; otherwise the
                    // endless item would get the text meant for a number of seconds. 0 falls
                    // through to "averaging_off".
                    const QString key = std::isinf(seconds) ? QStringLiteral("averaging_infinite")
                                        : seconds > 0       ? QStringLiteral("averaging_seconds")
                                                            : QStringLiteral("averaging_off");
                    // The number is passed for every item, including off and endless. The item's
                    // data stays a float, the type setAveraging takes, so 0.5 and infinity reach
                    // the trace without being parsed from the label.
                    popup->addItem(ZEPStringWithFormat(strings.text(key), QString::number(double(seconds))), seconds);
                }
                return popup;
            },
            popUpKind(),
            Trace::Key::averaging,
            ZEPSettingBinding::property(&Trace::averaging, &Trace::setAveraging)};
}

// The width of one bin at the trace's rate and resolution.
QString frequencyWidthText(const Trace &trace)
{
    // Rate divided by FFT length: at 48000 Hz and resolution 13 this is 48000 / 8192 = 5.86, shown
    // as "5.9Hz". A rate of 0 gives "0.0Hz".
    return QString::asprintf("%.1fHz", trace.sampleRate() / std::exp2(double(trace.resolution())));
}

} // namespace

// The callback given to sourcePage_ captures this and looks up the trace list when it runs, not
// here, so it shows the bindings of the list as it is at that moment.
TransferMeterPopoverController::TransferMeterPopoverController(bool amplitudeRange, bool averaging)
    : offersAmplitudeRange_(amplitudeRange),
      offersAveraging_(averaging),
      sourcePage_([this] { traceList().bindings().show(); })
{
}

// The meter is let go in the destructor's body, while outlets_, sourcePage_ and the callbacks that
// capture this are still alive. Left to the base destructor, the same step would run after these
// members are gone.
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
    // The rows appear in the order they are pushed, so the optional amplitude range sits directly
    // under the name. It is bound to accessors of CompareSpectraMeter rather than TransferMeter,
    // so the flag should be set just for popovers whose meter is of that class.
    std::vector<SettingRow> rows{MeterRows::meterName()};
    if (offersAmplitudeRange_)
        rows.push_back(
            SettingRow::number("amplitudeRange", QStringLiteral("amplitudeRangeText"), Compare::Key::amplitudeRange,
                               ZEPSettingBinding::property(&Compare::amplitudeRange, &Compare::setAmplitudeRange)));
    rows.push_back(
        SettingRow::number("minimumFrequency", QStringLiteral("minimumFrequencyText"), Transfer::Key::minimumFrequency,
                           ZEPSettingBinding::property(&Transfer::minimumFrequency, &Transfer::setMinimumFrequency)));
    rows.push_back(
        SettingRow::number("maximumFrequency", QStringLiteral("maximumFrequencyText"), Transfer::Key::maximumFrequency,
                           ZEPSettingBinding::property(&Transfer::maximumFrequency, &Transfer::setMaximumFrequency)));
    rows.push_back(SettingRow::names("grid", QStringLiteral("gridTypePopup"), "grid_", Transfer::Names::gridTypes,
                                     Transfer::Key::gridType,
                                     ZEPSettingBinding::property(&Transfer::gridType, &Transfer::setGridType)));
    rows.push_back(SettingRow::names("labels", QStringLiteral("labelsPopup"), "size_", Transfer::Names::sizes,
                                     Transfer::Key::labelSize,
                                     ZEPSettingBinding::property(&Transfer::labelSize, &Transfer::setLabelSize)));
    rows.push_back(SettingRow::names("rulers", QStringLiteral("rulersPopup"), "size_", Transfer::Names::sizes,
                                     Transfer::Key::rulerSize,
                                     ZEPSettingBinding::property(&Transfer::rulerSize, &Transfer::setRulerSize)));
    // The whole meter section is a single form, returned as a list of one because the override may
    // supply several.
    return {transferPages.form(meterBindings(), rows)};
}

TracePagesPopoverController::TracePages TransferMeterPopoverController::tracePages()
{
    // The page makers capture this, so they must not be called after the controller is destroyed.
    // The empty third argument keeps its default value, and the analysis page is set by name
    // afterwards.
    TracePages pages{
        outlets_, transferPages, {}, [this] { return makeSourcePage(); }, [this] { return makeDisplayPage(); }};
    pages.makeAnalysisPage = [this] { return makeAnalysisPage(); };
    pages.fixedTraces = true;
    return pages;
}

QWidget *TransferMeterPopoverController::makeSourcePage()
{
    // Each source is one channel.
    return sourcePage_.makePage(transferPages, traceList().bindings(), true);
}

// The rows are pushed one by one because the averaging row is optional; the others are the same
// for every kind of transfer meter.
QWidget *TransferMeterPopoverController::makeAnalysisPage()
{
    std::vector<SettingRow> rows;
    if (offersAveraging_)
        rows.push_back(averagingRow());
    rows.push_back(SettingRow::names("window", QStringLiteral("traceWindowTypePopup"), "window_",
                                     Trace::Names::windowTypes, Trace::Key::windowType,
                                     ZEPSettingBinding::property(&Trace::windowType, &Trace::setWindowType)));
    // The width row that follows is bound to the same key, Trace::Key::resolution, so a change of
    // resolution concerns both rows. Its setter refuses every value by returning false, which
    // keeps text from the field out of the trace even without the read-only flag.
    rows.push_back(resolutionRow());
    // Read only: it shows what the resolution gives.
    rows.push_back(SettingRow::text("frequencyWidth", QStringLiteral("traceFrequencyWidthText"), Trace::Key::resolution,
                                    ZEPSettingBinding::conversion<Trace>(
                                        [](const Trace &current) { return QVariant(frequencyWidthText(current)); },
                                        [](Trace &, const QVariant &) { return false; }))
                       .readied([](QWidget *field) { static_cast<QLineEdit *>(field)->setReadOnly(true); }));
    rows.push_back(interpolationRow());
    // The slider's 0 to 1 is the range setSpeed clamps to, so no position is altered by the trace.
    // At 1, successive frames start half a frame apart; at 0 they do not overlap.
    rows.push_back(SettingRow::slider("speed", QStringLiteral("traceSpeedSlider"), 0, 1, speedSteps, Trace::Key::speed,
                                      ZEPSettingBinding::property(&Trace::speed, &Trace::setSpeed)));
    return transferPages.form(traceList().bindings(), rows);
}

// These settings affect how the trace is drawn, not how it is analysed: their setters store and
// announce a value without rebuilding transforms or bands.
QWidget *TransferMeterPopoverController::makeDisplayPage()
{
    return transferPages.form(
        traceList().bindings(),
        {MeterRows::traceName(),
         SettingRow::names("style", QStringLiteral("traceStylePopup"), "style_", Trace::Names::styles,
                           Trace::Key::style, ZEPSettingBinding::property(&Trace::style, &Trace::setStyle)),
         SettingRow::names("fill", QStringLiteral("traceFillPopup"), "fill_", Trace::Names::fills, Trace::Key::fill,
                           ZEPSettingBinding::property(&Trace::fill, &Trace::setFill)),
         SettingRow::slider("lineWidth", QStringLiteral("traceLineWidthSlider"), 0.5, 10, lineWidthSteps,
                            Trace::Key::lineWidth,
                            ZEPSettingBinding::property(&Trace::lineWidth, &Trace::setLineWidth)),
         SettingRow::colorWell("color", QStringLiteral("traceColorWell"), Trace::Key::color,
                               ZEPSettingBinding::property(&Trace::color, &Trace::setColor))});
}
