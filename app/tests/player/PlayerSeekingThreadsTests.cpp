// A seek reads the song's audio away from the main thread: with the reads
// of the playing file held, as a stalled volume holds them, a click on the
// position bar shows the place asked at once, the window goes on painting,
// the transport stands at that place while it is read (the song silent,
// never the audio of the place it left, the window showing Pause and that
// the song is being read), and once the read goes on the song plays from
// exactly the place asked, however many blocks passed meanwhile.
#include "player/PlayerFixture.h"

#include "foundation/text/ZEPLocalizedString.h"
#include "player/PlayerSlider.h"
#include "support/DisplayFrames.h"
#include "support/EventLoopWait.h"
#include "support/HeldSongReadings.h"
#include "support/PlayerBlockPeaks.h"

#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace {

class PlayerSeekingTest : public PlayerTest
{
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        if (delegate)
            peaks_.emplace(*delegate);
    }
    void TearDown() override
    {
        peaks_.reset();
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

    // A song whose level tells its place (sox's ramp from -1 at 0 s to +1
    // at 20 s), listed and played from its start, its buffers read.
    void playRamp()
    {
        const QString ramp = folder.filePath(QStringLiteral("ramp.wav"));
        (void)TestTool::run(QStringLiteral("/usr/bin/sox"),
                            {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(songRate),
                             QStringLiteral("-c"), QStringLiteral("2"), ramp, QStringLiteral("synth"),
                             QStringLiteral("20"), QStringLiteral("sawtooth"), QStringLiteral("0.05")});
        ASSERT_FALSE(addAndRead({QUrl::fromLocalFile(ramp)}));
        doubleClickRow(0);
        ASSERT_TRUE(opened());
        ASSERT_TRUE(spinMainLoopUntil([this] { return buffersAreRead(); }));
    }
    // The peak of the ramp's block that starts at `seconds`: its first
    // frame's level, below the middle of the song.
    static double rampPeakOfBlockAt(double seconds) { return 20.0 * std::log10(1.0 - seconds / 10.0); }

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
    // Once the held read goes on, the transport starts from the place.
    bool startsOnceRead(HeldSongReadings &held) const
    {
        held.release();
        return spinMainLoopUntil([this] { return conductor().isRunning(); });
    }
    bool currentBufferIsRead() const
    {
        const auto *current = player->generator()->playbackBufferForRole(ZEPAudioFileAudioGenerator::Role::Current);
        return current && current->holds(quint64(std::llround(conductor().location() * songRate)))
               && current->isLoaded();
    }
    // Plays one block: its peak in dBFS (-200 for silence).
    double blockPeak() { return PlayerBlockPeaks::decibels(peaks_->next(clock)); }

    // Blocks played while the seek's read is held: silence, block after
    // block, never the audio of the place left.
    bool silentWhileHeld()
    {
        for (int block = 0; block < 8; ++block)
            if (blockPeak() > -150.0)
                return false;
        return true;
    }

    // The peak of each block the player plays, on its left channel.
    std::optional<PlayerBlockPeaks> peaks_;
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
        EXPECT_FALSE(conductor().isRunning()) << "stands at the place asked while it is read";
        EXPECT_TRUE(window().pauseButton->isVisible()) << "about to play";
        EXPECT_TRUE(player->titleText().endsWith(QStringLiteral("reading…"))) << player->titleText().toStdString();
        expectShownAt(18.0);
        ASSERT_TRUE(held.waitUntilHeld(1));
        EXPECT_TRUE(waitForDisplayFrames(window())) << "the window paints while the seek's read is held";
        EXPECT_TRUE(silentWhileHeld());
        expectShownAt(18.0);

        ASSERT_TRUE(startsOnceRead(held));
        EXPECT_TRUE(currentBufferIsRead());
        EXPECT_EQ(player->titleText(), QStringLiteral("seek.wav"));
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
    EXPECT_TRUE(window().pauseButton->isVisible()) << "still about to play";
    EXPECT_TRUE(waitForDisplayFrames(window())) << "the window paints while the first read is held";
    EXPECT_TRUE(silentWhileHeld());

    ASSERT_TRUE(startsOnceRead(held));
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
    // The player checks the reads on its half-second timer: three more
    // checks run after the one that told.
    int checks = 0;
    for (QTimer *timer : player->findChildren<QTimer *>())
        if (timer->interval() == 500)
            QObject::connect(timer, &QTimer::timeout, [&checks] { ++checks; });
    EXPECT_TRUE(spinMainLoopUntil([&] { return toldStalled() > 0; })) << "the stalled song is told";
    const int toldAt = checks;
    EXPECT_TRUE(spinMainLoopUntil([&] { return checks >= toldAt + 3; }));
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

// A song whose level tells its place (sox's ramp from -1 at 0 s to +1 at
// 20 s): however many blocks pass while the read of the place asked is
// held, the first audio after the silence is the place asked, not where
// those blocks would have taken a running transport.
TEST_F(PlayerSeekingTest, TheFirstAudioAfterAHeldSeekIsThePlaceAsked)
{
    playRamp();
    HeldSongReadings held(player->generator()->audioFile());

    clickBarAt(0.9);
    const double asked = conductor().location();
    ASSERT_NEAR(asked, 18.0, 0.1);
    ASSERT_TRUE(held.waitUntilHeld(1));
    for (int block = 0; block < 100; ++block)
        ASSERT_LT(blockPeak(), -150.0) << "block " << block << " while the place is read";
    EXPECT_EQ(conductor().location(), asked) << "the transport stands at the place asked";

    ASSERT_TRUE(startsOnceRead(held));
    const double peak = blockPeak();
    // The block's peak is its last frame's level: the ramp rises.
    const double end = conductor().location();
    EXPECT_NEAR(peak, 20.0 * std::log10(-1.0 + end / 10.0), 0.01) << "the block ends at " << end << " s";
    EXPECT_LT(end - asked, 0.1) << "one block from the place asked";
    EXPECT_FALSE(held.outlasted()) << "a held read kept the main thread waiting";
    EXPECT_TRUE(shown.empty()) << shown.front()->description().toStdString();
}

// A click on the bar while a song plays, at the output's rate or through
// the rate conversion of 44.1 kHz into 48: nothing of the place left plays
// after the click (the converter drops what it held of it), the blocks
// are silent until the place asked is in, then play that place from its
// first block.
TEST_F(PlayerSeekingTest, ThePlaceLeftDoesNotPlayOnThroughTheRateConverter)
{
    for (const int rate : {songRate, 44100}) {
        SCOPED_TRACE(rate);
        const QString name = QStringLiteral("at%1.wav").arg(rate);
        const QUrl quiet =
            song(QStringLiteral("quiet.wav"), 12, {QStringLiteral("vol"), QStringLiteral("-20dB")}, 2, rate);
        const QUrl loud = song(QStringLiteral("loud.wav"), 8, {QStringLiteral("vol"), QStringLiteral("-6dB")}, 2, rate);
        (void)TestTool::run(QStringLiteral("/usr/bin/sox"),
                            {quiet.toLocalFile(), loud.toLocalFile(), folder.filePath(name)});
        player->stop();
        (void)addAndRead({QUrl::fromLocalFile(folder.filePath(name))});
        doubleClickRow(int(player->songs().size()) - 1);
        ASSERT_TRUE(opened());
        ASSERT_TRUE(spinMainLoopUntil([this] { return buffersAreRead(); }));
        for (int block = 0; block < 10; ++block)
            (void)blockPeak();
        ASSERT_NEAR(blockPeak(), -20.0, 0.1) << "plays the quiet part";

        clickBarAt(0.9);
        // Silence while the place asked is read (the disk threads may have
        // it in before the first block), never the quiet place left.
        for (int block = 0; block < 6; ++block) {
            const double peak = blockPeak();
            EXPECT_TRUE(peak < -150.0 || std::abs(peak + 6.02) < 0.1)
                << "block " << block << " after the click: " << peak;
        }
        ASSERT_TRUE(spinMainLoopUntil([this] { return conductor().isRunning(); }));
        for (int block = 0; block < 6; ++block)
            EXPECT_NEAR(blockPeak(), -6.02, 0.1) << "block " << block << " from the place asked";
    }
    EXPECT_TRUE(shown.empty()) << shown.front()->description().toStdString();
}

// A volume slower than the song: wherever the transport reaches audio not
// read yet, the song pauses there (the position stands, the window shows
// Pause and that the song is being read, the blocks meanwhile are
// silent), and goes on from exactly that place once it is in, so no part
// is skipped. The second time it runs out the user is told, once.
TEST_F(PlayerSeekingTest, ASongWhoseAudioRunsOutPausesThereAndGoesOnFromThere)
{
    playRamp();
    double lastRanOut = 0.0;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        HeldSongReadings held(player->generator()->audioFile());
        for (int block = 0; block < 2000 && !player->generator()->underrunLocation(); ++block)
            clock.tick();
        ASSERT_TRUE(spinMainLoopUntil([this] { return !conductor().isRunning(); })) << "the song pauses";
        const double ranOut = conductor().location();
        EXPECT_GT(ranOut, lastRanOut);
        EXPECT_EQ(ranOut, std::round(ranOut)) << "at the start of a buffer: " << ranOut;
        lastRanOut = ranOut;
        EXPECT_TRUE(window().pauseButton->isVisible());
        EXPECT_TRUE(player->titleText().contains(ZEPLocalizedString(QStringLiteral("PlayerSong_beingRead"))));
        for (int block = 0; block < 20; ++block)
            ASSERT_LT(blockPeak(), -150.0) << "block " << block << " while the place is read";
        EXPECT_EQ(conductor().location(), ranOut) << "the position stands";

        ASSERT_TRUE(startsOnceRead(held));
        EXPECT_NEAR(blockPeak(), rampPeakOfBlockAt(ranOut), 0.01) << "goes on from " << ranOut << " s";
        EXPECT_FALSE(held.outlasted());
    }
    const auto toldSlow = std::count_if(shown.begin(), shown.end(), [](const ZEPErrorRef &error) {
        return error->description().contains(QStringLiteral("slower than the song"));
    });
    EXPECT_EQ(toldSlow, 1);
    EXPECT_EQ(shown.size(), 1u);
}
