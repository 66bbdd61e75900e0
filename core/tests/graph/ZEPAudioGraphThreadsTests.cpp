/*
 * Runs small processor graphs and checks how audio, control and settings move through them. In the
 * pull direction an input bus asks its connection for audio, which asks the output bus and its
 * generator; in the push direction a block enters at the output bus and reaches the processor
 * behind the input bus. Buffers are filled with a known value first, so a test can tell untouched,
 * cleared and rendered samples apart. One test holds a render open on a second thread to see which
 * state changes wait for it. The remaining ones cover render targets, bus counts, settings, docks
 * and automation lists.
 */
#include "support/AllocationCounter.h"
#include "support/OfflineHeads.h"
#include "support/TestProcessors.h"

#include "audio/ZEPAudioBufferList.h"
#include "audio/ZEPAudioStreamRenderInfo.h"
#include "graph/ZEPAudioAutomation.h"
#include "graph/ZEPAudioConnection.h"
#include "graph/ZEPAudioProcessorDock.h"
#include "graph/ZEPAudioStream.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

std::shared_ptr<ZEPAudioBufferList> filledBuffer(quint64 channels, quint64 frames, float value)
{
    auto buffer = ZEPAudioBufferList::create(channels, frames);
    for (quint64 c = 0; c < channels; ++c)
        for (quint64 f = 0; f < frames; ++f)
            buffer->channel(c)[f] = value;
    return buffer;
}

// Compares exactly, without a tolerance, because the samples are expected to be untouched and not
// recomputed. A buffer without samples passes.
bool allSamplesAre(const ZEPAudioBufferList &buffer, float value)
{
    for (quint64 c = 0; c < buffer.numberOfChannels(); ++c)
        for (quint64 f = 0; f < buffer.frames(); ++f)
            if (buffer.channel(c)[f] != value)
                return false;
    return true;
}

// generator -> connection -> pulling bus, with the connection set to
// 2 channels and at most 1024 frames.
struct PullFixture
{
    // Members are destroyed in reverse order, so the pulling bus goes first, then the connection,
    // then this reference to the generator.
    std::shared_ptr<ConstantGenerator> generator = ZEPAudioProcessor::make<ConstantGenerator>();
    ZEPAudioConnection connection;
    ZEPAudioInputBus pullingBus;

    PullFixture()
    {
        // Differs from the 7 a buffer starts with and from the 0 of a cleared one, so the three
        // outcomes cannot be confused.
        generator->value = 5.0f;
        connection.setNumberOfChannels(2);
        connection.setMaxFrames(1024);
        // Both buses are given the address of a member, so the fixture must stay where it was
        // built and not be copied or moved.
        ZEPAudioStream::connectOutputBus(generator->outputBus(), &connection);
        ZEPAudioStream::connectInputBus(&pullingBus, &connection);
    }
};

} // namespace

TEST(ZEPAudioGraph, ClearingRulesOfTheRenderCycle)
{
    ZEPAudioStreamRenderInfo info;
    // Two kinds of failure are kept apart. A missing or inactive connection, or an output bus
    // without a source, silences the buffer. A buffer that does not fit the connection, or a
    // connection with nothing upstream, leaves it as it was, so the caller may still find old
    // samples in it. The sizes 1024 and 1025 sit on either side of the frame limit.
    struct Case
    {
        const char *why;
        quint64 channels, frames;
        std::function<void(PullFixture &)> arrange;
        float expected; // 7 = untouched, 0 = cleared, 5 = rendered (channel 0)
    } cases[] = {
        {"matching buffer is rendered", 2, 1024, [](PullFixture &) {}, 5},
        {"bus without connection clears", 2, 64,
         [](PullFixture &f) { ZEPAudioStream::disconnectInputBus(&f.pullingBus); }, 0},
        {"inactive connection clears", 2, 64, [](PullFixture &f) { f.connection.setActive(false); }, 0},
        {"output bus without source clears", 2, 64,
         [](PullFixture &f) { f.generator->outputBus()->setSource(nullptr); }, 0},
        {"channel mismatch leaves the buffer", 1, 64, [](PullFixture &) {}, 7},
        {"one frame too many leaves the buffer", 2, 1025, [](PullFixture &) {}, 7},
        {"no upstream end leaves the buffer", 2, 64,
         [](PullFixture &f) { ZEPAudioStream::disconnectOutputBus(f.generator->outputBus()); }, 7},
    };
    for (const auto &c : cases) {
        // A new fixture for each case keeps one case's disconnection from affecting the next.
        PullFixture fixture;
        c.arrange(fixture);
        auto buffer = filledBuffer(c.channels, c.frames, 7.0f);
        fixture.pullingBus.render(*buffer, info);
        EXPECT_EQ(buffer->valueAtFrame(0, 0), c.expected) << c.why;
        // The last frame is checked as well as the first, so a buffer that is only partly filled
        // or cleared is noticed.
        EXPECT_EQ(buffer->valueAtFrame(c.frames - 1, 0), c.expected) << c.why;
    }
}

TEST(ZEPAudioGraph, PushPassesOnlyThroughAnActiveMatchingConnection)
{
    auto source = ZEPAudioProcessor::make<TestGainProcessor>();
    auto sink = ZEPAudioProcessor::make<TestSinkProcessor>();
    ZEPAudioConnection connection;
    connection.setNumberOfChannels(1);
    connection.setMaxFrames(16);
    ZEPAudioStream::connectOutputBus(source->outputBus(), &connection);
    ZEPAudioStream::connectInputBus(sink->inputBus(), &connection);
    ZEPAudioStreamRenderInfo info;

    auto block = filledBuffer(1, 16, 3.0f);
    // Of the three pushes this is the one that should arrive. The next has two channels where the
    // connection takes one, and the last comes after the connection is switched off.
    source->outputBus()->input(*block, info);
    auto wide = filledBuffer(2, 16, 4.0f);
    source->outputBus()->input(*wide, info);
    connection.setActive(false);
    source->outputBus()->input(*block, info);

    // A single 3 shows that neither the wide block's 4 nor a second 3 got through.
    EXPECT_EQ(sink->firstSamples, std::vector<float>{3.0f});
    // Pushing must not alter the caller's block.
    EXPECT_TRUE(allSamplesAre(*block, 3.0f));
}

namespace {
// Blocks inside its render until released, so a test can hold a cycle open.
class BlockingGenerator : public ZEPAudioGenerator
{
public:
    // A promise can be fulfilled once; a second render would throw, so this generator serves a
    // single cycle.
    std::promise<void> entered;
    // Must be assigned before the first render, since waiting on a shared future without a state
    // is undefined.
    std::shared_future<void> release;
    void render(ZEPAudioBufferList &, ZEPAudioOutputBus &, ZEPAudioStreamRenderInfo &) override
    {
        entered.set_value();
        release.wait();
    }
};
} // namespace

TEST(ZEPAudioGraph, SetActiveWaitsForACycleOnlyWhenItChangesTheState)
{
    auto generator = ZEPAudioProcessor::make<BlockingGenerator>();
    std::promise<void> releaser;
    generator->release = releaser.get_future().share();
    ZEPAudioConnection connection;
    connection.setNumberOfChannels(1);
    connection.setMaxFrames(8);
    ZEPAudioStream::connectOutputBus(generator->outputBus(), &connection);
    // The size matches the connection. A buffer that did not fit would never reach the generator,
    // and the wait for its signal below would hang.
    auto buffer = filledBuffer(1, 8, 0.0f);

    std::thread renderThread([&] {
        ZEPAudioStreamRenderInfo info;
        connection.render(*buffer, info);
    });
    // Makes sure the cycle is open inside the generator before the state is touched; otherwise the
    // calls below could run ahead of the render.
    generator->entered.get_future().wait();
    // Waiting here would deadlock the test, because the release comes further down on this same
    // thread.
    connection.setActive(true); // unchanged: must not wait for the cycle
    // The async policy is needed: a deferred call would not start until someone waited for it, and
    // wait_for() would report deferred instead of a timeout.
    auto deactivation = std::async(std::launch::async, [&] { connection.setActive(false); });
    EXPECT_EQ(deactivation.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // The release has to come before the wait, as the deactivation cannot finish while the
    // generator is blocked.
    releaser.set_value();
    deactivation.wait();
    // Joined before the buffer and the connection leave scope, since the thread uses both by
    // reference; destroying a thread that is still joinable ends the program.
    renderThread.join();
    EXPECT_FALSE(connection.active());
}

TEST(ZEPAudioGraph, RenderTargetsAreASetCalledAroundTheRender)
{
    // Notes the first sample at each call, so the recorded values show both the order and the
    // moment: 1 is the buffer before the render, 5 after it.
    struct Recorder : ZEPAudioRenderTarget
    {
        std::vector<float> seen;
        void willRender(ZEPAudioBufferList &b, ZEPAudioBus &, ZEPAudioStreamRenderInfo &) override
        {
            seen.push_back(b.valueAtFrame(0));
        }
        void didRender(ZEPAudioBufferList &b, ZEPAudioBus &, ZEPAudioStreamRenderInfo &) override
        {
            seen.push_back(b.valueAtFrame(0));
        }
    } recorder;
    PullFixture fixture;
    fixture.pullingBus.addPreRenderTarget(&recorder);
    // Adding the same target twice must not lead to two calls, or 1 would be recorded twice.
    fixture.pullingBus.addPreRenderTarget(&recorder);
    fixture.pullingBus.addPostRenderTarget(&recorder);
    // Removing null leaves the registered target in place, as the recorded 5 shows.
    fixture.pullingBus.removePostRenderTarget(nullptr);
    auto buffer = filledBuffer(2, 4, 1.0f);
    ZEPAudioStreamRenderInfo info;
    fixture.pullingBus.render(*buffer, info);
    EXPECT_EQ(recorder.seen, (std::vector<float>{1.0f, 5.0f}));

    // Removed once, the target is gone from the set: only the post-render
    // call is left.
    fixture.pullingBus.removePreRenderTarget(&recorder);
    recorder.seen.clear();
    fixture.pullingBus.render(*buffer, info);
    // Only the count is checked, because the buffer still holds 5 from the first render and the
    // value could not tell a call before from a call after.
    EXPECT_EQ(recorder.seen.size(), 1u);
}

TEST(ZEPAudioGraph, BusCountsRefuseWhileInitialisedAndAboveTheMaximum)
{
    auto processor = ZEPAudioProcessor::make<TestGainProcessor>();
    ZEPErrorRef error;
    EXPECT_FALSE(processor->setNumberOfInputBuses(3, &error));
    EXPECT_EQ(error->code(), ZEPAudioProcessorError::TooManyBuses);
    // A refused change leaves the count as it was.
    EXPECT_EQ(processor->numberOfInputBuses(), 1u);

    processor->setInitialized(true);
    // One is already the current count, yet the call is refused: being initialised matters even
    // when nothing would change.
    EXPECT_FALSE(processor->setNumberOfInputBuses(1, &error));
    EXPECT_EQ(error->code(), ZEPAudioProcessorError::Running);
    processor->setInitialized(false);

    EXPECT_TRUE(processor->setNumberOfInputBuses(0));
    // Without input buses the accessors return null, so callers have to check before using them.
    EXPECT_EQ(processor->inputBus(), nullptr);
    EXPECT_EQ(processor->inputConnection(), nullptr);
}

TEST(ZEPAudioGraph, ProcessorsFromSettings)
{
    ZEPErrorRef error;
    // An empty or unknown class name yields null without setting an error, so callers must test
    // the pointer and not the error.
    EXPECT_EQ(ZEPAudioProcessor::processorWithSettings({{"class", ""}}, &error), nullptr);
    EXPECT_EQ(ZEPAudioProcessor::processorWithSettings({{"class", "NoSuchProcessor"}}, &error), nullptr);
    EXPECT_FALSE(error);

    auto made = ZEPAudioProcessor::processorWithSettings(
        {{"class", "TestGainProcessor"}, {"identifier", "gain"}, {"gain", 0.5}});
    ASSERT_TRUE(made);
    EXPECT_EQ(made->identifier(), QStringLiteral("gain"));
    auto twin = made->copy();
    // The copy carries equal settings but is a separate object.
    EXPECT_EQ(twin->settings(), made->settings());
    EXPECT_NE(twin.get(), made.get());

    const QVariantMap plain = ZEPAudioProcessor::make<ZEPAudioProcessor>()->settings();
    // An identifier that was not set is left out of the dictionary, and the generator below has no
    // channel configurations to store.
    EXPECT_FALSE(plain.contains("identifier"));
    EXPECT_EQ(plain.value("channelConfigurations").toList().size(), 1);
    const QVariantMap generator = ZEPAudioProcessor::make<ConstantGenerator>()->settings();
    EXPECT_FALSE(generator.contains("channelConfigurations"));
    EXPECT_EQ(generator.value("class").toString(), QStringLiteral("ConstantGenerator"));
}

TEST(ZEPAudioGraph, BaseInitialisationFailsWithTheClassNameInTheAction)
{
    auto processor = ZEPAudioProcessor::make<ZEPAudioProcessor>();
    ZEPErrorRef error;
    EXPECT_FALSE(processor->initializeForRender(&error));
    EXPECT_EQ(error->code(), ZEPAudioProcessorError::CannotRender);
    EXPECT_TRUE(error->localizedDescription().contains("ZEPAudioProcessor"));
    // The same error variable is passed again; the different code shows that the second failure
    // replaced the first.
    EXPECT_FALSE(processor->initializeForInput(&error));
    EXPECT_EQ(error->code(), ZEPAudioProcessorError::CannotTakeInput);
}

TEST(ZEPAudioGraph, EmptyDockPassesAudioThroughAndADockedProcessorTakesItsBuses)
{
    auto dock = ZEPAudioProcessor::make<ZEPAudioProcessorDock>();
    PullFixture fixture; // generator feeding `connection`
    ZEPAudioConnection out;
    out.setNumberOfChannels(2);
    out.setMaxFrames(1024);
    // Frees the downstream end of the fixture's connection so that the dock can take it over.
    ZEPAudioStream::disconnectInputBus(&fixture.pullingBus);
    ZEPAudioStream::connectInputBus(dock->inputBus(), &fixture.connection);
    ZEPAudioStream::connectOutputBus(dock->outputBus(), &out);
    ZEPAudioInputBus puller;
    // The chain is now complete: puller, second connection, dock output, dock input, fixture
    // connection, generator.
    ZEPAudioStream::connectInputBus(&puller, &out);
    ZEPAudioStreamRenderInfo info;

    auto buffer = filledBuffer(2, 8, 0.0f);
    puller.render(*buffer, info);
    // Channel 1 is read here, where the generator writes 6; its channel 0 carries 5.
    EXPECT_EQ(buffer->valueAtFrame(3, 1), 6.0f);
    EXPECT_EQ(dock->latency(), 0u);

    auto gain = ZEPAudioProcessor::make<TestGainProcessor>();
    gain->gain = 2.0f;
    // Docking needs no rewiring: the next pull goes through the gain and channel 1 becomes 6 * 2 =
    // 12.
    dock->setProcessor(gain);
    puller.render(*buffer, info);
    EXPECT_EQ(buffer->valueAtFrame(3, 1), 12.0f);
    // The docked processor works on the dock's own bus, which is why the existing connections keep
    // serving it.
    EXPECT_EQ(gain->inputBus(), dock->inputBus());

    // Emptying the dock restores the plain pass-through, so the value returns to 6.
    dock->setProcessor(nullptr);
    puller.render(*buffer, info);
    EXPECT_EQ(buffer->valueAtFrame(3, 1), 6.0f);
}

TEST(ZEPAudioGraph, AutomationListBindsAndAnnouncesItsChanges)
{
    auto processor = ZEPAudioProcessor::make<TestGainProcessor>();
    std::vector<ZEPObservedChange> changes;
    processor->addObserver(QStringLiteral("automations"),
                           [&changes](const ZEPObservedChange &change) { changes.push_back(change); });
    auto first = ZEPAudioAutomation::automationWithClassName({});
    auto second = ZEPAudioAutomation::automationWithClassName({});
    // The indexes pair up with the automations, so the first lands at 0 and the second at 1.
    processor->insertAutomations({first, second}, {0, 1});
    // Removing index 0 unbinds the first automation and moves the second from 1 to 0, where it
    // stays bound.
    processor->removeAutomationsAtIndexes({0});

    EXPECT_EQ(first->processor(), nullptr);
    EXPECT_EQ(second->processor(), processor.get());
    EXPECT_EQ(processor->objectInAutomationsAtIndex(0), second);
    EXPECT_EQ(processor->indexOfObjectInAutomations(second.get()), 0);
    EXPECT_EQ(processor->indexOfObjectInAutomations(first.get()), -1);
    // One change is announced per call, not per automation: inserting two gives a single notice
    // with the indexes 0 and 1.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].kind, ZEPObservedChange::Kind::Insertion);
    EXPECT_EQ(changes[0].indexes, (ZEPIndexes{0, 1}));
    EXPECT_EQ(changes[1].kind, ZEPObservedChange::Kind::Removal);
    EXPECT_EQ(changes[1].indexes, (ZEPIndexes{0}));

    // Settings restore the list from stored dictionaries, bound to the processor.
    auto restored = ZEPAudioProcessor::processorWithSettings(processor->settings());
    // One automation is left to store, as the other was removed above.
    ASSERT_EQ(restored->countOfAutomations(), 1u);
    EXPECT_EQ(restored->objectInAutomationsAtIndex(0)->processor(), restored.get());
}
