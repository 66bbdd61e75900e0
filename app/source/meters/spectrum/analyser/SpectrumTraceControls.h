#pragma once

#include "meters/window/SettingRow.h"

#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

/*
    The rows of the source and analysis pages every spectrum trace shows
    in its family's popover: the bundle, combine and gain; the window, the
    FFT length (items carry the resolution), the bin width it gives
    ("%.1fHz" of the trace's rate over 2^resolution, read only), the band
    grid (items carry the grid code) and the weighting (segment 0
    "white", 1 "pink"). Traces without a band grid (the zoom meters') show
    neither it nor the bin width. Main thread only.
*/
namespace SpectrumTraceControls {

// The bin width readout of a rate and a resolution.
QString binWidthText(double sampleRate, unsigned resolution);

std::vector<SettingRow> sourceRows();
// The resolutions offered run from 1 to `largestResolution`; a trace
// class with a band grid gives its row (`bandGridRow`).
std::vector<SettingRow> analysisRows(unsigned largestResolution, std::optional<SettingRow> bandGrid);

// The band grid pop-up's row, items carrying the grid code, over a trace
// class with one.
SettingRow bandGridRow(QString key, ZEPSettingBinding::Conversion conversion);
template <class Trace>
SettingRow bandGridRow()
{
    return bandGridRow(Trace::Key::interpolation,
                       ZEPSettingBinding::conversion<Trace>(
                           [](const Trace &trace) { return QVariant::fromValue(trace.interpolation()); },
                           [](Trace &trace, const QVariant &value) {
                               trace.setInterpolation(value.toLongLong());
                               return true;
                           }));
}

} // namespace SpectrumTraceControls
