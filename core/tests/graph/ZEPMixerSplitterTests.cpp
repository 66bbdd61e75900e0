/*
 * Runs the mixer and the splitter in small streams built from descriptions, with generators whose
 * samples are known, and checks what arrives at the heads and sinks. When rendering, the head
 * pulls: the mixer asks its input buses in order and adds them up, and the splitter pulls its own
 * input for output 0 and repeats that block for output 1. When audio is pushed, the splitter
 * forwards the block to its outputs instead. Initialising the stream gives the connections their
 * format, so tests that want a mismatch change a connection afterwards.
 */
#include "support/AllocationCounter.h"
#include "support/GraphDescriptions.h"
#include "support/OfflineHeads.h"
#include "support/RampGenerator.h"
#include "support/TestProcessors.h"

#include "audio/ZEPAudioBufferList.h"
#include "graph/ZEPAudioConnection.h"
#include "graph/ZEPAudioStream.h"
#include "graph/ZEPHingeAudioProcessor.h"
#include "graph/ZEPMixerAudioProcessor.h"
#include "graph/ZEPSplitterAudioProcessor.h"

#include <gtest/gtest.h>

namespace {

QVariantMap constant(const char *identifier, double value)
{
    return processorEntry("ConstantGenerator", identifier, {{"value", value}});
}

// The block size set here travels up to the mixer's input connections when the stream is
// initialised.
QVariantMap monoHead(quint64 maxFrames = 512)
{
    return processorEntry("OfflineRenderHead", "output",
                          {{"isRenderHead", true}, {"numberOfChannels", 1}, {"maxFrames", qint64(maxFrames)}});
}

// Three constant inputs 0.25, 0.5, 1.0 on mixer buses m0-m2 -> mono head.
// `connected` says which of them are connected.
QVariantMap mixerDescription(std::array<bool, 3> connected)
{
    // The values 0.25, 0.5 and 1.0 and their sums are exact in binary, so results can be compared
    // for equality, and the sum tells which inputs were added: 1.75 for all, 1.25 without the
    // second.
    QVariantList connections{connectionEntry("out", "mixer", "output")};
    const char *names[] = {"c0", "c1", "c2"};
    const char *generators[] = {"g0", "g1", "g2"};
    const char *buses[] = {"m0", "m1", "m2"};
    // A skipped input loses its connection only; its generator and its bus stay in the
    // description.
    for (int i = 0; i < 3; ++i)
        if (connected[i])
            connections.append(connectionEntry(names[i], generators[i], buses[i]));
    return {
        {"processors", QVariantList{constant("g0", 0.25), constant("g1", 0.5), constant("g2", 1.0),
                                    processorEntry("ZEPMixerAudioProcessor", "mixer",
                                                   {{"inputBuses", busEntries({"m0", "m1", "m2"})}}),
                                    monoHead()}},
        {"connections", connections},
    };
}

std::shared_ptr<ZEPAudioStream> initializedStream(const QVariantMap &description)
{
    auto stream = ZEPAudioStream::streamWithDescription(description);
    // A stream that cannot be built and one that cannot be initialised both give null, so callers
    // must check before using it.
    if (!stream || !stream->initialize())
        return nullptr;
    return stream;
}

// The cast is unchecked: the stream's description must name an OfflineRenderHead as its render
// head. The reference is good as long as the stream lives.
OfflineRenderHead &headOf(const ZEPAudioStream &stream)
{
    return *static_cast<OfflineRenderHead *>(stream.renderHeadProcessor());
}

} // namespace

TEST(ZEPMixerAudioProcessor, SumsItsInputsWithoutClearingBetweenThem)
{
    struct Case
    {
        const char *why;
        std::array<bool, 3> connected;
        bool secondMismatches;
        float expected;
    } cases[] = {
        {"three inputs are summed", {true, true, true}, false, 1.75f},
        {"an unconnected bus clears the block and adds nothing", {true, false, true}, false, 1.25f},
        // A connection whose format does not fit leaves the block as the
        // previous input left it, so that input counts twice.
        {"a mismatched input repeats the previous one", {true, true, true}, true, 1.5f},
    };
    for (const auto &c : cases) {
        auto stream = initializedStream(mixerDescription(c.connected));
        ASSERT_TRUE(stream) << c.why;
        // Done after initialisation, which would have given the connection the output's single
        // channel. With two channels the second input no longer fits, and the sum becomes 0.25 +
        // 0.25 + 1.0 = 1.5.
        if (c.secondMismatches)
            stream->connectionWithIdentifier("c1")->setNumberOfChannels(2);
        const ZEPAudioBufferList &block = headOf(*stream).renderBlock(300);
        // Minimum and maximum together pin down the whole block: if both equal the expected sum,
        // no sample differs from it.
        EXPECT_EQ(block.minimum(), c.expected) << c.why;
        EXPECT_EQ(block.maximum(), c.expected) << c.why;
    }
}

TEST(ZEPMixerAudioProcessor, InputConnectionsTakeTheOutputFormat)
{
    auto stream = initializedStream(mixerDescription({true, true, true}));
    ASSERT_TRUE(stream);
    for (const char *name : {"c0", "c1", "c2"}) {
        const ZEPAudioConnection *input = stream->connectionWithIdentifier(name);
        // One channel and 512 frames are the values of the mono head, which reach the inputs
        // through the mixer.
        EXPECT_EQ(input->numberOfChannels(), 1u) << name;
        EXPECT_EQ(input->maxFrames(), 512u) << name;
        EXPECT_EQ(input->sampleRate(), 48000.0) << name;
    }
}

TEST(ZEPPlumbingProcessors, BusCountsAndSidesTheyRefuse)
{
    auto mixer = ZEPAudioProcessor::make<ZEPMixerAudioProcessor>();
    auto splitter = ZEPAudioProcessor::make<ZEPSplitterAudioProcessor>();
    auto hinge = ZEPAudioProcessor::make<ZEPHingeAudioProcessor>();
    EXPECT_EQ(mixer->maximumNumberOfInputBuses(), 4294967295u);
    EXPECT_EQ(splitter->maximumNumberOfOutputBuses(), 4294967295u);
    // A count far above the buses used in the graphs here is accepted while the processor is not
    // initialised.
    EXPECT_TRUE(mixer->setNumberOfInputBuses(40));
    EXPECT_TRUE(splitter->setNumberOfOutputBuses(40));

    struct Refusal
    {
        const char *why;
        std::function<bool(ZEPErrorRef *)> change;
        // The last row expects a buffer list error, not a processor error: without an output
        // connection the block would have no channels, and the failure to create it is what the
        // mixer reports.
        qint64 code;
    } refusals[] = {
        {"mixer: one output", [&](ZEPErrorRef *e) { return mixer->setNumberOfOutputBuses(2, e); },
         ZEPAudioProcessorError::TooManyBuses},
        {"splitter: one input", [&](ZEPErrorRef *e) { return splitter->setNumberOfInputBuses(2, e); },
         ZEPAudioProcessorError::TooManyBuses},
        {"hinge: one input", [&](ZEPErrorRef *e) { return hinge->setNumberOfInputBuses(2, e); },
         ZEPAudioProcessorError::TooManyBuses},
        {"mixer: input side", [&](ZEPErrorRef *e) { return mixer->initializeForInput(e); },
         ZEPAudioProcessorError::CannotTakeInput},
        {"hinge: input side", [&](ZEPErrorRef *e) { return hinge->initializeForInput(e); },
         ZEPAudioProcessorError::CannotTakeInput},
        {"mixer: no output connection to size its block", [&](ZEPErrorRef *e) { return mixer->initializeForRender(e); },
         ZEPBufferListError::NoChannels},
    };
    for (const auto &r : refusals) {
        ZEPErrorRef error;
        EXPECT_FALSE(r.change(&error)) << r.why;
        // Has to hold before the code is read below, since a refusal without an error would leave
        // nothing to dereference.
        ASSERT_TRUE(error) << r.why;
        EXPECT_EQ(error->code(), r.code) << r.why;
    }
    // Sets the state directly, without a graph. From then on the bus count is fixed, so even going
    // down from 40 to 3 is refused.
    mixer->setInitialized(true);
    ZEPErrorRef error;
    EXPECT_FALSE(mixer->setNumberOfInputBuses(3, &error));
    EXPECT_EQ(error->code(), ZEPAudioProcessorError::Running);
}

namespace {

// ramp -> splitter (s0, s1) -> mixer (m0, m1) -> mono head: the mixer pulls
// output 0 first, so the output is twice the ramp.
class ZEPSplitterGraph : public ::testing::Test
{
protected:
    // Runs before each test, so each one starts with a new stream, a ramp at its beginning and a
    // render count of 0.
    void SetUp() override
    {
        stream = initializedStream({
            {"processors",
             QVariantList{
                 processorEntry("RampGenerator", "ramp"),
                 processorEntry("ZEPSplitterAudioProcessor", "splitter", {{"outputBuses", busEntries({"s0", "s1"})}}),
                 processorEntry("ZEPMixerAudioProcessor", "mixer", {{"inputBuses", busEntries({"m0", "m1"})}}),
                 monoHead(256)}},
            {"connections", QVariantList{connectionEntry("in", "ramp", "splitter"), connectionEntry("a", "s0", "m0"),
                                         connectionEntry("b", "s1", "m1"), connectionEntry("out", "mixer", "output")}},
        });
        ASSERT_TRUE(stream);
        ramp = static_cast<RampGenerator *>(stream->processorWithIdentifier("ramp"));
        splitter = static_cast<ZEPSplitterAudioProcessor *>(stream->processorWithIdentifier("splitter"));
    }

    std::shared_ptr<ZEPAudioStream> stream;
    // Both plain pointers belong to processors that the stream owns.
    RampGenerator *ramp = nullptr;
    ZEPSplitterAudioProcessor *splitter = nullptr;
};

} // namespace

TEST_F(ZEPSplitterGraph, PullsOnceAndFeedsEveryOutput)
{
    OfflineRenderHead &head = headOf(*stream);
    for (int cycle = 0; cycle < 3; ++cycle) {
        // Read before rendering, which moves the head's time on: the three cycles start at frames
        // 0, 100 and 200.
        const qint64 start = head.info().sampleTime();
        const ZEPAudioBufferList &block = head.renderBlock(100);
        EXPECT_EQ(block.valueAtFrame(0), 2 * RampGenerator::valueAt(start)) << cycle;
        EXPECT_EQ(block.valueAtFrame(99), 2 * RampGenerator::valueAt(start + 99)) << cycle;
    }
    // The mixer asked for two outputs in each of three cycles, yet the ramp rendered three times
    // and not six.
    EXPECT_EQ(ramp->renders.load(), 3);

    // Output 1 alone repeats the block output 0 pulled last (frames 200-299).
    auto block = ZEPAudioBufferList::create(1, 100);
    // Output 1 does not pull, so it gives the value of frame 200 although the head's time has
    // moved on to 300.
    splitter->render(*block, *splitter->outputBusAtIndex(1), head.info());
    EXPECT_EQ(block->valueAtFrame(0), RampGenerator::valueAt(200));
    EXPECT_EQ(ramp->renders.load(), 3);
}

TEST_F(ZEPSplitterGraph, InitialisesOnceThoughReachedOnEveryPath)
{
    // The stream reached the splitter through both mixer inputs; a later
    // call changes nothing either.
    ZEPAudioConnection *in = stream->connectionWithIdentifier("in");
    // A second initialisation that did its work again would carry these 1024 frames on to the
    // splitter's input; that one must stay at 256.
    stream->connectionWithIdentifier("a")->setMaxFrames(1024);
    EXPECT_TRUE(splitter->initializeForRender());
    EXPECT_EQ(in->maxFrames(), 256u);
    EXPECT_EQ(in->numberOfChannels(), 1u);
}

TEST_F(ZEPSplitterGraph, RenderCyclesAllocateNothing)
{
    OfflineRenderHead &head = headOf(*stream);
    // One cycle at full size comes before the counter, so anything allocated once at the start is
    // not counted.
    head.renderBlock(256);
    AllocationCounter counter;
    // Alternates between 17 and 256 frames, so a change of block size in either direction must not
    // allocate.
    for (int i = 0; i < 200; ++i)
        head.renderBlock(i % 2 ? 256 : 17);
    EXPECT_EQ(counter.count(), 0u);
}

TEST(ZEPSplitterAudioProcessor, ForwardsPushedBlocksToEveryOutput)
{
    auto stream = initializedStream({
        {"processors",
         QVariantList{
             processorEntry("OfflineInputHead", "input", {{"isInputHead", true}, {"numberOfChannels", 1}}),
             processorEntry("ZEPSplitterAudioProcessor", "splitter", {{"outputBuses", busEntries({"s0", "s1"})}}),
             processorEntry("TestSinkProcessor", "sink0"), processorEntry("TestSinkProcessor", "sink1")}},
        {"connections", QVariantList{connectionEntry("in", "input", "splitter"), connectionEntry("a", "s0", "sink0"),
                                     connectionEntry("b", "s1", "sink1")}},
    });
    ASSERT_TRUE(stream);
    // The format of the input head also reaches the connection behind the second output.
    EXPECT_EQ(stream->connectionWithIdentifier("b")->numberOfChannels(), 1u);
    auto pushed = ZEPAudioBufferList::create(1, 32);
    pushed->setValue(0.75f, 0);
    static_cast<OfflineInputHead *>(stream->inputHeadProcessor())->pushBlock(*pushed);
    // One push must arrive at both sinks, not just at the one behind the first output.
    for (const char *sink : {"sink0", "sink1"})
        EXPECT_EQ(static_cast<TestSinkProcessor *>(stream->processorWithIdentifier(sink))->firstSamples,
                  std::vector<float>{0.75f})
            << sink;
}
