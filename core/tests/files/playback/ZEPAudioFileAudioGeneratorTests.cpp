#include "files/playback/ZEPAudioFileAudioGenerator.h"

#include "graph/ZEPConductorAudioProcessor.h"
#include "graph/ZEPConductorLandmark.h"
#include "support/AllocationCounter.h"
#include "support/PlaybackFixture.h"
#include "support/TestTool.h"

#include <gtest/gtest.h>

namespace {

using Role = ZEPAudioFileAudioGenerator::Role;

struct BufferLayout
{
    quint64 location;
    quint64 length;
    Role role;
};

void expectLayout(const ZEPAudioFileAudioGenerator &generator, const std::array<BufferLayout, 3> &layout,
                  const char *why)
{
    for (quint64 i = 0; i < 3; ++i) {
        const auto *buffer = generator.playbackBufferAtIndex(i);
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->range().location, layout[i].location) << why << ", buffer " << i;
        EXPECT_EQ(buffer->range().length, layout[i].length) << why << ", buffer " << i;
        EXPECT_EQ(buffer->role(), layout[i].role) << why << ", buffer " << i;
    }
}

// Whether the block holds the file's frames from `first` on, channel by
// channel; a count of mismatches, so a failure says how far off it is.
quint64 mismatchesOfFile(const ZEPAudioBufferList &block, quint64 first)
{
    quint64 wrong = 0;
    for (quint64 c = 0; c < block.numberOfChannels(); ++c)
        for (quint64 f = 0; f < block.frames(); ++f)
            wrong += block.valueAtFrame(f, c) != PlaybackFixture::expectedSample(first + f, c);
    return wrong;
}

} // namespace

// With 1-second buffers at 44.1 kHz (F = 44100): the buffers around the
// prepared frame, all three loaded by the disk thread.
TEST(ZEPAudioFileAudioGenerator, PreparingLaysTheBuffersOutAroundTheFrame)
{
    PlaybackFixture fixture;
    fixture.play(fixture.writeFile("ramp.wav", 200000));
    EXPECT_EQ(fixture.generator->playbackBufferLength(), 1.0); // a local file
    struct Case
    {
        quint64 frame;
        std::array<BufferLayout, 3> layout;
        quint64 current;
    } cases[] = {
        {0, {{{0, 44100, Role::Current}, {44100, 44100, Role::Next}, {88200, 44100, Role::Previous}}}, 0},
        {100000, {{{55900, 44100, Role::Previous}, {100000, 44100, Role::Current}, {144100, 44100, Role::Next}}}, 1},
        {44100, {{{0, 44100, Role::Previous}, {44100, 44100, Role::Current}, {88200, 44100, Role::Next}}}, 1},
    };
    for (const auto &c : cases) {
        fixture.generator->prepareForPlaybackFromFrame(c.frame);
        expectLayout(*fixture.generator, c.layout, "prepared");
        EXPECT_EQ(fixture.generator->playbackBufferForRole(Role::Current),
                  fixture.generator->playbackBufferAtIndex(c.current));
        ASSERT_TRUE(fixture.waitForLoads());
        for (quint64 i = 0; i < 3; ++i) {
            const auto *buffer = fixture.generator->playbackBufferAtIndex(i);
            EXPECT_EQ(mismatchesOfFile(buffer->audio(), buffer->range().location), 0u) << c.frame << " buffer " << i;
        }
    }
    fixture.generator->prepareForPlaybackFromLocation(100000 / 44100.0);
    EXPECT_EQ(fixture.generator->playbackBufferForRole(Role::Current)->range().location, 100000u);
    EXPECT_EQ(fixture.generator->playbackBufferForFrame(56000), fixture.generator->playbackBufferAtIndex(0));
    EXPECT_EQ(fixture.generator->playbackBufferForFrame(188200), nullptr);
}

// Playing through the file forward and back, with the disk thread given
// time between blocks: every block is the file's, across every rotation.
TEST(ZEPAudioFileAudioGenerator, PlaysTheFileAcrossRotationsBothWays)
{
    PlaybackFixture fixture(2);
    fixture.play(fixture.writeFile("stereo.wav", 200000, 2));
    fixture.generator->prepareForPlaybackFromFrame(0);
    ASSERT_TRUE(fixture.waitForLoads());
    quint64 frame = 0;
    for (; frame + 512 <= 150000; frame += 512) {
        ASSERT_EQ(mismatchesOfFile(fixture.render(qint64(frame)), frame), 0u) << "forward at " << frame;
        ASSERT_TRUE(fixture.waitForLoads());
        if (frame == 44032) // the block that crossed into the second buffer
            expectLayout(*fixture.generator,
                         {{{0, 44100, Role::Previous}, {44100, 44100, Role::Current}, {88200, 44100, Role::Next}}},
                         "after crossing 44100");
    }
    EXPECT_EQ(fixture.generator->playbackBufferForRole(Role::Current)->range().location, 132300u);
    fixture.info.setReverse(true);
    for (; frame >= 512; frame -= 512) {
        ASSERT_EQ(mismatchesOfFile(fixture.render(qint64(frame - 512)), frame - 512), 0u) << "backward at " << frame;
        ASSERT_TRUE(fixture.waitForLoads());
    }
    EXPECT_EQ(fixture.generator->playbackBufferForRole(Role::Current)->range().location, 0u);
}

// A render whose position lies in no buffer lays them out as a
// preparation would, queues all three and plays silence until loaded.
TEST(ZEPAudioFileAudioGenerator, AnUnpreparedRenderIsSilentUntilItsBufferLoads)
{
    PlaybackFixture fixture;
    fixture.play(fixture.writeFile("ramp.wav", 100000));
    // Until a load completes nothing is played; the disk thread may be
    // quicker than the check, so only the layout is certain.
    fixture.render(1000);
    expectLayout(*fixture.generator,
                 {{{0, 44100, Role::Current}, {44100, 44100, Role::Next}, {88200, 44100, Role::Previous}}},
                 "laid out by the render");
    ASSERT_TRUE(fixture.waitForLoads());
    EXPECT_EQ(mismatchesOfFile(fixture.render(1000), 1000), 0u);
}

// Frames past the end, and before the start, are silent; a block that
// runs past the end holds the file up to its end.
TEST(ZEPAudioFileAudioGenerator, FramesOutsideTheFileAreSilent)
{
    PlaybackFixture fixture;
    fixture.play(fixture.writeFile("short.wav", 1000));
    fixture.generator->prepareForPlaybackFromFrame(0);
    ASSERT_TRUE(fixture.waitForLoads());
    const ZEPAudioBufferList &tail = fixture.render(800);
    for (quint64 f = 0; f < 512; ++f)
        ASSERT_EQ(tail.valueAtFrame(f), 800 + f < 1000 ? PlaybackFixture::expectedSample(800 + f) : 0.0f) << f;
    EXPECT_EQ(fixture.render(1000).magnitude(), 0.0f);
    const ZEPAudioBufferList &head = fixture.render(-100);
    for (quint64 f = 0; f < 512; ++f)
        ASSERT_EQ(head.valueAtFrame(f), f < 100 ? 0.0f : PlaybackFixture::expectedSample(f - 100)) << f;
}

// A running conductor that drives the render with a jump landmark at 1.5 s
// to 0.25 s: entering the stretch holding 1.5 s, the recycled buffer is
// given the stretch the transport jumps to.
TEST(ZEPAudioFileAudioGenerator, PrefetchFollowsTheConductorsJumps)
{
    for (bool driven : {true, false}) {
        PlaybackFixture fixture;
        fixture.play(fixture.writeFile("ramp.wav", 200000));
        auto conductor = ZEPAudioProcessor::make<ZEPConductorAudioProcessor>();
        auto landmark = ZEPConductorLandmark::landmark();
        landmark->setLocation(1.5);
        landmark->setJumpWhenForward(true);
        landmark->setJumpLocation(0.25);
        conductor->insertObjectInLandmarksAtIndex(landmark, 0);
        conductor->start();
        fixture.generator->setConductor(conductor.get());
        // A conductor attached but not driving this render is not followed.
        fixture.info.setConductor(driven ? conductor.get() : nullptr);
        fixture.generator->prepareForPlaybackFromFrame(0);
        fixture.render(44100);
        EXPECT_EQ(fixture.generator->playbackBufferAtIndex(2)->range().location, driven ? 11025u : 88200u);
        conductor->stop();
    }
}

// Fades only in real time and only when asked: the first block after a
// start rises from 0, the block rendered while stopping falls to 0.
TEST(ZEPAudioFileAudioGenerator, FadesTheBlocksAroundAStartAndAStopWhenAsked)
{
    PlaybackFixture fixture;
    fixture.play(fixture.writeFile("ramp.wav", 100000));
    fixture.generator->prepareForPlaybackFromFrame(0);
    ASSERT_TRUE(fixture.waitForLoads());
    const quint64 frame = 20000;
    const float sample = PlaybackFixture::expectedSample(frame);
    ASSERT_NE(sample, 0.0f);

    EXPECT_EQ(fixture.render(frame).valueAtFrame(0), sample) << "no fade unless asked";
    fixture.info.setRunning(false);
    EXPECT_EQ(fixture.render(frame).valueAtFrame(0), sample) << "the stopping block plays";
    EXPECT_EQ(fixture.render(frame).magnitude(), 0.0f) << "stopped";

    fixture.generator->setAntiClickOnStart(true);
    fixture.generator->setAntiClickOnStop(true);
    fixture.info.setRunning(true);
    EXPECT_EQ(fixture.render(frame).valueAtFrame(0), 0.0f) << "faded in";
    EXPECT_EQ(fixture.render(frame).valueAtFrame(0), sample) << "running on";
    fixture.info.setRunning(false);
    const ZEPAudioBufferList &stopping = fixture.render(frame);
    EXPECT_EQ(stopping.valueAtFrame(0), sample);
    EXPECT_NEAR(stopping.valueAtFrame(511), 0.0f, std::fabs(sample) / 256) << "faded out";

    // A start at the file's end is still recorded: the next block is no start.
    fixture.info.setRunning(true);
    EXPECT_EQ(fixture.render(100000).magnitude(), 0.0f);
    EXPECT_EQ(fixture.render(frame).valueAtFrame(0), sample);

    fixture.info.setRealtime(false);
    fixture.info.setRunning(false);
    fixture.render(frame);
    fixture.info.setRunning(true);
    EXPECT_EQ(fixture.render(frame).valueAtFrame(0), sample) << "offline blocks are never faded";
}

// Offline the file is read straight at the position, without buffers.
TEST(ZEPAudioFileAudioGenerator, OfflineRendersReadTheFileDirectly)
{
    PlaybackFixture fixture;
    fixture.play(fixture.writeFile("ramp.wav", 100000));
    fixture.info.setRealtime(false);
    EXPECT_EQ(mismatchesOfFile(fixture.render(77777), 77777), 0u);
    EXPECT_EQ(fixture.generator->playbackBufferForRole(Role::Current), nullptr);
}

// A file prepared away from the controlling thread takes its buffer length
// from its open file's volume, and its first buffer plays from what was
// read then, copied as the preparation returns: the file's samples
// silenced in place afterwards do not reach it. That copy is its one use:
// the generator lets it go, and a later preparation from the start reads
// the file. Replacing the file hands the last one back.
TEST(ZEPAudioFileAudioGenerator, APreparedFilePlaysItsFirstBufferFromWhatWasRead)
{
    // Stereo: a second of it is more than the format's read-ahead block.
    PlaybackFixture fixture(2);
    const QUrl url = fixture.writeFile("ramp.wav", 200000, 2);
    ZEPPreparedAudioFile prepared(ZEPAudioFileReader::readerWithURL(url));
    ASSERT_TRUE(prepared.reader());
    prepared.askVolume();
    EXPECT_EQ(prepared.bufferLength(), 1.0); // a local file
    prepared.readFirstBuffer();
    ASSERT_TRUE(prepared.firstBuffer());
    EXPECT_EQ(prepared.firstBuffer()->frames(), 44100u);
    {
        QFile file(url.toLocalFile());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(44));
        ASSERT_EQ(file.write(QByteArray(200000 * 4, '\0')), 200000 * 4);
    }
    const std::shared_ptr<ZEPAudioFileReader> reader = prepared.reader();
    const std::weak_ptr<const ZEPAudioBufferList> firstBuffer = prepared.firstBuffer();
    EXPECT_EQ(fixture.generator->setAudioFile(std::move(prepared)), nullptr);
    EXPECT_EQ(fixture.generator->playbackBufferLength(), 1.0);
    ASSERT_TRUE(fixture.generator->initializeForRender());
    EXPECT_FALSE(firstBuffer.expired()) << "kept until it is played";

    fixture.generator->prepareForPlaybackFromFrame(0);
    const auto *current = fixture.generator->playbackBufferForRole(Role::Current);
    ASSERT_TRUE(current && current->isLoaded()) << "copied on the preparing thread";
    EXPECT_EQ(mismatchesOfFile(current->audio(), 0), 0u) << "played from what was read";
    EXPECT_TRUE(firstBuffer.expired()) << "let go after its one use";
    for (const quint64 frame : {quint64(100000), quint64(0)}) {
        fixture.generator->prepareForPlaybackFromFrame(frame);
        ASSERT_TRUE(fixture.waitForLoads());
        current = fixture.generator->playbackBufferForRole(Role::Current);
        ASSERT_TRUE(current && current->isLoaded());
        EXPECT_EQ(current->audio().magnitude(), 0.0f) << "read from the file at " << frame;
    }

    EXPECT_EQ(fixture.generator->setAudioFile(nullptr), reader);
    EXPECT_EQ(fixture.generator->playbackBufferLength(), 10.0);
}

// A song played first from elsewhere (a place kept from before, a seek
// before the first block): its first buffer is let go at that first
// preparation too, not kept while the song plays, and the start read
// later comes from the file.
TEST(ZEPAudioFileAudioGenerator, APreparedFilesFirstBufferServesOnlyTheFirstPreparation)
{
    PlaybackFixture fixture;
    ZEPPreparedAudioFile prepared(ZEPAudioFileReader::readerWithURL(fixture.writeFile("ramp.wav", 200000)));
    prepared.askVolume();
    prepared.readFirstBuffer();
    const std::weak_ptr<const ZEPAudioBufferList> firstBuffer = prepared.firstBuffer();
    ASSERT_FALSE(firstBuffer.expired());
    (void)fixture.generator->setAudioFile(std::move(prepared));
    ASSERT_TRUE(fixture.generator->initializeForRender());
    fixture.generator->prepareForPlaybackFromFrame(100000);
    EXPECT_TRUE(firstBuffer.expired()) << "kept after a first preparation elsewhere";
    ASSERT_TRUE(fixture.generator->initializeForRender()); // the graph made anew
    fixture.generator->prepareForPlaybackFromFrame(0);
    ASSERT_TRUE(fixture.waitForLoads());
    const ZEPAudioBufferList &block = fixture.render(0);
    for (quint64 f = 0; f < block.frames(); ++f)
        ASSERT_EQ(block.valueAtFrame(f), PlaybackFixture::expectedSample(f)) << "the start read from the file";
}

TEST(ZEPAudioFileAudioGenerator, InitialisationChecksTheFilesChannels)
{
    PlaybackFixture mono;
    std::shared_ptr<ZEPAudioFileReader> stereo =
        ZEPAudioFileReader::readerWithURL(mono.writeFile("stereo.wav", 1000, 2));
    ASSERT_TRUE(stereo);
    mono.generator->setAudioFile(stereo);
    ZEPErrorRef error;
    EXPECT_FALSE(mono.generator->initializeForRender(&error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isKindOf<ZEPAudioFileAudioGeneratorError>());
    EXPECT_EQ(error->code(), ZEPAudioFileAudioGeneratorError::ChannelCountMismatch);
    EXPECT_EQ(mono.generator->playbackBufferAtIndex(0), nullptr);

    // Without a file: no buffers, silence, and the remote buffer length.
    mono.generator->setAudioFile(nullptr);
    EXPECT_EQ(mono.generator->playbackBufferLength(), 10.0);
    EXPECT_TRUE(mono.generator->initializeForRender());
    mono.generator->prepareForPlaybackFromFrame(0);
    EXPECT_EQ(mono.render(0).magnitude(), 0.0f);
    EXPECT_EQ(mono.generator->playbackBufferAtIndex(0), nullptr);
}

// A 5.1 file made by ffmpeg plays into a six-channel bundle in the order
// the player's bundles address it: left, right, centre, left and right
// surround, LFE ("sub") last, each channel the one ffmpeg names so in the
// file, whether the file's layout puts the LFE fourth by its channel mask
// (WAVE), by its format (FLAC, and the AAC and ALAC decoders' order), by
// a CAF channel layout chunk (ffmpeg writes MPEG 5.1 A) or the LFE last
// behind left, centre and right (Vorbis). A six-channel WAVE file without
// a mask plays as it is (the PlaybackFixture's own files, above).
TEST(ZEPAudioFileAudioGenerator, PlaysAFiveOneFileIntoTheBundlesChannelOrder)
{
    struct Case
    {
        const char *file;
        const char *layout;
        const char *codec;
        QStringList speakers; // by bundle channel, as ffmpeg names them
        float tolerance; // our decoder beside ffmpeg's
    };
    const QStringList back{"FL", "FR", "FC", "BL", "BR", "LFE"};
    const QStringList side{"FL", "FR", "FC", "SL", "SR", "LFE"};
    const char *backLayout = "FL+FR+FC+LFE+BL+BR";
    const char *sideLayout = "FL+FR+FC+LFE+SL+SR";
    for (const Case &c :
         {Case{"side.wav", sideLayout, "pcm_s16le", side, 1e-4f},
          Case{"back.wav", backLayout, "pcm_s16le", back, 1e-4f}, Case{"back.flac", backLayout, "flac", back, 1e-4f},
          Case{"side.caf", sideLayout, "pcm_s16be", side, 1e-4f}, Case{"back.caf", backLayout, "alac", back, 1e-4f},
          Case{"back.m4a", backLayout, "aac", back, 1e-4f}, Case{"back.ogg", backLayout, "libvorbis", back, 1e-3f}}) {
        SCOPED_TRACE(c.file);
        PlaybackFixture fixture(6);
        const QString file = fixture.folder.filePath(QString::fromLatin1(c.file));
        // Six tones an octave and more apart, one a channel.
        TestTool::run(QStringLiteral("/usr/bin/ffmpeg"),
                      {"-v", "error", "-y", "-f", "lavfi", "-i",
                       QStringLiteral("aevalsrc=0.5*sin(2*PI*110*t)|0.5*sin(2*PI*230*t)|0.5*sin(2*PI*470*t)|"
                                      "0.5*sin(2*PI*950*t)|0.5*sin(2*PI*1910*t)|0.5*sin(2*PI*3830*t)"
                                      ":c=%1:s=44100:d=0.5")
                           .arg(QLatin1String(c.layout)),
                       "-c:a", QLatin1String(c.codec), file});
        fixture.play(QUrl::fromLocalFile(file));
        fixture.generator->prepareForPlaybackFromFrame(0);
        ASSERT_TRUE(fixture.waitForLoads());
        const ZEPAudioBufferList &block = fixture.render(0);
        // ffmpeg's decode with its named speakers in the bundles' order.
        QString pan = QStringLiteral("pan=6c");
        for (qsizetype channel = 0; channel < 6; ++channel)
            pan += QStringLiteral("|c%1=%2").arg(channel).arg(c.speakers[channel]);
        const std::vector<float> named = TestTool::floats(TestTool::run(
            QStringLiteral("/usr/bin/ffmpeg"), {"-v", "error", "-i", file, "-af", pan, "-f", "f32le", "-"}));
        ASSERT_GE(named.size(), 6 * block.frames());
        for (quint64 channel = 0; channel < 6; ++channel)
            for (quint64 f = 0; f < block.frames(); ++f)
                ASSERT_NEAR(block.valueAtFrame(f, channel), named[6 * f + channel], c.tolerance)
                    << c.speakers[qsizetype(channel)].toStdString() << " frame " << f;
    }
}

// The render allocates nothing, through rotations, layouts and queued loads.
TEST(ZEPAudioFileAudioGenerator, RenderAllocatesNothing)
{
    PlaybackFixture fixture;
    fixture.play(fixture.writeFile("ramp.wav", 200000));
    fixture.generator->prepareForPlaybackFromFrame(0);
    fixture.render(0); // the disk thread exists from the first initialisation on
    AllocationCounter counter;
    for (qint64 frame = 0; frame < 150000; frame += 512)
        fixture.render(frame);
    fixture.render(190000); // in no buffer: a new layout
    fixture.info.setReverse(true);
    for (qint64 frame = 150000; frame > 0; frame -= 4096)
        fixture.render(frame);
    EXPECT_EQ(counter.count(), 0u);
}
