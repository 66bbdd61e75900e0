// How soon a new spectrum analyser answers, and what it reads for tones
// and short bursts: the analyser made as New Meter makes it (its class's
// default settings, the factory preset, over the application's lists with
// the player as the default input, so its trace reads the bundle a new
// meter finds), fed 512-frame blocks at 48 kHz (ToneAtRate: at the rate
// it names) in audio time, as the render thread hands them over. The
// figures are of audio, not of the machine: they do not change with its
// load.
//
// ToneInBands, ToneAtRate, NoteOnBandEdge and BurstPeak read levels;
// their counters are told at each. The cases below answer:
//
// NewAnalyser takes the preset as it is; NewAnalyserAtResolution/R sets
// the trace's resolution to R first (log2 N; 16 is the largest the
// settings offer). Counters, in seconds of audio:
// - "appears_mean_s", "appears_max_s": from the onset of a 1 kHz tone at
//   -20 dBFS after silence until its band reads within 20 dB of the
//   tone's level, over 24 onsets spread over the analysis period;
// - "reads_mean_s", "reads_max_s": the same until the band reads within
//   1 dB of the tone's level;
// - "analyses_per_s": fresh spectra per second, counted on a tone that
//   rises steadily (each spectrum lifts the band by a step many times the
//   ballistic's settling between spectra);
// - "goal_s" 0.2 and "met" (1 or 0): the tone appears within 0.2 s of
//   its onset on average (the worst onset is "appears_max_s"; blocks are
//   10.7 ms, so each time is a whole number of them).
// Each case first checks its premise: the meter has one trace on a bundle
// of the player, and the tone appears after every onset and reads its
// level (ToneInBands: a band reads a sine at its centre within 0.2 dB;
// NoteOnBandEdge: the two bands at a note hold the tone's power;
// BurstPeak: a burst of a second reads the tone's level); otherwise it
// reports an error and no figures.
//
// Run: build/bench/AppSpectrumResponseBench (SPECTRUM_BENCH_TABLE=1 prints
// ToneInBands's reading of every band)

#include "meters/measure/SpectrumAccumulator.h"
#include "meters/measure/SpectrumBandGrid.h"
#include "meters/model/Meter.h"
#include "meters/settings/ApplicationLists.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/DefaultsKey.h"
#include "meters/spectrum/spectrograph/SpectrographMeterTrace.h"
#include "meters/window/MeterPopoverController.h"

#include "audio/ZEPAudioBufferList.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "support/CoreApplication.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr quint64 responseBlockFrames = 512;
constexpr double responseRate = 48000;
constexpr double toneFrequency = 1000;
constexpr double toneLevel = -20; // dBFS
constexpr int onsets = 24;
constexpr double goalSeconds = 0.2;

// The application's lists over private defaults, the player the default
// input as Preferences > Input sets it, installed as the look-up new
// meters find their bundles and ballistics through.
class NewMeterSettings
{
public:
    NewMeterSettings()
    {
        defaults_.registerDefaults({{DefaultsKey::bundles, ApplicationLists::defaultBundles()}});
        (void)defaults_.setObject(false, DefaultsKey::inputDeviceEnabled);
        (void)defaults_.setObject(true, DefaultsKey::playerEnabled);
        (void)defaults_.setObject(QStringLiteral("player"), DefaultsKey::defaultInput);
        lists_.load();
        lists_.install();
        // The graph gives the player's bundles their channels; with the
        // player the only source they start at the merged buffer's first.
        for (const auto &[identifier, channels] :
             {std::pair{"player_left", QList<quint64>{0}}, std::pair{"player_right", QList<quint64>{1}},
              std::pair{"player_stereo", QList<quint64>{0, 1}}})
            if (const auto bundle = lists_.bundleForIdentifier(QLatin1String(identifier)))
                for (const quint64 channel : channels)
                    bundle->addChannelIndex(channel);
    }

    // A meter as New Meter makes it: made by class name, then given the
    // class's default settings.
    std::shared_ptr<Meter> newMeter(const QString &className) const
    {
        auto meter = Meter::meterWithClassName(className);
        const auto settings = MeterPopoverController::defaultSettings(className, defaults_);
        if (!meter || !settings || !meter->setProperties(*settings))
            return nullptr;
        return meter;
    }

private:
    QTemporaryDir folder_;
    ZEPUserDefaults defaults_{folder_.filePath(QStringLiteral("defaults.plist"))};
    ApplicationLists lists_{defaults_};
};

// The analyser's one trace, ready for blocks, and the merged buffer its
// bundle reads: the player's channels, as the graph numbers them.
struct FedAnalyser
{
    std::shared_ptr<Meter> meter;
    std::shared_ptr<SpectrographMeterTrace> trace;
    std::shared_ptr<ZEPAudioBufferList> block;
    quint64 band = 0;
    double phase = 0;

    // The next block: the tone at `amplitude` (0 for silence) in every
    // channel the bundle reads, then analysed.
    void feed(double amplitude)
    {
        const auto channels = trace->bundle()->channelIndexes();
        for (quint64 f = 0; f < responseBlockFrames; ++f) {
            const auto sample = float(amplitude * std::sin(phase));
            phase += 2 * std::numbers::pi * toneFrequency / responseRate;
            for (const quint64 channel : channels)
                block->channel(channel)[f] = sample;
        }
        phase = std::fmod(phase, 2 * std::numbers::pi);
        meter->analyze(*block);
    }
    double bandLevel() const { return levelOf(band); }

    // The next block of `signal` (a sample for each frame from the first
    // fed on), as `feed`.
    template <typename Signal>
    void feedSignal(const Signal &signal)
    {
        const auto channels = trace->bundle()->channelIndexes();
        for (quint64 f = 0; f < responseBlockFrames; ++f, ++frame) {
            const auto sample = float(signal(frame));
            for (const quint64 channel : channels)
                block->channel(channel)[f] = sample;
        }
        meter->analyze(*block);
    }
    quint64 frame = 0;
    // Band k's reading in dBFS.
    double levelOf(quint64 k) const { return 20 * std::log10(double(trace->displayBuffer().channel(0)[k])); }
};

// A new analyser, given `configure` (a change a user makes on the
// Analysis page) before it is readied for the rate (48 kHz unless told).
using Configuration = std::function<void(SpectrographMeterTrace &)>;

std::optional<FedAnalyser> newAnalyser(const NewMeterSettings &settings, const Configuration &configure,
                                       benchmark::State &state, double rate = responseRate)
{
    FedAnalyser analyser;
    analyser.meter = settings.newMeter(QStringLiteral("SpectrographMeter"));
    if (!analyser.meter || analyser.meter->countOfTraces() != 1) {
        state.SkipWithError("New Meter made no analyser with one trace");
        return std::nullopt;
    }
    analyser.trace = std::dynamic_pointer_cast<SpectrographMeterTrace>(analyser.meter->objectInTracesAtIndex(0));
    const auto &bundle = analyser.trace ? analyser.trace->bundle() : nullptr;
    if (!bundle || bundle->deviceUID() != QStringLiteral("player") || bundle->countOfChannelIndexes() == 0) {
        state.SkipWithError("the new analyser's trace reads no bundle of the player");
        return std::nullopt;
    }
    // The graph marks a bundle available when its source runs.
    bundle->setAvailable(true);
    if (configure)
        configure(*analyser.trace);
    const QList<quint64> channels = bundle->channelIndexes();
    analyser.block =
        ZEPAudioBufferList::create(*std::max_element(channels.begin(), channels.end()) + 1, responseBlockFrames);
    if (!analyser.meter->initializeForSampleRate(rate, responseBlockFrames)) {
        state.SkipWithError("the analyser could not be readied for the rate");
        return std::nullopt;
    }
    for (quint64 k = 0; k < analyser.trace->bandCount(); ++k) {
        const auto band = SpectrumBandGrid::band(analyser.trace->interpolation(), k, rate);
        if (double(band.start) <= toneFrequency && toneFrequency < double(band.end))
            analyser.band = k;
    }
    return analyser;
}

struct Onset
{
    double appears = -1; // seconds; negative: never
    double reads = -1;
};

// After `silentBlocks` of silence the tone starts at a block's start; the
// times until its band reads within 20 dB and within 1 dB of its level.
Onset timeToShow(FedAnalyser &analyser, int silentBlocks, int longestBlocks)
{
    for (int b = 0; b < silentBlocks; ++b)
        analyser.feed(0);
    const double amplitude = std::pow(10.0, toneLevel / 20);
    Onset onset;
    for (int b = 1; b <= longestBlocks && onset.reads < 0; ++b) {
        analyser.feed(amplitude);
        const double seconds = double(b) * double(responseBlockFrames) / responseRate;
        const double level = analyser.bandLevel();
        if (onset.appears < 0 && level >= toneLevel - 20)
            onset.appears = seconds;
        if (level >= toneLevel - 1 && level <= toneLevel + 1)
            onset.reads = seconds;
    }
    return onset;
}

// Fresh spectra per second of a tone rising by 6 dB a second: a block in
// which the band rises by more than four times its rise in the block
// before starts on a new spectrum (between spectra the ballistic only
// settles toward the last one, each block by a small share of the block
// before).
double analysesPerSecond(FedAnalyser &analyser, double seconds)
{
    const int blocks = int(seconds * responseRate / double(responseBlockFrames));
    double before = analyser.bandLevel(), lastRise = 0;
    int fresh = 0;
    for (int b = 0; b < blocks; ++b) {
        const double time = double(b) * double(responseBlockFrames) / responseRate;
        analyser.feed(std::pow(10.0, (-60 + 6 * time) / 20));
        const double level = analyser.bandLevel();
        const double rise = std::isfinite(before) ? level - before : (std::isfinite(level) ? 1.0 : 0.0);
        if (rise > 0 && rise > 4 * lastRise)
            ++fresh;
        lastRise = std::max(rise, 0.0);
        before = level;
    }
    return double(fresh) / seconds;
}

// The user defaults store through the event loop's timers.
void makeApplication()
{
    coreapplication::application("AppSpectrumResponseBench");
}

void measureResponse(benchmark::State &state, std::optional<unsigned> resolution)
{
    makeApplication();
    const NewMeterSettings settings;
    quint64 n = 0;
    std::vector<Onset> times;
    double rate = 0;
    for (auto _ : state) {
        times.clear();
        // A new analyser for each onset, the onsets at 24 places of the
        // analysis period (to the block).
        for (int i = 0; i <= onsets; ++i) {
            auto analyser = newAnalyser(
                settings,
                [resolution](SpectrographMeterTrace &trace) {
                    if (resolution)
                        trace.setResolution(*resolution);
                },
                state);
            if (!analyser)
                return;
            n = analyser->trace->fftLength();
            const int period = int(std::max<quint64>(1, n / responseBlockFrames));
            if (i == onsets)
                rate = analysesPerSecond(*analyser, 10);
            else
                times.push_back(timeToShow(*analyser, period * 2 + (i * period) / onsets, 4 * period + 64));
        }
    }
    if (std::any_of(times.begin(), times.end(), [](const Onset &o) { return o.appears < 0 || o.reads < 0; })) {
        state.SkipWithError("the tone did not appear, or did not read its level, after every onset");
        return;
    }
    const auto mean = [&](double Onset::*field) {
        return std::accumulate(times.begin(), times.end(), 0.0,
                               [&](double sum, const Onset &o) { return sum + o.*field; })
               / double(times.size());
    };
    const auto largest = [&](double Onset::*field) {
        double most = 0;
        for (const Onset &o : times)
            most = std::max(most, o.*field);
        return most;
    };
    state.counters["N"] = double(n);
    state.counters["appears_mean_s"] = mean(&Onset::appears);
    state.counters["appears_max_s"] = largest(&Onset::appears);
    state.counters["reads_mean_s"] = mean(&Onset::reads);
    state.counters["reads_max_s"] = largest(&Onset::reads);
    state.counters["analyses_per_s"] = rate;
    state.counters["goal_s"] = goalSeconds;
    state.counters["met"] = mean(&Onset::appears) <= goalSeconds ? 1 : 0;
}

void NewAnalyser(benchmark::State &state)
{
    measureResponse(state, std::nullopt);
}

void NewAnalyserAtResolution(benchmark::State &state)
{
    measureResponse(state, unsigned(state.range(0)));
}

double toneAmplitude()
{
    return std::pow(10.0, toneLevel / 20);
}

// Every band's reading, in dB relative to the tone, of an analyser given
// `configure` after a steady sine at `frequency` and toneLevel dBFS has
// run through four analyses at the rate (48 kHz unless told); empty when
// no analyser could be made.
std::vector<double> steadyToneReadings(const NewMeterSettings &settings, const Configuration &configure,
                                       double frequency, benchmark::State &state, double rate = responseRate)
{
    auto analyser = newAnalyser(settings, configure, state, rate);
    if (!analyser)
        return {};
    const double step = 2 * std::numbers::pi * frequency / rate;
    const quint64 blocks = 4 * analyser->trace->fftLength() / responseBlockFrames + 16;
    for (quint64 b = 0; b < blocks; ++b)
        analyser->feedSignal([&](quint64 frame) { return toneAmplitude() * std::sin(step * double(frame)); });
    std::vector<double> readings;
    for (quint64 k = 0; k < analyser->trace->bandCount(); ++k)
        readings.push_back(analyser->levelOf(k) - toneLevel);
    return readings;
}

double bandCentre(quint64 k)
{
    const auto band = SpectrumBandGrid::band(12, k, responseRate);
    return std::sqrt(double(band.start) * double(band.end));
}

const Configuration asNew;

// A steady sine in the bands of a new analyser (N = 8192, so bins of
// 5.86 Hz; 12 bands per octave, anchored on A = 440 Hz) from 20 Hz up to
// the last band below half the rate, in its band, in dB relative to its
// level. Each band is read with a sine at its centre, and up to 2 kHz
// (above, every band is many bins wide) at 33 frequencies spread over it
// (its edges left out) too. Counters:
// - "bin_wide_from_hz": the lower edge of the first band at least a bin
//   wide; the bands below read the bin their centre lies in;
// - "narrow_centres_low_db", "narrow_centres_high_db": the lowest and
//   highest reading of a sine at the centre of those narrow bands from 20
//   Hz up; "centres_20_40_low_db" the lowest from 20 to 40 Hz;
//   "narrow_best_low_db" the lowest of the best readings a sine reaches
//   in each of them (on the band's bin);
// - "within_0_2_db_from_hz": the lower edge of the first band from which
//   every band's centre reads within 0.2 dB;
// - "wide_best_low_db", "wide_best_high_db": in the bands from
//   bin_wide_from_hz to within_0_2_db_from_hz, the range of the best
//   reading a sine reaches in its band: wherever it stands in the band, it
//   reads no higher;
// - "bin_105_47_hz_db": a sine on bin 18 (105.47 Hz), in its band.
// ToneInBandsAtResolution/R sets the resolution to R first (log2 N) and
// reads only the band centres: "bin_wide_from_hz", "narrow_centres_..."
// and "within_0_2_db_from_hz".
void measureToneInBands(benchmark::State &state, std::optional<unsigned> resolution)
{
    makeApplication();
    const NewMeterSettings settings;
    const bool overBands = !resolution;
    const Configuration configure =
        resolution ? Configuration([resolution](SpectrographMeterTrace &trace) { trace.setResolution(*resolution); })
                   : asNew;
    const double bin =
        responseRate / std::ldexp(1.0, int(resolution.value_or(SpectrographMeterTrace::defaultResolution)));
    struct Band
    {
        quint64 k;
        double centre, best;
    };
    std::vector<Band> bands;
    double onBin = 0;
    for (auto _ : state) {
        bands.clear();
        for (quint64 k = 0; double(SpectrumBandGrid::band(12, k, responseRate).end) < responseRate / 2; ++k) {
            if (bandCentre(k) < 20)
                continue;
            const auto readings = steadyToneReadings(settings, configure, bandCentre(k), state);
            if (readings.size() <= k)
                return;
            const auto band = SpectrumBandGrid::band(12, k, responseRate);
            double best = -100;
            for (int i = 1; i < 34 && overBands && bandCentre(k) < 2000; ++i) {
                const double f = double(band.start) * std::pow(double(band.end / band.start), i / 34.0);
                best = std::max(best, steadyToneReadings(settings, configure, f, state)[k]);
            }
            bands.push_back({k, readings[k], best});
        }
        const double bin18 = 18 * bin;
        quint64 binBand = 0;
        while (double(SpectrumBandGrid::band(12, binBand, responseRate).end) <= bin18)
            ++binBand;
        if (overBands)
            onBin = steadyToneReadings(settings, configure, bin18, state)[binBand];
    }
    const auto lowerEdge = [](quint64 k) { return double(SpectrumBandGrid::band(12, k, responseRate).start); };
    const auto width = [](quint64 k) {
        const auto band = SpectrumBandGrid::band(12, k, responseRate);
        return double(band.end - band.start);
    };
    double binWide = 0, flatFrom = 0;
    for (const Band &band : bands) {
        if (binWide == 0 && width(band.k) >= bin)
            binWide = lowerEdge(band.k);
        if (std::abs(band.centre) > 0.2)
            flatFrom = 0;
        else if (flatFrom == 0)
            flatFrom = lowerEdge(band.k);
    }
    if (flatFrom == 0 || binWide == 0) {
        state.SkipWithError("no band is a bin wide, or none from there on reads a sine within 0.2 dB");
        return;
    }
    double narrowLow = 100, narrowHigh = -100, lowest = 100, narrowBest = 100, wideLow = 100, wideHigh = -100;
    for (const Band &band : bands) {
        const double edge = lowerEdge(band.k);
        if (edge < binWide) {
            narrowLow = std::min(narrowLow, band.centre);
            narrowHigh = std::max(narrowHigh, band.centre);
            narrowBest = std::min(narrowBest, band.best);
            if (bandCentre(band.k) <= 40)
                lowest = std::min(lowest, band.centre);
        } else if (edge < flatFrom) {
            wideLow = std::min(wideLow, band.best);
            wideHigh = std::max(wideHigh, band.best);
        }
        if (std::getenv("SPECTRUM_BENCH_TABLE"))
            std::fprintf(stderr, "%8.2f Hz centre %6.2f dB best %6.2f dB\n", bandCentre(band.k), band.centre,
                         band.best);
    }
    state.counters["N"] = responseRate / bin;
    state.counters["bin_wide_from_hz"] = binWide;
    if (narrowHigh > narrowLow) {
        state.counters["narrow_centres_low_db"] = narrowLow;
        state.counters["narrow_centres_high_db"] = narrowHigh;
    }
    state.counters["within_0_2_db_from_hz"] = flatFrom;
    if (!overBands)
        return;
    state.counters["centres_20_40_low_db"] = lowest;
    state.counters["narrow_best_low_db"] = narrowBest;
    state.counters["wide_best_low_db"] = wideLow;
    state.counters["wide_best_high_db"] = wideHigh;
    state.counters["bin_105_47_hz_db"] = onBin;
}

void ToneInBands(benchmark::State &state)
{
    measureToneInBands(state, std::nullopt);
}

void ToneInBandsAtResolution(benchmark::State &state)
{
    measureToneInBands(state, unsigned(state.range(0)));
}

// What a new analyser (N = 8192, 12 bands per octave) shows of a steady
// sine of F Hz (the first argument) at toneLevel dBFS at a rate of R Hz
// (the second), in dB relative to its level: "loudest_band_db", the
// highest band, and "its_band_db", the band whose edges hold F (on a note,
// the band that starts there). The bins are R / 8192 wide, so where a
// band holds the window's main lobe, and where it is narrower than a bin,
// moves with the rate.
void ToneAtRate(benchmark::State &state)
{
    makeApplication();
    const NewMeterSettings settings;
    const auto frequency = double(state.range(0));
    const auto rate = double(state.range(1));
    std::vector<double> readings;
    for (auto _ : state)
        readings = steadyToneReadings(settings, asNew, frequency, state, rate);
    if (readings.empty())
        return;
    quint64 its = 0;
    while (its + 1 < readings.size() && double(SpectrumBandGrid::band(12, its, rate).end) <= frequency)
        ++its;
    state.counters["loudest_band_db"] = *std::max_element(readings.begin(), readings.end());
    state.counters["its_band_db"] = readings[its];
}

// A sine on each note from A1 (55 Hz) to A7 (3520 Hz), equal temperament
// on A = 440 Hz, in dB relative to its level:
// - "edge_band_low_db", "edge_band_high_db": new analyser; the lowest and
//   highest reading of the two bands that meet at the note (12 bands per
//   octave have their edges on the notes), for notes from 330 Hz (F4, 349
//   Hz) up (the bands below are narrower than the window's main lobe);
// - "edge_sum_low_db", "edge_sum_high_db": the two bands' powers added;
// - "bins_blackman_low_db", "bins_flattop_low_db", "..._high_db": Bands
//   set to "FFT bins", window Blackman or "Flat top": the loudest bin.
void NoteOnBandEdge(benchmark::State &state)
{
    makeApplication();
    const NewMeterSettings settings;
    struct Range
    {
        double low = 100, high = -100;
        void add(double v)
        {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    };
    Range edge, sum, blackman, flatTop;
    const auto bins = [](const char *window) {
        return Configuration([window](SpectrographMeterTrace &trace) {
            trace.setInterpolation(SpectrumBandGrid::rawBins);
            trace.setWindowType(QLatin1String(window));
        });
    };
    for (auto _ : state) {
        for (int note = -36; note <= 36; ++note) {
            const double frequency = 440 * std::pow(2.0, note / 12.0);
            const auto readings = steadyToneReadings(settings, asNew, frequency, state);
            if (readings.empty())
                return;
            // The band that starts at the note: 105 semitones above the anchor.
            const auto above = quint64(105 + note);
            if (frequency >= 330) {
                edge.add(readings[above - 1]);
                edge.add(readings[above]);
                sum.add(10
                        * std::log10(std::pow(10.0, readings[above - 1] / 10) + std::pow(10.0, readings[above] / 10)));
            }
            for (auto [window, range] : {std::pair{"blackman", &blackman}, std::pair{"flatTop", &flatTop}}) {
                const auto r = steadyToneReadings(settings, bins(window), frequency, state);
                range->add(*std::max_element(r.begin(), r.end()));
            }
        }
    }
    if (sum.low < -0.1 || sum.high > 0.1) {
        state.SkipWithError("the two bands that meet at a note do not hold the tone's power");
        return;
    }
    state.counters["edge_band_low_db"] = edge.low;
    state.counters["edge_band_high_db"] = edge.high;
    state.counters["edge_sum_low_db"] = sum.low;
    state.counters["edge_sum_high_db"] = sum.high;
    state.counters["bins_blackman_low_db"] = blackman.low;
    state.counters["bins_blackman_high_db"] = blackman.high;
    state.counters["bins_flattop_low_db"] = flatTop.low;
    state.counters["bins_flattop_high_db"] = flatTop.high;
}

// The peak a new analyser shows for a 1 kHz burst at toneLevel dBFS after
// silence, in dB relative to the tone's level, for a burst of D ms (the
// first argument) starting at 48 places spread over one analysis hop,
// with the Overlap slider at O percent (the second; 0 as New Meter makes
// it): "peak_low_db" and "peak_high_db", the lowest and highest peak.
// The highest reading of an analyser given `configure` of a burst of the
// 1 kHz tone, `seconds` long, starting after silence `place` (0 to 1) of
// the way through an analysis hop; in dB relative to the tone's level.
std::optional<double> burstPeak(const NewMeterSettings &settings, const Configuration &configure, double seconds,
                                double place, benchmark::State &state)
{
    auto analyser = newAnalyser(settings, configure, state);
    if (!analyser)
        return std::nullopt;
    const quint64 n = analyser->trace->fftLength();
    const quint64 hop = n - SpectrumAccumulator::overlapForSpeed(n, analyser->trace->speed());
    const quint64 start = 2 * n + quint64(place * double(hop));
    const auto length = quint64(seconds * responseRate);
    const double step = 2 * std::numbers::pi * toneFrequency / responseRate;
    double peak = -1000;
    const quint64 blocks = (start + length + 2 * n) / responseBlockFrames;
    for (quint64 b = 0; b < blocks; ++b) {
        analyser->feedSignal([&](quint64 frame) {
            return frame >= start && frame < start + length ? toneAmplitude() * std::sin(step * double(frame)) : 0.0;
        });
        peak = std::max(peak, analyser->bandLevel());
    }
    return peak - toneLevel;
}

void BurstPeak(benchmark::State &state)
{
    makeApplication();
    const NewMeterSettings settings;
    const double seconds = double(state.range(0)) / 1000;
    const double overlap = double(state.range(1)) / 100;
    const Configuration withOverlap = [overlap](SpectrographMeterTrace &trace) { trace.setSpeed(overlap); };
    const std::optional<double> steady = burstPeak(settings, withOverlap, 1, 0, state);
    if (!steady)
        return;
    if (std::abs(*steady) > 0.2) {
        state.SkipWithError("a burst of a second does not read the tone's level");
        return;
    }
    double low = 100, high = -100;
    for (auto _ : state) {
        for (int place = 0; place < 48; ++place) {
            const std::optional<double> peak = burstPeak(settings, withOverlap, seconds, place / 48.0, state);
            if (!peak)
                return;
            low = std::min(low, *peak);
            high = std::max(high, *peak);
        }
    }
    state.counters["peak_low_db"] = low;
    state.counters["peak_high_db"] = high;
}

} // namespace

BENCHMARK(NewAnalyser)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(NewAnalyserAtResolution)->Arg(13)->Arg(16)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ToneInBands)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ToneInBandsAtResolution)->Arg(16)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(NoteOnBandEdge)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ToneAtRate)
    ->ArgsProduct({{100, 440, 1000}, {44100, 48000, 96000}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BurstPeak)
    ->Args({100, 0})
    ->Args({50, 0})
    ->Args({100, 100})
    ->Args({50, 100})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
