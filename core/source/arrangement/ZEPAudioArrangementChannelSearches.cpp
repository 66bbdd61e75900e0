// The searches of ZEPAudioArrangementChannel: zero and threshold crossings
// and beats, found block by block in the channel's mix.
#include "arrangement/ZEPAudioArrangementChannel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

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
    std::vector<float> block(crossingBlockFrames);
    double p = time;
    do {
        p -= seconds;
        readBlock(block, p, seconds);
        std::reverse(block.begin(), block.end());
        const qint64 found = firstSignChange(block);
        if (found >= 0)
            return p + seconds - double(found) / rate;
    } while (p >= 0.0);
    return 0.0;
}

double ZEPAudioArrangementChannel::firstLocationFrom(double time,
                                                     const std::function<qint64(const std::vector<float> &)> &find)
{
    const double rate = updateSampleRate();
    if (edits_.empty())
        return 0.0;
    const double channelEnd = end();
    if (rate == 0.0 || !std::isfinite(time))
        return channelEnd;
    const double seconds = double(crossingBlockFrames) / rate;
    std::vector<float> block(crossingBlockFrames);
    for (double p = time;; p += seconds) {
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
    return firstLocationFrom(time, firstSignChange);
}

double ZEPAudioArrangementChannel::locationOfThresholdCrossingBefore(float threshold, double time)
{
    const double rate = updateSampleRate();
    if (edits_.empty() || rate == 0.0 || !std::isfinite(time))
        return 0.0;
    const double seconds = double(crossingBlockFrames) / rate;
    std::vector<float> block(crossingBlockFrames);
    double p = time;
    do {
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
    return firstLocationFrom(time, [threshold](const std::vector<float> &block) {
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
    std::vector<float> block(beatBlockFrames);
    float reference = -1.0f;
    for (double p = time; p < channelEnd;) {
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
    for (double p = time + seconds; p < channelEnd; p += seconds) {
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
    for (double p = time; p < channelEnd; p += seconds) {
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
