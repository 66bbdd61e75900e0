/*
 * Feeds known samples through a trace of two signals and checks which frames reach each pair of
 * blocks. The fixture makes a recorder with its X and Y bundles set and initialised, a counting
 * signal is rendered into `analyze`, and the recorder keeps copies of what the trace hands to
 * `takeBlocks`. Since a sample's value gives its frame number, comparing a kept block with
 * `countingFrames` shows a lost, repeated or shifted frame at once. The signal runs on from one
 * render to the next, so the order of the calls decides the expected numbers.
 */
#include "meters/measure/TwoSignalTrace.h"

#include "audio/ZEPAudioBufferList.h"
#include "meters/model/Meter.h"
#include "meters/settings/Bundle.h"

#include "support/MonoBundleFixture.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

// A trace of two signals that keeps every pair of blocks it is handed.
class PairRecorder : public TwoSignalTrace
{
public:
    explicit PairRecorder(quint64 blockLength) : TwoSignalTrace(blockLength) {}
    PairRecorder(quint64 blockLength, const InputLayout &layout) : TwoSignalTrace(blockLength, layout) {}
    using TwoSignalTrace::setBlockLength;

    // Entry i of `xs` and entry i of `ys` come from the same `takeBlocks` call, so tests may
    // compare them index by index.
    std::vector<std::vector<float>> xs, ys;

protected:
    // Copies the samples out, as the lists arrive only by reference. Only channel 0 of each list
    // is read: X and Y come as separate lists, not as two channels of one.
    void takeBlocks(ZEPAudioBufferList &x, ZEPAudioBufferList &y) noexcept override
    {
        xs.emplace_back(x.channel(0), x.channel(0) + x.frames());
        ys.emplace_back(y.channel(0), y.channel(0) + y.frames());
    }
};

constexpr double pairRate = 48000;

// Two channels counting up from 1 (X, channel 0) and from -1 down (Y,
// channel 1), so every sample tells its frame.
class TwoSignalTraceTest : public MonoBundleFixture
{
protected:
    void SetUp() override
    {
        MonoBundleFixture::SetUp();
        second->addChannelIndex(1);
        second->setAvailable(true);
        both->addChannelIndex(0);
        both->addChannelIndex(1);
        both->setAvailable(true);
    }

    std::shared_ptr<PairRecorder> recorder(quint64 blockLength) const
    {
        // Initialisation is checked with EXPECT_TRUE because ASSERT_TRUE cannot stand in a
        // function that returns a value; a trace that fails it is reported and still returned.
        auto trace = std::make_shared<PairRecorder>(blockLength);
        trace->setChannelXBundle(mono);
        trace->setChannelYBundle(second);
        EXPECT_TRUE(trace->initializeForSampleRate(pairRate, 4096));
        return trace;
    }

    // The next `frames` frames of the counting signal.
    std::shared_ptr<ZEPAudioBufferList> nextBlock(quint64 frames)
    {
        auto block = ZEPAudioBufferList::create(2, frames);
        // `frame_` is a member and is not reset here, so after a block of 512 the next one starts
        // at 513 and -513. These whole numbers are small enough for a float to hold exactly, which
        // lets the tests compare with EXPECT_EQ.
        for (quint64 i = 0; i < frames; ++i, ++frame_) {
            block->channel(0)[i] = float(frame_ + 1);
            block->channel(1)[i] = -float(frame_ + 1);
        }
        return block;
    }

    std::shared_ptr<Bundle> second = Bundle::bundle();
    std::shared_ptr<Bundle> both = Bundle::bundle();

private:
    qint64 frame_ = 0;
};

// The samples of frames [first, first + count) of the X signal (0 before frame 0).
std::vector<float> countingFrames(qint64 first, qint64 count, float sign = 1)
{
    // For example, (-48, 512) gives 48 zeros and then 1 to 464: frame f carries f + 1, and `sign`
    // -1 turns that into the Y signal.
    std::vector<float> samples;
    for (qint64 f = first; f < first + count; ++f)
        samples.push_back(f < 0 ? 0.0f : sign * float(f + 1));
    return samples;
}

} // namespace

TEST_F(TwoSignalTraceTest, BlocksAreCutInOrderAndCoverTheSameFramesWithoutADelay)
{
    auto trace = recorder(512);
    // The three renders cover a render longer than a block, one that completes no block, and a
    // block put together from two renders. The third block holds frames 1024 to 1535, so X reads
    // 1025 to 1536.
    trace->analyze(*nextBlock(1024)); // two blocks in one render, the older first
    trace->analyze(*nextBlock(256));
    trace->analyze(*nextBlock(256)); // completes the third
    ASSERT_EQ(trace->xs.size(), 3u);
    for (qint64 block = 0; block < 3; ++block) {
        EXPECT_EQ(trace->xs[std::size_t(block)], countingFrames(block * 512, 512)) << block;
        EXPECT_EQ(trace->ys[std::size_t(block)], countingFrames(block * 512, 512, -1)) << block;
    }
}

TEST_F(TwoSignalTraceTest, TheSameBundleForBothSourcesGivesIdenticalBlocks)
{
    auto trace = recorder(512);
    // Replaces the Y bundle the recorder was made with. Had Y stayed on channel 1, its samples
    // would be the negated ones and the blocks would differ.
    trace->setChannelYBundle(mono);
    trace->analyze(*nextBlock(512));
    ASSERT_EQ(trace->xs.size(), 1u);
    EXPECT_EQ(trace->xs[0], trace->ys[0]);
}

// The delayed source gives the block that ended d frames earlier; the
// frames before the first read the zeroed ring. Switching the side swaps
// which source lags and nothing else.
TEST_F(TwoSignalTraceTest, TheDelayedSourceLagsByTheDelayInWholeFrames)
{
    auto trace = recorder(512);
    trace->setDelayTime(0.001); // 48 frames at 48 kHz
    trace->setDelayChannelX(true);
    trace->analyze(*nextBlock(512));
    // Only the side changes; the delay time stays at 48 frames. Y then reads frames 464 to 975,
    // the first 48 of them from the previous render, so its ring must have been filled while Y was
    // not the delayed source.
    trace->setDelayChannelX(false);
    trace->analyze(*nextBlock(512));
    ASSERT_EQ(trace->xs.size(), 2u);
    EXPECT_EQ(trace->xs[0], countingFrames(-48, 512));
    EXPECT_EQ(trace->ys[0], countingFrames(0, 512, -1));
    EXPECT_EQ(trace->xs[1], countingFrames(512, 512));
    EXPECT_EQ(trace->ys[1], countingFrames(512 - 48, 512, -1));
}

TEST(TwoSignalTraceDelay, TheDelayIsClampedBeforeItBecomesAWholeNumberOfFrames)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        double seconds;
        double rate;
        // The clamp has to come before the conversion: turning a double such as 1e300 into an
        // integer that cannot hold it is undefined in C++.
        qint64 frames;
        const char *why;
    } rows[] = {
        {0.001, 48000, 48, "1 ms at 48 kHz"},
        {0.001, 44100, 44, "44.1 rounds down"},
        {0.0015, 44100, 66, "66.15 rounds down"},
        {48.5 / 48000, 48000, 49, "a half rounds up"},
        {48.6 / 48000, 48000, 49, "48.6 rounds up"},
        {1, 48000, 48000, "the longest delay the ring serves"},
        {1e300, 48000, 48000, "a huge delay stays within the ring"},
        {inf, 48000, 0, "an endless delay is no delay"},
        {std::nan(""), 48000, 0, "not a number is no delay"},
        {-5, 48000, 0, "a negative delay reads no future"},
        {0.5, inf, 0, "a rate that is no rate"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(TwoSignalTrace::delayFramesForTime(row.seconds, row.rate), row.frames) << row.why;
    // Both lengths are the rate plus 2048, so the longest delay of one second, 48000 frames at 48
    // kHz, leaves 2048 frames of the ring to spare.
    EXPECT_EQ(TwoSignalTrace::ringLengthForSampleRate(44100), 46148u);
    EXPECT_EQ(TwoSignalTrace::ringLengthForSampleRate(48000), 50048u);
}

TEST_F(TwoSignalTraceTest, SettingsOutsideTheirRangesAreKeptWithinThem)
{
    auto trace = recorder(512);
    trace->setDelayTime(5);
    EXPECT_EQ(trace->delayTime(), TwoSignalTrace::maximumDelayTime);
    trace->setDelayTime(-1);
    EXPECT_EQ(trace->delayTime(), 0.0);
    // Every ordered comparison with NaN is false, so limits checked by comparison alone could let
    // it through.
    trace->setDelayTime(std::nan(""));
    EXPECT_EQ(trace->delayTime(), 0.0);
    trace->setBlockLength(1 << 20);
    EXPECT_EQ(trace->blockLength(), TwoSignalTrace::maximumBlockLength);
}

// A block length of 0 would make every block complete at once, forever,
// on the render thread under the traces lock.
TEST_F(TwoSignalTraceTest, ABlockLengthOfZeroNeverReachesTheBlockLoop)
{
    auto trace = recorder(512);
    trace->setBlockLength(0);
    EXPECT_EQ(trace->blockLength(), 1u);
    // Set up before `analyze`, as a loop that never ended would never get to the expectation after
    // it. With the length raised to 1, the 64 frames give 64 blocks of one frame.
    Watchdog watchdog(std::chrono::seconds(20), "analysing with block length 0");
    trace->analyze(*nextBlock(64));
    EXPECT_EQ(trace->xs.size(), 64u);
}

// A bundle of two channels is no source: its ring keeps what it held.
TEST_F(TwoSignalTraceTest, ASourceOfMoreThanOneChannelContributesNothing)
{
    auto trace = recorder(512);
    trace->setChannelXBundle(both);
    trace->analyze(*nextBlock(512));
    // The frames are still counted though X adds none, so a pair is delivered, with X's part read
    // from the zeroed ring.
    ASSERT_EQ(trace->xs.size(), 1u);
    EXPECT_EQ(trace->xs[0], std::vector<float>(512, 0.0f));
}

// Two silent sources compare as two equal signals do: the peaks tell
// which source carries one.
TEST_F(TwoSignalTraceTest, TheNewestBlocksPeaksTellASilentSourceFromASignal)
{
    auto trace = recorder(512);
    trace->setChannelYBundle(nullptr);
    EXPECT_EQ(trace->newestBlockPeaks(), std::pair(0.0f, 0.0f)) << "before the first block";
    trace->analyze(*nextBlock(512));
    EXPECT_EQ(trace->newestBlockPeaks(), std::pair(512.0f, 0.0f)) << "Y has no bundle";
    trace->setChannelYBundle(second);
    // These frames run from 513 to 1024 on X and from -513 to -1024 on Y. Peaks are therefore
    // magnitudes, and they belong to the newest block alone.
    trace->analyze(*nextBlock(512));
    EXPECT_EQ(trace->newestBlockPeaks(), std::pair(1024.0f, 1024.0f)) << "both carry the newest block's frames";
}

TEST_F(TwoSignalTraceTest, ClearingRestartsTheCountAndEmptiesTheRings)
{
    auto trace = recorder(512);
    trace->setDelayTime(0.001);
    trace->setDelayChannelX(true);
    trace->analyze(*nextBlock(512));
    // The delay and its side outlast the clear: the second X block still starts 48 frames early,
    // at frame 464.
    trace->clear();
    trace->analyze(*nextBlock(512));
    ASSERT_EQ(trace->xs.size(), 2u);
    const std::vector<float> expected = countingFrames(512 - 48, 512);
    // Without the clear the block would read 465 to 976. Its first 48 samples, 465 to 512, were
    // rendered before the clear and become zeros, leaving 513 to 976.
    std::vector<float> afterClear(48, 0.0f);
    afterClear.insert(afterClear.end(), expected.begin() + 48, expected.end());
    EXPECT_EQ(trace->xs[1], afterClear) << "the frames before the clear are gone";
}

TEST_F(TwoSignalTraceTest, StoredSettingsComeBackAndOlderKeysAreRead)
{
    auto trace = recorder(512);
    trace->setDelayTime(0.25);
    trace->setDelayChannelX(true);
    trace->setFilterClassName(QStringLiteral("HighpassFilter"));
    auto copy = recorder(512);
    copy->setProperties(trace->properties());
    EXPECT_EQ(copy->delayTime(), 0.25);
    EXPECT_TRUE(copy->isDelayChannelX());
    for (const QString &key : {TwoSignalTrace::Key::channelXBundle, TwoSignalTrace::Key::channelYBundle})
        EXPECT_TRUE(trace->properties().value(key).canConvert<QVariantMap>()) << key.toStdString();
    EXPECT_TRUE(copy->filter(0) && copy->filter(1)) << "one filter per source";
    // Two separate objects, so that what a filter remembers of one signal cannot mix into the
    // other.
    EXPECT_NE(copy->filter(0), copy->filter(1));

    auto older = recorder(512);
    older->setProperties({{QStringLiteral("Delay Time"), 0.5}});
    EXPECT_EQ(older->delayTime(), 0.5);
    older->setProperties({{QStringLiteral("delayTime"), 0.125}, {QStringLiteral("Delay Time"), 0.5}});
    EXPECT_EQ(older->delayTime(), 0.125) << "the older key only when the current one is absent";
}

namespace {

// Blocks longer than the usual ones that overlap by half.
class OverlappingPairRecorder : public PairRecorder
{
public:
    OverlappingPairRecorder() : PairRecorder(4096, InputLayout{8192, ringMargin + 8192}) {}

protected:
    // Derived from the block length, here 2048. The 512-frame recorder, which does not override
    // this, gets its blocks end to end.
    quint64 hopLength() const noexcept override { return blockLength() / 2; }
};

} // namespace

// Each block of 4096 frames starts 2048 after the last, and a delay of
// 1.0104 ms reads 48.5 frames rounded up to 49.
TEST_F(TwoSignalTraceTest, FamiliesWithLongerBlocksOverlapThemAndRoundTheDelay)
{
    // Built by hand because `recorder` makes the plain PairRecorder. The delay side is never set,
    // and the expectations show Y as the source that lags.
    auto trace = std::make_shared<OverlappingPairRecorder>();
    trace->setChannelXBundle(mono);
    trace->setChannelYBundle(second);
    ASSERT_TRUE(trace->initializeForSampleRate(pairRate, 4096));
    trace->setDelayTime(48.5 / pairRate);
    // Blocks start at frames 0, 2048 and 4096, and the last ends exactly at 8192, hence three. The
    // first Y block opens with 49 zeros.
    trace->analyze(*nextBlock(8192));
    ASSERT_EQ(trace->xs.size(), 3u);
    for (qint64 block = 0; block < 3; ++block) {
        EXPECT_EQ(trace->xs[std::size_t(block)], countingFrames(block * 2048, 4096)) << block;
        EXPECT_EQ(trace->ys[std::size_t(block)], countingFrames(block * 2048 - 49, 4096, -1)) << block;
    }
}
