/*
 * Builds the settings rows for a spectrum trace's source and analysis. Each row ties a control to
 * a stored key and to a binding that reads and writes the trace, mostly through the front end's
 * own getters and setters, so their limits and announcements apply to edits too. The bindings in
 * the source and analysis rows need only a SpectrumFrontEndTrace, whatever kind is derived from
 * it.
 */
#include "meters/spectrum/analyser/SpectrumTraceControls.h"

#include "meters/settings/Bundle.h"
#include "meters/spectrum/analyser/SpectrumFrontEndTrace.h"
#include "ui/settings/ZEPSettingPopUpControl.h"

#include <QComboBox>
#include <QLineEdit>

#include <cmath>

namespace {

using FrontEnd = SpectrumFrontEndTrace;

} // namespace

// The spacing of FFT bins is the rate divided by 2^resolution: 48000 Hz at resolution 12 is 48000
// / 4096 = 11.71875, shown as "11.7Hz".
QString SpectrumTraceControls::binWidthText(double sampleRate, unsigned resolution)
{
    return QString::asprintf("%.1fHz", sampleRate / std::ldexp(1.0, int(resolution)));
}

std::vector<SettingRow> SpectrumTraceControls::sourceRows()
{
    // Only the bundle row is marked as the selected trace's source; combine and gain are plain
    // settings.
    return {SettingRow::bundles("bundle", QStringLiteral("traceBundlePopup"), FrontEnd::Key::bundle,
                                ZEPSettingBinding::property(&FrontEnd::bundle, &FrontEnd::setBundle))
                .notedAsSelectedTraceSource(),
            SettingRow::names("combine", QStringLiteral("traceCombinePopup"), "combine_", FrontEnd::Names::combines,
                              FrontEnd::Key::combine,
                              ZEPSettingBinding::property(&FrontEnd::combine, &FrontEnd::setCombine)),
            SettingRow::number("gain", QStringLiteral("traceGainText"), FrontEnd::Key::gain,
                               ZEPSettingBinding::property(&FrontEnd::gain, &FrontEnd::setGain))};
}

std::vector<SettingRow> SpectrumTraceControls::analysisRows(unsigned largestResolution,
                                                            std::optional<SettingRow> bandGrid)
{
    // The captured limit is copied into the resolution row's maker, which can therefore run after
    // this function has returned.
    std::vector<SettingRow> rows{
        SettingRow::names("window", QStringLiteral("traceWindowTypePopup"), "window_", FrontEnd::Names::windowTypes,
                          FrontEnd::Key::windowType,
                          ZEPSettingBinding::property(&FrontEnd::windowType, &FrontEnd::setWindowType)),
        SettingRow(
            "resolution", QStringLiteral("traceResolutionPopup"),
            [largestResolution](const PopoverPageBuilder &) {
                auto *popup = new QComboBox;
                // Each item shows the sample count but carries the exponent, so the one reading
                // 1024 holds 10. The list starts at 1, the lowest value setResolution() keeps, and
                // the 64-bit shift stays valid past exponent 31.
                for (unsigned resolution = 1; resolution <= largestResolution; ++resolution)
                    popup->addItem(QString::number(1ull << resolution), QVariant::fromValue(resolution));
                return popup;
            },
            [](QWidget *popup) { return std::make_unique<ZEPPopUpSettingControl>(static_cast<QComboBox *>(popup)); },
            FrontEnd::Key::resolution,
            ZEPSettingBinding::conversion<FrontEnd>(
                [](const FrontEnd &trace) { return QVariant::fromValue(trace.resolution()); },
                [](FrontEnd &trace, const QVariant &value) {
                    trace.setResolution(value.toLongLong());
                    return true;
                }))};
    if (bandGrid) {
        // Read only: it shows what the resolution gives.
        rows.push_back(SettingRow::text("binWidth", QStringLiteral("traceFrequencyWidthText"),
                                        FrontEnd::Key::resolution,
                                        ZEPSettingBinding::conversion<FrontEnd>(
                                            [](const FrontEnd &trace) {
                                                // The row uses the resolution's key because the
                                                // width follows from it. Its write side returns
                                                // false and changes nothing, and the field itself is
                                                // made read only.
                                                return QVariant(binWidthText(trace.sampleRate(), trace.resolution()));
                                            },
                                            [](FrontEnd &, const QVariant &) { return false; }))
                           .readied([](QWidget *field) { static_cast<QLineEdit *>(field)->setReadOnly(true); }));
        // The grid row was passed by value and is not used again, so it can be moved out.
        rows.push_back(std::move(*bandGrid));
    }
    // Segment 0 is white and segment 1 is pink. A weighting with any other name shows as white, in
    // line with the front end, which treats only its pink entry specially.
    rows.push_back(SettingRow::segments(
        "weighting", QStringLiteral("traceWeightingControl"), {"weighting_white", "weighting_pink"},
        FrontEnd::Key::weighting,
        ZEPSettingBinding::conversion<FrontEnd>(
            [](const FrontEnd &trace) { return QVariant(trace.weighting() == "pink" ? 1 : 0); },
            [](FrontEnd &trace, const QVariant &segment) {
                // Only the two known names are written, so picking a segment replaces whatever
                // other name the trace held.
                trace.setWeighting(segment.toInt() == 1 ? QStringLiteral("pink") : QStringLiteral("white"));
                return true;
            })));
    return rows;
}

// The key and the conversion come from the caller, because the front end has no band grid of its
// own.
SettingRow SpectrumTraceControls::bandGridRow(QString key, ZEPSettingBinding::Conversion conversion)
{
    QList<std::pair<QString, QVariant>> grids;
    // The order here is the order of the menu. Each entry carries the grid number itself rather
    // than its position, so 12 is titled by "grid_12" and handed to the conversion as 12, and
    // moving entries does not change what is written.
    for (unsigned grid : {0u, 1u, 3u, 6u, 12u, 24u, 15u, 25u, 31u})
        grids.append({QStringLiteral("grid_%1").arg(grid), grid});
    return SettingRow::popup("bandGrid", QStringLiteral("traceInterpolationPopup"), grids, std::move(key),
                             std::move(conversion));
}
