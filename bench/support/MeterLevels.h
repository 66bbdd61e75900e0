#pragma once

#include "meters/level/bars/LevelMeterTrace.h"
#include "meters/level/needle/NeedleMeterTrace.h"
#include "meters/level/numerical/NumericalMeterTrace.h"
#include "meters/measure/LevelPipelineTrace.h"
#include "meters/measure/ScrollingHistoryMeter.h"
#include "meters/model/Meter.h"
#include "meters/settings/Bundle.h"

#include "audio/ZEPAudioBufferList.h"
#include "audio/ZEPLevelMeasurement.h"

#include <QList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

/*
    Whether the level meters (bars, needles, numbers) read the level they
    are fed, within 1 dB: not only a signal (meterreadings) but the right
    channels at the right level, so that a meter on a wrong channel, with a
    wrong gain or reading 20 dB low fails.

    - On a sine of the same peak on every channel (the virtual input's
      tone), every such trace is judged once settled, against what it is
      fed worked out from its own settings apart from the program's
      measuring: the channels its bundle names, combined as it says
      ("sum" adds them, "average" divides the sum by their count), its
      gain, and its measurement of a sine ("peak" and "aes17" its peak,
      "rms" the peak over the square root of 2, "average" 2 / pi of it).
      Its ballistic rests on the steady level.
    - On programme material, whose level moves through every ballistic,
      the highest reading of each such trace over a watch is judged
      against what the same meter reads of the same stretch of the file
      when it is fed offline (`OfflineTwin`: a meter made from the one on
      screen's settings, fed the file's samples straight from the file in
      the merged buffer's layout, block by block, as the render thread
      would): the way from the player to the meter on screen (the graph,
      the player's channels, the bundles, the rate) has to deliver what
      the file holds. The material's channels differ by several dB, so a
      meter on the other channel misses. The watch's stretch of the file
      is told by the player's position at its start and end, which the
      meters trail by a block or two: the twin's highest reading is taken
      over the stretch narrowed and widened by `lag`, and the meter's must
      lie between them, within 1 dB.

    A trace with its filter on, a difference of channels, or a full-scale
    lamp is not judged on the tone; on programme material every level
    trace is.
*/
namespace meterlevels {

inline constexpr double toleranceDB = 1.0;

// The level traces judged here; null for other traces.
inline const LevelPipelineTrace *levelTrace(const MeterTrace &trace)
{
    const bool judged = dynamic_cast<const LevelMeterTrace *>(&trace) || dynamic_cast<const NeedleMeterTrace *>(&trace)
                        || dynamic_cast<const NumericalMeterTrace *>(&trace);
    return judged ? dynamic_cast<const LevelPipelineTrace *>(&trace) : nullptr;
}

// The amplitude factor of the trace's combining of `channels` equal
// signals, and its gain; nothing for a combining not judged here.
inline std::optional<double> combinedGain(const LevelPipelineTrace &trace, quint64 channels)
{
    double factor = 0;
    if (trace.combine() == QLatin1String("sum"))
        factor = double(channels);
    else if (trace.combine() == QLatin1String("average"))
        factor = channels > 0 ? 1 : 0;
    else
        return std::nullopt;
    return factor * std::pow(10.0, trace.gain() / 20);
}

// The reading of a sine of peak 1 by the measurement; nothing for one not
// judged here.
inline std::optional<double> sineReading(ZEPLevelMeasurement measurement)
{
    switch (measurement) {
    case ZEPLevelMeasurement::Peak:
    case ZEPLevelMeasurement::AES17:
        return 1.0;
    case ZEPLevelMeasurement::RMS:
        return 1 / std::numbers::sqrt2;
    case ZEPLevelMeasurement::Average:
        return 2 / std::numbers::pi;
    default:
        return std::nullopt;
    }
}

inline double decibels(double amplitude)
{
    return 20 * std::log10(amplitude);
}

inline std::string mismatch(const Meter &meter, std::size_t index, const LevelPipelineTrace &trace, double reading,
                            double expected, const char *what)
{
    char text[200];
    std::snprintf(text, sizeof text, ": trace %zu \"%s\" (%s) reads %.1f dBFS, not %.1f dBFS (%s)", index + 1,
                  trace.name().toStdString().c_str(), trace.measurement().toStdString().c_str(), decibels(reading),
                  decibels(expected), what);
    return meter.className().toStdString() + text;
}

// Whether a trace's settings let it be judged: enabled, shown, no filter,
// a bundle with channels.
inline bool judgeable(const LevelPipelineTrace &trace)
{
    return trace.isEnabled() && !trace.isHidden() && !trace.isFilterEnabled() && trace.bundle()
           && trace.bundle()->countOfChannelIndexes() > 0;
}

// Empty when each level trace of the meter reads a sine of `peak` on
// every channel within 1 dB; else which does not, and what it reads.
inline std::string whyMissesTheTone(const Meter &meter, double peak)
{
    for (std::size_t i = 0; i < meter.traces().size(); ++i) {
        const LevelPipelineTrace *trace = levelTrace(*meter.traces().at(i));
        if (!trace || !judgeable(*trace))
            continue;
        const auto gain = combinedGain(*trace, trace->bundle()->countOfChannelIndexes());
        const auto reading = sineReading(ZEPLevelMeasurements::named(trace->measurement()));
        if (!gain || !reading)
            continue;
        const double expected = peak * *gain * *reading;
        const double value = double(trace->floatValue());
        if (!(std::abs(decibels(value) - decibels(expected)) <= toleranceDB))
            return mismatch(meter, i, *trace, value, expected, "the tone");
    }
    return {};
}

// The samples of a stereo file of float samples, interleaved, at 48 kHz.
struct Samples
{
    std::vector<float> interleaved;
    double rate = 48000;

    qint64 frames() const noexcept { return qint64(interleaved.size() / 2); }
};

// A meter made from the settings of the one on screen (a history as wide
// as the one on screen) and fed a stretch of the file offline, in the
// merged buffer's layout (the file's channels at the player's), 512 frames
// a block; the highest reading of each level trace over the blocks that
// end inside a span of the file.
class OfflineTwin
{
public:
    static constexpr quint64 blockFrames = 512;

    // Null when the meter could not be made or readied.
    static std::unique_ptr<OfflineTwin> make(const Meter &onScreen, quint64 firstPlayerChannel, double rate)
    {
        auto meter = Meter::meterWithClassName(onScreen.className());
        if (!meter || !meter->setProperties(onScreen.properties()))
            return nullptr;
        // Not stored, but how many entries a history shows.
        const auto *shown = dynamic_cast<const ScrollingHistoryMeter *>(&onScreen);
        if (auto *history = dynamic_cast<ScrollingHistoryMeter *>(meter.get()); history && shown)
            history->setWidth(shown->width());
        if (!meter->initializeForSampleRate(rate, blockFrames))
            return nullptr;
        return std::unique_ptr<OfflineTwin>(new OfflineTwin(std::move(meter), firstPlayerChannel));
    }

    ~OfflineTwin() { (void)meter_->uninitialize(); }

    // Feeds the file from `from` seconds (its start at most) to `to`, and
    // calls `afterBlock` with the meter after each block, and the second
    // of the file where the block ends.
    void feed(const Samples &file, double from, double to,
              const std::function<void(const Meter &, double ends)> &afterBlock)
    {
        const auto frameAt = [&](double seconds) {
            return std::clamp(qint64(seconds * file.rate), qint64(0), file.frames());
        };
        const qint64 end = frameAt(to);
        for (qint64 frame = frameAt(from); frame + qint64(blockFrames) <= end; frame += qint64(blockFrames)) {
            for (quint64 f = 0; f < blockFrames; ++f)
                for (quint64 channel = 0; channel < 2; ++channel)
                    block_->channel(first_ + channel)[f] =
                        file.interleaved[std::size_t(frame + qint64(f)) * 2 + channel];
            meter_->analyze(*block_);
            afterBlock(*meter_, double(frame + qint64(blockFrames)) / file.rate);
        }
    }

    // Feeds the file from `from` to `to` seconds, and gives each level
    // trace's highest reading over the blocks that end between `spanFrom`
    // and `spanTo` (0 for other traces).
    std::vector<double> highestReadings(const Samples &file, double from, double to, double spanFrom, double spanTo)
    {
        std::vector<double> highest(meter_->traces().size(), 0);
        feed(file, from, to, [&](const Meter &meter, double ends) {
            if (ends < spanFrom || ends > spanTo)
                return;
            for (std::size_t i = 0; i < highest.size(); ++i)
                if (const LevelPipelineTrace *trace = levelTrace(*meter.traces().at(i)))
                    highest[i] = std::max(highest[i], double(trace->floatValue()));
        });
        return highest;
    }

private:
    OfflineTwin(std::shared_ptr<Meter> meter, quint64 firstPlayerChannel)
        : meter_(std::move(meter)),
          first_(firstPlayerChannel),
          block_(ZEPAudioBufferList::create(firstPlayerChannel + 2, blockFrames))
    {
    }

    std::shared_ptr<Meter> meter_;
    quint64 first_;
    std::shared_ptr<ZEPAudioBufferList> block_;
};

// A watch of the meters' level traces on programme material: their
// highest readings while it runs (`sample` at every look), then judged
// against each meter's offline twin.
class ProgrammeWatch
{
public:
    // The player's position trails the meters' by this much at most (the
    // blocks on the way, the display's frame).
    static constexpr double lag = 0.1;
    // The twin is fed from this long before the watch, so that its
    // ballistics and windows are where the meter's are.
    static constexpr double preRoll = 5;

    explicit ProgrammeWatch(const std::vector<const Meter *> &meters) : meters_(meters)
    {
        for (const Meter *meter : meters_)
            highest_.emplace_back(meter->traces().size(), 0);
    }

    void sample()
    {
        for (std::size_t m = 0; m < meters_.size(); ++m)
            for (std::size_t i = 0; i < meters_[m]->traces().size(); ++i)
                if (const LevelPipelineTrace *trace = levelTrace(*meters_[m]->traces().at(i)))
                    highest_[m][i] = std::max(highest_[m][i], double(trace->floatValue()));
    }

    // Empty when each level trace's highest reading over the watch, which
    // saw the file from `from` to `to` seconds, lies within 1 dB of its
    // twin's over that stretch; else which does not.
    std::string whyMisses(const Samples &file, quint64 firstPlayerChannel, double from, double to) const
    {
        for (std::size_t m = 0; m < meters_.size(); ++m) {
            const Meter &meter = *meters_[m];
            if (std::none_of(meter.traces().begin(), meter.traces().end(),
                             [](const auto &trace) { return levelTrace(*trace) != nullptr; }))
                continue;
            std::vector<double> narrow, wide;
            for (const auto &[span, readings] : {std::pair{lag, &narrow}, std::pair{-lag, &wide}}) {
                const auto twin = OfflineTwin::make(meter, firstPlayerChannel, file.rate);
                if (!twin)
                    return meter.className().toStdString() + ": its offline twin could not be made";
                *readings = twin->highestReadings(file, from - preRoll, to + lag, from + span, to - span);
            }
            for (std::size_t i = 0; i < meter.traces().size(); ++i) {
                const LevelPipelineTrace *trace = levelTrace(*meter.traces().at(i));
                if (!trace || !trace->isEnabled() || trace->isHidden())
                    continue;
                const double reading = highest_[m][i];
                const double least = std::min(narrow[i], wide[i]);
                const double most = std::max(narrow[i], wide[i]);
                if (!(decibels(reading) >= decibels(least) - toleranceDB
                      && decibels(reading) <= decibels(most) + toleranceDB))
                    return mismatch(meter, i, *trace, reading, least, "its offline twin over the watch");
            }
        }
        return {};
    }

private:
    std::vector<const Meter *> meters_;
    std::vector<std::vector<double>> highest_;
};

} // namespace meterlevels
