/*
 * Builds audio graphs from nested maps, takes them through initialize, start, stop and
 * uninitialize, and checks the samples that come out. The shared chainDescription() holds two
 * chains with no connection between them: one is pulled by a render head, the other is fed by
 * blocks pushed into an input head. Channel counts come from the heads during initialize, so that
 * has to run before a test reads a connection's format or renders. The heads are driven by hand,
 * which lets a test check the result as soon as the call returns.
 */
#include "support/AllocationCounter.h"
#include "support/GraphDescriptions.h"
#include "support/OfflineHeads.h"
#include "support/TestProcessors.h"

#include "audio/ZEPAudioBufferList.h"
#include "graph/ZEPAudioConnection.h"
#include "graph/ZEPAudioStream.h"

#include <gtest/gtest.h>

// An input head whose stop fails (and which stays running), as a device
// head's would when its device refused.
class StopRefusingInputHead : public OfflineInputHead
{
    ZEP_PROCESSOR_CLASS(StopRefusingInputHead)

public:
    bool stop(ZEPErrorRef *error) override
    {
        // The base class's stop is not called, so the head's running state stays as it was, and
        // the failure carries the processor's Running code.
        return ZEPAudioProcessorError::report(error, ZEPAudioProcessorError::Running, "ZEPAudioStream_action_stopping");
    }
};

// Descriptions name classes by string, so the class needs registering before a stream can build it
// from "StopRefusingInputHead".
ZEP_REGISTER_PROCESSOR(StopRefusingInputHead)

namespace {

// generator -> gain -> render head; input head -> sink.
QVariantMap chainDescription()
{
    // The order of the processors matters: one test replaces entry 3, the input head, by index.
    // The two gains differ, 4 on the render side and 2 on the input side, so a sample shows which
    // chain it went through.
    return {
        {"processors",
         QVariantList{processorEntry("ConstantGenerator", "generator", {{"value", 0.5}}),
                      processorEntry("TestGainProcessor", "gain", {{"gain", 4.0}}),
                      processorEntry("OfflineRenderHead", "output", {{"isRenderHead", true}, {"numberOfChannels", 2}}),
                      processorEntry("OfflineInputHead", "input", {{"isInputHead", true}, {"numberOfChannels", 1}}),
                      processorEntry("TestGainProcessor", "inputGain", {{"gain", 2.0}}),
                      processorEntry("TestSinkProcessor", "sink")}},
        {"connections", QVariantList{connectionEntry("generatorToGain", "generator", "gain"),
                                     connectionEntry("gainToOutput", "gain", "output"),
                                     connectionEntry("inputToGain", "input", "inputGain"),
                                     connectionEntry("gainToSink", "inputGain", "sink")}},
    };
}

} // namespace

// Each row must give a null stream together with a filled error. In the last row TestGainProcessor
// refuses three input buses, and that error keeps the processor's own domain instead of being
// turned into a stream error.
TEST(ZEPAudioStream, BrokenDescriptionsFailAndLeaveNothing)
{
    struct Case
    {
        const char *why;
        QVariantMap description;
        qint64 code;
        const char *domain;
        // Text the localized description has to contain; for an unknown class or bus it is the
        // name that could not be found.
        const char *inAction;
    } cases[] = {
        {"empty description", {}, ZEPAudioStreamError::NoDescription, "ZEPAudioStreamErrorDomain", ""},
        {"empty class",
         {{"processors", QVariantList{QVariantMap{{"class", ""}}}}},
         ZEPAudioStreamError::NoProcessorClassName,
         "ZEPAudioStreamErrorDomain",
         ""},
        {"unknown class",
         {{"processors", QVariantList{processorEntry("NoSuchThing", "x")}}},
         ZEPAudioStreamError::UnknownProcessorClass,
         "ZEPAudioStreamErrorDomain",
         "NoSuchThing"},
        {"unknown bus",
         {{"processors", QVariantList{processorEntry("TestGainProcessor", "a")}},
          {"connections", QVariantList{connectionEntry("c", "a", "nowhere")}}},
         ZEPAudioStreamError::UnknownProcessorOrBus,
         "ZEPAudioStreamErrorDomain",
         "nowhere"},
        {"bus used twice",
         {{"processors",
           QVariantList{processorEntry("TestGainProcessor", "a"), processorEntry("TestGainProcessor", "b")}},
          {"connections", QVariantList{connectionEntry("c1", "a", "b"), connectionEntry("c2", "", "b")}}},
         ZEPAudioStreamError::BusConnectedAlready,
         "ZEPAudioStreamErrorDomain",
         "b"},
        {"too many buses for the class",
         {{"processors",
           QVariantList{processorEntry("TestGainProcessor", "a",
                                       {{"inputBuses", QVariantList{QVariantMap{}, QVariantMap{}, QVariantMap{}}}})}}},
         ZEPAudioProcessorError::TooManyBuses,
         "ZEPAudioProcessorErrorDomain",
         ""},
    };
    for (const auto &c : cases) {
        ZEPErrorRef error;
        EXPECT_EQ(ZEPAudioStream::streamWithDescription(c.description, &error), nullptr) << c.why;
        ASSERT_TRUE(error) << c.why;
        EXPECT_EQ(error->code(), c.code) << c.why;
        EXPECT_EQ(error->domain(), QString::fromLatin1(c.domain)) << c.why;
        EXPECT_TRUE(error->localizedDescription().contains(QString::fromLatin1(c.inAction))) << c.why;
    }
}

// A connection end may name a bus or a processor. "aOut" is the identifier of a's output bus,
// while "b" is a processor and stands for its input bus.
TEST(ZEPAudioStream, BuildsConnectionsByProcessorOrBusIdentifier)
{
    auto stream = ZEPAudioStream::streamWithDescription({
        {"processors",
         QVariantList{processorEntry("TestGainProcessor", "a",
                                     {{"outputBuses", QVariantList{QVariantMap{{"identifier", "aOut"}}}}}),
                      processorEntry("TestGainProcessor", "b")}},
        {"connections", QVariantList{connectionEntry("ab", "aOut", "b"), connectionEntry("loose", "", "")}},
    });
    ASSERT_TRUE(stream);
    ZEPAudioConnection *ab = stream->connectionWithIdentifier("ab");
    EXPECT_EQ(ab->outputBus(), stream->processorWithIdentifier("a")->outputBus());
    EXPECT_EQ(ab->inputBus(), stream->processorWithIdentifier("b")->inputBus());
    EXPECT_EQ(stream->outputBusWithIdentifier("aOut"), stream->processorWithIdentifier("a")->outputBus());
    EXPECT_EQ(stream->countOfConnections(), 2u);
    // A connection tied to nothing is still created and counted, with null at both ends.
    ZEPAudioConnection *loose = stream->connectionWithIdentifier("loose");
    EXPECT_EQ(loose->inputBus(), nullptr);
    EXPECT_EQ(loose->outputBus(), nullptr);
    EXPECT_EQ(stream->processorWithIdentifier("a")->stream(), stream.get());

    // A description with only unrelated keys builds an empty stream.
    auto empty = ZEPAudioStream::streamWithDescription({{"comment", "nothing"}});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->countOfProcessors(), 0u);
}

// Naming another head moves the flag from the current one: one input head
// and one render head at a time, and none once cleared.
TEST(ZEPAudioStream, HeadsAreReassignedOneAtATime)
{
    QVariantMap description = chainDescription();
    // toList() returns a copy, so the longer list has to be inserted into the description again
    // before it has any effect.
    QVariantList processors = description.value("processors").toList();
    processors.append(processorEntry("OfflineInputHead", "spareInput", {{"numberOfChannels", 1}}));
    processors.append(processorEntry("OfflineRenderHead", "spareOutput", {{"numberOfChannels", 2}}));
    description.insert("processors", processors);
    auto stream = ZEPAudioStream::streamWithDescription(description);
    ASSERT_TRUE(stream);
    const auto head = [&](const char *identifier) {
        return dynamic_cast<ZEPHeadAudioProcessor *>(stream->processorWithIdentifier(identifier));
    };
    ASSERT_TRUE(head("input") && head("output") && head("spareInput") && head("spareOutput"));
    EXPECT_EQ(stream->inputHeadProcessor(), head("input"));
    EXPECT_EQ(stream->renderHeadProcessor(), head("output"));

    stream->setInputHeadProcessor(head("spareInput"));
    stream->setRenderHeadProcessor(head("spareOutput"));
    EXPECT_EQ(stream->inputHeadProcessor(), head("spareInput"));
    EXPECT_EQ(stream->renderHeadProcessor(), head("spareOutput"));
    // The former heads are still found in the stream; only their flags were cleared.
    EXPECT_FALSE(head("input")->isInputHead());
    EXPECT_FALSE(head("output")->isRenderHead());

    stream->setInputHeadProcessor(nullptr);
    stream->setRenderHeadProcessor(nullptr);
    EXPECT_EQ(stream->inputHeadProcessor(), nullptr);
    EXPECT_EQ(stream->renderHeadProcessor(), nullptr);
}

// Walks one stream through its states: start needs a prior initialize, and a running stream
// refuses both initialize and reset with Running.
TEST(ZEPAudioStream, LifeCycleRefusals)
{
    auto stream = ZEPAudioStream::streamWithDescription(chainDescription());
    ASSERT_TRUE(stream);
    ZEPErrorRef error;
    EXPECT_FALSE(stream->start(&error));
    EXPECT_EQ(error->code(), ZEPAudioStreamError::NotPrepared);
    ASSERT_TRUE(stream->initialize(&error));
    ASSERT_TRUE(stream->start(&error));
    EXPECT_TRUE(stream->isRunning());
    EXPECT_FALSE(stream->initialize(&error));
    EXPECT_EQ(error->code(), ZEPAudioStreamError::Running);
    EXPECT_FALSE(stream->reset(&error));
    EXPECT_EQ(error->code(), ZEPAudioStreamError::Running);
    // Unlike initialize and reset, uninitialize is accepted while running and stops the stream
    // itself.
    ASSERT_TRUE(stream->uninitialize(&error));
    EXPECT_FALSE(stream->isRunning());
    // The formats set up by initialize are gone again, so each connection is back to 0 for rate,
    // channels and frames.
    for (const auto &c : stream->connections()) {
        EXPECT_EQ(c->sampleRate(), 0.0);
        EXPECT_EQ(c->numberOfChannels(), 0u);
        EXPECT_EQ(c->maxFrames(), 0u);
    }

    // A graph without heads can be initialised; the missing head is only reported by start.
    auto headless =
        ZEPAudioStream::streamWithDescription({{"processors", QVariantList{processorEntry("TestGainProcessor", "a")}}});
    ASSERT_TRUE(headless->initialize());
    EXPECT_FALSE(headless->start(&error));
    EXPECT_EQ(error->code(), ZEPAudioStreamError::NoInputOrOutput);
}

// A head that cannot stop does not keep the other one running: the render
// head would go on pulling a graph about to be rebuilt. The stop fails with
// the refusing head's error.
TEST(ZEPAudioStream, StopStopsTheRenderHeadWhenTheInputHeadRefuses)
{
    QVariantMap description = chainDescription();
    QVariantList processors = description.value("processors").toList();
    // Entry 3 is the input head. The replacement keeps the identifier "input", so the inputToGain
    // connection still finds it.
    processors[3] = processorEntry("StopRefusingInputHead", "input", {{"isInputHead", true}, {"numberOfChannels", 1}});
    description.insert("processors", processors);
    auto stream = ZEPAudioStream::streamWithDescription(description);
    ASSERT_TRUE(stream);
    ASSERT_TRUE(stream->initialize());
    ASSERT_TRUE(stream->start());

    ZEPErrorRef error;
    EXPECT_FALSE(stream->stop(&error));
    ASSERT_TRUE(error);
    // The processor domain shows that the head's own error was passed on rather than replaced with
    // a stream error.
    EXPECT_EQ(error->domain(), QStringLiteral("ZEPAudioProcessorErrorDomain"));
    EXPECT_TRUE(stream->inputHeadProcessor()->isRunning());
    EXPECT_FALSE(stream->renderHeadProcessor()->isRunning());
}

TEST(ZEPAudioStream, RendersAndPushesOfflineWithFormatsFromTheHeads)
{
    auto stream = ZEPAudioStream::streamWithDescription(chainDescription());
    ASSERT_TRUE(stream->initialize());
    ASSERT_TRUE(stream->start());
    // Neither connection touches a head, so their formats have come through a gain processor: 2
    // channels travel upstream from the render head, 1 channel downstream from the input head.
    EXPECT_EQ(stream->connectionWithIdentifier("generatorToGain")->numberOfChannels(), 2u);
    EXPECT_EQ(stream->connectionWithIdentifier("gainToSink")->numberOfChannels(), 1u);

    auto *output = static_cast<OfflineRenderHead *>(stream->renderHeadProcessor());
    ZEPAudioBufferList &block = output->renderBlock(256);
    EXPECT_EQ(block.valueAtFrame(255, 0), 2.0f); // 0.5 x 4
    EXPECT_EQ(block.valueAtFrame(0, 1), 6.0f); // (0.5 + 1) x 4
    EXPECT_EQ(output->info().sampleTime(), 256);

    auto *input = static_cast<OfflineInputHead *>(stream->inputHeadProcessor());
    auto pushed = ZEPAudioBufferList::create(1, 64);
    pushed->setValue(3.0f, 0);
    input->pushBlock(*pushed);
    auto *sink = static_cast<TestSinkProcessor *>(stream->processorWithIdentifier("sink"));
    // One pushed block runs through the gain into the sink at once: 3.0 x 2 gives 6.0, and the
    // sink holds one entry for the one push.
    EXPECT_EQ(sink->firstSamples, std::vector<float>{6.0f});
}

TEST(ZEPAudioStream, RenderCyclesAllocateNothing)
{
    auto stream = ZEPAudioStream::streamWithDescription(chainDescription());
    ASSERT_TRUE(stream->initialize());
    ASSERT_TRUE(stream->start());
    auto *output = static_cast<OfflineRenderHead *>(stream->renderHeadProcessor());
    output->renderBlock(512); // the first cycle may touch lazily made state
    AllocationCounter counter;
    // Even rounds render 37 frames and odd ones 512, so a buffer resized to fit each block would
    // show up in the count.
    for (int i = 0; i < 200; ++i)
        output->renderBlock(i % 2 ? 512 : 37);
    EXPECT_EQ(counter.count(), 0u);
}

// Initialisation goes upstream from the render head and sets a processor up again for each path
// that reaches it. "mix" is reached once, from "out"; "upstream" is reached through m0 and through
// m1, hence 2. Setting up for render therefore has to bear being repeated.
TEST(ZEPAudioStream, ForkIsInitialisedOncePerPath)
{
    // "upstream" feeds both input buses of "mix" through its two outputs.
    auto stream = ZEPAudioStream::streamWithDescription({
        {"processors",
         QVariantList{processorEntry("OfflineRenderHead", "out", {{"isRenderHead", true}}),
                      processorEntry("TestGainProcessor", "mix",
                                     {{"inputBuses", QVariantList{QVariantMap{{"identifier", "m0"}},
                                                                  QVariantMap{{"identifier", "m1"}}}}}),
                      processorEntry("TestGainProcessor", "upstream",
                                     {{"outputBuses", QVariantList{QVariantMap{{"identifier", "u0"}},
                                                                   QVariantMap{{"identifier", "u1"}}}}})}},
        {"connections", QVariantList{connectionEntry("a", "mix", "out"), connectionEntry("b", "u0", "m0"),
                                     connectionEntry("c", "u1", "m1")}},
    });
    ASSERT_TRUE(stream);
    ASSERT_TRUE(stream->initialize());
    EXPECT_EQ(static_cast<TestGainProcessor *>(stream->processorWithIdentifier("upstream"))->renderInitializations, 2);
    EXPECT_EQ(static_cast<TestGainProcessor *>(stream->processorWithIdentifier("mix"))->renderInitializations, 1);
    EXPECT_TRUE(stream->isInitialized());
}

TEST(ZEPAudioStream, AllocationCounterSeesNewAndQtAllocations)
{
    // Guards the zero-allocation tests against a counter that sees nothing.
    if (!AllocationCounter::available())
        GTEST_SKIP() << "no allocation counting in sanitizer builds";
    // The volatile pointer makes the stored address observable, so the compiler may not drop the
    // unused allocation.
    static int *volatile kept = nullptr;
    AllocationCounter counter;
    kept = new int(1);
    // Read before the string exists, so the first figure covers the new alone. One new has to
    // count as 1 even if it gets its memory through malloc.
    const std::size_t afterNew = counter.count();
    // Qt takes string storage from malloc rather than operator new, so the counter has to watch
    // both; 100 characters need one block and bring the total to 2.
    QString text(100, QLatin1Char('x'));
    EXPECT_EQ(afterNew, 1u);
    EXPECT_EQ(counter.count(), 2u);
    delete kept;
}
