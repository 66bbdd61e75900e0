/*
 * Checks how a hardware audio processor ties a stream to a device, using virtual devices. Small
 * processors generate recognisable samples or record what arrives, and maps describe the streams
 * that connect them to the device heads. Some tests hand buffers straight to a head, while others
 * tick a manual clock or let the devices run on their own. A sample rate change passes through two
 * stages, first the listener thread and then the main queue, so tests wait for the listeners
 * before they drain the queue. Counters in the generator and in a notification observer show how
 * often the graph was prepared, rendered and told of a change.
 */
#include "support/EventLoopWait.h"
#include "support/GraphDescriptions.h"
#include "support/TestProcessors.h"
#include "support/VirtualDevices.h"

#include "devices/ZEPAudioIOProcList.h"
#include "devices/ZEPOSXHardwareAudioProcessor.h"
#include "foundation/dispatch/ZEPMainQueue.h"
#include "foundation/observation/ZEPNotificationCenter.h"
#include "graph/ZEPAudioConnection.h"
#include "graph/ZEPAudioGenerator.h"
#include "graph/ZEPAudioStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

// Fills channel c, frame f with 1000 c + f + 1 and remembers the last block.
class HeadTimeRampGenerator : public ZEPAudioGenerator
{
    ZEP_PROCESSOR_CLASS(HeadTimeRampGenerator)

public:
    // Gives each sample a value that names its place: channel 2, frame 5 is 2006. Values of
    // different channels stay apart for blocks of up to 1000 frames, and none is zero, so a sample
    // that was never written shows up. The sums here are small whole numbers, which a float holds
    // exactly, so tests can compare with equality.
    static float value(quint64 channel, quint64 frame) { return float(1000 * channel + frame + 1); }

    bool initializeForRender(ZEPErrorRef *) override
    {
        // Counts each preparation of the graph, so a test can tell a rebuild from a stream that
        // was left alone.
        ++initializations;
        return true;
    }
    void render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &, ZEPAudioStreamRenderInfo &info) override
    {
        ++renders;
        // Keeps the time and size the head asked for, which lets tests check the request itself as
        // well as the samples.
        lastSampleTime = info.sampleTime();
        lastFrames = buffer.frames();
        for (quint64 channel = 0; channel < buffer.numberOfChannels(); ++channel)
            for (quint64 frame = 0; frame < buffer.frames(); ++frame)
                buffer.channel(channel)[frame] = value(channel, frame);
    }

    // The two counters are atomic because a device thread may render while a test reads them. The
    // two fields after them are plain, so read them only when no render can be under way, as after
    // a block the test drove itself.
    std::atomic<int> initializations{0};
    std::atomic<int> renders{0};
    // Starts at -1, a value no test expects, so a render that never happened is not taken for one
    // at time 0.
    qint64 lastSampleTime = -1;
    quint64 lastFrames = 0;
};

// A generator that cannot render above 48 kHz (its failure carries an error).
class RateLimitedGenerator : public ZEPAudioGenerator
{
    ZEP_PROCESSOR_CLASS(RateLimitedGenerator)

public:
    bool initializeForRender(ZEPErrorRef *error) override
    {
        // The rate comes from the connection, so the answer can change from one preparation to the
        // next: 48000 passes, and 96000 after a rate change is refused. Without a connection there
        // is no rate to judge and preparation succeeds.
        const ZEPAudioConnection *connection = outputConnection();
        if (connection && connection->sampleRate() > 48000.0)
            return ZEPAudioProcessorError::reportWithAction(error, 7,
                                                            QStringLiteral("Preparing the limited generator"));
        return true;
    }
    void render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &, ZEPAudioStreamRenderInfo &) override
    {
        // Writes silence, as this generator matters only for whether it can be prepared.
        buffer.clear();
    }
};

// Keeps a copy of the last block pushed into it.
class RecordingSink : public ZEPAudioProcessor
{
    ZEP_PROCESSOR_CLASS(RecordingSink)

public:
    bool initializeForInput(ZEPErrorRef *) override { return true; }
    void input(ZEPAudioBufferList &buffer, ZEPAudioInputBus &, ZEPAudioStreamRenderInfo &info) override
    {
        sampleTime = info.sampleTime();
        // Empties every channel before copying, so nothing of a longer or wider earlier block
        // survives. The sizes afterwards are exactly those of the last block, which is how a test
        // sees that a block was cut.
        channels.assign(buffer.numberOfChannels(), {});
        for (quint64 channel = 0; channel < buffer.numberOfChannels(); ++channel)
            channels[channel].assign(buffer.channel(channel), buffer.channel(channel) + buffer.frames());
    }

    qint64 sampleTime = -1;
    std::vector<std::vector<float>> channels;
};

// Stream descriptions name their processors by class name, so these classes must be registered
// before a description can use them.
ZEP_REGISTER_PROCESSOR(HeadTimeRampGenerator)
ZEP_REGISTER_PROCESSOR(RateLimitedGenerator)
ZEP_REGISTER_PROCESSOR(RecordingSink)

namespace {

const QString didChange = QStringLiteral("ZEPOSXHardwareAudioProcessorAudioDeviceDidChange");
const QString rateChanged = QStringLiteral("ZEPAudioDeviceSampleRateChanged");

// <generator> "ramp" -> gain -> device render head "output".
QVariantMap renderDescription(const char *generatorClass = "HeadTimeRampGenerator")
{
    // The identifiers given here are the ones the tests later use to look up each processor, so
    // renaming one means changing those lookups too. The generator's class is a parameter so that
    // a test can put in one that refuses a rate.
    return {
        {"processors", QVariantList{processorEntry(generatorClass, "ramp"), processorEntry("TestGainProcessor", "gain"),
                                    processorEntry("ZEPHardwareAudioProcessor", "output", {{"isRenderHead", true}})}},
        {"connections", QVariantList{connectionEntry("rampToGain", "ramp", "gain"),
                                     connectionEntry("gainToOutput", "gain", "output")}},
    };
}

std::shared_ptr<ZEPAudioStream> renderStream()
{
    // The stream comes back uninitialised and its head has no device yet. A test that wants a
    // particular device must set it before initialising, because an initialised head refuses
    // another one.
    return ZEPAudioStream::streamWithDescription(renderDescription());
}

// A stream that keeps the errors it is asked to show.
class PresentingStream : public ZEPAudioStream
{
public:
    void presentError(const ZEPErrorRef &error) const override { shown.push_back(error); }
    // Mutable because presentError is const. Nothing guards the list, so tests read it after
    // draining the main queue, where the failing restart runs.
    mutable std::vector<ZEPErrorRef> shown;
};

// device input head "input" -> sink.
std::shared_ptr<ZEPAudioStream> inputStream()
{
    return ZEPAudioStream::streamWithDescription({
        {"processors", QVariantList{processorEntry("ZEPHardwareAudioProcessor", "input", {{"isInputHead", true}}),
                                    processorEntry("RecordingSink", "sink")}},
        {"connections", QVariantList{connectionEntry("inputToSink", "input", "sink")}},
    });
}

ZEPOSXHardwareAudioProcessor *head(const ZEPAudioStream &stream, const char *identifier)
{
    return processorIn<ZEPOSXHardwareAudioProcessor>(stream, identifier);
}

// Counts posts of one notification; remembers the last object's device.
struct NotificationCount
{
    // The callback captures this object's address, so the object has to stay where it was built
    // for as long as it observes. Posts made before it was built are not counted.
    explicit NotificationCount(const QString &name)
        : observation(ZEPNotificationCenter::defaultCenter().observe(name, nullptr, [this](const ZEPNotification &n) {
              // The cast is unchecked: use this only for notifications whose object, when there is
              // one, is a ZEPAudioDevice. A post without an object leaves the last device as it
              // was.
              if (n.object)
                  deviceID = static_cast<const ZEPAudioDevice *>(n.object)->deviceID();
              // Runs before the count goes up, so whoever sees the new count also sees what onPost
              // recorded.
              if (onPost)
                  onPost();
              ++posts;
          }))
    {
    }
    std::atomic<int> posts{0};
    std::atomic<ZEPAudioObjectID> deviceID{0};
    std::function<void()> onPost;
    // Must stay the last member. Members are built in order and destroyed in reverse, so the
    // counters and onPost exist before the first post can arrive and until the observation has
    // ended.
    ZEPObservation observation;
};

} // namespace

TEST(ZEPOSXHardwareAudioProcessor, BothNamesMakeTheDeviceHead)
{
    for (const char *name : {"ZEPHardwareAudioProcessor", "ZEPOSXHardwareAudioProcessor"}) {
        // Asks for the processor by class name, as a description does. Both names must lead to the
        // same class, and its own className is the longer one whichever was asked for.
        auto made = ZEPAudioProcessor::processorWithSettings({{"class", name}, {"isRenderHead", true}});
        auto *deviceHead = dynamic_cast<ZEPOSXHardwareAudioProcessor *>(made.get());
        ASSERT_NE(deviceHead, nullptr) << name;
        EXPECT_EQ(deviceHead->className(), QStringLiteral("ZEPOSXHardwareAudioProcessor"));
        EXPECT_TRUE(deviceHead->isRenderHead()) << "settings reach the head made in its place";
        EXPECT_FALSE(deviceHead->isInputHead());
        // Making a head opens no device; it gets one from setDevice or, failing that, when it is
        // initialised.
        EXPECT_EQ(deviceHead->device(), nullptr);
    }
}

TEST(ZEPOSXHardwareAudioProcessor, RenderAddsHeadChannelsOntoInterleavedPlatformBuffers)
{
    ScopedVirtualAudioDevice device(virtualDeviceConfiguration("test:out4", 0, 4));
    auto stream = renderStream();
    // The device is set before the stream is initialised because the head takes its format from
    // it, as the four channels checked below show.
    ASSERT_TRUE(head(*stream, "output")->setDevice(device.device()));
    ZEPErrorRef error;
    ASSERT_TRUE(stream->initialize(&error)) << error->description().toStdString();
    const ZEPAudioConnection *format = head(*stream, "output")->inputConnection();
    EXPECT_EQ(format->sampleRate(), 48000.0);
    EXPECT_EQ(format->numberOfChannels(), 4u);
    EXPECT_EQ(format->maxFrames(), 512u);

    // Every platform sample starts at 7, so "added" and "untouched" show.
    const float fill = 7.0f;
    struct Case
    {
        const char *why;
        std::vector<quint32> channelsPerBuffer;
        quint32 frames;
    } cases[] = {
        {"two stereo buffers take channels 0-1 and 2-3", {2, 2}, 512},
        {"an empty buffer is skipped, channels count on", {1, 0, 3}, 512},
        {"platform channels beyond the head's stay untouched", {2, 2, 2}, 512},
        {"a short platform block renders only its frames", {4}, 100},
    };
    for (const Case &c : cases) {
        // Take the buffers {1, 0, 3}: head channel 0 goes to the first buffer, the second holds
        // nothing, and channels 1 to 3 interleave in the third. Head channel 3 at frame 2 then
        // lands at index 2 * 3 + 2 = 8 of that buffer, and the sample there is 7 + 3003 = 3010.
        PlatformBuffers platform(c.channelsPerBuffer, c.frames, fill);
        // Called directly, with the stream initialised but not started, so the render is finished
        // when the call returns and the plain fields of the generator can be read.
        head(*stream, "output")->renderAudioToBuffer(platform.list(), ZEPAudioTimeStampAt(0.0, 0));
        EXPECT_EQ(processorIn<HeadTimeRampGenerator>(*stream, "ramp")->lastFrames, c.frames) << c.why;
        // Counts on across the buffers instead of starting again in each, since the head's
        // channels are spread over the whole list.
        quint64 headChannel = 0;
        std::size_t index = 0;
        for (const quint32 stride : c.channelsPerBuffer) {
            const std::vector<float> &samples = platform.samples(index++);
            for (quint32 channel = 0; channel < stride; ++channel, ++headChannel) {
                for (quint32 frame = 0; frame < c.frames; ++frame) {
                    // With {2, 2, 2} the last buffer would be head channels 4 and 5, which a
                    // four-channel head lacks, so its samples must still be 7.
                    const float expected =
                        fill + (headChannel < 4 ? HeadTimeRampGenerator::value(headChannel, frame) : 0.0f);
                    ASSERT_EQ(samples[frame * stride + channel], expected)
                        << c.why << ": head channel " << headChannel << " frame " << frame;
                }
            }
        }
    }
}

TEST(ZEPOSXHardwareAudioProcessor, TimeStampsGiveTheInfoTimesTruncatedTowardZero)
{
    ScopedVirtualAudioDevice device(virtualDeviceConfiguration("test:time", 0, 1));
    auto stream = renderStream();
    EXPECT_TRUE(head(*stream, "output")->setDevice(device.device()));
    ASSERT_TRUE(stream->initialize());
    // The negative times tell truncation from rounding down, which would give -1 for -0.5 and -4
    // for -3.7. The whole number 1024 must come through unchanged.
    const struct
    {
        double sampleTime;
        qint64 expected;
    } cases[] = {{7.9, 7}, {-0.5, 0}, {-3.7, -3}, {1024.0, 1024}};
    for (const auto &c : cases) {
        PlatformBuffers platform({1}, 16);
        head(*stream, "output")->renderAudioToBuffer(platform.list(), ZEPAudioTimeStampAt(c.sampleTime, 123456789));
        EXPECT_EQ(processorIn<HeadTimeRampGenerator>(*stream, "ramp")->lastSampleTime, c.expected) << c.sampleTime;
        // The host time is passed on as it is, and it can be read from the head after the render.
        EXPECT_EQ(head(*stream, "output")->info().hostTime(), 123456789u);
    }
}

TEST(ZEPOSXHardwareAudioProcessor, InputGathersPlatformChannelsWithinBothSides)
{
    ScopedVirtualAudioDevice device(virtualDeviceConfiguration("test:in2", 2, 0));
    auto stream = inputStream();
    EXPECT_TRUE(head(*stream, "input")->setDevice(device.device()));
    ASSERT_TRUE(stream->initialize());
    const ZEPAudioConnection *format = head(*stream, "input")->outputConnection();
    EXPECT_EQ(format->numberOfChannels(), 2u);
    EXPECT_EQ(format->maxFrames(), 512u);

    // Frames offered and frames expected differ only in the last case: the head's buffer holds
    // 512, so of 600 frames the first 512 arrive and the other 88 are dropped.
    struct Case
    {
        const char *why;
        std::vector<quint32> channelsPerBuffer;
        quint32 frames;
        quint64 expectedFrames;
    } cases[] = {
        {"mono buffers in order", {1, 1}, 64, 64},
        {"interleaved channels; the third has no head channel", {3}, 64, 64},
        {"a platform block longer than the head's buffer is cut", {2}, 600, 512},
    };
    for (const Case &c : cases) {
        PlatformBuffers platform(c.channelsPerBuffer, c.frames);
        quint64 platformChannel = 0;
        std::size_t index = 0;
        for (const quint32 stride : c.channelsPerBuffer) {
            std::vector<float> &samples = platform.samples(index++);
            // Numbers the channels across all buffers, as the head does. Two mono buffers
            // therefore carry the values from 1 and from 1001, just like one stereo buffer, and
            // the third channel of {3} carries values from 2001 that must not reach the sink.
            for (quint32 channel = 0; channel < stride; ++channel, ++platformChannel)
                for (quint32 frame = 0; frame < c.frames; ++frame)
                    samples[frame * stride + channel] = HeadTimeRampGenerator::value(platformChannel, frame);
        }
        // The head passes the block down its connection before this call returns, so the sink can
        // be read at once.
        head(*stream, "input")->inputWithBuffer(platform.list(), ZEPAudioTimeStampAt(2048.0, 0));
        const RecordingSink *sink = processorIn<RecordingSink>(*stream, "sink");
        EXPECT_EQ(sink->sampleTime, 2048) << c.why;
        // The sink sees the head's two channels whatever the layout of the platform's buffers.
        ASSERT_EQ(sink->channels.size(), 2u) << c.why;
        for (quint64 channel = 0; channel < 2; ++channel) {
            ASSERT_EQ(sink->channels[channel].size(), c.expectedFrames) << c.why;
            for (quint64 frame = 0; frame < c.expectedFrames; ++frame)
                ASSERT_EQ(sink->channels[channel][frame], HeadTimeRampGenerator::value(channel, frame))
                    << c.why << ": channel " << channel << " frame " << frame;
        }
    }
}

TEST(ZEPOSXHardwareAudioProcessor, DeviceChoiceWhileInitialisedAndTheDefault)
{
    ScopedVirtualAudioDevice first(virtualDeviceConfiguration("test:first", 0, 2));
    ScopedVirtualAudioDevice second(virtualDeviceConfiguration("test:second", 0, 2));
    // Observes before the first setDevice so that this choice is counted too. It also hears the
    // second stream's head further down, which is why the count there goes from 1 to 2.
    NotificationCount changes(didChange);

    auto stream = renderStream();
    ZEPOSXHardwareAudioProcessor *output = head(*stream, "output");
    ASSERT_TRUE(output->setDevice(first.device()));
    EXPECT_EQ(changes.posts.load(), 1);
    ASSERT_TRUE(stream->initialize());

    // The device is looked up again by its ID. Setting it succeeds although the head is
    // initialised, and posts nothing.
    EXPECT_TRUE(output->setDevice(ZEPAudioDevice::deviceWithID(first.id()))) << "the same device is no change";
    ZEPErrorRef error;
    // The stream is initialised but was never started. Being initialised is enough for the head to
    // refuse another device, even though the error code is called Running.
    EXPECT_FALSE(output->setDevice(second.device(), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), QStringLiteral("ZEPAudioProcessorErrorDomain"));
    EXPECT_EQ(error->code(), ZEPAudioProcessorError::Running);
    EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("Changing the audio device")));
    // A refused change leaves the old device in place and posts nothing.
    EXPECT_EQ(output->device()->deviceID(), first.id());
    EXPECT_EQ(changes.posts.load(), 1);

    // A head without a device opens the default and keeps it.
    auto defaultStream = renderStream();
    ZEPOSXHardwareAudioProcessor *defaultHead = head(*defaultStream, "output");
    // Nobody chose a device for this head, so initialising picks the default output, which counts
    // as a change and is posted.
    ASSERT_TRUE(defaultStream->initialize());
    EXPECT_EQ(changes.posts.load(), 2);
    ASSERT_TRUE(defaultHead->device());
    EXPECT_EQ(defaultHead->device()->deviceID(), ZEPAudioDevice::defaultOutputDevice()->deviceID());
    ASSERT_TRUE(defaultStream->uninitialize());
    EXPECT_TRUE(defaultHead->device());
}

TEST(ZEPOSXHardwareAudioProcessor, StartAndStopRunTheProcedureOnceAndRepeatHarmlessly)
{
    // With a manual clock the blocks come only from tick, so the exact render counts below cannot
    // vary with timing.
    ManualClockScope clock;
    ASSERT_TRUE(clock.isManual());
    ScopedVirtualAudioDevice device(virtualDeviceConfiguration("test:startstop", 0, 2));
    auto stream = renderStream();
    ZEPOSXHardwareAudioProcessor *output = head(*stream, "output");
    EXPECT_TRUE(output->setDevice(device.device()));
    ASSERT_TRUE(stream->initialize());
    HeadTimeRampGenerator *ramp = processorIn<HeadTimeRampGenerator>(*stream, "ramp");

    EXPECT_TRUE(output->start());
    // A second start must not register or run the procedure twice, or the three ticks below would
    // render six times.
    EXPECT_TRUE(output->start());
    EXPECT_TRUE(output->isRunning());
    // Each tick is one block of 512 frames and the first starts at 0, so the third starts at 2 *
    // 512 = 1024.
    clock.tick(3);
    EXPECT_EQ(ramp->renders.load(), 3);
    EXPECT_EQ(ramp->lastSampleTime, 1024) << "the device's sample time";
    EXPECT_TRUE(output->stop());
    EXPECT_TRUE(output->stop());
    EXPECT_FALSE(output->isRunning());
    clock.tick();
    EXPECT_EQ(ramp->renders.load(), 3);
}

TEST(ZEPOSXHardwareAudioProcessor, FailedInitialisationLeavesNothingRegistered)
{
    ManualClockScope clock;
    ASSERT_TRUE(clock.isManual());
    ZEPAudioHardware &hardware = ZEPAudioHardware::shared();

    // A device that went away.
    ZEPAudioDeviceRef gone;
    {
        // The device lives only as long as this scope. The reference kept in gone outlives it and
        // names a device the hardware no longer has.
        ScopedVirtualAudioDevice device(virtualDeviceConfiguration("test:gone", 0, 2));
        gone = device.device();
    }
    auto stream = renderStream();
    // Choosing a vanished device is accepted; the failure comes when the stream is initialised and
    // the head tries to use it.
    EXPECT_TRUE(head(*stream, "output")->setDevice(gone));
    ZEPErrorRef error;
    EXPECT_FALSE(stream->initialize(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), QStringLiteral("ZEPOSXHardwareAudioProcessorErrorDomain"));
    EXPECT_EQ(error->code(), ZEPOSXHardwareAudioProcessorError::DeviceUnavailable);
    EXPECT_TRUE(
        error->localizedDescription().startsWith(QStringLiteral("Preparing ZEPOSXHardwareAudioProcessor to play")))
        << error->description().toStdString();

    // A device whose procedure slots are all taken.
    ScopedVirtualAudioDevice device(virtualDeviceConfiguration("test:full", 0, 2));
    const auto idle = [](ZEPAudioObjectID, const ZEPAudioTimeStamp &, const AudioBufferList *, AudioBufferList *) {
        return kZEPAudioHardwareNoError;
    };
    std::vector<ZEPAudioDeviceIOProcID> others(ZEPAudioIOProcList::capacity);
    // Fills every slot of the device, so that the head's own registration is the one that fails.
    for (ZEPAudioDeviceIOProcID &proc : others)
        ASSERT_EQ(hardware.addIOProc(device.id(), idle, &proc), kZEPAudioHardwareNoError);
    stream = renderStream();
    EXPECT_TRUE(head(*stream, "output")->setDevice(device.device()));
    // Clears the first error, so the checks below can only be met by the second failure.
    error.reset();
    EXPECT_FALSE(stream->initialize(&error));
    ASSERT_TRUE(error);
    // This error comes from the device layer, unlike the one above, which the head reports itself.
    // The localized description still names the step that failed.
    EXPECT_EQ(error->domain(), QStringLiteral("ZEPAudioDeviceErrorDomain"));
    EXPECT_EQ(error->code(), kZEPAudioHardwareIllegalOperationError);
    EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("Connecting to the audio device")));

    // With one slot free the head takes it, runs once per block, and gives
    // it back when uninitialised.
    ASSERT_EQ(hardware.removeIOProc(device.id(), others.back()), kZEPAudioHardwareNoError);
    // The same stream that just failed is used again, which shows that a failed initialisation can
    // be repeated once its cause is gone.
    ASSERT_TRUE(stream->initialize());
    ASSERT_TRUE(stream->start());
    clock.tick();
    // Exactly one render per tick: a procedure left over from the failed attempt would have added
    // another.
    EXPECT_EQ(processorIn<HeadTimeRampGenerator>(*stream, "ramp")->renders.load(), 1);
    ASSERT_TRUE(stream->uninitialize());
    // The device is full again only if uninitialising gave the slot back. The new identifier
    // replaces the removed one in the list, so the loop below removes every procedure that is
    // still registered.
    EXPECT_EQ(hardware.addIOProc(device.id(), idle, &others.back()), kZEPAudioHardwareNoError);
    for (ZEPAudioDeviceIOProcID proc : others)
        EXPECT_EQ(hardware.removeIOProc(device.id(), proc), 0);
}

TEST(ZEPOSXHardwareAudioProcessor, RateChangeRestartsTheStreamThenPostsTheDevice)
{
    ManualClockScope clock;
    ASSERT_TRUE(clock.isManual());
    // The restart must bring back the state it found: a running stream runs again, while a stopped
    // one is rebuilt but stays stopped.
    for (const bool running : {true, false}) {
        ScopedVirtualAudioDevice device(virtualDeviceConfiguration(running ? "test:rate1" : "test:rate2", 0, 2));
        auto stream = renderStream();
        ZEPOSXHardwareAudioProcessor *output = head(*stream, "output");
        EXPECT_TRUE(output->setDevice(device.device()));
        ASSERT_TRUE(stream->initialize());
        if (running) {
            ASSERT_TRUE(stream->start());
        }
        HeadTimeRampGenerator *ramp = processorIn<HeadTimeRampGenerator>(*stream, "ramp");

        NotificationCount posted(rateChanged);
        std::atomic<int> initializationsWhenPosted{0};
        std::atomic<bool> runningWhenPosted{false};
        std::atomic<bool> postedOnMain{false};
        // Takes its readings during the post itself. Looking only after the queue has drained
        // could not show whether the restart came before the post.
        posted.onPost = [&] {
            initializationsWhenPosted = ramp->initializations.load();
            runningWhenPosted = output->isRunning();
            postedOnMain = ZEPMainQueue::isMainThread();
        };
        ASSERT_TRUE(device.device()->setSampleRate(96000.0));
        // After this wait the listeners have heard the change, but the main queue has not run yet.
        // The count of 1 on the next line therefore shows that the restart was only queued.
        ZEPAudioHardware::shared().waitForListeners();
        EXPECT_EQ(ramp->initializations.load(), 1) << "the listener thread leaves the graph alone";
        ASSERT_TRUE(runMainQueueUntilDrained());

        EXPECT_EQ(posted.posts.load(), 1) << running;
        EXPECT_TRUE(postedOnMain.load()) << "restarted and posted on the main thread";
        EXPECT_EQ(posted.deviceID.load(), device.id()) << running;
        // One preparation from the test's own initialise and one from the restart make 2.
        EXPECT_EQ(initializationsWhenPosted.load(), 2) << "re-initialised before the post";
        EXPECT_EQ(runningWhenPosted.load(), running);
        EXPECT_TRUE(stream->isInitialized());
        EXPECT_EQ(output->inputConnection()->sampleRate(), 96000.0) << "the graph takes the new rate";
    }

    // Opened by hand, the head is not initialised in a stream's eyes: the
    // change is only posted.
    ScopedVirtualAudioDevice device(virtualDeviceConfiguration("test:rate3", 0, 2));
    auto stream = renderStream();
    ZEPOSXHardwareAudioProcessor *output = head(*stream, "output");
    EXPECT_TRUE(output->setDevice(device.device()));
    // Initialises the head itself and not the stream, so the generator is never prepared.
    ASSERT_TRUE(output->initializeForRender());
    NotificationCount posted(rateChanged);
    ASSERT_TRUE(device.device()->setSampleRate(44100.0));
    ZEPAudioHardware::shared().waitForListeners();
    ASSERT_TRUE(runMainQueueUntilDrained());
    EXPECT_EQ(posted.posts.load(), 1);
    EXPECT_EQ(processorIn<HeadTimeRampGenerator>(*stream, "ramp")->initializations.load(), 0);
    // The device now runs at 44100, but without a restart the connection keeps the 48000 it was
    // opened with.
    EXPECT_EQ(output->inputConnection()->sampleRate(), 48000.0);
    EXPECT_TRUE(output->uninitialize());
}

// Rate changes arrive on the listener thread while this thread rebuilds,
// with the devices' clock threads rendering meanwhile; their restarts wait
// for the main queue. The end state must be consistent (run under
// ThreadSanitizer for races).
TEST(ZEPOSXHardwareAudioProcessor, RateChangesDuringRebuildsAreSerialised)
{
    ScopedVirtualAudioDevice device(virtualDeviceConfiguration("test:rebuild", 0, 2, 64));
    auto stream = renderStream();
    ZEPOSXHardwareAudioProcessor *output = head(*stream, "output");
    EXPECT_TRUE(output->setDevice(device.device()));
    ASSERT_TRUE(stream->initialize());
    ASSERT_TRUE(stream->start());

    constexpr int rounds = 20;
    std::thread rateChanger([&] {
        ZEPAudioDeviceRef changer = device.device();
        // Even rounds set 44100 and odd rounds 48000, so every call is a real change. The last
        // round is 19, which leaves the device at 48000.
        for (int round = 0; round < rounds; ++round)
            EXPECT_TRUE(changer->setSampleRate(round % 2 ? 48000.0 : 44100.0));
    });
    for (int round = 0; round < rounds; ++round) {
        // Held over all four steps, so that nothing else that takes this mutex finds the stream
        // half rebuilt. It is released after each round and is not held while the main queue is
        // drained below.
        const std::lock_guard control(*stream->controlMutex());
        ASSERT_TRUE(stream->stop());
        ASSERT_TRUE(stream->uninitialize());
        ASSERT_TRUE(stream->initialize());
        ASSERT_TRUE(stream->start());
    }
    // The order matters: first no more changes are made, then the listeners finish hearing them,
    // then the restarts they queued run. Checking earlier could find a restart still pending.
    rateChanger.join();
    ZEPAudioHardware::shared().waitForListeners();
    ASSERT_TRUE(runMainQueueUntilDrained());

    const std::lock_guard control(*stream->controlMutex());
    EXPECT_TRUE(stream->isInitialized());
    EXPECT_TRUE(stream->isRunning());
    // Compares with the device's current rate, because the graph must end up with the last change
    // however the rebuilds and changes interleaved.
    EXPECT_EQ(output->inputConnection()->sampleRate(), device.device()->sampleRate());
}

// A restart that fails is shown once through the stream and leaves the
// graph stopped, not half running; the change is still posted.
TEST(ZEPOSXHardwareAudioProcessor, FailedRestartIsShownAndLeavesTheStreamStopped)
{
    const struct
    {
        const char *why;
        const char *generator;
        bool deviceGoesFirst;
        const char *domain;
    } cases[] = {
        {"the device went away before the restart ran", "HeadTimeRampGenerator", true,
         "ZEPOSXHardwareAudioProcessorErrorDomain"},
        {"a processor refuses the new rate", "RateLimitedGenerator", false, "ZEPAudioProcessorErrorDomain"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // Held in an optional so that one case can remove the device in the middle of the test.
        auto device =
            std::make_optional<ScopedVirtualAudioDevice>(virtualDeviceConfiguration("test:failedRestart", 0, 2));
        // Built directly and then given its description, since streamWithDescription would not
        // make this subclass.
        auto stream = std::make_shared<PresentingStream>();
        ASSERT_TRUE(stream->initWithDescription(renderDescription(c.generator)));
        ASSERT_TRUE(head(*stream, "output")->setDevice(device->device()));
        ASSERT_TRUE(stream->initialize());
        ASSERT_TRUE(stream->start());

        NotificationCount posted(rateChanged);
        ASSERT_TRUE(device->device()->setSampleRate(96000.0));
        // The change has to be heard, and its restart queued, before the device is removed. The
        // restart then meets a missing device when the main queue runs it.
        ZEPAudioHardware::shared().waitForListeners();
        if (c.deviceGoesFirst)
            device.reset();
        ASSERT_TRUE(runMainQueueUntilDrained());

        // One failed restart shows one error, with no second one from stopping or cleaning up.
        ASSERT_EQ(stream->shown.size(), 1u);
        EXPECT_EQ(stream->shown[0]->domain(), QString::fromLatin1(c.domain))
            << stream->shown[0]->description().toStdString();
        EXPECT_FALSE(stream->isRunning());
        EXPECT_FALSE(stream->isInitialized());
        EXPECT_EQ(posted.posts.load(), 1);
    }
}

// A restart still on its way when the stream is gone does nothing.
TEST(ZEPOSXHardwareAudioProcessor, RestartArrivingAfterTheStreamIsGoneDoesNothing)
{
    ScopedVirtualAudioDevice device(virtualDeviceConfiguration("test:lateRestart", 0, 2));
    auto stream = std::make_shared<PresentingStream>();
    ASSERT_TRUE(stream->initWithDescription(renderDescription()));
    ASSERT_TRUE(head(*stream, "output")->setDevice(device.device()));
    ASSERT_TRUE(stream->initialize());
    ASSERT_TRUE(stream->start());
    NotificationCount posted(rateChanged);
    ASSERT_TRUE(device.device()->setSampleRate(44100.0));
    ZEPAudioHardware::shared().waitForListeners();
    // Drops the test's reference while the restart is still queued, so the work that runs next
    // must cope without the stream.
    stream.reset();
    ASSERT_TRUE(runMainQueueUntilDrained());
    EXPECT_EQ(posted.posts.load(), 1) << "the change is still told";
}

namespace {

// Device input head "input" -> sink, and "ramp" -> gain -> device render
// head "output": a stream with both heads.
QVariantMap twoHeadDescription()
{
    // The lists read from the map are copies, so the extended ones have to be inserted again to
    // take effect.
    QVariantMap description = renderDescription();
    QVariantList processors = description.value("processors").toList();
    processors << processorEntry("ZEPHardwareAudioProcessor", "input", {{"isInputHead", true}})
               << processorEntry("RecordingSink", "sink");
    QVariantList connections = description.value("connections").toList();
    connections << connectionEntry("inputToSink", "input", "sink");
    description.insert("processors", processors);
    description.insert("connections", connections);
    return description;
}

} // namespace

// The device layer fails a stop only when the procedure is gone: its
// device went away, or no longer knows it (a device that came back under
// its identifier never had it). Such a stop succeeds, the head counts as
// stopped, and the stream's other head stops too, so a rebuild can take
// the device back.
TEST(ZEPOSXHardwareAudioProcessor, StopOfAProcedureThatWentWithItsDeviceSucceeds)
{
    ManualClockScope clock;
    ASSERT_TRUE(clock.isManual());
    ZEPAudioHardware &hardware = ZEPAudioHardware::shared();
    const auto idle = [](ZEPAudioObjectID, const ZEPAudioTimeStamp &, const AudioBufferList *, AudioBufferList *) {
        return kZEPAudioHardwareNoError;
    };
    for (const bool deviceGoes : {true, false}) {
        SCOPED_TRACE(deviceGoes ? "the input device goes" : "the input device no longer knows the procedure");
        // An optional, so that this device can go while the output device stays.
        std::optional<ScopedVirtualAudioDevice> in(virtualDeviceConfiguration("test:stop-in", 2, 0));
        ScopedVirtualAudioDevice out(virtualDeviceConfiguration("test:stop-out", 0, 2));
        auto stream = ZEPAudioStream::streamWithDescription(twoHeadDescription());
        ASSERT_TRUE(stream);
        ASSERT_TRUE(head(*stream, "input")->setDevice(in->device()));
        ASSERT_TRUE(head(*stream, "output")->setDevice(out.device()));
        // Procedure identifiers are handed out in turn: the input head's is
        // the one after this probe's (the input side initialises first).
        const ZEPAudioObjectID inID = in->id();
        // A procedure that does nothing, added only to learn the next identifier: if the probe
        // gets 5, the input head gets 6. Nothing else may add a procedure between this and the
        // initialisation, or the removal below would hit the wrong one.
        ZEPAudioDeviceIOProcID probe = 0;
        ASSERT_EQ(hardware.addIOProc(inID, idle, &probe), kZEPAudioHardwareNoError);
        ASSERT_TRUE(stream->initialize());
        ASSERT_TRUE(stream->start());
        if (deviceGoes) {
            in.reset();
        } else {
            // Takes the head's procedure away without telling the head, which still believes it is
            // running when the stream is stopped.
            ASSERT_EQ(hardware.removeIOProc(inID, probe + 1), kZEPAudioHardwareNoError);
            ASSERT_EQ(hardware.removeIOProc(inID, probe), kZEPAudioHardwareNoError);
        }

        ZEPErrorRef error;
        EXPECT_TRUE(stream->stop(&error)) << (error ? error->description().toStdString() : "");
        EXPECT_FALSE(head(*stream, "input")->isRunning());
        EXPECT_FALSE(head(*stream, "output")->isRunning());
        // Read after the stop, so the tick that follows shows whether the output head's procedure
        // still runs, beyond what isRunning reports.
        const int renders = processorIn<HeadTimeRampGenerator>(*stream, "ramp")->renders.load();
        clock.tick();
        EXPECT_EQ(processorIn<HeadTimeRampGenerator>(*stream, "ramp")->renders.load(), renders);
        EXPECT_TRUE(stream->uninitialize());
    }
}

// Rate changes that reach the main queue together rebuild the stream once:
// the restart already queued reads the rate when it runs and serves the
// later changes (and the other head's hearing of the same one). Every
// change is still told, by each head that heard it. A change after the
// restart ran gets a restart of its own.
TEST(ZEPOSXHardwareAudioProcessor, RateChangesArrivingTogetherRebuildOnce)
{
    ManualClockScope clock;
    ASSERT_TRUE(clock.isManual());
    ScopedVirtualAudioDevice device(virtualDeviceConfiguration("test:together", 2, 2));
    auto stream = ZEPAudioStream::streamWithDescription(twoHeadDescription());
    ASSERT_TRUE(stream);
    ASSERT_TRUE(head(*stream, "input")->setDevice(device.device()));
    ASSERT_TRUE(head(*stream, "output")->setDevice(device.device()));
    ASSERT_TRUE(stream->initialize());
    ASSERT_TRUE(stream->start());
    HeadTimeRampGenerator *ramp = processorIn<HeadTimeRampGenerator>(*stream, "ramp");
    NotificationCount posted(rateChanged);

    // All cases share one running stream and follow on from each other's rate. Each rate differs
    // from the one before it, also across cases, so every call is a real change.
    const struct
    {
        const char *why;
        std::vector<std::vector<double>> batches; // the main queue runs after each batch
        int rebuilds;
    } cases[] = {
        {"one change, heard by both heads", {{96000.0}}, 1},
        {"three changes before the main queue runs", {{44100.0, 48000.0, 96000.0}}, 1},
        {"two changes with the main queue run between them", {{44100.0}, {48000.0}}, 2},
    };
    for (const auto &c : cases) {
        // The counters run on through all cases, so each case is judged by how far they moved.
        const int initializations = ramp->initializations.load();
        const int posts = posted.posts.load();
        int changes = 0;
        double rate = 0.0;
        for (const auto &batch : c.batches) {
            for (const double next : batch) {
                ASSERT_TRUE(device.device()->setSampleRate(next));
                rate = next;
                ++changes;
            }
            // Stands after the inner loop, so that all changes of a batch are queued before the
            // main queue runs. Draining after each change would give every one its own rebuild.
            ZEPAudioHardware::shared().waitForListeners();
            ASSERT_TRUE(runMainQueueUntilDrained());
        }
        EXPECT_EQ(ramp->initializations.load() - initializations, c.rebuilds) << c.why;
        // Both heads use the same device and each posts what it hears. The case with three changes
        // therefore expects 6 posts but only 1 rebuild, and the case with two batches 4 posts and
        // 2 rebuilds.
        EXPECT_EQ(posted.posts.load() - posts, 2 * changes) << c.why << ": each head tells each change";
        // However many changes one restart serves, both sides of the graph must end at the last
        // rate set, 96000 in the case with three.
        EXPECT_EQ(head(*stream, "output")->inputConnection()->sampleRate(), rate) << c.why;
        EXPECT_EQ(head(*stream, "input")->outputConnection()->sampleRate(), rate) << c.why;
        EXPECT_TRUE(stream->isRunning()) << c.why;
    }
    ASSERT_TRUE(stream->stop());
}
