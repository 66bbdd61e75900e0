#include "platform/ZEPALSAAudioBackend.h"
#include "platform/ZEPAudioHardware.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr quint32 channels = 2;
constexpr quint32 blockFrames = 512;

// PCMs that need no sound card: "tofile" writes playback to out.raw,
// "fromfile" captures from in.raw. The capture side of "tofile" is plain
// null, since a file plugin writes what it captures into its file too,
// over the playback. The `null` plugin beneath does not pace in real
// time, so these tests check data, never timing.
class ZEPALSAAudioBackendTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        const QString config = folder->filePath(QStringLiteral("asound.conf"));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("</usr/share/alsa/alsa.conf>\n"
                                  "pcm.tofile { type asym; capture.pcm null;\n"
                                  "  playback.pcm { type file; slave.pcm null; file \"%1\"; format \"raw\" } }\n"
                                  "pcm.fromfile { type file; slave.pcm null; file \"/dev/null\"; infile \"%2\" }\n")
                       .arg(path("out.raw"), path("in.raw"))
                       .toUtf8());
        file.close();
        previousConfigPath = qgetenv("ALSA_CONFIG_PATH");
        qputenv("ALSA_CONFIG_PATH", config.toUtf8());
    }

    static void TearDownTestSuite()
    {
        if (previousConfigPath.isEmpty())
            qunsetenv("ALSA_CONFIG_PATH");
        else
            qputenv("ALSA_CONFIG_PATH", previousConfigPath);
        delete folder;
        folder = nullptr;
    }

    static QString path(const char *name) { return folder->filePath(QString::fromLatin1(name)); }

    static std::unique_ptr<ZEPAudioHardware> makeHardware(const QStringList &pcms)
    {
        std::vector<std::unique_ptr<ZEPAudioHardwareBackend>> backends;
        backends.push_back(std::make_unique<ZEPALSAAudioBackend>(pcms, false));
        return std::make_unique<ZEPAudioHardware>(std::move(backends));
    }

    static ZEPAudioObjectID deviceWithUID(ZEPAudioHardware &hardware, const QString &uid)
    {
        QList<ZEPAudioObjectID> devices;
        hardware.devices(devices);
        for (const ZEPAudioObjectID device : devices) {
            QString found;
            if (hardware.uid(device, found) == kZEPAudioHardwareNoError && found == uid)
                return device;
        }
        return kZEPAudioObjectUnknown;
    }

    // Waits (bounded) until `done` holds; the guard only ends a hung test.
    static bool waitFor(const std::function<bool()> &done)
    {
        for (int guard = 0; guard < 20000 && !done(); ++guard)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return done();
    }

    static std::vector<float> readFloats(const QString &file)
    {
        QFile raw(file);
        if (!raw.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = raw.readAll();
        std::vector<float> samples(std::size_t(bytes.size()) / sizeof(float));
        std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
        return samples;
    }

    static inline QTemporaryDir *folder = nullptr;
    static inline QByteArray previousConfigPath;
};

TEST_F(ZEPALSAAudioBackendTest, NamedPCMsAreDevicesWithStableIdentifiers)
{
    const auto hardware = makeHardware({QStringLiteral("tofile"), QStringLiteral("nosuchpcm")});
    QList<ZEPAudioObjectID> devices;
    ASSERT_EQ(hardware->devices(devices), kZEPAudioHardwareNoError);
    ASSERT_EQ(devices.size(), 1) << "a PCM that cannot be opened is no device";
    const ZEPAudioObjectID device = devices.first();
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
    EXPECT_EQ(buffers, QList<quint32>(channels, 1u)) << "one mono buffer per channel";
    EXPECT_EQ(hardware->bufferFrameSize(device, kZEPAudioObjectPropertyScopeOutput, frames), kZEPAudioHardwareNoError);
    EXPECT_EQ(frames, blockFrames);
    EXPECT_EQ(hardware->safetyOffset(device, kZEPAudioObjectPropertyScopeOutput, safety), kZEPAudioHardwareNoError);
    EXPECT_EQ(safety, (ZEPALSAAudioBackend::periods - 1) * blockFrames);

    ZEPAudioObjectID defaultOutput = 0;
    EXPECT_EQ(hardware->defaultOutputDevice(defaultOutput), kZEPAudioHardwareNoError);
    EXPECT_EQ(defaultOutput, device);
}

TEST_F(ZEPALSAAudioBackendTest, EnvironmentListsPCMNames)
{
    const QByteArray previous = qgetenv("MIROVAN_ALSA_PCMS");
    qputenv("MIROVAN_ALSA_PCMS", " tofile,,fromfile , tofile");
    EXPECT_EQ(ZEPALSAAudioBackend::pcmNamesFromEnvironment(),
              (QStringList{QStringLiteral("tofile"), QStringLiteral("fromfile")}));
    qputenv("MIROVAN_ALSA_PCMS", previous);
}

TEST_F(ZEPALSAAudioBackendTest, PlaybackReachesTheFileSampleExactly)
{
    QFile::remove(path("out.raw"));
    const auto hardware = makeHardware({QStringLiteral("tofile")});
    const ZEPAudioObjectID device = deviceWithUID(*hardware, QStringLiteral("alsa:pcm:tofile"));
    ASSERT_NE(device, 0u);

    // Distinct values per frame and channel, inside (-1, 1).
    constexpr quint32 signalFrames = 8 * blockFrames;
    const auto expected = [](quint32 frame, quint32 channel) {
        return float(int((frame * 7 + channel * 3) % 2001) - 1000) / 1024.0f;
    };
    std::atomic<quint32> framesPlayed{0};
    ZEPAudioDeviceIOProcID proc = 0;
    ASSERT_EQ(hardware->addIOProc(device,
                                  [&](ZEPAudioObjectID, const ZEPAudioTimeStamp &now, const AudioBufferList *,
                                      AudioBufferList *out) {
                                      if (!out)
                                          return kZEPAudioHardwareNoError;  // the capture side of the PCM
                                      const auto start = quint32(now.mSampleTime);
                                      const quint32 frames = out->mBuffers[0].mDataByteSize / sizeof(float);
                                      for (quint32 channel = 0; channel < out->mNumberBuffers; ++channel) {
                                          auto *data = static_cast<float *>(out->mBuffers[channel].mData);
                                          for (quint32 frame = 0; frame < frames; ++frame)
                                              data[frame] = start + frame < signalFrames ? expected(start + frame, channel)
                                                                                         : 0.0f;
                                      }
                                      framesPlayed.store(start + frames);
                                      return kZEPAudioHardwareNoError;
                                  },
                                  &proc),
              kZEPAudioHardwareNoError);
    ASSERT_EQ(hardware->startIOProc(device, proc), kZEPAudioHardwareNoError);
    ASSERT_TRUE(waitFor([&] { return framesPlayed.load() > signalFrames + 2 * blockFrames; }));
    ASSERT_EQ(hardware->stopIOProc(device, proc), kZEPAudioHardwareNoError);

    // The file starts with the silence queued ahead (the safety offset).
    quint32 safety = 0;
    hardware->safetyOffset(device, kZEPAudioObjectPropertyScopeOutput, safety);
    const std::vector<float> written = readFloats(path("out.raw"));
    ASSERT_GE(written.size(), std::size_t(safety + signalFrames) * channels);
    for (quint32 index = 0; index < safety * channels; ++index)
        ASSERT_EQ(written[index], 0.0f) << "sample " << index;
    for (quint32 frame = 0; frame < signalFrames; ++frame) {
        for (quint32 channel = 0; channel < channels; ++channel)
            ASSERT_EQ(written[(safety + frame) * channels + channel], expected(frame, channel))
                << "frame " << frame << " channel " << channel;
    }
}

TEST_F(ZEPALSAAudioBackendTest, CaptureDeliversTheFileSampleExactly)
{
    // Two channels of different sines, made by sox as raw 32-bit float.
    QProcess sox;
    sox.start(QStringLiteral("/usr/bin/sox"),
              {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
               QStringLiteral("2"), QStringLiteral("-e"), QStringLiteral("floating-point"), QStringLiteral("-b"),
               QStringLiteral("32"), QStringLiteral("-t"), QStringLiteral("raw"), path("in.raw"),
               QStringLiteral("synth"), QStringLiteral("1"), QStringLiteral("sine"), QStringLiteral("440"),
               QStringLiteral("sine"), QStringLiteral("1000"), QStringLiteral("vol"), QStringLiteral("0.5")});
    ASSERT_TRUE(sox.waitForFinished(30000));
    ASSERT_EQ(sox.exitCode(), 0) << sox.readAllStandardError().toStdString();
    const std::vector<float> source = readFloats(path("in.raw"));
    ASSERT_EQ(source.size(), 48000u * channels);

    const auto hardware = makeHardware({QStringLiteral("fromfile")});
    const ZEPAudioObjectID device = deviceWithUID(*hardware, QStringLiteral("alsa:pcm:fromfile"));
    ASSERT_NE(device, 0u);
    constexpr quint32 captureFrames = 16 * blockFrames;
    std::vector<float> captured(std::size_t(captureFrames) * channels, -2.0f);
    std::atomic<quint32> framesCaptured{0};
    ZEPAudioDeviceIOProcID proc = 0;
    ASSERT_EQ(hardware->addIOProc(device,
                                  [&](ZEPAudioObjectID, const ZEPAudioTimeStamp &now, const AudioBufferList *in,
                                      AudioBufferList *) {
                                      if (!in)
                                          return kZEPAudioHardwareNoError;
                                      const auto start = quint32(now.mSampleTime);
                                      const quint32 frames = in->mBuffers[0].mDataByteSize / sizeof(float);
                                      for (quint32 channel = 0; channel < in->mNumberBuffers; ++channel) {
                                          const auto *data = static_cast<const float *>(in->mBuffers[channel].mData);
                                          for (quint32 frame = 0; frame < frames && start + frame < captureFrames; ++frame)
                                              captured[std::size_t(start + frame) * channels + channel] = data[frame];
                                      }
                                      framesCaptured.store(start + frames);
                                      return kZEPAudioHardwareNoError;
                                  },
                                  &proc),
              kZEPAudioHardwareNoError);
    ASSERT_EQ(hardware->startIOProc(device, proc), kZEPAudioHardwareNoError);
    ASSERT_TRUE(waitFor([&] { return framesCaptured.load() >= captureFrames; }));
    ASSERT_EQ(hardware->removeIOProc(device, proc), kZEPAudioHardwareNoError);

    for (std::size_t index = 0; index < captured.size(); ++index)
        ASSERT_EQ(captured[index], source[index]) << "sample " << index;
}

TEST_F(ZEPALSAAudioBackendTest, RateOutsideTheDeviceRangeIsRefused)
{
    const auto hardware = makeHardware({QStringLiteral("tofile")});
    const ZEPAudioObjectID device = deviceWithUID(*hardware, QStringLiteral("alsa:pcm:tofile"));
    ASSERT_NE(device, 0u);
    EXPECT_EQ(hardware->setNominalSampleRate(device, 1.0), kZEPAudioDeviceUnsupportedFormatError);
    EXPECT_EQ(hardware->setNominalSampleRate(device, 44100.0), kZEPAudioHardwareNoError);
    double rate = 0.0;
    hardware->nominalSampleRate(device, rate);
    EXPECT_EQ(rate, 44100.0);
    EXPECT_EQ(hardware->setBufferFrameSize(device, kZEPAudioObjectPropertyScopeOutput, 3), kZEPAudioHardwareIllegalOperationError);
}

} // namespace
