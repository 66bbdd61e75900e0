/*
 * Checks a router, a collection of ties that each add one input channel to one output channel,
 * first on plain buffers and then inside streams. Its stored form is a map with a "ties" list,
 * which tie() and tiesList() write and which the property, settings and stream tests pass around.
 * Channels hold constant, distinct values, so an output level tells which inputs were summed into
 * it. The fixture's build() has to run first in a test, since it fills the stream and the pointers
 * taken from it.
 */
#include "support/AllocationCounter.h"
#include "support/GraphDescriptions.h"
#include "support/OfflineHeads.h"
#include "support/TestProcessors.h"
#include "support/TestTool.h"

#include "audio/ZEPAudioBufferList.h"
#include "foundation/archives/ZEPPropertyList.h"
#include "graph/ZEPAudioConnection.h"
#include "graph/ZEPAudioStream.h"
#include "graph/ZEPChannelRouter.h"
#include "graph/ZEPRouterAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

QVariantMap tie(qint64 input, qint64 output)
{
    return {{"inputChannel", input}, {"outputChannel", output}};
}

QVariantMap tiesList(QVariantList ties)
{
    return {{"ties", ties}};
}

// Channel c of every frame holds values[c].
std::shared_ptr<ZEPAudioBufferList> filledBuffer(std::vector<float> values, quint64 frames)
{
    auto buffer = ZEPAudioBufferList::create(values.size(), frames);
    for (quint64 c = 0; c < values.size(); ++c)
        for (quint64 f = 0; f < frames; ++f)
            buffer->setValue(values[c], f, c);
    return buffer;
}

// Every frame of each channel equals the expected value.
void expectChannels(const ZEPAudioBufferList &buffer, std::vector<float> expected, const char *why)
{
    // A failed assertion here only leaves this helper, and it keeps the loop within the buffer's
    // channels. Minimum and maximum both equal to the expected value mean that every frame has it.
    ASSERT_EQ(buffer.numberOfChannels(), expected.size()) << why;
    for (quint64 c = 0; c < expected.size(); ++c) {
        EXPECT_EQ(buffer.minimumOfChannel(c), expected[c]) << why << ", channel " << c;
        EXPECT_EQ(buffer.maximumOfChannel(c), expected[c]) << why << ", channel " << c;
    }
}

} // namespace

TEST(ZEPAudioRouter, RoutesEveryUsableTieOntoClearedOutputs)
{
    // Inputs 1, 10, 100 on three channels; two output channels that start
    // with leftovers (7) routing must clear.
    struct Case
    {
        const char *why;
        QVariantList ties;
        std::vector<float> expected;
    } cases[] = {
        {"no ties: silence", {}, {0, 0}},
        {"identity", {tie(0, 0), tie(1, 1)}, {1, 10}},
        {"one input feeds both outputs", {tie(0, 0), tie(0, 1)}, {1, 1}},
        {"two inputs are summed", {tie(0, 0), tie(1, 0)}, {11, 0}},
        {"ties beyond either channel count are skipped", {tie(5, 0), tie(0, 9), tie(2, 1)}, {0, 100}},
        {"a repeated stored tie adds its input twice", {tie(2, 1), tie(2, 1)}, {0, 200}},
    };
    // The levels can be told apart when added: 11 is input 0 plus input 1, and 200 is input 2
    // twice.
    auto inputs = filledBuffer({1, 10, 100}, 64);
    for (const auto &c : cases) {
        auto router = ZEPAudioRouter::routerWithProperties(tiesList(c.ties));
        auto outputs = filledBuffer({7, 7}, 64);
        // Unusable ties do not make routing fail. Of (5, 0), (0, 9) and (2, 1), the first names an
        // input beyond the three and the second an output beyond the two, so only 100 on output 1
        // remains.
        EXPECT_TRUE(router->routeInputs(inputs.get(), outputs.get())) << c.why;
        expectChannels(*outputs, c.expected, c.why);
    }
}

TEST(ZEPAudioRouter, RoutingFailsOnlyWithoutOutputsOrOnAFrameMismatch)
{
    auto router = ZEPAudioRouter::routerWithProperties(tiesList({tie(0, 0)}));
    ZEPErrorRef error;
    EXPECT_FALSE(router->routeInputs(filledBuffer({1}, 16).get(), nullptr, &error));

    auto outputs = filledBuffer({7}, 512);
    EXPECT_TRUE(router->routeInputs(nullptr, outputs.get(), &error));
    expectChannels(*outputs, {0}, "missing inputs leave the outputs silent");

    outputs = filledBuffer({7}, 512);
    // The mismatch is reported only through the result, yet the old 7 is gone: outputs are cleared
    // even when the call fails, so a caller gets silence instead of stale samples.
    EXPECT_FALSE(router->routeInputs(filledBuffer({1}, 256).get(), outputs.get(), &error));
    expectChannels(*outputs, {0}, "a 256-frame input into a 512-frame output");
    EXPECT_FALSE(error) << "routing never fills the error";
}

TEST(ZEPAudioRouter, TiesAreASetWithoutDuplicatesFromEditing)
{
    auto router = ZEPAudioRouter::router();
    router->tieInputChannel(0, 0);
    router->tieInputChannel(0, 0);
    router->tieInputChannel(0, 1);
    router->tieInputChannel(2, 1);
    // Editing drops the second (0, 0), so four calls leave three ties. Stored lists are not
    // filtered in this way: there a repeated tie is kept and adds its input twice.
    EXPECT_EQ(router->ties().size(), 3u);
    EXPECT_TRUE(router->isInputChannel(0, 1));
    EXPECT_FALSE(router->isInputChannel(1, 0));
    EXPECT_EQ(router->outputChannelsTiedToInputChannel(0), (std::set<quint64>{0, 1}));
    EXPECT_EQ(router->inputChannelsTiedToOutputChannel(1), (std::set<quint64>{0, 2}));
    ASSERT_TRUE(router->tieForInputChannel(2, 1));
    EXPECT_EQ(router->tieForInputChannel(2, 1)->inputChannel(), 2u);
    EXPECT_EQ(router->tieForInputChannel(1, 2), nullptr);

    router->untieInputChannel(0, 1);
    router->untieInputChannel(5, 5); // none: nothing happens
    EXPECT_FALSE(router->isInputChannel(0, 1));
    EXPECT_EQ(router->ties().size(), 2u);
    router->clearTies();
    EXPECT_TRUE(router->ties().empty());
}

TEST(ZEPAudioRouter, LoadsStoredTies)
{
    auto router = ZEPAudioRouter::routerWithProperties(tiesList({tie(1, 2), tie(3, 0)}));
    router->setProperties({{"other", 1}});
    EXPECT_EQ(router->ties().size(), 2u) << "no \"ties\": nothing changes";

    // The list replaces the two earlier ties instead of adding to them. Its three entries give
    // two: the one with only input 4 becomes (4, 0), the string is passed over and (-3, 1) becomes
    // (0, 1).
    router->setProperties(tiesList({QVariantMap{{"inputChannel", 4}}, "not a tie", tie(-3, 1)}));
    ASSERT_EQ(router->ties().size(), 2u) << "entries that are not dictionaries are skipped";
    EXPECT_TRUE(router->isInputChannel(4, 0)) << "a missing output channel is 0";
    EXPECT_TRUE(router->isInputChannel(0, 1)) << "a negative channel is read as 0";

    // An empty list clears the ties, whereas a map without "ties" leaves them alone.
    router->setProperties(tiesList({}));
    EXPECT_TRUE(router->ties().empty());
}

TEST(ZEPAudioRouter, StoredFormReadsBackInPython)
{
    auto router = ZEPAudioRouter::router();
    router->tieInputChannel(0, 1);
    router->tieInputChannel(3, 2);
    const QByteArray xml = ZEPPropertyList::write(router->properties(), ZEPPropertyList::Format::XML);
    // Python's plistlib reads the file format independently of ZEPPropertyList, so a mistake
    // shared by the writer and reader here cannot hide.
    const QByteArray printed =
        TestTool::python("import plistlib, sys\n"
                         "d = plistlib.loads(sys.stdin.buffer.read())\n"
                         "print(';'.join('%d>%d' % (t['inputChannel'], t['outputChannel']) for t in d['ties']))",
                         xml);
    EXPECT_EQ(printed.trimmed(), QByteArray("0>1;3>2"));

    auto reread = ZEPAudioRouter::routerWithProperties(ZEPPropertyList::read(xml).toMap());
    EXPECT_EQ(reread->properties(), router->properties());
    EXPECT_EQ(reread->description(),
              "{(\n    input channel 0 -> output channel 1,\n    input channel 3 -> output channel 2\n)}");
}

TEST(ZEPRouterAudioProcessor, SettingsRoundTripAndLegacyTies)
{
    auto processor = ZEPAudioProcessor::make<ZEPRouterAudioProcessor>();
    ASSERT_TRUE(processor->setNumberOfInputChannels(3));
    ASSERT_TRUE(processor->setNumberOfOutputChannels(5));
    processor->router()->tieInputChannel(2, 4);
    const QVariantMap settings = processor->settings();
    EXPECT_EQ(settings.value("numberOfInputChannels").toLongLong(), 3);
    EXPECT_EQ(settings.value("router").toMap(), tiesList({tie(2, 4)}));

    auto copy = ZEPAudioProcessor::processorWithSettings(settings);
    auto *router = dynamic_cast<ZEPRouterAudioProcessor *>(copy.get());
    ASSERT_TRUE(router);
    EXPECT_EQ(router->numberOfInputChannels(), 3u);
    EXPECT_EQ(router->numberOfOutputChannels(), 5u);
    EXPECT_EQ(router->router()->properties(), processor->router()->properties());

    // Older settings carry the ties at the top level; they win over "router".
    QVariantMap older = settings;
    older.insert("ties", QVariantList{tie(0, 0), tie(1, 1)});
    // This also overwrites the 3 in the copied map, so the 3 read back below is the count the
    // processor already had. setSettings succeeds all the same.
    older.insert("numberOfInputChannels", -2); // not a count: ignored
    ASSERT_TRUE(router->setSettings(older));
    EXPECT_EQ(router->router()->properties(), tiesList({tie(0, 0), tie(1, 1)}));
    EXPECT_EQ(router->numberOfInputChannels(), 3u);
}

TEST(ZEPRouterAudioProcessor, ChannelCountsAndBusesAreFixedWhileInitialised)
{
    auto processor = ZEPAudioProcessor::make<ZEPRouterAudioProcessor>();
    ZEPErrorRef error;
    EXPECT_FALSE(processor->setNumberOfInputBuses(2, &error));
    EXPECT_EQ(error->code(), ZEPAudioProcessorError::TooManyBuses);
    // Sets the state by hand, which is enough to make the channel count setters refuse without any
    // stream.
    processor->setInitialized(true);
    EXPECT_FALSE(processor->setNumberOfInputChannels(2, &error));
    EXPECT_EQ(error->code(), ZEPAudioProcessorError::Running);
    EXPECT_EQ(error->domain(), "ZEPAudioProcessorErrorDomain");
    EXPECT_TRUE(error->localizedDescription().startsWith("Changing the number of channels the router takes in"));
    EXPECT_FALSE(processor->setNumberOfOutputChannels(2, &error));
    EXPECT_TRUE(error->localizedDescription().startsWith("Changing the number of channels the router puts out"));
    EXPECT_EQ(processor->numberOfInputChannels(), 0u);
    EXPECT_EQ(processor->numberOfOutputChannels(), 0u);
    // The processor is still initialised here: counts coming from settings bypass the check that
    // makes the setters refuse.
    ASSERT_TRUE(processor->setSettings({{"numberOfInputChannels", 4}})) << "settings store counts directly";
    EXPECT_EQ(processor->numberOfInputChannels(), 4u);
}

namespace {

// Generator (channels 0.5 and 1.5) -> router -> 3-channel render head.
class ZEPRouterAudioProcessorGraph : public ::testing::Test
{
protected:
    void build(qint64 inputChannels)
    {
        // inputChannels sets only the router's input side. With the three ties, output 0 gets
        // inputs 0 and 1, output 1 gets nothing and output 2 gets input 1.
        stream = ZEPAudioStream::streamWithDescription({
            {"processors",
             QVariantList{processorEntry("ConstantGenerator", "generator", {{"value", 0.5}}),
                          processorEntry("ZEPRouterAudioProcessor", "router",
                                         {{"numberOfInputChannels", inputChannels},
                                          {"router", tiesList({tie(0, 0), tie(1, 0), tie(1, 2)})}}),
                          processorEntry("OfflineRenderHead", "output",
                                         {{"isRenderHead", true}, {"numberOfChannels", 3}, {"maxFrames", 256}})}},
            {"connections",
             QVariantList{connectionEntry("in", "generator", "router"), connectionEntry("out", "router", "output")}},
        });
        ASSERT_TRUE(stream);
        // The offline head is driven by hand, so initialising is enough and start() is not called.
        ASSERT_TRUE(stream->initialize());
        router = static_cast<ZEPRouterAudioProcessor *>(stream->processorWithIdentifier("router"));
        head = static_cast<OfflineRenderHead *>(stream->renderHeadProcessor());
    }

    std::shared_ptr<ZEPAudioStream> stream;
    ZEPRouterAudioProcessor *router = nullptr;
    OfflineRenderHead *head = nullptr;
};

} // namespace

TEST_F(ZEPRouterAudioProcessorGraph, RendersTheRoutedInputsWithItsOwnChannelCount)
{
    build(2);
    const ZEPAudioConnection *in = stream->connectionWithIdentifier("in");
    // The router's input side takes its own count of 2, not the head's 3, while the head's limit
    // of 256 frames passes through it upstream.
    EXPECT_EQ(in->numberOfChannels(), 2u);
    EXPECT_EQ(in->maxFrames(), 256u);
    // Output 0 is 0.5 + 1.5 = 2.0, output 1 has no tie and stays 0, and output 2 is 1.5 alone.
    expectChannels(head->renderBlock(200), {2.0f, 0.0f, 1.5f}, "ties 0>0, 1>0, 1>2");

    router->setRouter(ZEPAudioRouter::routerWithProperties(tiesList({tie(0, 1)})));
    expectChannels(head->renderBlock(200), {0.0f, 0.5f, 0.0f}, "a new router takes effect at the next block");
    router->setRouter(nullptr);
    expectChannels(head->renderBlock(200), {0.0f, 0.0f, 0.0f}, "no router: silence");
}

TEST_F(ZEPRouterAudioProcessorGraph, NoInputChannelsRendersSilence)
{
    build(0);
    expectChannels(head->renderBlock(128), {0.0f, 0.0f, 0.0f}, "0 input channels");
}

TEST_F(ZEPRouterAudioProcessorGraph, RenderCyclesAllocateNothing)
{
    build(2);
    // Rendered before the counter exists, so that anything set up by the first block is left out.
    head->renderBlock(256);
    AllocationCounter counter;
    for (int i = 0; i < 200; ++i)
        head->renderBlock(i % 2 ? 256 : 31);
    EXPECT_EQ(counter.count(), 0u);
}

TEST_F(ZEPRouterAudioProcessorGraph, RouterSwapsWhileRenderingRouteWholeBlocksWithOneRouter)
{
    build(2);
    // Router A gives output 0 = 0.5, router B gives 1.5; a block is never
    // a mixture, and replaced routers are freed while the other thread renders.
    const QVariantMap a = tiesList({tie(0, 0)});
    const QVariantMap b = tiesList({tie(1, 0)});
    router->setRouter(ZEPAudioRouter::routerWithProperties(a));
    std::atomic<int> mixedBlocks{0};
    std::thread renderThread([&] {
        for (int i = 0; i < 3000; ++i) {
            const ZEPAudioBufferList &block = head->renderBlock(256);
            // A change of router within the block would make its ends differ. The fixed levels
            // catch other mistakes: 2.0 would be both ties at once, 0 a router caught with its
            // ties removed.
            const float first = block.valueAtFrame(0), last = block.valueAtFrame(255);
            if (first != last || (first != 0.5f && first != 1.5f))
                ++mixedBlocks;
        }
    });
    for (int i = 0; i < 3000; ++i) {
        // The first call replaces the router, the second changes the ties of the one in use. With
        // steps of 2 and 3 the two sometimes agree and sometimes do not: i = 1 gives a then a, i =
        // 2 gives b then a.
        router->setRouter(ZEPAudioRouter::routerWithProperties(i % 2 ? a : b));
        router->router()->setProperties(i % 3 ? a : b);
    }
    // Has to come before the count is read and before the thread object is destroyed, since
    // destroying a joinable std::thread ends the program.
    renderThread.join();
    EXPECT_EQ(mixedBlocks.load(), 0);
}

TEST(ZEPRouterAudioProcessor, RoutesPushedBlocksIntoItsOutputChannels)
{
    auto stream = ZEPAudioStream::streamWithDescription({
        {"processors",
         QVariantList{processorEntry("OfflineInputHead", "input", {{"isInputHead", true}, {"numberOfChannels", 1}}),
                      processorEntry("ZEPRouterAudioProcessor", "router",
                                     {{"numberOfOutputChannels", 2}, {"router", tiesList({tie(0, 0), tie(0, 1)})}}),
                      processorEntry("TestSinkProcessor", "sink")}},
        {"connections",
         QVariantList{connectionEntry("in", "input", "router"), connectionEntry("out", "router", "sink")}},
    });
    ASSERT_TRUE(stream && stream->initialize());
    // Pushed formats travel downstream, so the router's own output count decides here: 1 channel
    // goes in and 2 come out.
    EXPECT_EQ(stream->connectionWithIdentifier("out")->numberOfChannels(), 2u);
    auto *head = static_cast<OfflineInputHead *>(stream->inputHeadProcessor());
    auto *router = static_cast<ZEPRouterAudioProcessor *>(stream->processorWithIdentifier("router"));
    auto pushed = filledBuffer({3.0f}, 64);
    head->pushBlock(*pushed);
    // Edits the router in use; the next push goes by the remaining tie, 0 to 1.
    router->router()->untieInputChannel(0, 0);
    {
        AllocationCounter counter;
        head->pushBlock(*pushed);
        EXPECT_EQ(counter.count(), 0u);
    }
    auto *sink = static_cast<TestSinkProcessor *>(stream->processorWithIdentifier("sink"));
    // One entry per push, taken from output 0: 3.0 while (0, 0) is tied, then 0.0 once it has been
    // untied. The tie to output 1 does not show in this list.
    EXPECT_EQ(sink->firstSamples, (std::vector<float>{3.0f, 0.0f}));
}
