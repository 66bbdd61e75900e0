#include "files/playback/ZEPAudioFileAudioGenerator.h"

#include "support/EventLoopWait.h"
#include "support/HeldAudioFileReads.h"
#include "support/PlaybackFixture.h"
#include "support/TestTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// A render thread playing forward and jumping while the controlling thread
// prepares other positions and the disk thread loads: every rendered frame
// is the file's frame at that position or silence, never another frame's
// audio or a half-loaded buffer's.
TEST(ZEPAudioFileAudioGeneratorThreads, RenderSeesOnlyWholeLoadsWhilePreparationsAndLoadsRun)
{
    PlaybackFixture fixture;
    fixture.play(fixture.writeFile("ramp.wav", 300000));
    // The race runs for a fixed number of blocks; then preparations stop
    // and the render goes on until a load has landed, so a machine too
    // busy to load anything during the race still shows that playing works.
    constexpr int racedBlocks = 20000;
    std::atomic<bool> racing{true};
    std::atomic<quint64> wrongFrames{0};
    std::atomic<quint64> playedFrames{0};
    std::thread render([&] {
        auto block = ZEPAudioBufferList::create(1, 256);
        ZEPAudioStreamRenderInfo info;
        info.setRunning(true);
        quint64 frame = 0;
        for (int i = 0; i < racedBlocks || playedFrames.load() == 0; ++i) {
            if (i == racedBlocks)
                racing = false;
            if (i >= racedBlocks)
                std::this_thread::yield();
            info.setSampleTime(qint64(frame));
            fixture.generator->render(*block, *fixture.generator->outputBus(), info);
            for (quint64 f = 0; f < 256; ++f) {
                const float value = block->valueAtFrame(f);
                if (value != 0.0f)
                    ++playedFrames;
                if (value != 0.0f && value != PlaybackFixture::expectedSample(frame + f))
                    ++wrongFrames;
            }
            frame = i % 97 == 0 ? (frame * 7919 + 12345) % 280000 : frame + 256;
        }
        racing = false;
    });
    for (quint64 n = 0; racing.load(); ++n)
        fixture.generator->prepareForPlaybackFromFrame((n * 104729) % 290000);
    render.join();
    EXPECT_EQ(wrongFrames.load(), 0u);
    EXPECT_GT(playedFrames.load(), 0u);
}

namespace {

// Holds the reads of the generator's file until released, as a stalled
// volume holds them, or lets them through one at a time as the test says
// (a volume delivering at the pace the test drives); a read held past the
// guard goes on and is noted, so a read on the preparing thread fails the
// test instead of hanging it.
class HeldFileGeneratorReads
{
public:
    explicit HeldFileGeneratorReads(const std::shared_ptr<ZEPAudioFileReader> &file)
        : hold_(file, [gate = gate_](qint64 frame) {
              std::unique_lock lock(gate->mutex);
              gate->frames.push_back(quint64(frame));
              if (!gate->changed.wait_for(lock, std::chrono::milliseconds(waitGuardMilliseconds),
                                          [&gate] { return gate->released || gate->letThrough > 0; }))
                  gate->outlasted = true;
              else if (!gate->released)
                  --gate->letThrough;
          })
    {
    }
    ~HeldFileGeneratorReads() { release(); }
    HeldFileGeneratorReads(const HeldFileGeneratorReads &) = delete;
    HeldFileGeneratorReads &operator=(const HeldFileGeneratorReads &) = delete;

    void release()
    {
        {
            std::lock_guard lock(gate_->mutex);
            gate_->released = true;
        }
        gate_->changed.notify_all();
    }
    // Lets the next read held go on.
    void letOneThrough()
    {
        {
            std::lock_guard lock(gate_->mutex);
            ++gate_->letThrough;
        }
        gate_->changed.notify_all();
    }
    // The frames the reads held so far began at, in their order.
    std::vector<quint64> heldFrames() const
    {
        std::lock_guard lock(gate_->mutex);
        return gate_->frames;
    }
    bool outlasted() const
    {
        std::lock_guard lock(gate_->mutex);
        return gate_->outlasted;
    }

private:
    struct Gate
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<quint64> frames;
        int letThrough = 0;
        bool released = false;
        bool outlasted = false;
    };
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
    HeldAudioFileReads hold_;
};

} // namespace

// A seek while the disk stalls: the preparation returns with the read of
// its buffer still held on the disk thread, the render plays silence
// there meanwhile (never what the buffer held for its earlier range), a
// newer seek overtakes it, and once the reads go on the newest position
// plays; the overtaken read's audio is dropped.
TEST(ZEPAudioFileAudioGeneratorThreads, ASeekReadsOnTheDiskThreadAndTheNewestWins)
{
    PlaybackFixture fixture;
    fixture.play(fixture.writeFile("ramp.wav", 300000));
    fixture.generator->prepareForPlaybackFromFrame(0);
    ASSERT_TRUE(fixture.waitForLoads());
    const auto played = [&fixture](quint64 frame) {
        const ZEPAudioBufferList &block = fixture.render(qint64(frame));
        quint64 file = 0, silent = 0;
        for (quint64 f = 0; f < block.frames(); ++f) {
            file += block.valueAtFrame(f) == PlaybackFixture::expectedSample(frame + f);
            silent += block.valueAtFrame(f) == 0.0f;
        }
        return std::pair{file == block.frames(), silent == block.frames()};
    };
    {
        HeldFileGeneratorReads held(fixture.generator->audioFile());
        fixture.generator->prepareForPlaybackFromFrame(100000);
        ASSERT_TRUE(spinMainLoopUntil([&held] { return !held.heldFrames().empty(); }));
        EXPECT_EQ(held.heldFrames().front(), 100000u) << "the current buffer is read first";
        EXPECT_EQ(played(100000), std::pair(false, true)) << "silence while its read is held";

        fixture.generator->prepareForPlaybackFromFrame(200000);
        EXPECT_EQ(played(200000), std::pair(false, true)) << "silence behind the held read";
        held.release();
        ASSERT_TRUE(fixture.waitForLoads());
        EXPECT_FALSE(held.outlasted()) << "a read held the preparing thread";
    }
    EXPECT_EQ(fixture.generator->playbackBufferForRole(ZEPAudioFileAudioGenerator::Role::Current)->range().location,
              200000u);
    EXPECT_EQ(played(200000), std::pair(true, false)) << "the newest seek plays";
    EXPECT_EQ(played(200512), std::pair(true, false));
}

// A load reads its buffer (ten seconds here, as on a network volume) a
// second at a time, and marks each piece delivered: a player timing the
// read from its last progress tells a volume that stopped answering, never
// one that delivers slowly. No mark is left once the loads are done.
TEST(ZEPAudioFileAudioGeneratorThreads, ALoadMarksEachPieceItReads)
{
    PlaybackFixture fixture;
    fixture.play(fixture.writeFile("ramp.wav", 300000));
    const auto readingSince = fixture.generator->readingSince();
    ASSERT_TRUE(readingSince);
    std::mutex marksLock;
    std::map<qint64, std::chrono::steady_clock::rep> marks; // by the frame read
    {
        HeldAudioFileReads slow(fixture.generator->audioFile(), [&](qint64 frame) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2)); // a slow volume
            std::lock_guard lock(marksLock);
            marks.emplace(frame, readingSince->load());
        });
        fixture.generator->prepareForPlaybackFromFrame(0);
        ASSERT_TRUE(fixture.waitForLoads());
    }
    std::lock_guard lock(marksLock);
    ASSERT_TRUE(marks.count(0) && marks.count(44100)) << "the first buffer is read a second at a time";
    EXPECT_NE(marks[0], 0) << "a load under way is marked";
    EXPECT_GT(marks[44100], marks[0]) << "each piece read moves the mark on";
    EXPECT_EQ(readingSince->load(), 0) << "no load under way";
    const ZEPAudioBufferList &block = fixture.render(0);
    for (quint64 f = 0; f < block.frames(); ++f)
        ASSERT_EQ(block.valueAtFrame(f), PlaybackFixture::expectedSample(f)) << "the pieces make the file's audio";
}

namespace {

// A song of `seconds` of two sines at the fixture's rate and channel
// count (sox), encoded by `encoder` into `name`, and all its frames as our
// reader decodes it from the start: what the player must hand out.
struct EncodedSong
{
    QUrl url;
    std::shared_ptr<ZEPAudioBufferList> frames;
};

EncodedSong encodedSong(const PlaybackFixture &fixture, const QString &name, const QString &encoder,
                        const QStringList &arguments, int seconds)
{
    const QString signal = fixture.folder.filePath(QStringLiteral("signal.wav"));
    const QString path = fixture.folder.filePath(name);
    (void)TestTool::run(QStringLiteral("/usr/bin/sox"),
                        {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(int(PlaybackFixture::rate)),
                         QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), signal,
                         QStringLiteral("synth"), QString::number(seconds), QStringLiteral("sine"),
                         QStringLiteral("300-3000"), QStringLiteral("sine"), QStringLiteral("440"),
                         QStringLiteral("vol"), QStringLiteral("0.4")});
    (void)TestTool::run(encoder, QStringList(arguments)
                                     .replaceInStrings(QStringLiteral("IN"), signal)
                                     .replaceInStrings(QStringLiteral("OUT"), path));
    EncodedSong song{QUrl::fromLocalFile(path), nullptr};
    const std::shared_ptr<ZEPAudioFileReader> reader = ZEPAudioFileReader::readerWithURL(song.url);
    EXPECT_TRUE(reader) << name.toStdString();
    if (!reader)
        return song;
    song.frames = ZEPAudioBufferList::create(reader->numberOfChannels(), reader->frames());
    EXPECT_TRUE(song.frames && reader->getAudio(*song.frames, 0));
    return song;
}

// The blocks rendered from `from` to `to`, each frame compared with the
// song's own: the number of frames that differ. A lossy decoder's
// filters start again at a seek: its frames there may differ from a read
// from the start in their last bits, far below a 16-bit step.
quint64 framesOtherThanTheSongs(PlaybackFixture &fixture, const ZEPAudioBufferList &song, quint64 from, quint64 to)
{
    quint64 wrong = 0;
    for (quint64 frame = from; frame < to; frame += PlaybackFixture::blockFrames) {
        const ZEPAudioBufferList &block = fixture.render(qint64(frame));
        for (quint64 f = 0; f < block.frames() && frame + f < song.frames(); ++f)
            wrong += std::abs(block.valueAtFrame(f) - song.valueAtFrame(frame + f)) > 1e-5f;
    }
    return wrong;
}

} // namespace

// The graph made anew (the generator initialised again, three times) while a
// load of the earlier initialisation reads a compressed song: the reads
// held, then let go together. The earlier loads never read the file beside
// the later ones, and every frame the player then hands out, across a
// rotation, is the song's own.
TEST(ZEPAudioFileAudioGeneratorThreads, ACompressedSongInitialisedAgainWhileALoadIsHeldPlaysItsOwnFrames)
{
    struct Format
    {
        const char *name;
        const char *encoder;
        QStringList arguments;
    };
    const std::vector<Format> formats{
        {"song.flac", "/usr/bin/flac", {"--silent", "-f", "-o", "OUT", "IN"}},
        {"song.ogg", "/usr/bin/oggenc", {"--quiet", "-o", "OUT", "IN"}},
        {"song.mp3", "/usr/bin/lame", {"--quiet", "IN", "OUT"}},
    };
    for (const Format &format : formats) {
        SCOPED_TRACE(format.name);
        PlaybackFixture fixture;
        const EncodedSong song = encodedSong(fixture, QString::fromLatin1(format.name),
                                             QString::fromLatin1(format.encoder), format.arguments, 8);
        ASSERT_TRUE(song.frames);
        fixture.play(song.url);
        const quint64 f = fixture.generator->playbackBufferAtIndex(0)->frames();
        // The decoders meet at one moment or another: a few rounds.
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            HeldFileGeneratorReads held(fixture.generator->audioFile());
            fixture.generator->prepareForPlaybackFromFrame(3 * f + 1000);
            ASSERT_TRUE(spinMainLoopUntil([&held] { return !held.heldFrames().empty(); }));
            for (const quint64 place : {f + 500, 3 * f, 2 * f + 700}) {
                ASSERT_TRUE(fixture.generator->uninitialize());
                ASSERT_TRUE(fixture.generator->initializeForRender());
                fixture.generator->prepareForPlaybackFromFrame(place);
            }
            held.release();
            ASSERT_TRUE(fixture.waitForLoads());
            EXPECT_FALSE(held.outlasted());
            EXPECT_EQ(framesOtherThanTheSongs(fixture, *song.frames, 2 * f + 700, 4 * f - 1000), 0u);
        }
    }
}

// Ten-second buffers (a file whose volume was not asked counts as a
// network one), read a second at a time. A seek while the first piece of
// its current buffer is held, then a newer seek: once the reads go on,
// the older place's load stops at its next piece, and the newer place is
// read first, then the buffer that plays after it, then the one before.
TEST(ZEPAudioFileAudioGeneratorThreads, ANewerSeekStopsTheOlderLoadAndTheLoadsRunAheadOfThePlace)
{
    PlaybackFixture fixture;
    const std::shared_ptr<ZEPAudioFileReader> reader =
        ZEPAudioFileReader::readerWithURL(fixture.writeFile("long.wav", 2700000));
    ASSERT_TRUE(reader);
    fixture.generator->setAudioFile(ZEPPreparedAudioFile(reader));
    ASSERT_TRUE(fixture.generator->initializeForRender());
    const quint64 f = fixture.generator->playbackBufferAtIndex(0)->frames();
    ASSERT_EQ(f, 441000u);
    std::vector<quint64> reads;
    {
        HeldFileGeneratorReads held(reader);
        fixture.generator->prepareForPlaybackFromFrame(1000000);
        ASSERT_TRUE(spinMainLoopUntil([&held] { return !held.heldFrames().empty(); }));
        fixture.generator->prepareForPlaybackFromFrame(2000000);
        held.release();
        ASSERT_TRUE(fixture.waitForLoads());
        reads = held.heldFrames();
    }
    ASSERT_GE(reads.size(), 2u);
    EXPECT_EQ(reads[0], 1000000u);
    EXPECT_EQ(reads[1], 2000000u) << "the older place read on after the newer seek: " << reads[1];
    const auto firstRead = [&reads](quint64 frame) { return std::find(reads.begin(), reads.end(), frame); };
    EXPECT_NE(firstRead(2000000 + f), reads.end());
    EXPECT_LT(firstRead(2000000 + f), firstRead(2000000 - f)) << "the buffer before the place was read first";
    for (quint64 frame = 2000000; frame < 2000000 + 3 * PlaybackFixture::blockFrames;
         frame += PlaybackFixture::blockFrames) {
        const ZEPAudioBufferList &block = fixture.render(qint64(frame));
        for (quint64 i = 0; i < block.frames(); ++i)
            ASSERT_EQ(block.valueAtFrame(i), PlaybackFixture::expectedSample(frame + i)) << frame + i;
    }
}

// From the start of a file the buffers hold its first three seconds; the
// first rotation keeps the third as it is, read once. Where the transport
// reaches a buffer whose read is held, the render plays silence and notes
// the place, which plays once its read is in.
TEST(ZEPAudioFileAudioGeneratorThreads, TheFirstRotationReadsNothingAgainAndARunOutIsNoted)
{
    PlaybackFixture fixture;
    fixture.play(fixture.writeFile("ramp.wav", 300000));
    const quint64 f = fixture.generator->playbackBufferAtIndex(0)->frames();
    const auto renderUpTo = [&fixture](quint64 from, quint64 to) {
        for (quint64 frame = from; frame < to; frame += PlaybackFixture::blockFrames)
            (void)fixture.render(qint64(frame));
    };
    {
        HeldFileGeneratorReads recorded(fixture.generator->audioFile());
        recorded.release();
        fixture.generator->prepareForPlaybackFromFrame(0);
        ASSERT_TRUE(fixture.waitForLoads());
        renderUpTo(0, f + PlaybackFixture::blockFrames);
        ASSERT_TRUE(fixture.waitForLoads());
        renderUpTo(f + PlaybackFixture::blockFrames, 2 * f + PlaybackFixture::blockFrames);
        ASSERT_TRUE(fixture.waitForLoads());
        EXPECT_EQ(recorded.heldFrames(), (std::vector<quint64>{0, f, 2 * f, 3 * f}));
    }
    EXPECT_FALSE(fixture.generator->underrunLocation()) << "every block found its audio";

    HeldFileGeneratorReads held(fixture.generator->audioFile());
    renderUpTo(2 * f + PlaybackFixture::blockFrames, 4 * f);
    ASSERT_TRUE(spinMainLoopUntil([&held] { return !held.heldFrames().empty(); }));
    const ZEPAudioBufferList &missed = fixture.render(qint64(4 * f));
    for (quint64 i = 0; i < missed.frames(); ++i)
        ASSERT_EQ(missed.valueAtFrame(i), 0.0f) << "silence while the read is held";
    ASSERT_TRUE(fixture.generator->underrunLocation());
    EXPECT_EQ(*fixture.generator->underrunLocation(), double(4 * f) / PlaybackFixture::rate);

    held.release();
    ASSERT_TRUE(spinMainLoopUntil([&fixture] { return fixture.generator->isLoadedAtLocation(4.0); }));
    fixture.generator->clearUnderrun();
    const ZEPAudioBufferList &block = fixture.render(qint64(4 * f));
    for (quint64 i = 0; i < block.frames(); ++i)
        ASSERT_EQ(block.valueAtFrame(i), PlaybackFixture::expectedSample(4 * f + i)) << "the place missed plays";
    EXPECT_FALSE(fixture.generator->underrunLocation());
    EXPECT_FALSE(held.outlasted());
}

// A volume as fast as the song: it delivers one buffer (a second here)
// while a second of the song plays. After a seek it reads the place, then
// the second that plays after it, so the song plays on across the buffers
// without a gap.
TEST(ZEPAudioFileAudioGeneratorThreads, AfterASeekAVolumeAsFastAsTheSongLeavesNoGap)
{
    PlaybackFixture fixture;
    fixture.play(fixture.writeFile("ramp.wav", 300000));
    const quint64 f = fixture.generator->playbackBufferAtIndex(0)->frames();
    HeldFileGeneratorReads volume(fixture.generator->audioFile());
    // The read let through has ended, and published its buffer, once the
    // next read of the file waits.
    const auto deliverOneBuffer = [&volume] {
        const std::size_t begun = volume.heldFrames().size();
        volume.letOneThrough();
        return spinMainLoopUntil([&volume, begun] { return volume.heldFrames().size() > begun; });
    };
    constexpr quint64 place = 100000;
    fixture.generator->prepareForPlaybackFromFrame(place);
    ASSERT_TRUE(spinMainLoopUntil([&volume] { return !volume.heldFrames().empty(); }));
    ASSERT_TRUE(deliverOneBuffer()) << "the place";
    ASSERT_TRUE(fixture.generator->isLoadedAtLocation(double(place) / PlaybackFixture::rate));
    ASSERT_TRUE(deliverOneBuffer()) << "while its first second plays";
    quint64 wrong = 0;
    const quint64 end = place + 2 * f;
    for (quint64 frame = place; frame < end; frame += PlaybackFixture::blockFrames) {
        const ZEPAudioBufferList &block =
            fixture.render(qint64(frame), std::min(PlaybackFixture::blockFrames, end - frame));
        for (quint64 i = 0; i < block.frames(); ++i)
            wrong += block.valueAtFrame(i) != PlaybackFixture::expectedSample(frame + i);
    }
    EXPECT_EQ(wrong, 0u) << "frames other than the song's after the seek";
    volume.release();
    EXPECT_FALSE(volume.outlasted());
}
