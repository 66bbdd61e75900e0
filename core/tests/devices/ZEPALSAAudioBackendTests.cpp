/*
 * Runs the ALSA backend through the audio hardware layer on PCMs defined in a private
 * configuration, so no sound card is needed. A test builds the hardware from PCM names, finds a
 * device by its UID, adds an IO procedure and starts it. The procedure is then called with blocks
 * of samples while the test spins the main loop until an atomic counter has gone far enough. What
 * was played or recorded is compared through raw files. The second fixture replaces the usual
 * sound server PCMs to check which are listed and under what names.
 */
#include "devices/ZEPALSAAudioBackend.h"
#include "devices/ZEPAudioHardware.h"
#include "support/EventLoopWait.h"
#include "support/PrivateALSAConfiguration.h"
#include "support/TestTool.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <thread>
#include <vector>

namespace {

// The channel count and block size that the tests expect of a device nobody has configured, not
// values they set.
constexpr quint32 alsaTestChannels = 2;
constexpr quint32 blockFrames = 512;

// PCMs that need no sound card: "tofile" writes playback to out.raw,
// "fromfile" captures from in.raw. The capture side of "tofile" is plain
// null, since a file plugin writes what it captures into its file too,
// over the playback. "duplex" writes each direction it is opened in to a
// file of its own: what it plays to played.raw, what it records (the null
// plugin's silence) to recorded.raw. The `null` plugin beneath does not
// pace in real time, so these tests check data, never timing.
class ZEPALSAAudioBackendTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The configuration passes in its own folder, so that the PCMs can name files inside it.
        // All four paths go into one arg() call, which replaces the markers in a single pass;
        // chained calls would also replace a marker that occurs in a path.
        configuration = new PrivateALSAConfiguration([](const PrivateALSAConfiguration &folder) {
            return QStringLiteral("pcm.tofile { type asym; capture.pcm null;\n"
                                  "  playback.pcm { type file; slave.pcm null; file \"%1\"; format \"raw\" } }\n"
                                  "pcm.fromfile { type file; slave.pcm null; file \"/dev/null\"; infile \"%2\" }\n"
                                  "pcm.duplex { type asym;\n"
                                  "  playback.pcm { type file; slave.pcm null; file \"%3\"; format \"raw\" }\n"
                                  "  capture.pcm { type file; slave.pcm null; file \"%4\"; format \"raw\" } }\n")
                .arg(folder.path("out.raw"), folder.path("in.raw"), folder.path("played.raw"),
                     folder.path("recorded.raw"))
                .toUtf8();
        });
    }

    static void TearDownTestSuite()
    {
        // Cleared as well as deleted, because path() goes through this pointer and is valid only
        // between set-up and tear-down of the suite.
        delete configuration;
        configuration = nullptr;
    }

    static QString path(const char *name) { return configuration->path(name); }

    // Hardware with the ALSA backend alone, so the devices found are just the PCMs named here that
    // can be opened.
    static std::unique_ptr<ZEPAudioHardware> makeHardware(const QStringList &pcms)
    {
        std::vector<std::unique_ptr<ZEPAudioHardwareBackend>> backends;
        backends.push_back(std::make_unique<ZEPALSAAudioBackend>(pcms, false));
        return std::make_unique<ZEPAudioHardware>(std::move(backends));
    }

    // The identifier of the device with this UID, or kZEPAudioObjectUnknown if none has it;
    // callers check for that before using the device.
    static ZEPAudioObjectID deviceWithUID(ZEPAudioHardware &hardware, const QString &uid)
    {
        QList<ZEPAudioObjectID> devices;
        EXPECT_EQ(hardware.devices(devices), 0);
        for (const ZEPAudioObjectID device : devices) {
            QString found;
            if (hardware.uid(device, found) == kZEPAudioHardwareNoError && found == uid)
                return device;
        }
        return kZEPAudioObjectUnknown;
    }

    // The file's samples as interleaved floats. A file that cannot be opened gives an empty
    // vector, which the callers' size checks turn into a failure.
    static std::vector<float> readFloats(const QString &file)
    {
        QFile raw(file);
        if (!raw.open(QIODevice::ReadOnly))
            return {};
        return TestTool::floats(raw.readAll());
    }

    static inline PrivateALSAConfiguration *configuration = nullptr;
};

TEST_F(ZEPALSAAudioBackendTest, NamedPCMsAreDevicesWithStableIdentifiers)
{
    const auto hardware = makeHardware({QStringLiteral("tofile"), QStringLiteral("nosuchpcm")});
    QList<ZEPAudioObjectID> devices;
    ASSERT_EQ(hardware->devices(devices), kZEPAudioHardwareNoError);
    ASSERT_EQ(devices.size(), 1) << "a PCM that cannot be opened is no device";
    const ZEPAudioObjectID device = devices.first();
    // The identifier is computed from the UID, and the UID from the PCM's name, so a device keeps
    // both from one run to the next.
    EXPECT_EQ(device, ZEPALSAAudioBackend::hashedID(QStringLiteral("alsa:pcm:tofile")));
    EXPECT_GE(device, kZEPAudioBackendHashedIDBase);
    EXPECT_EQ(makeHardware({QStringLiteral("tofile")})->virtualBackend(), nullptr);

    QString uid, name;
    double rate = 0.0;
    quint32 frames = 0, safety = 0;
    QList<quint32> buffers;
    EXPECT_EQ(hardware->uid(device, uid), kZEPAudioHardwareNoError);
    EXPECT_EQ(uid, QStringLiteral("alsa:pcm:tofile"));
    EXPECT_EQ(hardware->name(device, name), kZEPAudioHardwareNoError);
    EXPECT_EQ(name, QStringLiteral("tofile"));
    EXPECT_EQ(hardware->nominalSampleRate(device, rate), kZEPAudioHardwareNoError);
    EXPECT_EQ(rate, 48000.0);
    EXPECT_EQ(hardware->streamConfiguration(device, kZEPAudioObjectPropertyScopeOutput, buffers),
              kZEPAudioHardwareNoError);
    EXPECT_EQ(buffers, QList<quint32>(alsaTestChannels, 1u)) << "one mono buffer per channel";
    EXPECT_EQ(hardware->bufferFrameSize(device, kZEPAudioObjectPropertyScopeOutput, frames), kZEPAudioHardwareNoError);
    EXPECT_EQ(frames, blockFrames);
    EXPECT_EQ(hardware->safetyOffset(device, kZEPAudioObjectPropertyScopeOutput, safety), kZEPAudioHardwareNoError);
    // All periods but one are queued ahead of the block being filled. This is the number of silent
    // frames that the playback test finds at the start of its file.
    EXPECT_EQ(safety, (ZEPALSAAudioBackend::periods - 1) * blockFrames);

    ZEPAudioObjectID defaultOutput = 0;
    // The only device there is becomes the default.
    EXPECT_EQ(hardware->defaultOutputDevice(defaultOutput), kZEPAudioHardwareNoError);
    EXPECT_EQ(defaultOutput, device);
}

TEST_F(ZEPALSAAudioBackendTest, EnvironmentListsPCMNames)
{
    const QByteArray previous = qgetenv("MIROVAN_ALSA_PCMS");
    // The list has spaces around names, an empty entry and a repeated name: names are trimmed, the
    // empty entry is dropped, and the repeat keeps its first place.
    qputenv("MIROVAN_ALSA_PCMS", " tofile,,fromfile , tofile");
    EXPECT_EQ(ZEPALSAAudioBackend::pcmNamesFromEnvironment(),
              (QStringList{QStringLiteral("tofile"), QStringLiteral("fromfile")}));
    qputenv("MIROVAN_ALSA_PCMS", previous);
}

TEST_F(ZEPALSAAudioBackendTest, PlaybackReachesTheFileSampleExactly)
{
    // A file left by an earlier test could otherwise pass for this one's output.
    QFile::remove(path("out.raw"));
    const auto hardware = makeHardware({QStringLiteral("tofile")});
    const ZEPAudioObjectID device = deviceWithUID(*hardware, QStringLiteral("alsa:pcm:tofile"));
    ASSERT_NE(device, 0u);

    // Distinct values per frame and channel, inside (-1, 1).
    constexpr quint32 signalFrames = 8 * blockFrames;
    // The integer part runs from -1000 to 1000, so the samples stay within about 0.977 of zero.
    // Dividing by 1024, a power of two, is exact in float, which lets the file be compared for
    // equality. Frame 0 of channel 1 gives 3 - 1000 = -997, so -997/1024.
    const auto expected = [](quint32 frame, quint32 channel) {
        return float(int((frame * 7 + channel * 3) % 2001) - 1000) / 1024.0f;
    };
    std::atomic<quint32> framesPlayed{0};
    ZEPAudioDeviceIOProcID proc = 0;
    // No use is given here, so the procedure is also called for the capture side, with a null
    // output list.
    ASSERT_EQ(hardware->addIOProc(
                  device,
                  [&](ZEPAudioObjectID, const ZEPAudioTimeStamp &now, const AudioBufferList *, AudioBufferList *out) {
                      if (!out)
                          return kZEPAudioHardwareNoError; // the capture side of the PCM
                      // The sample time counts frames from the start of the device, so each block
                      // finds its own place in the signal without a counter kept between calls.
                      const auto start = quint32(now.mSampleTime);
                      // Each buffer holds one channel, so its bytes divided by the size of a float
                      // are frames.
                      const quint32 frames = out->mBuffers[0].mDataByteSize / sizeof(float);
                      for (quint32 channel = 0; channel < out->mNumberBuffers; ++channel) {
                          auto *data = static_cast<float *>(out->mBuffers[channel].mData);
                          for (quint32 frame = 0; frame < frames; ++frame)
                              data[frame] = start + frame < signalFrames ? expected(start + frame, channel) : 0.0f;
                      }
                      // Stored after the block is filled, as the number of frames produced so far;
                      // the main thread reads nothing else while the device runs.
                      framesPlayed.store(start + frames);
                      return kZEPAudioHardwareNoError;
                  },
                  &proc),
              kZEPAudioHardwareNoError);
    ASSERT_EQ(hardware->startIOProc(device, proc), kZEPAudioHardwareNoError);
    // Goes on for more than two blocks after the signal's 4096 frames, that is beyond frame 5120;
    // those later frames are silence.
    ASSERT_TRUE(spinMainLoopUntil([&] { return framesPlayed.load() > signalFrames + 2 * blockFrames; }));
    ASSERT_EQ(hardware->stopIOProc(device, proc), kZEPAudioHardwareNoError);

    // The file starts with the silence queued ahead (the safety offset).
    quint32 safety = 0;
    EXPECT_EQ(hardware->safetyOffset(device, kZEPAudioObjectPropertyScopeOutput, safety), 0);
    const std::vector<float> written = readFloats(path("out.raw"));
    // Checked before indexing: the file must hold the silence and the whole signal, in samples of
    // both channels.
    ASSERT_GE(written.size(), std::size_t(safety + signalFrames) * alsaTestChannels);
    for (quint32 index = 0; index < safety * alsaTestChannels; ++index)
        ASSERT_EQ(written[index], 0.0f) << "sample " << index;
    for (quint32 frame = 0; frame < signalFrames; ++frame) {
        // The device takes one buffer per channel while the file interleaves them, so frame f of
        // channel c is sample (safety + f) * 2 + c.
        for (quint32 channel = 0; channel < alsaTestChannels; ++channel)
            ASSERT_EQ(written[(safety + frame) * alsaTestChannels + channel], expected(frame, channel))
                << "frame " << frame << " channel " << channel;
    }
}

TEST_F(ZEPALSAAudioBackendTest, CaptureDeliversTheFileSampleExactly)
{
    // Two channels of different sines, made by sox as raw 32-bit float.
    TestTool::execute(QStringLiteral("/usr/bin/sox"), {QStringLiteral("-n"),
                                                       QStringLiteral("-r"),
                                                       QStringLiteral("48000"),
                                                       QStringLiteral("-c"),
                                                       QStringLiteral("2"),
                                                       QStringLiteral("-e"),
                                                       QStringLiteral("floating-point"),
                                                       QStringLiteral("-b"),
                                                       QStringLiteral("32"),
                                                       QStringLiteral("-t"),
                                                       QStringLiteral("raw"),
                                                       path("in.raw"),
                                                       QStringLiteral("synth"),
                                                       QStringLiteral("1"),
                                                       QStringLiteral("sine"),
                                                       QStringLiteral("440"),
                                                       QStringLiteral("sine"),
                                                       QStringLiteral("1000"),
                                                       QStringLiteral("vol"),
                                                       QStringLiteral("0.5")});
    // Ends the test here if running sox was reported as a failure, instead of going on with a
    // missing or old file.
    ASSERT_FALSE(::testing::Test::HasFailure());
    const std::vector<float> source = readFloats(path("in.raw"));
    // One second at 48000 Hz in two channels, far more than the 8192 frames captured below, so the
    // comparison stays inside the source.
    ASSERT_EQ(source.size(), 48000u * alsaTestChannels);

    const auto hardware = makeHardware({QStringLiteral("fromfile")});
    const ZEPAudioObjectID device = deviceWithUID(*hardware, QStringLiteral("alsa:pcm:fromfile"));
    ASSERT_NE(device, 0u);
    constexpr quint32 captureFrames = 16 * blockFrames;
    // Filled with -2, which a sine at half volume never reaches, so a sample that was never
    // written cannot match by chance.
    std::vector<float> captured(std::size_t(captureFrames) * alsaTestChannels, -2.0f);
    std::atomic<quint32> framesCaptured{0};
    ZEPAudioDeviceIOProcID proc = 0;
    ASSERT_EQ(hardware->addIOProc(
                  device,
                  [&](ZEPAudioObjectID, const ZEPAudioTimeStamp &now, const AudioBufferList *in, AudioBufferList *) {
                      // Calls for the playback side carry no input.
                      if (!in)
                          return kZEPAudioHardwareNoError;
                      const auto start = quint32(now.mSampleTime);
                      const quint32 frames = in->mBuffers[0].mDataByteSize / sizeof(float);
                      for (quint32 channel = 0; channel < in->mNumberBuffers; ++channel) {
                          const auto *data = static_cast<const float *>(in->mBuffers[channel].mData);
                          // The device goes on calling after the wanted frames are in, so the
                          // second condition keeps later blocks from writing past the end of
                          // captured.
                          for (quint32 frame = 0; frame < frames && start + frame < captureFrames; ++frame)
                              captured[std::size_t(start + frame) * alsaTestChannels + channel] = data[frame];
                      }
                      // Stored after the samples, so a thread that sees this count also sees the
                      // frames below it in captured, which itself has no lock.
                      framesCaptured.store(start + frames);
                      return kZEPAudioHardwareNoError;
                  },
                  &proc),
              kZEPAudioHardwareNoError);
    ASSERT_EQ(hardware->startIOProc(device, proc), kZEPAudioHardwareNoError);
    ASSERT_TRUE(spinMainLoopUntil([&] { return framesCaptured.load() >= captureFrames; }));
    // Removed while still running, and before the comparison, so that reading captured does not
    // overlap with a call that writes it.
    ASSERT_EQ(hardware->removeIOProc(device, proc), kZEPAudioHardwareNoError);

    for (std::size_t index = 0; index < captured.size(); ++index)
        ASSERT_EQ(captured[index], source[index]) << "sample " << index;
}

// A device opens the directions its running procedures use, as the
// program's input and output heads register them, and no other.
TEST_F(ZEPALSAAudioBackendTest, ADeviceOpensOnlyTheDirectionsItsProceduresUse)
{
    struct Case
    {
        const char *what;
        // One procedure is added and started for each entry.
        QList<ZEPAudioDeviceIOProcUse> procedures;
        // Whether playback, and below it capture, should have run; each is checked both by its
        // file and by its count of blocks.
        bool played;
        bool recorded;
    };
    const Case cases[] = {
        {"an input only", {kZEPAudioDeviceIOProcUsesInput}, false, true},
        {"an output only", {kZEPAudioDeviceIOProcUsesOutput}, true, false},
        {"an input and an output", {kZEPAudioDeviceIOProcUsesInput, kZEPAudioDeviceIOProcUsesOutput}, true, true},
        {"one procedure of both", {kZEPAudioDeviceIOProcUsesBoth}, true, true},
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.what);
        QFile::remove(path("played.raw"));
        QFile::remove(path("recorded.raw"));
        const auto hardware = makeHardware({QStringLiteral("duplex")});
        const ZEPAudioObjectID device = deviceWithUID(*hardware, QStringLiteral("alsa:pcm:duplex"));
        ASSERT_NE(device, 0u);
        // Blocks with input are counted in the first, blocks without in the second. They are
        // declared after the hardware, and the procedures capture them by reference, so every
        // procedure is removed before the pass ends.
        std::atomic<int> blocks[2] = {0, 0};
        QList<ZEPAudioDeviceIOProcID> procs;
        for (const ZEPAudioDeviceIOProcUse use : entry.procedures) {
            ZEPAudioDeviceIOProcID proc = 0;
            ASSERT_EQ(
                hardware->addIOProc(
                    device,
                    [&](ZEPAudioObjectID, const ZEPAudioTimeStamp &, const AudioBufferList *in, AudioBufferList *) {
                        // A procedure that uses both directions is called for each of them
                        // separately: the last case expects calls with input and calls without.
                        blocks[in ? 0 : 1].fetch_add(1);
                        return kZEPAudioHardwareNoError;
                    },
                    &proc, use),
                kZEPAudioHardwareNoError);
            ASSERT_EQ(hardware->startIOProc(device, proc), kZEPAudioHardwareNoError);
            procs.append(proc);
        }
        // Waits for more than eight blocks in each expected direction only; waiting for the other
        // would never end well. Those blocks also give a direction opened by mistake time to leave
        // a file or a count.
        ASSERT_TRUE(spinMainLoopUntil(
            [&] { return (!entry.recorded || blocks[0].load() > 8) && (!entry.played || blocks[1].load() > 8); }));
        for (const ZEPAudioDeviceIOProcID proc : procs)
            ASSERT_EQ(hardware->removeIOProc(device, proc), kZEPAudioHardwareNoError);

        // Both files were removed at the start of the pass, so one that exists now was written by
        // this case.
        EXPECT_EQ(QFile::exists(path("played.raw")), entry.played);
        EXPECT_EQ(QFile::exists(path("recorded.raw")), entry.recorded);
        EXPECT_EQ(blocks[1].load() > 0, entry.played);
        EXPECT_EQ(blocks[0].load() > 0, entry.recorded);
    }
}

// The program's heads on one device start and stop one after the other: the
// device opens a direction when a procedure needs it and closes it when
// none does, while the other direction runs on.
TEST_F(ZEPALSAAudioBackendTest, ADirectionOpensAndClosesWithTheProceduresThatUseIt)
{
    QFile::remove(path("played.raw"));
    const auto hardware = makeHardware({QStringLiteral("duplex")});
    const ZEPAudioObjectID device = deviceWithUID(*hardware, QStringLiteral("alsa:pcm:duplex"));
    ASSERT_NE(device, 0u);
    std::atomic<int> inputBlocks{0}, outputBlocks{0};
    // Adds a procedure without starting it. Each procedure gets a counter of its own, captured by
    // reference, so the counters must outlive the procedures.
    const auto add = [&](ZEPAudioDeviceIOProcUse use, std::atomic<int> &blocks) {
        ZEPAudioDeviceIOProcID proc = 0;
        EXPECT_EQ(
            hardware->addIOProc(
                device,
                [&blocks](ZEPAudioObjectID, const ZEPAudioTimeStamp &, const AudioBufferList *, AudioBufferList *) {
                    blocks.fetch_add(1);
                    return kZEPAudioHardwareNoError;
                },
                &proc, use),
            kZEPAudioHardwareNoError);
        return proc;
    };
    const ZEPAudioDeviceIOProcID input = add(kZEPAudioDeviceIOProcUsesInput, inputBlocks);
    const ZEPAudioDeviceIOProcID output = add(kZEPAudioDeviceIOProcUsesOutput, outputBlocks);
    // Takes the present count and waits for more than eight blocks beyond it, so blocks from
    // before the call do not count as proof that input still runs.
    const auto inputRunsOn = [&] {
        const int seen = inputBlocks.load();
        return spinMainLoopUntil([&] { return inputBlocks.load() > seen + 8; });
    };

    ASSERT_EQ(hardware->startIOProc(device, input), kZEPAudioHardwareNoError);
    ASSERT_TRUE(inputRunsOn());
    // The output procedure is already added at this point, so adding one does not open its
    // direction; starting it does.
    EXPECT_FALSE(QFile::exists(path("played.raw"))) << "recording alone plays nothing";

    ASSERT_EQ(hardware->startIOProc(device, output), kZEPAudioHardwareNoError);
    ASSERT_TRUE(spinMainLoopUntil([&] { return outputBlocks.load() > 8; })) << "the output opens while input runs";
    ASSERT_EQ(hardware->stopIOProc(device, output), kZEPAudioHardwareNoError);
    // Read after the stop. The same size after more than eight further input blocks shows that
    // nothing is written to the output any more.
    const qint64 played = QFileInfo(path("played.raw")).size();
    EXPECT_GT(played, 0);
    ASSERT_TRUE(inputRunsOn()) << "the input runs on without the output";
    EXPECT_EQ(QFileInfo(path("played.raw")).size(), played) << "the output closed with its last procedure";
    // The input procedure is still running when it is removed, the output one is already stopped;
    // removing works in both states.
    ASSERT_EQ(hardware->removeIOProc(device, input), kZEPAudioHardwareNoError);
    ASSERT_EQ(hardware->removeIOProc(device, output), kZEPAudioHardwareNoError);
}

// A refused rate and a refused block size come back as different errors, and an accepted rate is
// what the device then reports.
TEST_F(ZEPALSAAudioBackendTest, RateOutsideTheDeviceRangeIsRefused)
{
    const auto hardware = makeHardware({QStringLiteral("tofile")});
    const ZEPAudioObjectID device = deviceWithUID(*hardware, QStringLiteral("alsa:pcm:tofile"));
    ASSERT_NE(device, 0u);
    EXPECT_EQ(hardware->setNominalSampleRate(device, 1.0), kZEPAudioDeviceUnsupportedFormatError);
    EXPECT_EQ(hardware->setNominalSampleRate(device, 44100.0), kZEPAudioHardwareNoError);
    double rate = 0.0;
    EXPECT_EQ(hardware->nominalSampleRate(device, rate), 0);
    EXPECT_EQ(rate, 44100.0);
    // Three frames is too small a block for the device to take.
    EXPECT_EQ(hardware->setBufferFrameSize(device, kZEPAudioObjectPropertyScopeOutput, 3),
              kZEPAudioHardwareIllegalOperationError);
}

// A private configuration standing in for a desktop's sound server: PCMs on
// the null plugin with name hints, one that cannot be opened ("pulse", on a
// card that does not exist), one whose name is not for audio work, and one
// whose description's first line repeats another's. The descriptions of
// "default" and "sysdefault" name one direction of PCMs that record too,
// as pipewire-alsa's "default" does.
class ZEPALSAHintedPCMsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        configuration = new PrivateALSAConfiguration([](const PrivateALSAConfiguration &) {
            // The "!" makes each definition replace one of the same name from the system's
            // configuration instead of being merged into it, so the result does not depend on what
            // the machine has installed.
            return QByteArray(
                "pcm.!default { type null; hint { show on description \"Test Server Output\n"
                "Playback and capture through the test server\" } }\n"
                "pcm.!sysdefault { type null; hint { show on description \"Test Server Output\nAgain\" } }\n"
                "pcm.!pipewire { type null; hint { show on description \"PipeWire Sound Server\" } }\n"
                "pcm.!pulse { type hw; card 97; hint { show on description \"PulseAudio Sound Server\" } }\n"
                "pcm.!sketch { type null; hint { show on description \"Not for audio work\" } }\n");
        });
    }

    static void TearDownTestSuite()
    {
        delete configuration;
        configuration = nullptr;
    }

    // UID -> name of every device.
    static std::map<QString, QString> listing(ZEPAudioHardware &hardware)
    {
        QList<ZEPAudioObjectID> devices;
        EXPECT_EQ(hardware.devices(devices), 0);
        std::map<QString, QString> names;
        for (const ZEPAudioObjectID device : devices) {
            QString uid, name;
            EXPECT_EQ(hardware.uid(device, uid), 0);
            EXPECT_EQ(hardware.name(device, name), 0);
            // Checked before the name is stored, since the map would silently overwrite the first
            // entry and hide a UID listed twice.
            EXPECT_EQ(names.count(uid), 0u) << uid.toStdString() << " listed twice";
            EXPECT_EQ(device, ZEPALSAAudioBackend::hashedID(uid)) << "identifiers follow the UID";
            names[uid] = name;
        }
        return names;
    }

    static inline PrivateALSAConfiguration *configuration = nullptr;
};

// "pipewire" is both named to the backend and found by its hint, yet must appear once. "default"
// and "sysdefault" share a first line, so the second gets its PCM name in brackets.
TEST_F(ZEPALSAHintedPCMsTest, SoundServerPCMsAreListedOnceByTheirDescriptions)
{
    // Started before the backend exists, so that messages from its first look at the PCMs are
    // caught as well as those from the rescan.
    testing::internal::CaptureStderr();
    auto backend = std::make_unique<ZEPALSAAudioBackend>(QStringList{QStringLiteral("pipewire")}, false, true);
    // Kept because rescan belongs to the backend, whose ownership moves to the hardware below; the
    // pointer is good as long as the hardware lives.
    ZEPALSAAudioBackend *alsa = backend.get();
    std::vector<std::unique_ptr<ZEPAudioHardwareBackend>> backends;
    backends.push_back(std::move(backend));
    ZEPAudioHardware hardware(std::move(backends));
    alsa->rescan();
    // Ends the capture before the checks, so that their own messages reach the terminal.
    const std::string errors = testing::internal::GetCapturedStderr();

    const std::map<QString, QString> names = listing(hardware);
    const std::map<QString, QString> expected{
        {QStringLiteral("alsa:pcm:default"), QStringLiteral("Test Server Device")},
        {QStringLiteral("alsa:pcm:sysdefault"), QStringLiteral("Test Server Device (sysdefault)")},
        {QStringLiteral("alsa:pcm:pipewire"), QStringLiteral("PipeWire Sound Server")},
    };
    EXPECT_EQ(names, expected) << "\"pulse\" cannot open, \"sketch\" is not for audio work; a PCM that records "
                                  "and plays is no \"Output\"";

    const std::string report = "\"pulse\" left out";
    // If the report is missing, the second search starts at npos + 1, which is 0, and finds
    // nothing either: only the first expectation fails.
    const std::size_t first = errors.find(report);
    EXPECT_NE(first, std::string::npos) << errors;
    EXPECT_EQ(errors.find(report, first + 1), std::string::npos) << "reported once, not on every scan";

    // "default" comes after the environment's "pipewire" yet is the default.
    for (const auto getDefault : {&ZEPAudioHardware::defaultInputDevice, &ZEPAudioHardware::defaultOutputDevice}) {
        ZEPAudioObjectID device = 0;
        // Both getters have the same signature, so one loop calls each through a member pointer
        // and expects the same device for input and output.
        EXPECT_EQ((hardware.*getDefault)(device), kZEPAudioHardwareNoError);
        EXPECT_EQ(device, ZEPALSAAudioBackend::hashedID(QStringLiteral("alsa:pcm:default")));
    }
}

TEST(ZEPALSAAudioBackend, AudioWorkPCMNames)
{
    // The part before the colon decides, and as a whole: "sysdefault:CARD=PCH" is accepted like
    // "sysdefault", while "defaults" is not taken for "default". "plughw" is accepted where plain
    // "hw" is not.
    const std::pair<const char *, bool> cases[] = {
        {"default", true},
        {"pipewire", true},
        {"pulse", true},
        {"sysdefault", true},
        {"sysdefault:CARD=PCH", true},
        {"dsnoop:CARD=PCH,DEV=0", true},
        {"dmix:CARD=PCH,DEV=0", true},
        {"plughw:CARD=PCH,DEV=0", true},
        {"hw:CARD=PCH,DEV=0", false},
        {"null", false},
        {"surround51:CARD=PCH,DEV=0", false},
        {"defaults", false},
        {"front:CARD=PCH,DEV=0", false},
    };
    for (const auto &[name, listed] : cases)
        EXPECT_EQ(ZEPALSAAudioBackend::isAudioWorkPCM(QString::fromLatin1(name)), listed) << name;
}

} // namespace
