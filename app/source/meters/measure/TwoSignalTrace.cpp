/*
 * Cuts the audio of two sources into overlapping, time-aligned blocks and hands them on in pairs.
 * Each render is written to one ring per source at a shared frame count; when enough frames have
 * come in, analyze reads a block from each ring, one of them further back by the delay, filters
 * both and passes them to takeBlocks. Nothing is analysed until initializeForSampleRate has made
 * the rings and blocks, nor after uninitialize has removed them. Both replace them under the
 * traces lock.
 */
#include "meters/measure/TwoSignalTrace.h"

#include "audio/ZEPAudioRingBufferList.h"
#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/archives/ZEPTypedStream.h"
#include "meters/model/Meter.h"
#include "meters/model/TraceBuffers.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/BundleDescriptor.h"
#include "meters/settings/MeterSettingsProvider.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// Gives null when no settings provider is shared; the source then has no bundle and twoSignalStore
// records silence for it.
std::shared_ptr<Bundle> twoSignalDefaultBundle(const char *description)
{
    const MeterSettingsProvider *provider = MeterSettingsProvider::shared();
    return provider ? provider->bundleForBundleDescriptor({{QStringLiteral("description"), QLatin1String(description)}})
                    : nullptr;
}

// The largest magnitude in a one-channel block; 0 for none.
float twoSignalPeak(const ZEPAudioBufferList *block) noexcept
{
    if (!block)
        return 0.0f;
    const float *samples = block->channel(0);
    float peak = 0.0f;
    // With the running peak as first argument, a not-a-number sample compares false and leaves the
    // peak as it was.
    for (quint64 i = 0; i < block->frames(); ++i)
        peak = std::max(peak, std::abs(samples[i]));
    return peak;
}

// The highest rate a ring is made for; beyond it the rate is no rate.
constexpr double twoSignalHighestRate = 1.0e6;

// Stores one source's frames of the render in its ring. A source that is
// no bundle of one channel is silent, so the ring never serves its older
// frames again as if they were new.
void twoSignalStore(ZEPAudioRingBufferList &ring, const ZEPAudioBufferList &block, const Bundle *bundle,
                    qint64 frame) noexcept
{
    // Either branch covers the same frames from the same position, which keeps the two rings
    // aligned even when one source is silent.
    if (bundle && bundle->readChannelIndexes().value().size() == 1)
        TraceRing::storeBuffer(ring, block, bundle, frame);
    else
        TraceRing::clearFrames(ring, frame, block.frames());
}

} // namespace

TwoSignalTrace::TwoSignalTrace(quint64 blockLength) : TwoSignalTrace(blockLength, InputLayout{}) {}

// The longest block is raised to at least 1 first, since std::clamp needs its lower bound no
// greater than its upper. The block length is clamped against layout_, so layout_ must stay
// declared before blockLength_: members are initialised in order of declaration.
TwoSignalTrace::TwoSignalTrace(quint64 blockLength, const InputLayout &layout)
    : FilteredMeterTrace(2),
      layout_{std::max<quint64>(layout.longestBlock, 1), layout.ringMargin},
      blockLength_(std::clamp<quint64>(blockLength, 1, layout_.longestBlock))
{
    channelXBundle_ = twoSignalDefaultBundle("left");
    channelYBundle_ = twoSignalDefaultBundle("right");
    setFilterClassName(QStringLiteral("LowpassFilter"));
    setFilterFrequency(1000);
    setFilterBandwidth(2);
    restartCount();
}

TwoSignalTrace::~TwoSignalTrace() = default;

void TwoSignalTrace::setChannelXBundle(const std::shared_ptr<Bundle> &bundle)
{
    // Exchanged under the traces lock because analyze works with the plain pointer to this bundle
    // while it stores a block. inputDidChange follows every call, even one that sets the same
    // bundle.
    setAndAnnounce(channelXBundle_, bundle, Key::channelXBundle, underTracesLock());
    inputDidChange();
}

void TwoSignalTrace::setChannelYBundle(const std::shared_ptr<Bundle> &bundle)
{
    setAndAnnounce(channelYBundle_, bundle, Key::channelYBundle, underTracesLock());
    inputDidChange();
}

void TwoSignalTrace::setDelayChannelX(bool delayChannelX)
{
    setAndAnnounce(delayChannelX_, delayChannelX, Key::delayChannelX);
    inputDidChange();
}

void TwoSignalTrace::setDelayTime(double seconds)
{
    // The clamp below would pass not-a-number on. Other values are held: -1 becomes 0 and infinity
    // becomes maximumDelayTime.
    if (std::isnan(seconds))
        return;
    setAndAnnounce(delayTime_, std::clamp(seconds, 0.0, maximumDelayTime), Key::delayTime);
    inputDidChange();
}

quint64 TwoSignalTrace::ringLengthForSampleRate(double sampleRate) noexcept
{
    return ringLengthForSampleRate(sampleRate, ringMargin);
}

// Room for one second, the longest delay that delayFramesForTime gives, plus the margin for the
// block and the render: 48000 Hz with a margin of 8192 makes 56192 frames. A rate that is not
// finite leaves the margin alone.
quint64 TwoSignalTrace::ringLengthForSampleRate(double sampleRate, quint64 margin) noexcept
{
    const double rate = std::isfinite(sampleRate) ? std::clamp(sampleRate, 0.0, twoSignalHighestRate) : 0.0;
    return quint64(rate) + margin;
}

qint64 TwoSignalTrace::delayFramesForTime(double seconds, double sampleRate) noexcept
{
    // Clamped in double precision before the conversion, which is
    // undefined for values an integer cannot hold.
    const double rate = std::isfinite(sampleRate) ? std::clamp(sampleRate, 0.0, twoSignalHighestRate) : 0.0;
    const double frames = std::isfinite(seconds) ? seconds * rate : 0.0;
    // Holding the frames at the rate limits the delay to one second, which is what the ring has
    // room for. At 48000 Hz, 0.01 s gives 480 frames and 2 s gives 48000; an infinite time gives
    // 0, not the longest delay.
    const double held = std::clamp(frames, 0.0, rate);
    return qint64(std::round(held));
}

qint64 TwoSignalTrace::delayFrames() const noexcept
{
    return delayFramesForTime(delayTime(), sampleRate());
}

// Makes the first analysis due once a whole block has been counted, so that its undelayed read
// starts at frame 0.
void TwoSignalTrace::restartCount() noexcept
{
    accumulateCursor_ = 0;
    nextAnalysisCursor_ = qint64(blockLength_);
}

void TwoSignalTrace::setBlockLength(quint64 frames)
{
    changeUnderTracesLock([&] {
        // Compares the length as it would be held, so a request that clamps to the present length
        // does not restart the count.
        if (std::clamp<quint64>(frames, 1, layout_.longestBlock) != blockLength_)
            applyBlockLength(frames);
    });
}

// Takes no lock itself; setBlockLength calls it with the traces lock held. The count restarts
// because the next due frame was worked out from the old length.
void TwoSignalTrace::applyBlockLength(quint64 frames) noexcept
{
    blockLength_ = std::clamp<quint64>(frames, 1, layout_.longestBlock);
    for (ZEPAudioBufferList *block : {channelXBlock_.get(), channelYBlock_.get()})
        if (block)
            (void)block->setFrames(blockLength_); // within the capacity made
    restartCount();
}

// Empties the rings along with the count, since positions start at 0 again and frames from before
// must not be read under the new numbering.
void TwoSignalTrace::restartInput() noexcept
{
    for (ZEPAudioRingBufferList *ring : {channelXRing_.get(), channelYRing_.get()})
        if (ring)
            ring->clear();
    restartCount();
}

std::pair<float, float> TwoSignalTrace::newestBlockPeaks() const
{
    const auto peaks = [this] {
        return std::pair{twoSignalPeak(channelXBlock_.get()), twoSignalPeak(channelYBlock_.get())};
    };
    // A trace without a meter has no traces lock to take; otherwise both peaks are read under one
    // lock, so they belong together.
    if (!meter())
        return peaks();
    std::lock_guard lock(meter()->tracesLock());
    return peaks();
}

bool TwoSignalTrace::initializeForSampleRate(double sampleRate, quint64 maxFrames, ZEPErrorRef *error)
{
    (void)maxFrames; // the rings hold any render of up to ringMargin - blockLength frames
    setSampleRate(sampleRate);
    const quint64 length = ringLengthForSampleRate(sampleRate, layout_.ringMargin);
    // Each step runs only if the one before succeeded, so yBlock alone tells whether all four were
    // made. On failure the present rings and blocks stay in place.
    auto xRing = ZEPAudioRingBufferList::create(1, length, error);
    auto yRing = xRing ? ZEPAudioRingBufferList::create(1, length, error) : nullptr;
    // Made for the longest block allowed, so a later change of block length only sets the frames
    // in use.
    auto xBlock = yRing ? ZEPAudioBufferList::create(1, layout_.longestBlock, error) : nullptr;
    auto yBlock = xBlock ? ZEPAudioBufferList::create(1, layout_.longestBlock, error) : nullptr;
    if (!yBlock)
        return false;
    // Only the exchange happens under the lock. Allocation came before it, and the old buffers,
    // now in the local pointers, are let go when the function returns.
    changeUnderTracesLock([&] {
        (void)xBlock->setFrames(blockLength_);
        (void)yBlock->setFrames(blockLength_);
        channelXRing_.swap(xRing);
        channelYRing_.swap(yRing);
        channelXBlock_.swap(xBlock);
        channelYBlock_.swap(yBlock);
        restartCount();
    });
    resetFilter();
    return true;
}

bool TwoSignalTrace::uninitialize(ZEPErrorRef *)
{
    // Declared outside the locked change so that the buffers are let go after the lock is
    // released.
    std::shared_ptr<ZEPAudioRingBufferList> xRing, yRing;
    std::shared_ptr<ZEPAudioBufferList> xBlock, yBlock;
    changeUnderTracesLock([&] {
        channelXRing_.swap(xRing);
        channelYRing_.swap(yRing);
        channelXBlock_.swap(xBlock);
        channelYBlock_.swap(yBlock);
    });
    return true;
}

void TwoSignalTrace::clear()
{
    FilteredMeterTrace::clear();
    restartInput();
}

void TwoSignalTrace::analyze(const ZEPAudioBufferList &block) noexcept
{
    ZEPAudioRingBufferList *xRing = channelXRing_.get();
    ZEPAudioRingBufferList *yRing = channelYRing_.get();
    ZEPAudioBufferList *xBlock = channelXBlock_.get();
    ZEPAudioBufferList *yBlock = channelYBlock_.get();
    if (!xRing || !yRing || !xBlock || !yBlock)
        return;
    // Both sources are stored at the same count, so equal positions in the two rings mean the same
    // moment.
    twoSignalStore(*xRing, block, channelXBundle_.get(), accumulateCursor_);
    twoSignalStore(*yRing, block, channelYBundle_.get(), accumulateCursor_);
    accumulateCursor_ += qint64(block.frames());
    const qint64 length = qint64(blockLength_);
    // At least 1, or the due frame would never advance and the loop below would not end; at most
    // one block, so no frames are skipped between analyses.
    const auto hop = qint64(std::clamp<quint64>(hopLength(), 1, blockLength_));
    // One render can complete several blocks. With a length of 1024 and a hop of 512, a first
    // render of 2048 frames is analysed at 1024, 1536 and 2048.
    while (accumulateCursor_ >= nextAnalysisCursor_) {
        const qint64 due = nextAnalysisCursor_;
        nextAnalysisCursor_ = due + hop;
        const qint64 delay = delayFrames();
        const bool delayX = isDelayChannelX();
        // Each block ends at the due frame, less the delay for the delayed source. For a due frame
        // of 2048, a length of 1024 and a delay of 480, one source is read from 1024 and the other
        // from 544.
        xRing->retrieveBuffer(*xBlock, due - length - (delayX ? delay : 0));
        yRing->retrieveBuffer(*yBlock, due - length - (delayX ? 0 : delay));
        // X and Y use separate filter channels, 0 and 1 of the two asked for in the constructor.
        filterBlock(xBlock->channel(0), xBlock->frames(), 0);
        filterBlock(yBlock->channel(0), yBlock->frames(), 1);
        takeBlocks(*xBlock, *yBlock);
    }
}

QVariantMap TwoSignalTrace::properties() const
{
    QVariantMap properties = FilteredMeterTrace::properties();
    properties.insert(Key::channelXBundle, BundleDescriptor::descriptorForBundle(channelXBundle_.get()));
    properties.insert(Key::channelYBundle, BundleDescriptor::descriptorForBundle(channelYBundle_.get()));
    properties.insert(Key::delayChannelX, isDelayChannelX());
    properties.insert(Key::delayTime, delayTime());
    return properties;
}

// Reads the current bundle descriptors as well as the older channel numbers, the numbers last, so
// they win when both are stored. An absent key leaves its source alone, but a stored one sets a
// null bundle when there is no provider.
void TwoSignalTrace::readLegacyChannels(const QVariantMap &properties)
{
    const MeterSettingsProvider *lookup = MeterSettingsProvider::shared();
    const auto bundleForId = [lookup](qint64 channel) {
        // Negative channels are caught before the conversion to unsigned, which would turn -1 into
        // a huge index.
        return lookup && channel >= 0 ? lookup->bundleForLegacyChannelIndex(quint64(channel)) : nullptr;
    };
    if (auto descriptor = ZEPPlist::dictionary(properties, {Key::channelXBundle}))
        setChannelXBundle(lookup ? lookup->bundleForBundleDescriptor(*descriptor) : nullptr);
    if (auto channel = ZEPPlist::integer(properties, {Key::legacyChannelX}))
        setChannelXBundle(bundleForId(*channel));
    if (auto descriptor = ZEPPlist::dictionary(properties, {Key::channelYBundle}))
        setChannelYBundle(lookup ? lookup->bundleForBundleDescriptor(*descriptor) : nullptr);
    if (auto channel = ZEPPlist::integer(properties, {Key::legacyChannelY}))
        setChannelYBundle(bundleForId(*channel));
}

void TwoSignalTrace::setProperties(const QVariantMap &properties)
{
    FilteredMeterTrace::setProperties(properties);
    readLegacyChannels(properties);
    if (auto delayX = ZEPPlist::boolean(properties, {Key::delayChannelX}))
        setDelayChannelX(*delayX);
    if (auto archive = ZEPPlist::data(properties, {Key::legacyDelayChannels}))
        if (auto ranges = ZEPTypedStream::indexSetRanges(*archive)) {
            // The older form is a set of delayed channels, and X counts as delayed when the set
            // holds 0. A range at 0 of length 1 delays X; a range at 1, or an empty set, delays Y.
            // A set that cannot be decoded leaves the value read above.
            const bool holdsZero = std::any_of(ranges->begin(), ranges->end(), [](const ZEPTypedStream::Range &range) {
                return range.location == 0 && range.length > 0;
            });
            setDelayChannelX(holdsZero);
        }
    if (auto seconds = ZEPPlist::number(properties, {Key::delayTime, Key::legacyDelayTime}))
        setDelayTime(*seconds);
}
