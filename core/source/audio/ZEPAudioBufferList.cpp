/*
 * Carries out the frame and sample work of a channel list on top of a base class that counts in
 * bytes. Creation, resizing and copying turn frames into bytes with a saturating multiplication
 * and leave limits and error codes to the base class. Gains, ramps, clearing and reversal clip
 * their range to the current frames, then change the samples in place. Channel levels come from
 * one blocked reduction, and the whole-list levels combine the channel results. Since these work
 * on the current frames, setFrames() has to come before them in a render cycle.
 */
#include "audio/ZEPAudioBufferList.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace {

// Must agree with the 4 by which frames() and frameCapacity() divide the byte counts.
constexpr quint64 bytesPerFrame = sizeof(float);

// Frames to bytes, saturating: a range too large to express in bytes stays
// too large instead of wrapping round to a small one.
constexpr quint64 bytesForFrames(quint64 frames) noexcept
{
    // Dividing first keeps the test itself from overflowing. 2^62 frames would be 2^64 bytes and
    // wrap to 0; here they exceed largest / 4 = 2^62 - 1 and give the largest value.
    constexpr quint64 largest = std::numeric_limits<quint64>::max();
    return frames > largest / bytesPerFrame ? largest : frames * bytesPerFrame;
}

constexpr _NSLongRange bytesForFrames(_NSLongRange frames) noexcept
{
    // Location and length saturate separately, so a huge length does not disturb a valid location.
    return _NSLongRange{bytesForFrames(frames.location), bytesForFrames(frames.length)};
}

// Loops run in blocks of this many frames: at -O2 the compiler vectorises
// only loops whose trip count is a known multiple of the vector width, and
// a reduction keeps this many independent partial results, since it may
// not reorder a single float sum.
constexpr std::size_t lanes = 8;

// Calls body(f) for f = 0 to n - 1, in blocks the compiler vectorises.
template <class Body>
void forEachFrame(std::size_t n, Body body) noexcept
{
    // With n = 20 the blocks cover frames 0 to 15 and the second loop covers 16 to 19; below 8
    // frames only the second loop runs.
    std::size_t i = 0;
    for (; i + lanes <= n; i += lanes) {
        for (std::size_t lane = 0; lane < lanes; ++lane)
            body(i + lane);
    }
    for (; i < n; ++i)
        body(i);
}

// Folds n samples into one value: accumulate takes a sample into a partial result, combine joins
// two partial results. They differ where a sample is transformed first, since squaring a partial
// sum again would be wrong. The initial value enters nine times, once per lane and once for the
// tail, so it must be neutral: 0 for sums, an infinity for extremes.
template <class Accumulate, class Combine>
float reduce(const float *x, std::size_t n, float initial, Accumulate accumulate, Combine combine) noexcept
{
    float partial[lanes];
    std::fill(std::begin(partial), std::end(partial), initial);
    std::size_t i = 0;
    for (; i + lanes <= n; i += lanes) {
        for (std::size_t lane = 0; lane < lanes; ++lane)
            partial[lane] = accumulate(partial[lane], x[i + lane]);
    }
    // The tail gets its own partial result. With n = 10 each lane holds one sample, this one takes
    // samples 8 and 9, and the lanes are joined last. With n = 0 the neutral initial value comes
    // out.
    float result = initial;
    for (; i < n; ++i)
        result = accumulate(result, x[i]);
    for (float value : partial)
        result = combine(result, value);
    return result;
}

// Function objects rather than functions, so every reduction inlines them.
constexpr auto larger = [](float a, float b) noexcept { return b > a ? b : a; };
// As in larger, a comparison with NaN is false and keeps a, so a NaN sample passed as b leaves the
// running extreme unchanged.
constexpr auto smaller = [](float a, float b) noexcept { return b < a ? b : a; };
constexpr auto plus = [](float a, float b) noexcept { return a + b; };

// The partial sums already hold squares, so they are joined by plain addition.
float sumOfSquares(const float *x, std::size_t n) noexcept
{
    return reduce(
        x, n, 0.0f, [](float sum, float value) { return sum + value * value; }, plus);
}

float sumOfMagnitudes(const float *x, std::size_t n) noexcept
{
    return reduce(
        x, n, 0.0f, [](float sum, float value) { return sum + std::fabs(value); }, plus);
}

// x += added. Mixing a channel into itself doubles it; otherwise the two
// are separate buffers, which lets the compiler vectorise the sum.
void add(float *__restrict x, const float *__restrict added, std::size_t n) noexcept
{
    forEachFrame(n, [=](std::size_t f) { x[f] += added[f]; });
}

// The equality test must stay: add() promises the compiler two separate buffers, and passing it
// the same pointer twice would break that promise. This happens when a list is mixed into itself.
void addInto(float *x, const float *added, std::size_t n) noexcept
{
    if (x == added)
        forEachFrame(n, [=](std::size_t f) { x[f] += x[f]; });
    else
        add(x, added, n);
}

// A mean over n values, 0 for none (instead of 0 / 0).
float meanOf(float sum, quint64 n) noexcept
{
    return n == 0 ? 0.0f : sum / static_cast<float>(n);
}

} // namespace

// The constructor is protected, so std::make_shared cannot reach it. On failure the half-made list
// is freed as the shared pointer goes out of scope, and the caller gets null.
std::shared_ptr<ZEPAudioBufferList> ZEPAudioBufferList::create(quint64 channels, quint64 frameCapacity,
                                                               ZEPErrorRef *error)
{
    std::shared_ptr<ZEPAudioBufferList> list(new ZEPAudioBufferList);
    return list->initWithChannels(channels, frameCapacity, error) ? list : nullptr;
}

std::shared_ptr<ZEPAudioBufferList> ZEPAudioBufferList::wrap(AudioBufferList *bufferList, ZEPErrorRef *error)
{
    std::shared_ptr<ZEPAudioBufferList> list(new ZEPAudioBufferList);
    return list->initWithBufferList(bufferList, error) ? list : nullptr;
}

bool ZEPAudioBufferList::initWithChannels(quint64 channels, quint64 frameCapacity, ZEPErrorRef *error)
{
    // bytesForFrames saturates, so an overflowing capacity fails as too
    // large for a buffer (code 4) instead of wrapping to a small one.
    return initWithNumberOfBuffers(channels, bytesForFrames(frameCapacity), error);
}

// A count too large for bytes arrives at setLength() saturated and is refused as beyond the
// capacity, rather than accepted as a small wrapped length.
bool ZEPAudioBufferList::setFrames(quint64 frames, ZEPErrorRef *error)
{
    return setLength(bytesForFrames(frames), error);
}

// Clips to the current frames, not the capacity: with 256 frames, {200, 100} becomes {200, 56}.
// Callers can then add location to a channel pointer and stay within its samples.
_NSLongRange ZEPAudioBufferList::clippedToFrames(_NSLongRange range) const noexcept
{
    return NSIntersectionLongRange(range, _NSLongRange{0, frames()});
}

float ZEPAudioBufferList::valueAtFrame(quint64 frame, quint64 channel) const noexcept
{
    const float *samples = this->channel(channel);
    return samples && frame < frameCapacity() ? samples[frame] : 0.0f;
}

void ZEPAudioBufferList::setValue(float value, quint64 frame, quint64 channel) noexcept
{
    float *samples = this->channel(channel);
    if (samples && frame < frameCapacity())
        samples[frame] = value;
}

// Clips while still in frames, then converts. The base class must be named explicitly, because an
// unqualified call would find this frame version again and recurse.
void ZEPAudioBufferList::clearRange(_NSLongRange range) noexcept
{
    ZEPBufferList::clearRange(bytesForFrames(clippedToFrames(range)));
}

void ZEPAudioBufferList::clearRange(_NSLongRange range, quint64 channel) noexcept
{
    ZEPBufferList::clearRange(bytesForFrames(clippedToFrames(range)), channel);
}

// The range is not clipped here, unlike in clearRange(); the converted range and position go to
// copyRange() as they are, and its result is returned.
bool ZEPAudioBufferList::copyFrames(_NSLongRange range, const ZEPAudioBufferList &source, quint64 position,
                                    ZEPErrorRef *error)
{
    return copyRange(bytesForFrames(range), source, bytesForFrames(position), error);
}

bool ZEPAudioBufferList::copyChannel(quint64 sourceChannel, const ZEPAudioBufferList &source,
                                     quint64 destinationChannel, ZEPErrorRef *error)
{
    return copyBufferAtIndex(sourceChannel, source, destinationChannel, error);
}

bool ZEPAudioBufferList::copyFrames(_NSLongRange range, quint64 sourceChannel, const ZEPAudioBufferList &source,
                                    quint64 position, quint64 destinationChannel, ZEPErrorRef *error)
{
    return copyRange(bytesForFrames(range), sourceChannel, source, bytesForFrames(position), destinationChannel, error);
}

// Channels and frames beyond the smaller of the two lists keep their samples. c stays below both
// channel counts, so neither lookup goes past the last channel. Sums are not limited to full
// scale.
bool ZEPAudioBufferList::mixAudioBufferList(const ZEPAudioBufferList &source, ZEPErrorRef *) noexcept
{
    const quint64 channels = std::min(numberOfChannels(), source.numberOfChannels());
    const quint64 n = std::min(frames(), source.frames());
    for (quint64 c = 0; c < channels; ++c) {
        float *x = channel(c);
        const float *added = source.channel(c);
        addInto(x, added, n);
    }
    return true;
}

// The other scale() forms end here, so the clipping and the check for a missing channel are needed
// only once.
void ZEPAudioBufferList::scale(float factor, quint64 channel, _NSLongRange range) noexcept
{
    float *samples = this->channel(channel);
    const _NSLongRange clipped = clippedToFrames(range);
    if (!samples || clipped.length == 0)
        return;
    float *x = samples + clipped.location;
    forEachFrame(clipped.length, [=](std::size_t f) { x[f] *= factor; });
}

void ZEPAudioBufferList::scale(float factor, quint64 channel) noexcept
{
    scale(factor, channel, _NSLongRange{0, frames()});
}

void ZEPAudioBufferList::scale(float factor, _NSLongRange range) noexcept
{
    for (quint64 c = 0; c < numberOfChannels(); ++c)
        scale(factor, c, range);
}

void ZEPAudioBufferList::scale(float factor) noexcept
{
    scale(factor, _NSLongRange{0, frames()});
}

// The ramp is spread over the clipped range, not the requested one: with 256 frames, {192, 128}
// reaches its end over 64 frames. From 1 to 0 over 4 frames the gains are 1, 0.75, 0.5 and 0.25,
// so a following block that starts at 0 does not repeat a gain.
void ZEPAudioBufferList::scaleWithRampStart(float start, float end, quint64 channel, _NSLongRange range) noexcept
{
    if (start == end)
        return scale(start, channel, range);
    float *samples = this->channel(channel);
    const _NSLongRange clipped = clippedToFrames(range);
    if (!samples || clipped.length == 0)
        return;
    // The return above rules out a length of 0 here. Each gain is computed from its index instead
    // of by repeated addition, so rounding errors do not build up along the ramp and frames stay
    // independent of each other.
    const float step = (end - start) / static_cast<float>(clipped.length);
    float *x = samples + clipped.location;
    // A buffer's byte size is 32-bit, so a channel has fewer than 2^30
    // frames: a 32-bit index converts to float in vector instructions.
    forEachFrame(clipped.length,
                 [=](std::size_t i) { x[i] *= start + static_cast<float>(static_cast<std::int32_t>(i)) * step; });
}

void ZEPAudioBufferList::scaleWithRampStart(float start, float end, _NSLongRange range) noexcept
{
    for (quint64 c = 0; c < numberOfChannels(); ++c)
        scaleWithRampStart(start, end, c, range);
}

void ZEPAudioBufferList::scaleWithRampStart(float start, float end) noexcept
{
    scaleWithRampStart(start, end, _NSLongRange{0, frames()});
}

void ZEPAudioBufferList::invert() noexcept
{
    const quint64 n = frames();
    for (quint64 c = 0; c < numberOfChannels(); ++c) {
        float *x = channel(c);
        forEachFrame(n, [=](std::size_t f) { x[f] = -x[f]; });
    }
}

void ZEPAudioBufferList::reverseChannel(quint64 channel, _NSLongRange range) noexcept
{
    float *samples = this->channel(channel);
    const _NSLongRange clipped = clippedToFrames(range);
    // Fewer than two frames have no order to reverse.
    if (samples && clipped.length > 1)
        std::reverse(samples + clipped.location, samples + clipped.location + clipped.length);
}

void ZEPAudioBufferList::reverseRange(_NSLongRange range) noexcept
{
    for (quint64 c = 0; c < numberOfChannels(); ++c)
        reverseChannel(c, range);
}

void ZEPAudioBufferList::reverse() noexcept
{
    reverseRange(_NSLongRange{0, frames()});
}

// A missing channel gives 0, while an existing channel without frames gives the reduction's
// initial value, minus infinity.
float ZEPAudioBufferList::maximumOfChannel(quint64 channel) const noexcept
{
    const float *x = this->channel(channel);
    return x ? reduce(x, frames(), -std::numeric_limits<float>::infinity(), larger, larger) : 0.0f;
}

float ZEPAudioBufferList::minimumOfChannel(quint64 channel) const noexcept
{
    const float *x = this->channel(channel);
    return x ? reduce(x, frames(), std::numeric_limits<float>::infinity(), smaller, smaller) : 0.0f;
}

float ZEPAudioBufferList::magnitudeOfChannel(quint64 channel) const noexcept
{
    const float *x = this->channel(channel);
    if (!x)
        return 0.0f;
    // Only samples need the absolute value; partial results start at 0 and are never negative, so
    // plain larger joins them.
    const auto largerMagnitude = [](float largest, float value) { return larger(largest, std::fabs(value)); };
    return reduce(x, frames(), 0.0f, largerMagnitude, larger);
}

float ZEPAudioBufferList::rmsOfChannel(quint64 channel) const noexcept
{
    // Samples 0.5 and -0.5 have energy 0.5, mean 0.25 and level 0.5. A missing channel has energy
    // 0 and so reads 0.
    return std::sqrt(meanOf(energyOfChannel(channel), frames()));
}

float ZEPAudioBufferList::aes17OfChannel(quint64 channel) const noexcept
{
    // Multiplies in double and rounds to float once, at the end.
    return float(double(rmsOfChannel(channel)) * std::numbers::sqrt2);
}

float ZEPAudioBufferList::averageOfChannel(quint64 channel) const noexcept
{
    const float *x = this->channel(channel);
    return x ? meanOf(sumOfMagnitudes(x, frames()), frames()) : 0.0f;
}

float ZEPAudioBufferList::energyOfChannel(quint64 channel) const noexcept
{
    const float *x = this->channel(channel);
    return x ? sumOfSquares(x, frames()) : 0.0f;
}

// Starts from minus infinity, so a list whose samples are all negative still gives its true
// maximum; without channels that start value is returned.
float ZEPAudioBufferList::maximum() const noexcept
{
    float result = -std::numeric_limits<float>::infinity();
    for (quint64 c = 0; c < numberOfChannels(); ++c)
        result = larger(result, maximumOfChannel(c));
    return result;
}

float ZEPAudioBufferList::minimum() const noexcept
{
    float result = std::numeric_limits<float>::infinity();
    for (quint64 c = 0; c < numberOfChannels(); ++c)
        result = smaller(result, minimumOfChannel(c));
    return result;
}

float ZEPAudioBufferList::magnitude() const noexcept
{
    float result = 0.0f;
    for (quint64 c = 0; c < numberOfChannels(); ++c)
        result = larger(result, magnitudeOfChannel(c));
    return result;
}

float ZEPAudioBufferList::rms() const noexcept
{
    float sum = 0.0f;
    for (quint64 c = 0; c < numberOfChannels(); ++c) {
        const float channelRms = rmsOfChannel(c);
        // Squares are averaged, not levels: channels at 0.6 and 0.8 give (0.36 + 0.64) / 2 = 0.5,
        // and the root is about 0.707, where a plain mean would give 0.7.
        sum += channelRms * channelRms;
    }
    return std::sqrt(meanOf(sum, numberOfChannels()));
}

float ZEPAudioBufferList::average() const noexcept
{
    float sum = 0.0f;
    for (quint64 c = 0; c < numberOfChannels(); ++c)
        sum += averageOfChannel(c);
    return meanOf(sum, numberOfChannels());
}

float ZEPAudioBufferList::energy() const noexcept
{
    float sum = 0.0f;
    for (quint64 c = 0; c < numberOfChannels(); ++c)
        sum += energyOfChannel(c);
    return meanOf(sum, numberOfChannels());
}

quint64 ZEPAudioBufferList::frameGreaterThanOrEqualToMagnitude(float threshold, quint64 channel,
                                                               bool backwards) const noexcept
{
    const float *x = this->channel(channel);
    // The blocked peak reduction rules out a channel that never reaches the threshold, sparing it
    // the sample by sample search below.
    if (!x || threshold > magnitudeOfChannel(channel))
        return notFound;
    const quint64 n = frames();
    for (quint64 i = 0; i < n; ++i) {
        // Counting i upwards avoids an unsigned index running below 0. With n = 4 a backwards
        // search visits 3, 2, 1, 0, and the result is still counted from the start.
        const quint64 f = backwards ? n - 1 - i : i;
        if (std::fabs(x[f]) >= threshold)
            return f;
    }
    return notFound;
}

// Channel order wins over time: a match at frame 100 in channel 0 is returned even if channel 1
// has one at frame 5.
quint64 ZEPAudioBufferList::frameGreaterThanOrEqualToMagnitude(float threshold, bool backwards) const noexcept
{
    for (quint64 c = 0; c < numberOfChannels(); ++c) {
        const quint64 frame = frameGreaterThanOrEqualToMagnitude(threshold, c, backwards);
        if (frame != notFound)
            return frame;
    }
    return notFound;
}
