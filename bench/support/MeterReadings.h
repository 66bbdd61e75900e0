#pragma once

#include "meters/level/numerical/NumericalMeterTrace.h"
#include "meters/measure/TwoSignalTrace.h"
#include "meters/model/Meter.h"
#include "meters/model/MeterTrace.h"
#include "meters/spectrum/spectrogram/SpectrogramMeterTrace.h"

#include "audio/ZEPAudioBufferList.h"

#include <QList>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

/*
    What each kind of meter reads once it has settled on its input, read
    through the meters' own models (a trace's `value`: a level, a band, a
    history's entries, a goniometer's points, a loudness), so that a
    benchmark measures meters that show their input and not meters that
    show silence. A meter reads its input when it has an enabled trace and
    every enabled trace is shown (not hidden) and reads what its kind reads
    on a signal; a trace that compares two signals needs a signal in each
    source too, since silence in both correlates and balances as two equal
    signals do. Made for the virtual input's 1 kHz tone at -20 dBFS, the
    same on every channel, and for any louder input; and for programme
    material, whose channels differ (`Input::Programme`: the kinds that
    compare two signals read otherwise there).

    One row per kind (`kindReadings`) says what it reads and how that is
    judged; a row also says when a kind's reading is not its value (the
    spectrogram's is its newest column) or when some of its traces cannot
    tell a signal from silence (a numerical meter's clip counts read 0 on
    both); such a trace must still be shown, and the meter needs one trace
    that tells.

        const std::string why = meterreadings::whyReadsNothing(*meter);
        if (!why.empty())
            state.SkipWithError(why.c_str());
*/
namespace meterreadings {

// The least magnitude that tells a signal from silence: -60 dBFS, 40 dB
// below the tone.
inline constexpr double leastSignal = 1e-3;

// Every number of a value, in order: a number, or a list of numbers or
// of such lists.
inline void collectNumbers(const QVariant &value, std::vector<double> &numbers)
{
    if (value.metaType() == QMetaType::fromType<QList<float>>()) {
        for (float number : value.value<QList<float>>())
            numbers.push_back(double(number));
    } else if (value.metaType() == QMetaType::fromType<QVariantList>()) {
        for (const QVariant &element : value.toList())
            collectNumbers(element, numbers);
    } else {
        bool number = false;
        const double converted = value.toDouble(&number);
        if (number)
            numbers.push_back(converted);
    }
}

// The largest magnitude in a value (0 for none; a magnitude that is not
// finite counts as none).
inline double largestMagnitude(const QVariant &value)
{
    std::vector<double> numbers;
    collectNumbers(value, numbers);
    double largest = 0;
    for (double number : numbers)
        if (std::isfinite(number))
            largest = std::max(largest, std::abs(number));
    return largest;
}

// The newest number of a value: the number, or a history's last entry
// (NaN for none).
inline double newest(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QVariantList>()) {
        const QVariantList entries = value.toList();
        return entries.isEmpty() ? std::nan("") : newest(entries.last());
    }
    bool number = false;
    const double newestNumber = value.toDouble(&number);
    return number ? newestNumber : std::nan("");
}

inline bool everyTrace(const MeterTrace &)
{
    return true;
}

inline QVariant traceValue(const MeterTrace &trace)
{
    return trace.value();
}

// What one kind reads on a signal: said in words for a failure, and
// judged on a trace's reading (its value unless said); and which of its
// traces can tell a signal from silence at all (every one unless said).
struct KindReading
{
    const char *kind;
    const char *reads;
    std::function<bool(const QVariant &)> readsASignal;
    std::function<bool(const MeterTrace &)> tellsASignal = everyTrace;
    std::function<QVariant(const MeterTrace &)> reading = traceValue;
    // On programme material, whose channels differ, when the kind reads
    // otherwise than on a signal the same on every channel.
    std::function<bool(const QVariant &)> readsProgramme = {};
    const char *readsOnProgramme = nullptr;
};

// What the meters are fed: the same signal on every channel (the virtual
// input's tone), or programme material whose channels differ.
enum class Input
{
    SameOnEveryChannel,
    Programme
};

inline bool aMagnitude(const QVariant &value)
{
    return largestMagnitude(value) >= leastSignal;
}

// Two equal signals compare as equal: every band of their difference in
// level or phase at 0 (a silent source reads otherwise, or nothing).
inline bool equalBands(const QVariant &value)
{
    std::vector<double> numbers;
    collectNumbers(value, numbers);
    return !numbers.empty() && std::all_of(numbers.begin(), numbers.end(), [](double number) {
        return std::isfinite(number) && std::abs(number) < 0.5;
    });
}

// Equal signals balance at 0 (one silent source reads +-1).
inline bool anEvenBalance(const QVariant &value)
{
    return std::abs(newest(value)) < 0.1;
}

// Equal signals correlate at +1 (one silent source reads 0).
inline bool aFullCorrelation(const QVariant &value)
{
    return newest(value) > 0.9;
}

// Programme material's two channels carry one programme: however far a
// block of it leans (a drum left of the centre, partly decorrelated
// noise), it stays short of the +-1 that a silent source reads, which one
// source 20 dB below the other nears (0.98). Whether it is the balance of
// the right channels is judged against an offline twin (meterbalances).
inline bool aBalanceShortOfAnEnd(const QVariant &value)
{
    return std::abs(newest(value)) < 0.98;
}

// ... and correlate clearly (one silent source reads 0).
inline bool aClearCorrelation(const QVariant &value)
{
    return newest(value) > 0.2;
}

// Two sources that differ compare as finite bands (a silent one reads
// none, or bands that are not numbers).
inline bool finiteBands(const QVariant &value)
{
    std::vector<double> numbers;
    collectNumbers(value, numbers);
    return !numbers.empty()
           && std::all_of(numbers.begin(), numbers.end(), [](double number) { return std::isfinite(number); });
}

// The high and low end analysers' ranges hold only the tone's skirts,
// some 160 dB down but not the nothing silence reads.
inline bool anySkirt(const QVariant &value)
{
    return largestMagnitude(value) > 0;
}

// Loudness in LU, which reads -96 before anything was measured and far
// below -60 on silence.
inline bool aLoudness(const QVariant &value)
{
    return newest(value) > -60;
}

// A count of clips reads 0 on every signal below full scale, the tone's
// as silence's: only a level or a factor tells.
inline bool notAClipCount(const MeterTrace &trace)
{
    const auto *numerical = dynamic_cast<const NumericalMeterTrace *>(&trace);
    static const QStringList counts{QStringLiteral("clips"), QStringLiteral("clipIncidents"),
                                    QStringLiteral("maximumClipRun")};
    return !numerical || !counts.contains(numerical->measurement());
}

// The spectrogram reads its newest column of bands (its value is the
// analyser's, which it does not fill); none before it is prepared.
inline QVariant newestColumn(const MeterTrace &trace)
{
    const auto *spectrogram = dynamic_cast<const SpectrogramMeterTrace *>(&trace);
    if (!spectrogram || !trace.meter() || !trace.isPrepared())
        return {};
    std::lock_guard lock(trace.meter()->tracesLock());
    const ZEPAudioBufferList &bands = spectrogram->bandBuffer();
    return QVariant::fromValue(QList<float>(bands.channel(0), bands.channel(0) + bands.frames()));
}

inline const std::array<KindReading, 20> &kindReadings()
{
    static const std::array<KindReading, 20> readings{{
        {"LevelMeter", "a level", aMagnitude},
        {"VUMeter", "a level", aMagnitude},
        {"BBCMeter", "a level", aMagnitude},
        {"NumericalMeter", "a level or factor", aMagnitude, notAClipCount, traceValue},
        {"LUMeter", "a loudness", aLoudness},
        {"LissajousMeter", "points off the centre", aMagnitude},
        {"SpectrographMeter", "a band", aMagnitude},
        {"LevelHistoryMeter", "a history entry", aMagnitude},
        {"LeqMeter", "a history entry", aMagnitude},
        {"PowerBalanceMeter", "an even balance", anEvenBalance, everyTrace, traceValue, aBalanceShortOfAnEnd,
         "a balance short of +-1"},
        {"CorrelationMeter", "a correlation of +1", aFullCorrelation, everyTrace, traceValue, aClearCorrelation,
         "a clear correlation"},
        {"WaveformMeter", "a waveform entry", aMagnitude},
        {"OscilloscopeMeter", "a sample", aMagnitude},
        {"HighEndMeter", "a band above silence", anySkirt},
        {"LowEndMeter", "a band above silence", anySkirt},
        {"SpectrogramMeter", "a band", aMagnitude, everyTrace, newestColumn},
        // Entries are amplitudes, 10^(LU / 20).
        {"LUHistoryMeter", "a loudness entry", aMagnitude},
        {"CoherenceMeter", "a coherent band", aMagnitude},
        {"CompareSpectraMeter", "equal spectra", equalBands, everyTrace, traceValue, finiteBands,
         "a difference in every band"},
        {"ComparePhaseMeter", "equal phases", equalBands, everyTrace, traceValue, finiteBands,
         "a difference in every band"},
    }};
    return readings;
}

// The trace's value in few words, for a failure.
inline std::string valueSummary(const QVariant &value)
{
    char text[64];
    std::snprintf(text, sizeof text, "newest %.3g, largest magnitude %.3g", newest(value), largestMagnitude(value));
    return text;
}

// Why the trace reads nothing; empty when it reads a signal.
inline std::string whyTraceReadsNothing(const MeterTrace &trace, const KindReading &reading, Input input)
{
    if (trace.isHidden())
        return "is hidden";
    if (const auto *twoSignals = dynamic_cast<const TwoSignalTrace *>(&trace)) {
        const auto [peakX, peakY] = twoSignals->newestBlockPeaks();
        const bool x = double(peakX) >= leastSignal;
        const bool y = double(peakY) >= leastSignal;
        if (!x || !y)
            return std::string("has a silent ") + (x ? "Y" : "X") + " source";
    }
    const QVariant value = reading.reading(trace);
    const bool programme = input == Input::Programme && reading.readsProgramme;
    const auto &reads = programme ? reading.readsProgramme : reading.readsASignal;
    if (reading.tellsASignal(trace) && !reads(value))
        return std::string("does not read ") + (programme ? reading.readsOnProgramme : reading.reads) + " ("
               + valueSummary(value) + ")";
    return {};
}

// Why the meter reads nothing, naming its kind; empty when it reads its
// input.
inline std::string whyReadsNothing(const Meter &meter, Input input = Input::SameOnEveryChannel)
{
    const std::string kind = meter.className().toStdString();
    const auto &readings = kindReadings();
    const auto reading =
        std::find_if(readings.begin(), readings.end(), [&](const KindReading &each) { return kind == each.kind; });
    if (reading == readings.end())
        return kind + ": no reading is known for this kind";
    bool enabled = false;
    bool tells = false;
    for (std::size_t i = 0; i < meter.traces().size(); ++i) {
        const MeterTrace &trace = *meter.traces().at(i);
        if (!trace.isEnabled())
            continue;
        enabled = true;
        tells = tells || reading->tellsASignal(trace);
        const std::string why = whyTraceReadsNothing(trace, *reading, input);
        if (!why.empty())
            return kind + ": trace " + std::to_string(i + 1) + " \"" + trace.name().toStdString() + "\" " + why;
    }
    if (!enabled)
        return kind + ": no trace is enabled";
    return tells ? std::string() : kind + ": no enabled trace can tell its input from silence";
}

} // namespace meterreadings
