// A seek reads the song's audio away from the main thread: with the reads
// of the playing file held, as a stalled volume holds them, a click on the
// position bar shows the place asked at once, the window goes on painting,
// the song is silent meanwhile (never the audio of the place it left), and
// it plays from the place asked once its buffer is read.
#include "player/PlayerFixture.h"

#include "meters/level/bars/LevelMeter.h"
#include "meters/level/bars/LevelMeterTrace.h"
#include "meters/model/Meter.h"
#include "player/PlayerSlider.h"
#include "support/DisplayFrames.h"
#include "support/EventLoopWait.h"
#include "support/HeldSongReadings.h"

#include <QLabel>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>

namespace {

class PlayerSeekingTest : public PlayerTest
{
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        // The peak of each block the player plays, on its left channel.
        meter_ = Meter::make<LevelMeter>();
        trace_ = MeterTrace::trace<LevelMeterTrace>();
        trace_->setBundle(delegate->lists().bundleForIdentifier(QStringLiteral("player_left")));
        trace_->setMeasurement(QStringLiteral("peak"));
        trace_->setBallistic(delegate->lists().ballisticForIdentifier(QStringLiteral("none")));
        meter_->insertObject(trace_, 0);
        delegate->insertObject(meter_, 0);
    }
    void TearDown() override
    {
        if (delegate)
            delegate->removeObjectFromMetersAtIndex(0);
        PlayerTest::TearDown();
    }

    // The output's rate: no rate conversion holds audio back between the
    // generator and the meter.
    static constexpr int songRate = 48000;

    // 20 s of a 1 kHz sine, the first 12 s at -20 dBFS, the last 8 s at -6,
    // listed; then played from its start in the shown window, its buffers
    // read.
    void playSong()
    {
        if (player->songs().empty()) {
            const QUrl quiet =
                song(QStringLiteral("quiet.wav"), 12, {QStringLiteral("vol"), QStringLiteral("-20dB")}, 2, songRate);
            const QUrl loud =
                song(QStringLiteral("loud.wav"), 8, {QStringLiteral("vol"), QStringLiteral("-6dB")}, 2, songRate);
            (void)TestTool::run(QStringLiteral("/usr/bin/sox"), {quiet.toLocalFile(), loud.toLocalFile(), path()});
            (void)addAndRead({QUrl::fromLocalFile(path())});
            window().resize(600, 300);
            window().show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window(), waitGuardMilliseconds));
        }
        doubleClickRow(0);
        ASSERT_TRUE(opened());
        ASSERT_TRUE(conductor().isRunning());
        ASSERT_TRUE(spinMainLoopUntil([this] { return buffersAreRead(); }));
        EXPECT_NEAR(blockPeak(), -20.0, 0.05) << "plays from the start";
    }

    QString path() const { return folder.filePath(QStringLiteral("seek.wav")); }

    // A click on the position bar at `fraction` of the song, as a user
    // clicks it.
    void clickBarAt(double fraction) const
    {
        PlayerSlider &bar = *window().positionSlider;
        const double x = PlayerSlider::knobSize / 2 + fraction * (bar.width() - PlayerSlider::knobSize);
        QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(int(std::lround(x)), bar.height() / 2));
    }
    // The position shown, in seconds: what the bar and the time say.
    void expectShownAt(double seconds) const
    {
        PlayerSlider &bar = *window().positionSlider;
        const double usable = bar.width() - PlayerSlider::knobSize;
        EXPECT_NEAR(conductor().location(), seconds, 20.0 / usable);
        EXPECT_NEAR(bar.barWidth(), seconds / 20.0 * usable + PlayerSlider::knobSize / 2, 1.0);
        EXPECT_EQ(window().elapsedRemainingText->text(),
                  QStringLiteral("-0:%1").arg(int(std::trunc(20.0 - conductor().location())), 2, 10, QChar('0')));
    }

    bool buffersAreRead() const
    {
        for (quint64 index = 0; index < ZEPPrefetchingAudioGenerator::numberOfPlaybackBuffers; ++index)
            if (const auto *buffer = player->generator()->playbackBufferAtIndex(index); !buffer || !buffer->isLoaded())
                return false;
        return true;
    }
    bool currentBufferIsRead() const
    {
        const auto *current = player->generator()->playbackBufferForRole(ZEPAudioFileAudioGenerator::Role::Current);
        return current && current->holds(quint64(std::llround(conductor().location() * songRate)))
               && current->isLoaded();
    }
    // Plays one block: its peak in dBFS (-200 for silence). The reading
    // starts again from nothing, so a block quieter than the one before
    // reads as it is.
    double blockPeak()
    {
        {
            const std::lock_guard lock(meter_->tracesLock());
            trace_->clear();
        }
        clock.tick();
        return 20.0 * std::log10(std::max(double(trace_->floatValue()), 1e-10));
    }

    // Blocks played while the seek's read is held: what the rate converter
    // after the generator holds of the place left comes out first (a block
    // of it; it never holds more than a few), then silence, block after
    // block, never the audio its buffers held before.
    bool silentWhileHeld()
    {
        int blocks = 0;
        while (blockPeak() > -150.0)
            if (++blocks == 4)
                return false;
        for (int block = 0; block < 4; ++block)
            if (blockPeak() > -150.0)
                return false;
        return true;
    }

    std::shared_ptr<Meter> meter_;
    std::shared_ptr<LevelMeterTrace> trace_;
};

} // namespace

// A click on the bar while playing, and Play after Pause and a click: the
// read of the place asked is held; the place shows at once, the window
// paints, the blocks meanwhile are silent, and the song plays on from the
// place asked once the read goes on.
TEST_F(PlayerSeekingTest, ASeekWhoseReadIsHeldShowsAtOnceAndPlaysFromThereOnceRead)
{
    struct Case
    {
        const char *name;
        std::function<void()> seek;
    };
    const Case cases[] = {
        {"a click on the bar while playing", [this] { clickBarAt(0.9); }},
        {"Pause, a click on the bar, then Play",
         [this] {
             press(window().pauseButton);
             clickBarAt(0.9);
             EXPECT_FALSE(conductor().isRunning());
             press(window().playButton);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        playSong();
        HeldSongReadings held(player->generator()->audioFile());

        c.seek();
        EXPECT_TRUE(conductor().isRunning()) << "plays on from the release";
        expectShownAt(18.0);
        ASSERT_TRUE(held.waitUntilHeld(1));
        EXPECT_TRUE(waitForDisplayFrames(window())) << "the window paints while the seek's read is held";
        EXPECT_TRUE(silentWhileHeld());

        held.release();
        ASSERT_TRUE(spinMainLoopUntil([this] { return currentBufferIsRead(); }));
        EXPECT_NEAR(blockPeak(), -6.02, 0.05) << "the song from the place asked";
        EXPECT_GT(conductor().location(), 18.0 - 20.0 / window().positionSlider->width());
        EXPECT_LT(conductor().location(), 18.5);
        EXPECT_FALSE(held.outlasted()) << "a held read kept the main thread waiting";
        player->stop();
    }
    EXPECT_TRUE(shown.empty()) << shown.front()->description().toStdString();
}

// A second click while the first one's read is held: the second place
// shows at once and is the one that plays once the reads go on; what the
// first read brings is dropped, never played.
TEST_F(PlayerSeekingTest, ANewerSeekOvertakesOneWhoseReadIsHeld)
{
    playSong();
    HeldSongReadings held(player->generator()->audioFile());
    clickBarAt(0.25);
    expectShownAt(5.0);
    ASSERT_TRUE(held.waitUntilHeld(1));

    clickBarAt(0.9);
    expectShownAt(18.0);
    EXPECT_TRUE(conductor().isRunning());
    EXPECT_TRUE(waitForDisplayFrames(window())) << "the window paints while the first read is held";
    EXPECT_TRUE(silentWhileHeld());

    held.release();
    ASSERT_TRUE(spinMainLoopUntil([this] { return currentBufferIsRead(); }));
    for (int block = 0; block < 4; ++block)
        EXPECT_NEAR(blockPeak(), -6.02, 0.05) << "the newer place, block " << block;
    EXPECT_LT(conductor().location(), 18.5);
    EXPECT_FALSE(held.outlasted()) << "a held read kept the main thread waiting";
    EXPECT_TRUE(shown.empty()) << shown.front()->description().toStdString();
}

// A volume that stops answering while its song plays: a click on the bar
// leaves the seek's read held for good. A double click on a song of
// another volume plays it, the window painting meanwhile; the stalled
// song's silence is told once, as an opening that does not answer is;
// and the quit waits for no read, the held one ending on its own later.
TEST_F(PlayerSeekingTest, AVolumeThatStopsAnsweringHoldsNeitherTheNextSongNorTheQuit)
{
    // The player's reader takes the limit when it is made.
    PlayerSongReader::setAnswerLimit(std::chrono::milliseconds(1000));
    player.emplace(defaults, stream);
    PlayerSongReader::setAnswerLimit(std::chrono::milliseconds::zero());
    playSong();
    (void)addAndRead(
        {song(QStringLiteral("local.wav"), 5, {QStringLiteral("vol"), QStringLiteral("-6dB")}, 2, songRate)});
    HeldSongReadings held(player->generator()->audioFile(), std::chrono::seconds(60));
    clickBarAt(0.5);
    ASSERT_TRUE(held.waitUntilHeld(1));

    doubleClickRow(1);
    ASSERT_TRUE(opened());
    EXPECT_EQ(player->titleText(), QStringLiteral("local.wav"));
    EXPECT_TRUE(waitForDisplayFrames(window())) << "the window paints while the read is held";
    ASSERT_TRUE(spinMainLoopUntil([this] { return buffersAreRead(); })) << "the local song waits behind the held read";
    EXPECT_NEAR(blockPeak(), -6.02, 0.05) << "the local song plays";

    const auto toldStalled = [this] {
        return std::count_if(shown.begin(), shown.end(), [](const ZEPErrorRef &error) {
            const QString told = error->description();
            return told.contains(QStringLiteral("Reading “seek.wav”"))
                   && told.contains(QStringLiteral("does not answer"));
        });
    };
    EXPECT_TRUE(spinMainLoopUntil([&] { return toldStalled() > 0; })) << "the stalled song is told";
    QTest::qWait(1500); // three more checks of the reads
    EXPECT_EQ(toldStalled(), 1) << "once";
    EXPECT_EQ(shown.size(), 1u);

    // The quit of these tests: the player and its stream go.
    player.reset();
    stream.reset();
    EXPECT_EQ(held.begun(), 1);
    EXPECT_FALSE(held.outlasted()) << "the quit waited for the held read";
    held.release();
    EXPECT_TRUE(held.waitUntilLetGo());
}
