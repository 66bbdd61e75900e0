// How soon a new spectrum analyser answers: the analyser made as New Meter
// makes it (its class's default settings, the factory preset, over the
// application's lists with the player as the default input, so its trace
// reads the bundle a new meter finds), fed 512-frame blocks at 48 kHz in
// audio time, as the render thread hands them over.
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
// level; otherwise it reports an error and no figures.
//
// Run: build/bench/AppSpectrumResponseBench

#include "meters/measure/SpectrumBandGrid.h"
#include "meters/model/Meter.h"
#include "meters/settings/ApplicationLists.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/DefaultsKey.h"
#include "meters/spectrum/spectrograph/SpectrographMeterTrace.h"
#include "meters/window/MeterPopoverController.h"

#include "audio/ZEPAudioBufferList.h"
#include "foundation/observation/ZEPUserDefaults.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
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
    double bandLevel() const { return 20 * std::log10(double(trace->displayBuffer().channel(0)[band])); }
};

std::optional<FedAnalyser> newAnalyser(const NewMeterSettings &settings, std::optional<unsigned> resolution,
                                       benchmark::State &state)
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
    if (resolution)
        analyser.trace->setResolution(*resolution);
    const QList<quint64> channels = bundle->channelIndexes();
    analyser.block =
        ZEPAudioBufferList::create(*std::max_element(channels.begin(), channels.end()) + 1, responseBlockFrames);
    if (!analyser.meter->initializeForSampleRate(responseRate, responseBlockFrames)) {
        state.SkipWithError("the analyser could not be readied for 48 kHz");
        return std::nullopt;
    }
    for (quint64 k = 0; k < analyser.trace->bandCount(); ++k) {
        const auto band = SpectrumBandGrid::band(analyser.trace->interpolation(), k, responseRate);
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

void measureResponse(benchmark::State &state, std::optional<unsigned> resolution)
{
    // The user defaults store through the event loop's timers.
    static int argc = 1;
    static char name[] = "AppSpectrumResponseBench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    const NewMeterSettings settings;
    quint64 n = 0;
    std::vector<Onset> times;
    double rate = 0;
    for (auto _ : state) {
        times.clear();
        // A new analyser for each onset, the onsets at 24 places of the
        // analysis period (to the block).
        for (int i = 0; i <= onsets; ++i) {
            auto analyser = newAnalyser(settings, resolution, state);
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

} // namespace

BENCHMARK(NewAnalyser)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(NewAnalyserAtResolution)->Arg(13)->Arg(16)->Iterations(1)->Unit(benchmark::kMillisecond);
