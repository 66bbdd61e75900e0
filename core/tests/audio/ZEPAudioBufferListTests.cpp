/*
 * Tests buffer lists, which hold one run of float samples per channel, and the ring variant that
 * addresses them by absolute frame. A list has a fixed capacity and a current frame count that can
 * shrink and grow within it, and most cases probe that boundary: level and editing calls stop at
 * the frame count, while single samples are reachable up to the capacity. Small lists are checked
 * by hand, and a second of sox signals is checked against sox's statistics and numpy. The ring
 * tests share one table of positions for storing and retrieving, so the two directions have to
 * agree.
 */
#include "audio/ZEPAudioBufferList.h"
#include "audio/ZEPAudioRingBufferList.h"

#include "support/TestTool.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

namespace {

constexpr quint64 notFound = ZEPAudioBufferList::notFound;

// A list with one channel per initializer list, frames = the longest.
std::shared_ptr<ZEPAudioBufferList> listOf(std::initializer_list<std::vector<float>> channels)
{
    quint64 frames = 0;
    for (const auto &samples : channels)
        frames = std::max<quint64>(frames, samples.size());
    // Shorter channels are not padded explicitly: they keep the zeros a new list starts with.
    auto list = ZEPAudioBufferList::create(channels.size(), frames);
    quint64 c = 0;
    for (const auto &samples : channels) {
        for (quint64 f = 0; f < samples.size(); ++f)
            list->setValue(samples[f], f, c);
        ++c;
    }
    return list;
}

std::vector<float> samplesOf(const ZEPAudioBufferList &list, quint64 channel)
{
    // Copies as many samples as the list has frames, not its capacity, so comparisons after
    // setFrames see the shortened list.
    const float *x = list.channel(channel);
    return std::vector<float>(x, x + list.frames());
}

// A list whose channel c, frame f holds 100 c + f + 1.
std::shared_ptr<ZEPAudioBufferList> numberedList(quint64 channels, quint64 frames)
{
    // Up to 100 frames no two samples are equal, so a copy from the wrong channel or frame is
    // noticed.
    auto list = ZEPAudioBufferList::create(channels, frames);
    for (quint64 c = 0; c < channels; ++c)
        for (quint64 f = 0; f < frames; ++f)
            list->setValue(float(100 * c + f + 1), f, c);
    return list;
}

} // namespace

TEST(ZEPAudioBufferList, CreationSizesAreCheckedForOverflow)
{
    struct Case
    {
        quint64 channels, frames;
        qint64 code;
        const char *why;
    } cases[] = {
        {0, 512, ZEPBufferListError::NoChannels, "no channels"},
        {2, 0, ZEPBufferListError::NoSamples, "no frames"},
        {1, quint64(1) << 30, ZEPBufferListError::NoMemoryForBuffer, "4 x frames exceeds a buffer's 32-bit byte size"},
        {1, quint64(1) << 62, ZEPBufferListError::NoMemoryForBuffer,
         "4 x frames wraps to 0 in 64 bits: still too large, not 'no frames'"},
        {1, (quint64(1) << 62) + 1, ZEPBufferListError::NoMemoryForBuffer,
         "4 x frames wraps to 4 in 64 bits: still too large"},
    };
    // The error is new for each case, so one left over from an earlier case cannot satisfy the
    // check. In the third case 4 * 2^30 is 2^32, one more than 32 bits can hold.
    for (const Case &c : cases) {
        ZEPErrorRef error;
        EXPECT_FALSE(ZEPAudioBufferList::create(c.channels, c.frames, &error)) << c.why;
        ASSERT_TRUE(error) << c.why;
        EXPECT_EQ(error->code(), c.code) << c.why;
    }
    auto list = ZEPAudioBufferList::create(2, 512);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->frames(), 512u);
    EXPECT_EQ(list->frameCapacity(), 512u);
    // The length is in bytes and for one channel: 512 frames of 4 bytes are 2048, whatever the
    // channel count.
    EXPECT_EQ(list->length(), 2048u);
    EXPECT_EQ(list->channel(2), nullptr);
    EXPECT_EQ(list->maximum(), 0.0f);
}

TEST(ZEPAudioBufferList, FramesAndSampleAccessAreBounded)
{
    auto list = ZEPAudioBufferList::create(2, 8);
    ZEPErrorRef error;
    // The frame count may grow only to the capacity given at creation, and a refused change leaves
    // it as it was.
    EXPECT_FALSE(list->setFrames(9, &error));
    EXPECT_EQ(error->code(), ZEPBufferListError::NoRoom);
    // Four times 2^62 wraps to 0 in 64 bits, so a check made on the byte size would accept it. The
    // error argument may be left out.
    EXPECT_FALSE(list->setFrames(quint64(1) << 62));
    EXPECT_EQ(list->frames(), 8u);
    ASSERT_TRUE(list->setFrames(4));

    list->setValue(0.5f, 6, 1); // between frames and capacity: stored
    list->setValue(0.7f, 8, 1); // at the capacity: ignored
    list->setValue(0.9f, 0, 2); // no such channel: ignored
    list->setValue(0.25f, 3); // channel 0
    EXPECT_EQ(list->valueAtFrame(6, 1), 0.5f);
    EXPECT_EQ(list->valueAtFrame(8, 1), 0.0f);
    EXPECT_EQ(list->valueAtFrame(0, 2), 0.0f);
    EXPECT_EQ(list->valueAtFrame(3), 0.25f);
}

TEST(ZEPAudioBufferList, FrameCopiesAndClearsWorkInFrames)
{
    auto source = numberedList(2, 8);
    auto list = ZEPAudioBufferList::create(2, 8);
    // The range is in the source and the last number is the destination frame: source frames 2 to
    // 4 land on frames 4 to 6.
    ASSERT_TRUE(list->copyFrames({2, 3}, *source, 4));
    EXPECT_EQ(samplesOf(*list, 1), (std::vector<float>{0, 0, 0, 0, 103, 104, 105, 0}));
    // The channel before the source is the one read and the last argument is the one written.
    // Samples 3, 4 and 5 are still there from the first copy.
    ASSERT_TRUE(list->copyFrames({0, 2}, 1, *source, 0, 0));
    EXPECT_EQ(samplesOf(*list, 0), (std::vector<float>{101, 102, 0, 0, 3, 4, 5, 0}));
    ASSERT_TRUE(list->copyChannel(0, *source, 1));
    EXPECT_EQ(samplesOf(*list, 1), samplesOf(*source, 0));

    ZEPErrorRef error;
    // Frames 6 to 8 would need a ninth frame, and the source has only eight.
    EXPECT_FALSE(list->copyFrames({6, 3}, *source, 0, &error));
    EXPECT_EQ(error->code(), ZEPBufferListError::PartBeyondSourceEnd);
    EXPECT_FALSE(list->copyFrames({quint64(1) << 62, 1}, *source, 0, &error));
    EXPECT_EQ(error->code(), ZEPBufferListError::PartBeyondSourceEnd)
        << "a frame location whose byte offset overflows is beyond the end";
    EXPECT_FALSE(list->copyFrames({0, 1}, 0, *source, 0, 2, &error));
    EXPECT_EQ(error->code(), ZEPBufferListError::NoDestinationChannel);
    EXPECT_FALSE(list->copyFrames({0, 1}, *ZEPAudioBufferList::create(1, 8), 0, &error));
    EXPECT_EQ(error->code(), ZEPBufferListError::ChannelCountsDiffer);

    // From here the frame count is 6 and the capacity 8, so clearing from frame 5 is cut off after
    // that one frame.
    EXPECT_TRUE(list->setFrames(6));
    list->clearRange({5, 10});
    EXPECT_EQ(list->valueAtFrame(4, 0), 3.0f);
    EXPECT_EQ(list->valueAtFrame(5, 0), 0.0f);
    EXPECT_EQ(list->valueAtFrame(7, 1), 8.0f) << "beyond the frames: untouched";
    list->clearRange({0, 2}, 1);
    // The range was cleared in channel 1 only, so channel 0 keeps the 101 copied into it earlier.
    EXPECT_EQ(list->valueAtFrame(0, 0), 101.0f);
    EXPECT_EQ(list->valueAtFrame(1, 1), 0.0f);
    list->clearChannel(0);
    EXPECT_EQ(list->magnitudeOfChannel(0), 0.0f);
}

TEST(ZEPAudioBufferList, MixAddsTheCommonChannelsAndFrames)
{
    auto source = ZEPAudioBufferList::create(2, 100);
    for (quint64 c = 0; c < 2; ++c)
        for (quint64 f = 0; f < 100; ++f)
            source->setValue(1.0f, f, c);
    auto list = ZEPAudioBufferList::create(1, 50);
    list->setValue(0.5f, 3);
    ZEPErrorRef error;
    // The source has more channels and more frames than the destination. The surplus is ignored,
    // and that is no error.
    EXPECT_TRUE(list->mixAudioBufferList(*source, &error));
    EXPECT_FALSE(error);
    EXPECT_EQ(list->valueAtFrame(3), 1.5f);
    // Energy is the sum of squares: 49 frames of 1 and one of 1.5, whose square is 2.25.
    EXPECT_EQ(list->energy(), 49.0f + 2.25f);

    // a list mixed into itself doubles
    auto self = listOf({{1, -2, 3, 4, 5, 6, 7, 8, 9}});
    EXPECT_TRUE(self->mixAudioBufferList(*self));
    // Each sample must be read before it is overwritten. Nine samples also leave a remainder after
    // vector blocks of four or eight.
    EXPECT_EQ(samplesOf(*self, 0), (std::vector<float>{2, -4, 6, 8, 10, 12, 14, 16, 18}));
}

TEST(ZEPAudioBufferList, RampGainsAreStartPlusIStep)
{
    struct Case
    {
        float start, end;
        _NSLongRange range;
        quint64 frames;
        std::vector<float> gains; // the factor each frame ends up multiplied by
        const char *why;
    } cases[] = {
        {0, 1, {0, 4}, 4, {0, 0.25f, 0.5f, 0.75f}, "the ramp stops one step short of the end"},
        {1, 0, {0, 1}, 1, {1}, "a one-frame fade-out keeps the frame"},
        {0.5f, 0.5f, {1, 2}, 4, {1, 0.5f, 0.5f, 1}, "equal ends scale the range"},
        {1, 3, {2, 100}, 4, {1, 1, 1, 2}, "range clipped to the frames: n = 2"},
        {1, 0, {9, 2}, 4, {1, 1, 1, 1}, "range beyond the frames: nothing"},
    };
    for (const Case &c : cases) {
        auto list = ZEPAudioBufferList::create(2, c.frames);
        for (quint64 f = 0; f < c.frames; ++f) {
            list->setValue(1.0f, f, 0);
            list->setValue(-2.0f, f, 1);
        }
        // Frame i of the range is multiplied by start + i * (end - start) / n, with n counted
        // after clipping. For the ramp from 1 to 3 over {2, 100}, only frames 2 and 3 exist, so
        // the step is 1 and the gains are 1 and 2.
        list->scaleWithRampStart(c.start, c.end, c.range);
        for (quint64 f = 0; f < c.frames; ++f) {
            EXPECT_EQ(list->valueAtFrame(f, 0), c.gains[f]) << c.why << " frame " << f;
            // The second channel starts at another value, which shows that both get the same gain
            // and not the same result.
            EXPECT_EQ(list->valueAtFrame(f, 1), -2.0f * c.gains[f]) << c.why << " frame " << f;
        }
    }
}

TEST(ZEPAudioBufferList, LongRampMatchesTheFormulaOnEveryFrame)
{
    // 1000 frames run through the vector blocks and the scalar tail.
    constexpr quint64 frames = 1003;
    auto list = ZEPAudioBufferList::create(1, frames);
    for (quint64 f = 0; f < frames; ++f)
        list->setValue(1.0f, f);
    // Starting at frame 3 puts the range off the natural block boundaries of the channel, and it
    // ends exactly at the last frame.
    list->scaleWithRampStart(0.2f, -0.7f, {3, 1000});
    const float step = (-0.7f - 0.2f) / 1000.0f;
    for (quint64 f = 0; f < frames; ++f) {
        // The comparison is exact, so the gain has to be computed from the frame index. Adding the
        // step up frame by frame would gather rounding errors and fail.
        const float expected = f < 3 ? 1.0f : 0.2f + float(f - 3) * step;
        ASSERT_EQ(list->valueAtFrame(f), expected) << "frame " << f;
    }
    // A fade-in starts at gain 0, so the first frame is silent whatever it held.
    list->fadeIn();
    EXPECT_EQ(list->valueAtFrame(0), 0.0f);
}

TEST(ZEPAudioBufferList, ScaleInvertAndReverse)
{
    auto list = listOf({{1, 2, 3, 4, 5}, {-1, -2, -3, -4, -5}});
    // The range {3, 9} is cut to frames 3 and 4, which turns -4 into -8 and -5 into -10. Without a
    // channel argument, as in the next call, every channel is scaled.
    list->scale(2.0f, 1, {3, 9});
    EXPECT_EQ(samplesOf(*list, 1), (std::vector<float>{-1, -2, -3, -8, -10}));
    list->scale(0.5f, {0, 1});
    EXPECT_EQ(list->valueAtFrame(0, 0), 0.5f);
    EXPECT_EQ(list->valueAtFrame(0, 1), -0.5f);
    list->scale(3.0f, 7); // no such channel
    list->invert();
    EXPECT_EQ(samplesOf(*list, 0), (std::vector<float>{-0.5f, -2, -3, -4, -5}));
    // Only frames 1 to 3 are mirrored, so -2, -3, -4 becomes -4, -3, -2 and both neighbours stay.
    list->reverseChannel(0, {1, 3});
    EXPECT_EQ(samplesOf(*list, 0), (std::vector<float>{-0.5f, -4, -3, -2, -5}));
    EXPECT_TRUE(list->setFrames(4));
    // With four frames left, channel 1 goes from 0.5, 2, 3, 8 to 8, 3, 2, 0.5, and the 10 behind
    // them must not be drawn in.
    list->reverse();
    EXPECT_EQ(samplesOf(*list, 1), (std::vector<float>{8, 3, 2, 0.5f}));
    EXPECT_EQ(list->valueAtFrame(4, 1), 10.0f) << "beyond the frames: untouched";
}

TEST(ZEPAudioBufferList, LevelsOfAnEmptyListAreZeroNotNaN)
{
    auto list = listOf({{1, -1}, {0.5f, 0.5f}});
    // Creation refuses zero frames, so an empty list has to be made by shrinking one. Dividing a
    // sum of 0 by 0 frames would give NaN.
    EXPECT_TRUE(list->setFrames(0));
    for (quint64 c = 0; c < 2; ++c) {
        EXPECT_EQ(list->rmsOfChannel(c), 0.0f);
        EXPECT_EQ(list->averageOfChannel(c), 0.0f);
        EXPECT_EQ(list->energyOfChannel(c), 0.0f);
        EXPECT_EQ(list->magnitudeOfChannel(c), 0.0f);
    }
    EXPECT_EQ(list->rms(), 0.0f);
    EXPECT_EQ(list->average(), 0.0f);
    // With no samples the extremes are the neutral values of the search: any sample would be
    // greater than minus infinity and less than infinity. The magnitude above is 0 all the same.
    EXPECT_EQ(list->maximum(), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(list->minimum(), std::numeric_limits<float>::infinity());
    EXPECT_TRUE(list->setFrames(2));
    // A channel that does not exist yields 0 for every level asked here, even the maximum, unlike
    // an existing channel without frames.
    EXPECT_EQ(list->rmsOfChannel(5), 0.0f) << "no such channel";
    EXPECT_EQ(list->maximumOfChannel(5), 0.0f);
}

TEST(ZEPAudioBufferList, WholeListLevelsCombineTheChannels)
{
    auto list = listOf({{3, -4}, {1, 1}});
    EXPECT_FLOAT_EQ(list->rmsOfChannel(0), std::sqrt(12.5f));
    // The squares are averaged over the channels before the root is taken, giving the root of
    // 6.75. Averaging the two channel values would give a different number.
    EXPECT_FLOAT_EQ(list->rms(), std::sqrt((12.5f + 1.0f) / 2.0f));
    // The average is of absolute values: 3 and -4 give 3.5, where a signed mean would give -0.5.
    EXPECT_EQ(list->average(), (3.5f + 1.0f) / 2.0f);
    // Energy is a sum within a channel but a mean across channels, here 13.5.
    EXPECT_EQ(list->energy(), (25.0f + 2.0f) / 2.0f);
    EXPECT_EQ(list->maximum(), 3.0f);
    EXPECT_EQ(list->minimum(), -4.0f);
    // The largest absolute value comes from the minimum, -4, not from the maximum.
    EXPECT_EQ(list->magnitude(), 4.0f);
}

TEST(ZEPAudioBufferList, ThresholdSearch)
{
    // Channel 0 reaches its magnitude of 0.5 twice, at frame 2 with a negative sample and at frame
    // 4, so the direction of the search matters.
    auto list = listOf({{0, 0.1f, -0.5f, 0.2f, 0.5f, 0}, {0.5f, 0, 0, 0, 0, 0}});
    struct Case
    {
        float threshold;
        quint64 channel;
        bool backwards;
        quint64 frame;
        const char *why;
    } cases[] = {
        {0.5f, 0, false, 2, "threshold equal to the magnitude finds the first frame reaching it"},
        {0.5f, 0, true, 4, "backwards: the last one"},
        {0.15f, 0, false, 2, "absolute values count"},
        {0.6f, 0, false, notFound, "above the magnitude"},
        {0.1f, 3, false, notFound, "no such channel"},
        {0.0f, 3, false, notFound, "no such channel, even for a threshold every sample reaches"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(list->frameGreaterThanOrEqualToMagnitude(c.threshold, c.channel, c.backwards), c.frame) << c.why;
    // channel 0's find wins although channel 1 reaches it earlier
    EXPECT_EQ(list->frameGreaterThanOrEqualToMagnitude(0.5f, false), 2u);
    EXPECT_EQ(list->frameGreaterThanOrEqualToMagnitude(0.9f, false), notFound);
    // Channel 0 is silent, so the search has to go on to channel 1 instead of giving up after the
    // first channel.
    auto second = listOf({{0, 0}, {0, 0.3f}});
    EXPECT_EQ(second->frameGreaterThanOrEqualToMagnitude(0.3f, true), 1u);
}

// Levels of signals made by sox, against sox's own statistics and numpy.
class ZEPAudioBufferListLevels : public ::testing::Test
{
protected:
    // Both constants must agree with the sox arguments below: three channels, and one second at
    // 48000 frames a second.
    static constexpr quint64 channels = 3;
    static constexpr quint64 frames = 48000;

    // Runs once for the whole suite. Sox's statistics, numpy's levels and readSignals all come
    // from the same file, so they describe the same samples.
    static void SetUpTestSuite()
    {
        directory = new QTemporaryDir;
        path = directory->filePath(QStringLiteral("signals.f32"));
        // sine, square and noise at half scale
        TestTool::run(QStringLiteral("/usr/bin/sox"),
                      {"-n",         "-r",  "48000", "-c",    "3", "-b",   "32",  "-e",     "floating-point",
                       "-t",         "raw", path,    "synth", "1", "sine", "997", "square", "440",
                       "whitenoise", "vol", "0.5"});
        // sox prints its statistics on the error output
        const QStringList statsArguments = {"-t", "raw", "-r",   "48000", "-c", "3", "-b", "32", "-e", "floating-point",
                                            path, "-n",  "stats"};
        // Raw samples have no header, which is why the arguments repeat the rate, the channel
        // count and the sample format.
        stats = QString::fromUtf8(TestTool::execute(QStringLiteral("/usr/bin/sox"), statsArguments).standardError);
        // The script answers with a JSON array of one object per channel, in channel order.
        numpy = QJsonDocument::fromJson(
                    TestTool::script(QStringLiteral("float_levels.py"), {path, QString::number(channels)}))
                    .array();
    }

    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir removes the directory and the signal file in it.
        delete directory;
        directory = nullptr;
    }

    // The columns (overall, then one per channel) of one line of sox stats.
    static std::vector<double> statsLine(const QString &name)
    {
        std::vector<double> values;
        for (const QString &line : stats.split('\n')) {
            // The names contain spaces themselves, so the prefix is cut off before the rest is
            // split into columns. A name that is not found gives an empty vector.
            if (!line.startsWith(name))
                continue;
            const QStringList fields = line.mid(name.size()).split(' ', Qt::SkipEmptyParts);
            for (const QString &field : fields)
                values.push_back(field.toDouble());
        }
        return values;
    }

    static std::shared_ptr<ZEPAudioBufferList> readSignals()
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_EQ(quint64(bytes.size()), channels * frames * 4);
        // The file holds a frame's three samples side by side, so channel 2 of frame 1 is at 1 * 3
        // + 2 = 5. The list keeps each channel in a run of its own.
        const auto *interleaved = reinterpret_cast<const float *>(bytes.constData());
        auto list = ZEPAudioBufferList::create(channels, frames);
        for (quint64 f = 0; f < frames; ++f)
            for (quint64 c = 0; c < channels; ++c)
                list->setValue(interleaved[f * channels + c], f, c);
        return list;
    }

    // Converts an amplitude, hence the factor 20: 0.5 is about -6.02 dB.
    static double decibels(double value) { return 20.0 * std::log10(value); }

    // A pointer, because QTemporaryDir creates its directory on construction, which would
    // otherwise happen at program start even when these tests are not run.
    static inline QTemporaryDir *directory = nullptr;
    static inline QString path;
    static inline QString stats;
    static inline QJsonArray numpy;
};

TEST_F(ZEPAudioBufferListLevels, PeakAndRmsMatchSoxStats)
{
    auto list = readSignals();
    const std::vector<double> peak = statsLine(QStringLiteral("Pk lev dB"));
    const std::vector<double> rms = statsLine(QStringLiteral("RMS lev dB"));
    const std::vector<double> maximum = statsLine(QStringLiteral("Max level"));
    const std::vector<double> minimum = statsLine(QStringLiteral("Min level"));
    // Column 0 is the overall value, so channel c is found at c + 1.
    ASSERT_EQ(peak.size(), channels + 1);
    ASSERT_EQ(rms.size(), channels + 1);
    // sox prints dB to two decimals and levels to six
    EXPECT_NEAR(decibels(list->magnitude()), peak[0], 0.006);
    // Rounding to two decimals is off by up to 0.005, which leaves a thousandth of a decibel for
    // float error.
    EXPECT_NEAR(decibels(list->rms()), rms[0], 0.006);
    EXPECT_NEAR(list->maximum(), maximum[0], 1e-6);
    EXPECT_NEAR(list->minimum(), minimum[0], 1e-6);
    for (quint64 c = 0; c < channels; ++c) {
        EXPECT_NEAR(decibels(list->magnitudeOfChannel(c)), peak[c + 1], 0.006) << "channel " << c;
        EXPECT_NEAR(decibels(list->rmsOfChannel(c)), rms[c + 1], 0.006) << "channel " << c;
        EXPECT_NEAR(list->maximumOfChannel(c), maximum[c + 1], 1e-6) << "channel " << c;
        EXPECT_NEAR(list->minimumOfChannel(c), minimum[c + 1], 1e-6) << "channel " << c;
    }
}

TEST_F(ZEPAudioBufferListLevels, ChannelLevelsMatchNumpy)
{
    auto list = readSignals();
    ASSERT_EQ(quint64(numpy.size()), channels);
    double meanSquare = 0;
    for (quint64 c = 0; c < channels; ++c) {
        const QJsonObject expected = numpy[int(c)].toObject();
        // The extremes are samples picked out, not sums, so they must match numpy exactly once
        // converted back to float.
        EXPECT_EQ(list->maximumOfChannel(c), float(expected["max"].toDouble())) << "channel " << c;
        EXPECT_EQ(list->minimumOfChannel(c), float(expected["min"].toDouble())) << "channel " << c;
        EXPECT_EQ(list->magnitudeOfChannel(c), float(expected["magnitude"].toDouble())) << "channel " << c;
        // float sums over 48000 samples: a few parts in a million
        EXPECT_NEAR(list->rmsOfChannel(c), expected["rms"].toDouble(), 1e-5 * expected["rms"].toDouble());
        // The tolerance is relative, which works because averages are of absolute values. A signed
        // mean of a sine would lie near 0.
        EXPECT_NEAR(list->averageOfChannel(c), expected["average"].toDouble(), 1e-5 * expected["average"].toDouble());
        EXPECT_NEAR(list->energyOfChannel(c), expected["energy"].toDouble(), 1e-5 * expected["energy"].toDouble());
        // All channels have the same number of frames, so the mean of their squared levels is the
        // mean square of the whole list.
        meanSquare += expected["rms"].toDouble() * expected["rms"].toDouble() / channels;
    }
    EXPECT_NEAR(list->rms(), std::sqrt(meanSquare), 1e-5);
}

namespace {

// An 8-frame ring and the ring positions a 4-frame store at a frame fills.
struct RingCase
{
    qint64 frame;
    // Entry i is where frame i of the block goes, so {6, 7, 0, 1} means two pieces.
    std::vector<int> positions;
    const char *why;
};

// In C++ both -2 % 8 and -10 % 8 give -2, so a negative remainder has to be raised by 8 to reach
// 6. At the largest frame, adding the block length before taking the remainder would overflow, and
// the smallest cannot be negated.
const RingCase ringCases[] = {
    {6, {6, 7, 0, 1}, "wraps at the end"},
    {-2, {6, 7, 0, 1}, "negative frames wrap from the end"},
    {14, {6, 7, 0, 1}, "absolute frame modulo the ring"},
    {-10, {6, 7, 0, 1}, "more than one ring length below 0"},
    {4, {4, 5, 6, 7}, "ends exactly at the end: one piece"},
    {std::numeric_limits<qint64>::min(), {0, 1, 2, 3}, "the smallest frame (a multiple of 8)"},
    {std::numeric_limits<qint64>::max(), {7, 0, 1, 2}, "the largest frame"},
};

} // namespace

TEST(ZEPAudioRingBufferList, StoreWrapsByAbsoluteFrame)
{
    for (const RingCase &c : ringCases) {
        auto ring = ZEPAudioRingBufferList::create(2, 8);
        auto source = numberedList(2, 4);
        ring->storeBuffer(*source, c.frame);
        for (quint64 channel = 0; channel < 2; ++channel) {
            // The four positions not listed must stay 0, so a store that writes too much fails as
            // well.
            std::vector<float> expected(8, 0.0f);
            for (int i = 0; i < 4; ++i)
                expected[c.positions[i]] = source->valueAtFrame(i, channel);
            EXPECT_EQ(samplesOf(*ring, channel), expected) << c.why;
        }
    }
}

TEST(ZEPAudioRingBufferList, RetrieveReadsWhatWasStored)
{
    for (const RingCase &c : ringCases) {
        auto ring = ZEPAudioRingBufferList::create(2, 8);
        // Each position holds its own index, plus 10 in channel 1, so the values read back name
        // the positions they came from.
        for (int p = 0; p < 8; ++p) {
            ring->setValue(float(p), p, 0);
            ring->setValue(float(10 + p), p, 1);
        }
        auto destination = ZEPAudioBufferList::create(2, 4);
        ring->retrieveBuffer(*destination, c.frame);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(destination->valueAtFrame(i, 0), float(c.positions[i])) << c.why;
            EXPECT_EQ(destination->valueAtFrame(i, 1), float(10 + c.positions[i])) << c.why;
        }
        auto one = ZEPAudioBufferList::create(3, 4);
        // Reads ring channel 1 into channel 2 of a list with three channels. Moving a single
        // channel does not need equal channel counts, while moving a whole buffer does.
        ring->retrieveChannel(1, 2, *one, c.frame);
        EXPECT_EQ(samplesOf(*one, 2), samplesOf(*destination, 1)) << c.why;
    }
}

TEST(ZEPAudioRingBufferList, TransfersThatDoNotFitChangeNothing)
{
    auto ring = ZEPAudioRingBufferList::create(2, 8);
    ring->storeBuffer(*numberedList(3, 4), 0); // other channel count
    ring->storeBuffer(*numberedList(2, 9), 0); // more frames than the ring
    ring->storeChannel(0, *numberedList(1, 4), 2, 0); // no such ring channel
    ring->storeChannel(5, *numberedList(1, 4), 0, 0); // no such source channel
    ring->storeChannel(0, *numberedList(1, 9), 0, 0); // too long
    // Numbered samples are never 0, so a single one written by any of the five calls would raise
    // the magnitude.
    EXPECT_EQ(ring->magnitude(), 0.0f);

    auto destination = numberedList(2, 4);
    // The ring wraps at its frame count and not at its capacity, so from here on its length is 3.
    EXPECT_TRUE(ring->setFrames(3));
    ring->retrieveBuffer(*destination, 0); // more frames than the ring now holds
    ring->retrieveChannel(0, 0, *destination, 0);
    EXPECT_EQ(destination->valueAtFrame(0, 0), 1.0f);

    // Frame 5 modulo 3 is 2: 101 goes to position 2, then 102 and 103 wrap to 0 and 1.
    ring->storeChannel(1, *numberedList(2, 3), 1, 5);
    EXPECT_EQ(samplesOf(*ring, 1), (std::vector<float>{102, 103, 101}));
    EXPECT_EQ(ring->magnitudeOfChannel(0), 0.0f);

    auto empty = numberedList(2, 1);
    EXPECT_TRUE(empty->setFrames(0));
    EXPECT_TRUE(ring->setFrames(0));
    // Zero frames do fit into a ring of zero, so a size check alone lets this through. The call
    // has to return before taking the frame modulo the length, which would divide by zero.
    ring->storeBuffer(*empty, 3); // an empty ring does nothing
    ring->retrieveBuffer(*empty, -3);
}
