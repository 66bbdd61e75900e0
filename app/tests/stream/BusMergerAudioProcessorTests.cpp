/*
 * Checks that the bus merger lays the channels of its input buses side by side in one output, in
 * bus order. Most tests build a small graph of constant generators, merger and offline render
 * head, initialize the stream, pull blocks through the head and compare samples. Each generator
 * channel has its own value, so a sample tells which bus and channel it came from. The rest covers
 * the class operations, the error for channel counts that do not match, and rendering without
 * allocation.
 */
#include "stream/BusMergerAudioProcessor.h"
#include "stream/BusMergerInputAudioBus.h"

#include "support/StreamTestSupport.h"

#include "support/AllocationCounter.h"
#include "support/GraphDescriptions.h"
#include "support/OfflineHeads.h"

#include "audio/ZEPAudioBufferList.h"
#include "graph/ZEPAudioConnection.h"
#include "graph/ZEPAudioStream.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A render head of `outputChannels` channels pulling a merger whose bus k
// is fed by a constant generator of value 10 (k + 1) (channel c of it
// carries 10 (k + 1) + c) through connection "c<k>", the bus delivering
// busChannels[k] channels.
std::shared_ptr<ZEPAudioStream> mergerGraph(const std::vector<quint64> &busChannels, quint64 outputChannels)
{
    // The head sets the format for the graph: the tests expect its rate of 44100 and its largest
    // block of 512 frames on the connections feeding the merger.
    QVariantList processors{processorEntry(
        "OfflineRenderHead", "out",
        {{"isRenderHead", true}, {"sampleRate", 44100}, {"numberOfChannels", outputChannels}, {"maxFrames", 512}})};
    QVariantList connections{connectionEntry("merged", "merger", "out")};
    QVariantList buses;
    // Bus k gets generator "g<k>", bus "b<k>" and connection "c<k>", numbered from 0. Tests look
    // the connections up by these names.
    for (std::size_t k = 0; k < busChannels.size(); ++k) {
        const QByteArray source = "g" + QByteArray::number(qulonglong(k));
        const QByteArray bus = "b" + QByteArray::number(qulonglong(k));
        const QByteArray connection = "c" + QByteArray::number(qulonglong(k));
        processors.append(processorEntry("ConstantGenerator", source.constData(), {{"value", 10.0 * double(k + 1)}}));
        buses.append(QVariantMap{{"identifier", QString::fromLatin1(bus)}});
        connections.append(connectionEntry(connection.constData(), source.constData(), bus.constData()));
    }
    processors.append(processorEntry("BusMergerAudioProcessor", "merger", {{"inputBuses", buses}}));
    auto stream = streamOrFailure({{"processors", processors}, {"connections", connections}});
    if (!stream)
        return nullptr;
    // The cast is unchecked; it holds because the entry "merger" was described just above with
    // this class.
    auto *merger = static_cast<BusMergerAudioProcessor *>(stream->processorWithIdentifier("merger"));
    // The channel counts are set on the built but not yet initialized stream. Initializing is left
    // to the caller, which is when the counts are checked against the output.
    for (std::size_t k = 0; k < busChannels.size(); ++k)
        merger->mergerBusAtIndex(k)->setNumberOfChannels(busChannels[k]);
    return stream;
}

// One sample per channel is enough to identify the sources, as a constant generator gives the same
// value in every frame.
std::vector<float> firstFrame(const ZEPAudioBufferList &buffer)
{
    std::vector<float> frame;
    for (quint64 c = 0; c < buffer.numberOfChannels(); ++c)
        frame.push_back(buffer.channel(c)[0]);
    return frame;
}

} // namespace

TEST(BusMergerAudioProcessor, ClassOperations)
{
    auto merger = ZEPAudioProcessor::make<BusMergerAudioProcessor>();
    ASSERT_TRUE(merger);
    // The largest unsigned 32-bit number, so in practice the number of buses has no limit.
    EXPECT_EQ(merger->maximumNumberOfInputBuses(), 4294967295u);
    ASSERT_TRUE(merger->setNumberOfInputBuses(3));
    for (quint64 k = 0; k < 3; ++k)
        EXPECT_NE(dynamic_cast<BusMergerInputAudioBus *>(merger->inputBusAtIndex(k)), nullptr);
    EXPECT_EQ(ZEPAudioProcessor::makeWithClassName("BusMergerAudioProcessor")->className(), "BusMergerAudioProcessor");
}

// The merged layout: each bus's channels follow the previous bus's, and a
// bus without channels takes no place.
TEST(BusMergerAudioProcessor, MergesBusChannelsInBusOrder)
{
    // In the case {1, 0, 3} bus 0 gives 10, bus 1 gives nothing, and bus 2 follows directly with
    // 30, 31, 32. The values still count the empty bus, though the channel positions do not.
    const struct
    {
        std::vector<quint64> buses;
        std::vector<float> merged;
    } cases[] = {
        {{2, 2, 2}, {10, 11, 20, 21, 30, 31}},  {{1, 0, 3}, {10, 30, 31, 32}}, {{0, 2}, {20, 21}}, {{3}, {10, 11, 12}},
        {{6, 1}, {10, 11, 12, 13, 14, 15, 20}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.buses));
        auto stream = mergerGraph(c.buses, c.merged.size());
        ASSERT_TRUE(stream);
        ZEPErrorRef error;
        ASSERT_TRUE(stream->initialize(&error)) << (error ? error->description().toStdString() : "");
        // A middling block, the largest allowed and the smallest, in turn on the same stream, so a
        // size kept from the block before would show.
        for (quint64 frames : {256u, 512u, 1u}) {
            ZEPAudioBufferList &out = offlineHead(*stream).renderBlock(frames);
            ASSERT_EQ(out.frames(), frames);
            EXPECT_EQ(firstFrame(out), c.merged);
            // The last frame is compared too, so a block filled only in part does not pass on its
            // first frame.
            for (quint64 ch = 0; ch < out.numberOfChannels(); ++ch)
                EXPECT_EQ(out.channel(ch)[frames - 1], c.merged[ch]);
        }
        // Every bus's connection carries the bus's channels at the output's
        // rate and largest block.
        for (std::size_t k = 0; k < c.buses.size(); ++k) {
            const ZEPAudioConnection *connection = stream->connectionWithIdentifier("c" + QString::number(k));
            EXPECT_EQ(connection->numberOfChannels(), c.buses[k]);
            EXPECT_EQ(connection->sampleRate(), 44100);
            EXPECT_EQ(connection->maxFrames(), 512u);
        }
        ASSERT_TRUE(stream->uninitialize());
        auto *merger = static_cast<BusMergerAudioProcessor *>(stream->processorWithIdentifier("merger"));
        // Uninitializing must leave no bus pointing to a buffer from the last rendering.
        for (std::size_t k = 0; k < c.buses.size(); ++k)
            EXPECT_EQ(merger->mergerBusAtIndex(k)->buffer(), nullptr);
    }
}

// The sum over the buses must equal the output exactly: 2 + 3 is one short of 6, 2 + 2 + 2 is two
// more than 4, and no buses at all cannot fill 2. Building the stream succeeds in each case; only
// initializing it fails.
TEST(BusMergerAudioProcessor, ChannelsThatDoNotAddUpFailTheBuild)
{
    const struct
    {
        std::vector<quint64> buses;
        quint64 output;
    } cases[] = {{{2, 3}, 6}, {{2, 2, 2}, 4}, {{}, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.buses));
        auto stream = mergerGraph(c.buses, c.output);
        ASSERT_TRUE(stream);
        ZEPErrorRef error;
        EXPECT_FALSE(stream->initialize(&error));
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->isKindOf<BusMergerAudioProcessorError>());
        EXPECT_EQ(error->code(), BusMergerAudioProcessorError::ChannelsDoNotAddUp);
        EXPECT_TRUE(error->description().startsWith("Configuring the BusMergerAudioProcessor failed because"))
            << error->description().toStdString();
    }
}

// The buses take channel 0, channels 1 and 2, and channel 3. With the middle source off, its two
// channels turn to 0 and the last bus stays on channel 3 instead of moving up.
TEST(BusMergerAudioProcessor, InactiveSourceIsSilentAndKeepsItsPlace)
{
    auto stream = mergerGraph({1, 2, 1}, 4);
    ASSERT_TRUE(stream && stream->initialize());
    stream->connectionWithIdentifier("c1")->setActive(false);
    EXPECT_EQ(firstFrame(offlineHead(*stream).renderBlock(128)), (std::vector<float>{10, 0, 0, 30}));
    // Switched back on in the initialized stream: the source must sound again without another
    // initialize().
    stream->connectionWithIdentifier("c1")->setActive(true);
    EXPECT_EQ(firstFrame(offlineHead(*stream).renderBlock(128)), (std::vector<float>{10, 20, 21, 30}));
}

TEST(BusMergerAudioProcessor, RenderAllocatesNothing)
{
    if (!AllocationCounter::available())
        GTEST_SKIP() << "no allocation counting in sanitizer builds";
    auto stream = mergerGraph({2, 0, 3, 1}, 6);
    ASSERT_TRUE(stream && stream->initialize());
    ASSERT_TRUE(stream->start());
    // Rendered before the counter exists, so anything allocated by the first block alone is not
    // counted.
    offlineHead(*stream).renderBlock(512);
    AllocationCounter counter;
    // Block sizes go down and up again, so a buffer that was resized to fit each block would show
    // as an allocation.
    for (quint64 frames : {512u, 100u, 512u, 7u})
        offlineHead(*stream).renderBlock(frames);
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_TRUE(stream->stop());
}
