// The searches of ZEPAudioArrangementChannel: zero and threshold crossings
// and beats, found block by block in the channel's mix. Stretches where no
// edit sounds are skipped by whole blocks, so a search over edits far
// apart (or from a time far from every edit) reads only the blocks around
// the edits.
#include "arrangement/ZEPAudioArrangementChannel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace {

constexpr quint64 crossingBlockFrames = 1024;
constexpr quint64 beatBlockFrames = 512;

// The index of the first sample whose sign differs from the one before
// it; -1 when none does.
qint64 firstSignChange(const std::vector<float> &block)
{
    for (quint64 i = 1; i < block.size(); ++i)
        if (std::signbit(block[i]) != std::signbit(block[i - 1]))
            return qint64(i);
    return -1;
}

// The stretches where some edit of an enabled channel has frames to play,
// widened by a few frames at the rate for rounding, sorted and merged;
// outside them the mix is silence.
class AudibleSpans
{
public:
    static constexpr double none = std::numeric_limits<double>::infinity();

    AudibleSpans(const ZEPAudioArrangementChannel::Edits &edits, bool channelEnabled, double rate)
    {
        if (!channelEnabled)
            return;
        const double margin = 4.0 / rate;
        std::vector<std::pair<double, double>> spans;
        for (const auto &edit : edits) {
            const _NSDoubleRange sounding = edit->soundingRange();
            if (sounding.length > 0.0)
                spans.emplace_back(sounding.location - margin, sounding.location + sounding.length + margin);
        }
        std::sort(spans.begin(), spans.end());
        for (const auto &span : spans) {
            if (!spans_.empty() && span.first <= spans_.back().second)
                spans_.back().second = std::max(spans_.back().second, span.second);
            else
                spans_.push_back(span);
        }
    }

    // Where a forward walk at p in blocks of `block` seconds next needs to
    // read: p while the block [p, p + block) may sound, else the start of
    // the last whole silent block before the next sounding stretch (on
    // the walk's grid, so the detectors see the same silence before it);
    // `none` when nothing sounds from p on.
    double forward(double p, double block) const
    {
        if (!std::isfinite(p))
            return none;
        const auto next = std::find_if(spans_.begin(), spans_.end(), [p](const auto &span) { return p < span.second; });
        if (next == spans_.end())
            return none;
        const double gap = next->first - p;
        return gap >= 2.0 * block ? next->first - (std::fmod(gap, block) + block) : p;
    }

    // The same for a backward walk whose next block is [p - block, p):
    // p or the end of the last whole silent block after the previous
    // sounding stretch; -none when nothing sounds before p.
    double backward(double p, double block) const
    {
        if (!std::isfinite(p))
            return -none;
        const auto previous =
            std::find_if(spans_.rbegin(), spans_.rend(), [p](const auto &span) { return span.first < p; });
        if (previous == spans_.rend())
            return -none;
        const double gap = p - previous->second;
        return gap >= 2.0 * block ? previous->second + std::fmod(gap, block) + block : p;
    }

private:
    std::vector<std::pair<double, double>> spans_;
};

float energyOf(const std::vector<float> &block)
{
    float sum = 0.0f;
    for (const float sample : block)
        sum += sample * sample;
    return sum;
}

// A second-order section in direct form I, its state kept from block to
// block.
class BeatBandFilter
{
public:
    // The usual equaliser formulas at f0 with the bandwidth constant c;
    // passes nothing when f0 lies at or above half the rate.
    BeatBandFilter(bool highPass, double f0, double c, double rate)
    {
        const auto w = float(2.0 * std::numbers::pi * f0 / rate);
        usable_ = w > 0.0f && w < float(std::numbers::pi);
        if (!usable_)
            return;
        const float sinW = std::sin(w);
        const float cosW = std::cos(w);
        const float alpha = sinW * std::sinh(float(c) * w / sinW);
        const float a0 = 1.0f + alpha;
        b0_ = (highPass ? (1.0f + cosW) : (1.0f - cosW)) / 2.0f / a0;
        b1_ = (highPass ? -(1.0f + cosW) : (1.0f - cosW)) / a0;
        b2_ = b0_;
        a1_ = -2.0f * cosW / a0;
        a2_ = (1.0f - alpha) / a0;
    }

    // Forgets the past input, as after a long silence.
    void reset() { x1_ = x2_ = y1_ = y2_ = 0.0f; }

    void filter(std::vector<float> &block)
    {
        for (float &sample : block) {
            const float x = usable_ ? sample : 0.0f;
            const float y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
            x2_ = x1_;
            x1_ = x;
            y2_ = y1_;
            y1_ = y;
            sample = y;
        }
    }

private:
    bool usable_ = false;
    float b0_ = 0, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    float x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

} // namespace

void ZEPAudioArrangementChannel::readBlock(std::vector<float> &block, double location, double seconds)
{
    // Reads never fail here: an edit's failed asset read leaves silence.
    (void)getAudio(block, {location, seconds});
}

double ZEPAudioArrangementChannel::locationOfZeroCrossingBefore(double time)
{
    const double rate = updateSampleRate();
    if (edits_.empty() || rate == 0.0 || !std::isfinite(time))
        return 0.0;
    const double seconds = double(crossingBlockFrames) / rate;
    const AudibleSpans audible(edits_.elements(), isEnabled(), rate);
    std::vector<float> block(crossingBlockFrames);
    double p = time;
    do {
        // Silence holds no crossing.
        p = audible.backward(p, seconds);
        if (!(p - seconds < p))
            return 0.0;
        p -= seconds;
        readBlock(block, p, seconds);
        std::reverse(block.begin(), block.end());
        const qint64 found = firstSignChange(block);
        if (found >= 0)
            return p + seconds - double(found) / rate;
    } while (p >= 0.0);
    return 0.0;
}

double ZEPAudioArrangementChannel::firstLocationFrom(double time, bool silenceMatches,
                                                     const std::function<qint64(const std::vector<float> &)> &find)
{
    const double rate = updateSampleRate();
    if (edits_.empty())
        return 0.0;
    const double channelEnd = end();
    if (rate == 0.0 || !std::isfinite(time))
        return channelEnd;
    const double seconds = double(crossingBlockFrames) / rate;
    const AudibleSpans audible(edits_.elements(), isEnabled(), rate);
    std::vector<float> block(crossingBlockFrames);
    for (double p = time;; p += seconds) {
        if (!silenceMatches)
            p = audible.forward(p, seconds);
        if (!(p + seconds > p) || p == AudibleSpans::none)
            return channelEnd;
        readBlock(block, p, seconds);
        const qint64 found = find(block);
        if (found >= 0)
            return p + double(found) / rate;
        if (p + seconds >= channelEnd)
            return channelEnd;
    }
}

double ZEPAudioArrangementChannel::locationOfZeroCrossingAfter(double time)
{
    return firstLocationFrom(time, false, firstSignChange);
}

double ZEPAudioArrangementChannel::locationOfThresholdCrossingBefore(float threshold, double time)
{
    const double rate = updateSampleRate();
    if (edits_.empty() || rate == 0.0 || !std::isfinite(time))
        return 0.0;
    const double seconds = double(crossingBlockFrames) / rate;
    const AudibleSpans audible(edits_.elements(), isEnabled(), rate);
    std::vector<float> block(crossingBlockFrames);
    double p = time;
    do {
        // Silence reaches only a threshold of 0 or below.
        if (threshold > 0.0f)
            p = audible.backward(p, seconds);
        if (!(p - seconds < p))
            return 0.0;
        p -= seconds;
        readBlock(block, p, seconds);
        for (quint64 k = crossingBlockFrames; k-- > 0;)
            if (block[k] >= threshold)
                return std::max(p + double(k) / rate, 0.0);
    } while (p > 0.0);
    return 0.0;
}

double ZEPAudioArrangementChannel::locationOfThresholdCrossingAfter(float threshold, double time)
{
    return firstLocationFrom(time, !(threshold > 0.0f), [threshold](const std::vector<float> &block) {
        const auto found = std::find_if(block.begin(), block.end(), [threshold](float x) { return x >= threshold; });
        return found == block.end() ? qint64(-1) : qint64(found - block.begin());
    });
}

double ZEPAudioArrangementChannel::locationOfNextDetectedBeatUsing(const QString &method, float sensitivity,
                                                                   double time)
{
    if (method == QLatin1String("magnitude"))
        return locationOfNextDetectedBeatUsingMagnitude(sensitivity, time);
    if (method == QLatin1String("energy"))
        return locationOfNextDetectedBeatUsingEnergy(sensitivity, time);
    if (method == QLatin1String("energyBands"))
        return locationOfNextDetectedBeatUsingEnergyBands(sensitivity, time);
    return 0.0;
}

double ZEPAudioArrangementChannel::locationOfNextDetectedBeatUsingMagnitude(float sensitivity, double time)
{
    const double rate = updateSampleRate();
    if (edits_.empty())
        return 0.0;
    const double channelEnd = end();
    if (rate == 0.0 || !(time < channelEnd))
        return channelEnd;
    const double seconds = double(beatBlockFrames) / rate;
    const float limit = std::pow(3.0f, 1.0f - sensitivity);
    const AudibleSpans audible(edits_.elements(), isEnabled(), rate);
    std::vector<float> block(beatBlockFrames);
    float reference = -1.0f;
    for (double p = time; p < channelEnd;) {
        p = audible.forward(p, seconds);
        if (!(p < channelEnd) || !(p + seconds > p))
            break;
        readBlock(block, p, seconds);
        const auto peak =
            std::max_element(block.begin(), block.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); });
        const float magnitude = std::fabs(*peak);
        if (reference == -1.0f) {
            reference = magnitude; // the first block is compared with itself
            continue;
        }
        const float ratio = std::log10(reference) / std::log10(magnitude);
        reference = magnitude;
        if (ratio > limit)
            return p + double(peak - block.begin()) / rate;
        p += seconds;
    }
    return channelEnd;
}

double ZEPAudioArrangementChannel::locationOfNextDetectedBeatUsingEnergy(float sensitivity, double time)
{
    const double rate = updateSampleRate();
    if (edits_.empty())
        return 0.0;
    const double channelEnd = end();
    if (rate == 0.0 || !std::isfinite(time))
        return channelEnd;
    const double seconds = double(beatBlockFrames) / rate;
    std::vector<float> block(beatBlockFrames);
    readBlock(block, time, seconds);
    float reference = energyOf(block);
    const float threshold = 20.0f - 18.5f * sensitivity;
    const AudibleSpans audible(edits_.elements(), isEnabled(), rate);
    for (double p = time + seconds; p < channelEnd; p += seconds) {
        p = audible.forward(p, seconds);
        if (!(p < channelEnd) || !(p + seconds > p))
            break;
        readBlock(block, p, seconds);
        const float energy = energyOf(block);
        if (energy / reference > threshold)
            return p;
        reference = energy;
    }
    return channelEnd;
}

double ZEPAudioArrangementChannel::locationOfNextDetectedBeatUsingEnergyBands(float sensitivity, double time)
{
    const double rate = updateSampleRate();
    if (edits_.empty())
        return 0.0;
    const double channelEnd = end();
    if (rate == 0.0 || !(time < channelEnd))
        return channelEnd;
    const double seconds = double(beatBlockFrames) / rate;
    // At rates up to 16 kHz the high band lies above half the rate: it
    // stays silent and never rises.
    BeatBandFilter highBand(true, 8000.0, 0.05776224194175609, rate);
    BeatBandFilter lowBand(false, 100.0, 0.34657359027997264, rate);
    const float lowThreshold = 30.0f - 25.0f * sensitivity;
    const float highThreshold = 200.0f - 199.0f * sensitivity;
    float previousLow = -1.0f;
    float previousHigh = -1.0f;
    std::vector<float> high(beatBlockFrames);
    std::vector<float> low(beatBlockFrames);
    const AudibleSpans audible(edits_.elements(), isEnabled(), rate);
    for (double p = time; p < channelEnd; p += seconds) {
        const double next = audible.forward(p, seconds);
        if (!(next < channelEnd) || !(next + seconds > next))
            break;
        if (next != p) {
            highBand.reset();
            lowBand.reset();
        }
        p = next;
        readBlock(high, p, seconds);
        low = high;
        highBand.filter(high);
        lowBand.filter(low);
        const float lowEnergy = energyOf(low);
        if (previousLow != -1.0f && lowEnergy / previousLow > lowThreshold)
            return p;
        previousLow = lowEnergy;
        const float highEnergy = energyOf(high);
        if (previousHigh != -1.0f && highEnergy / previousHigh > highThreshold)
            return p;
        previousHigh = highEnergy;
    }
    return channelEnd;
}
