// The player reads its songs away from the main thread: a song whose
// reading is held back, as a stalled disk holds it, shows as being read
// while the window goes on, can be removed, is passed over by the
// transport, and holds nothing when the player goes. The file of a song
// to play is opened away from it too: a held opening (or volume question,
// first buffer, closing) shows the song as current and being read while
// the window goes on, and the song plays once it is in; a later choice
// never waits behind it; a slow volume that keeps delivering is waited
// for; one that never answers is told.
#include "player/PlayerFixture.h"

#include "player/PlayerPlaylistRestore.h"
#include "player/PlayerSongBookmark.h"
#include "player/PlayerSongIndexes.h"
#include "support/AllocationCounter.h"
#include "support/DisplayFrames.h"
#include "support/EventLoopWait.h"
#include "support/HeldSongReadings.h"
#include "support/PlayerBlockPeaks.h"
#include "support/WarningLog.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QMimeData>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

#include <sys/stat.h>

namespace {

class PlayerReadingTest : public PlayerTest
{
protected:
    void TearDown() override
    {
        PlayerTest::TearDown();
        EXPECT_FALSE(held.outlasted()) << "a held reading kept the main thread waiting";
    }

    // Drops the files on the playlist's table at `row`, as a drag from the
    // file manager lands.
    bool drop(const QList<QUrl> &files, int row) const
    {
        QMimeData data;
        data.setUrls(files);
        return window().playlistTable->model()->dropMimeData(&data, Qt::CopyAction, row, 0, QModelIndex());
    }

    QString heldPath() const { return folder.filePath(QStringLiteral("held.wav")); }
    QStringList row(int index) const { return playerRow(*window().playlistTable, index); }

    // Made before the player (the fixture's set-up): its reader reads
    // through it.
    HeldSongReadings held{{heldPath()}};
};

// Songs read at once; the opening of the held one's file to play it is
// held back.
class PlayerOpeningTest : public PlayerTest
{
protected:
    void TearDown() override
    {
        PlayerTest::TearDown();
        PlayerSongReader::setAnswerLimit(std::chrono::milliseconds::zero());
        EXPECT_FALSE(held && held->outlasted()) << "a held opening kept the main thread waiting";
    }

    // A player made again, stopped, playing through a new hold of the
    // step, of held.wav (and of quick.wav when told): [held.wav, quick.wav].
    void playerWithHeldOpening(HeldSongReadings::Step step = HeldSongReadings::Step::opening, bool quickHeld = false)
    {
        playerWithHeldOpening(std::vector<HeldSongReadings::Step>{step}, quickHeld);
    }
    void playerWithHeldOpening(const std::vector<HeldSongReadings::Step> &steps, bool quickHeld = false)
    {
        player->stop();
        player.reset();
        QStringList paths{heldPath()};
        if (quickHeld)
            paths.append(folder.filePath(QStringLiteral("quick.wav")));
        held.emplace(paths, steps);
        EXPECT_TRUE(defaults.setObject(QVariantList(), Player::Key::playerPlaylist));
        player.emplace(defaults, stream);
        (void)addAndRead(heldAndQuickSongs());
        ASSERT_EQ(titles(), (QStringList{"held.wav", "quick.wav"}));
    }
    virtual QList<QUrl> heldAndQuickSongs() const
    {
        return {song(QStringLiteral("held.wav"), 1.5), song(QStringLiteral("quick.wav"), 2.5)};
    }
    // The file the player's chain holds.
    QString fileInTheChain() const
    {
        const auto &file = player->generator()->audioFile();
        return file ? file->URL().fileName() : QString();
    }

    QString heldPath() const { return folder.filePath(QStringLiteral("held.wav")); }
    // quick.wav, chosen last, plays and the window goes on while the
    // close of held.wav is held; then the close ends.
    void expectQuickPlaysWhileTheCloseIsHeld()
    {
        ASSERT_TRUE(opened());
        EXPECT_TRUE(conductor().isRunning());
        EXPECT_EQ(fileInTheChain(), QStringLiteral("quick.wav"));
        EXPECT_TRUE(waitForDisplayFrames(window())) << "the window paints while the file closes";
        held->release();
        EXPECT_TRUE(held->waitUntilLetGo());
        EXPECT_TRUE(shown.empty()) << shown.front()->description().toStdString();
    }
    void showWindow() const
    {
        window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window(), waitGuardMilliseconds));
    }

    std::optional<HeldSongReadings> held;
};

// Songs at the output's rate, so what plays is their own frames, each
// swelling from silence over its second (every block's peak its own):
// held.wav to full scale, quick.wav to -6 dBFS. A volume that does not
// answer is told after two seconds.
class PlayerWaitingTest : public PlayerOpeningTest
{
protected:
    void SetUp() override
    {
        PlayerOpeningTest::SetUp();
        PlayerSongReader::setAnswerLimit(std::chrono::seconds(2));
        peaks.emplace(*delegate);
    }
    void TearDown() override
    {
        peaks.reset();
        PlayerOpeningTest::TearDown();
    }

    QUrl swellingSong(const QString &name, const char *gain) const
    {
        return song(name, 1,
                    {QStringLiteral("vol"), QLatin1String(gain), QStringLiteral("fade"), QStringLiteral("t"),
                     QStringLiteral("1")},
                    2, 48000);
    }
    QList<QUrl> heldAndQuickSongs() const override
    {
        return {swellingSong(QStringLiteral("held.wav"), "0dB"), swellingSong(QStringLiteral("quick.wav"), "-6dB")};
    }

    // The song's frames come out from its first one: each block played
    // peaks as the file's same block does.
    void expectPlaysFromItsStart(const QString &name)
    {
        const std::vector<double> file = PlayerBlockPeaks::filePeaks(folder.filePath(name));
        ASSERT_GT(file.size(), 40u);
        for (std::size_t block = 0; block < 40; ++block)
            ASSERT_NEAR(peaks->next(clock), file[block], 0.002) << name.toStdString() << ", block " << block;
    }
    // Stops the song playing; the blocks of it that the chain still holds
    // (the rate converter's, pulled ahead) play out, so the next case
    // starts from silence.
    void stopAndPlayOut()
    {
        player->stop();
        for (int block = 0; block < 8 && peaks->next(clock) != 0.0; ++block) {}
    }
    bool playsSilence()
    {
        for (int block = 0; block < 4; ++block)
            if (peaks->next(clock) != 0.0)
                return false;
        return true;
    }
    // The alert that the song's volume does not answer, once.
    void expectToldOnceNotAnswering(const char *name) const
    {
        ASSERT_EQ(shown.size(), 1u);
        const QString told = shown[0]->description();
        EXPECT_TRUE(told.contains(QLatin1String(name))) << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("does not answer"))) << told.toStdString();
    }

    std::optional<PlayerBlockPeaks> peaks;
};

// Runs `act` on the main thread once, as the next block handed to the main
// queue arrives, before that block runs.
class BeforeNextMainQueueBlock : public QObject
{
public:
    explicit BeforeNextMainQueueBlock(std::function<void()> act) : act_(std::move(act))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (act_ && watched == QCoreApplication::instance() && event->type() == QEvent::MetaCall)
            std::exchange(act_, nullptr)();
        return false;
    }

private:
    std::function<void()> act_;
};

} // namespace

// A song chosen to play while its file answers late shows at once as the
// current song, the window going on meanwhile; once the file is in, it
// plays as asked: from a double click on its row or from Play, unless
// Pause was pressed meanwhile.
TEST_F(PlayerOpeningTest, AHeldSongShowsAsCurrentAndPlaysOnceOpened)
{
    struct Choice
    {
        const char *name;
        std::function<void()> choose;
        bool pauseWhileHeld;
    };
    const Choice choices[] = {
        {"a double click on its row", [this] { doubleClickRow(0); }, false},
        {"the Play button", [this] { press(window().playButton); }, false},
        {"a double click, then Pause", [this] { doubleClickRow(0); }, true},
    };
    for (const Choice &choice : choices) {
        SCOPED_TRACE(choice.name);
        playerWithHeldOpening();
        window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window(), waitGuardMilliseconds));

        choice.choose();
        ASSERT_TRUE(held->waitUntilHeld(1));
        ASSERT_EQ(player->currentSong(), player->songs()[0].get());
        EXPECT_TRUE(player->isOpeningSong());
        EXPECT_EQ(player->titleText(), QStringLiteral("held.wav   reading…")) << "shown as being read";
        EXPECT_EQ(window().elapsedRemainingText->text(), QStringLiteral("--:--"));
        EXPECT_TRUE(window().pauseButton->isVisible()) << "about to play";
        EXPECT_FALSE(conductor().isRunning());
        EXPECT_TRUE(waitForDisplayFrames(window())) << "the window paints while the file is opened";
        if (choice.pauseWhileHeld) {
            press(window().pauseButton);
            EXPECT_TRUE(window().playButton->isVisible());
        }

        held->release();
        ASSERT_TRUE(opened());
        EXPECT_EQ(player->currentSong(), player->songs()[0].get());
        EXPECT_EQ(fileInTheChain(), QStringLiteral("held.wav"));
        EXPECT_EQ(conductor().isRunning(), !choice.pauseWhileHeld);
        EXPECT_EQ(window().pauseButton->isVisible(), !choice.pauseWhileHeld);
        EXPECT_EQ(player->titleText(), QStringLiteral("held.wav"));
        EXPECT_EQ(window().elapsedRemainingText->text(), QStringLiteral("-0:01"));
    }
    EXPECT_TRUE(shown.empty()) << shown.front()->description().toStdString();
}

// Another song chosen while the first one's file is held, by a double
// click or by Next (which goes on from the song being opened), shows at
// once and plays at once, never waiting behind the held file; that file,
// once in, is let go and changes nothing.
TEST_F(PlayerOpeningTest, ASecondChoiceWhileTheFirstIsHeldPlaysAtOnce)
{
    const std::pair<const char *, std::function<void()>> secondChoices[] = {
        {"a double click on its row", [this] { doubleClickRow(1); }},
        {"the Next button", [this] { press(window().nextButton); }},
    };
    for (const auto &[name, chooseAgain] : secondChoices) {
        SCOPED_TRACE(name);
        playerWithHeldOpening();
        doubleClickRow(0);
        ASSERT_TRUE(held->waitUntilHeld(1));

        chooseAgain();
        EXPECT_EQ(player->currentSong(), player->songs()[1].get());
        EXPECT_TRUE(player->titleText().startsWith(QStringLiteral("quick.wav")));
        EXPECT_TRUE(window().pauseButton->isVisible()) << "about to play";
        ASSERT_TRUE(opened()) << "while the first file is still held";
        EXPECT_TRUE(conductor().isRunning());
        EXPECT_EQ(fileInTheChain(), QStringLiteral("quick.wav"));
        EXPECT_EQ(held->begun(), 1);
        EXPECT_TRUE(waitForDisplayFrames(window())) << "the window paints while the first file is held";

        held->release();
        ASSERT_TRUE(held->waitUntilLetGo());
        EXPECT_TRUE(conductor().isRunning());
        EXPECT_EQ(player->currentSong(), player->songs()[1].get());
        EXPECT_EQ(fileInTheChain(), QStringLiteral("quick.wav")) << "the late file is dropped";
        EXPECT_EQ(player->titleText(), QStringLiteral("quick.wav"));
        EXPECT_EQ(window().elapsedRemainingText->text(), QStringLiteral("-0:02"));
    }
    EXPECT_TRUE(shown.empty()) << shown.front()->description().toStdString();
}

// Playing a song asks its volume and reads its first buffer away from the
// main thread too: held at either step, as a stalled volume holds it, the
// window goes on, and the song plays once the step is let go.
TEST_F(PlayerOpeningTest, ASongWhoseVolumeOrFirstBufferIsHeldPlaysOnceIn)
{
    for (const auto step : {HeldSongReadings::Step::volume, HeldSongReadings::Step::firstBuffer}) {
        SCOPED_TRACE(int(step));
        playerWithHeldOpening(step);
        doubleClickRow(0);
        ASSERT_TRUE(held->waitUntilHeld(1));
        EXPECT_TRUE(player->isOpeningSong());
        EXPECT_EQ(player->titleText(), QStringLiteral("held.wav   reading…"));
        EXPECT_TRUE(waitForDisplayFrames(window())) << "the window paints while the step is held";

        held->release();
        ASSERT_TRUE(opened());
        EXPECT_TRUE(conductor().isRunning());
        EXPECT_EQ(fileInTheChain(), QStringLiteral("held.wav"));
        EXPECT_EQ(window().elapsedRemainingText->text(), QStringLiteral("-0:01"));
    }
    EXPECT_TRUE(shown.empty()) << shown.front()->description().toStdString();
}

// A volume slower than the answer limit but still delivering (each piece
// of the song's first buffer a quarter of a second, the whole well past
// the limit) is waited for: the song shows as being read meanwhile, then
// plays, and nothing is told.
TEST_F(PlayerOpeningTest, ASongOnAVolumeThatKeepsDeliveringPlaysHoweverSlow)
{
    const auto limit = std::chrono::seconds(2);
    PlayerSongReader::setAnswerLimit(limit);
    playerWithHeldOpening({HeldSongReadings::Step::firstBuffer, HeldSongReadings::Step::firstBufferPiece});
    held->pace(std::chrono::milliseconds(250));
    const auto chosen = std::chrono::steady_clock::now();
    doubleClickRow(0);
    ASSERT_TRUE(held->waitUntilHeld(2));
    EXPECT_EQ(player->titleText(), QStringLiteral("held.wav   reading…"));
    EXPECT_TRUE(window().pauseButton->isVisible()) << "about to play";

    ASSERT_TRUE(opened());
    EXPECT_GT(std::chrono::steady_clock::now() - chosen, limit) << "the premise: the opening outlasted the limit";
    EXPECT_GT(held->begun(), 10) << "delivered in pieces";
    EXPECT_TRUE(conductor().isRunning());
    EXPECT_EQ(fileInTheChain(), QStringLiteral("held.wav"));
    EXPECT_EQ(player->titleText(), QStringLiteral("held.wav"));
    EXPECT_TRUE(shown.empty()) << shown.front()->description().toStdString();
}

// The file a new song replaces in the chain is closed away from the main
// thread: while its closing is held, the new song plays and the window
// goes on.
TEST_F(PlayerOpeningTest, TheFileReplacedClosesWithoutHoldingTheNextSong)
{
    playerWithHeldOpening(HeldSongReadings::Step::release);
    doubleClickRow(0);
    ASSERT_TRUE(opened());
    ASSERT_EQ(fileInTheChain(), QStringLiteral("held.wav"));
    // Paused, the song stays in the chain; a held close of a file let go
    // before the choice (a song that ended on a slow machine) must not
    // hold the opening either.
    press(window().pauseButton);

    doubleClickRow(1);
    ASSERT_TRUE(held->waitUntilHeld(1));
    expectQuickPlaysWhileTheCloseIsHeld();
}

// Files let go close on a queue of their volume's: while the close of a
// file on one volume is held, a file on another volume (a memory file
// system) closes as soon as it is let go.
TEST_F(PlayerOpeningTest, ACloseHeldOnOneVolumeHoldsNoCloseOnAnother)
{
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/mirovan-XXXXXX"));
    const QString otherPath = elsewhere.filePath(QStringLiteral("other.wav"));
    struct stat here = {}, there = {};
    if (!elsewhere.isValid() || ::stat(qPrintable(folder.path()), &here) != 0
        || ::stat(qPrintable(elsewhere.path()), &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second volume beside the test folder";
    playerWithHeldOpening(HeldSongReadings::Step::release);
    (void)TestTool::run(QStringLiteral("/usr/bin/sox"),
                        {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                         QStringLiteral("2"), otherPath, QStringLiteral("synth"), QStringLiteral("1"),
                         QStringLiteral("sine"), QStringLiteral("1000")});
    ASSERT_FALSE(addAndRead({QUrl::fromLocalFile(otherPath)}));
    doubleClickRow(0);
    ASSERT_TRUE(opened());
    doubleClickRow(2);
    ASSERT_TRUE(held->waitUntilHeld(1)) << "held.wav's close is held";
    ASSERT_TRUE(opened());
    const std::weak_ptr<ZEPAudioFileReader> other = player->generator()->audioFile();
    ASSERT_EQ(fileInTheChain(), QStringLiteral("other.wav"));

    doubleClickRow(1);
    ASSERT_TRUE(opened());
    EXPECT_EQ(fileInTheChain(), QStringLiteral("quick.wav"));
    EXPECT_TRUE(spinMainLoopUntil([&other] { return other.expired(); })) << "other.wav closes meanwhile";
    EXPECT_EQ(held->begun(), 1) << "held.wav's close still held";
    held->release();
    EXPECT_TRUE(held->waitUntilLetGo());
    EXPECT_TRUE(shown.empty()) << shown.front()->description().toStdString();
}

// Twenty double clicks between two songs whose files are held open each
// file once: a choice of a file being opened is served by that opening.
// Once the files answer, the last choice plays.
TEST_F(PlayerOpeningTest, ChoicesWhileStalledOpenEachFileOnceAndTheLastPlays)
{
    playerWithHeldOpening(HeldSongReadings::Step::opening, true);
    doubleClickRow(0);
    ASSERT_TRUE(held->waitUntilHeld(1));
    for (int choice = 1; choice < 20; ++choice)
        doubleClickRow(choice % 2);
    EXPECT_EQ(player->currentSong(), player->songs()[1].get());
    EXPECT_TRUE(waitForDisplayFrames(window())) << "the window paints while the choices wait";

    held->release();
    ASSERT_TRUE(opened());
    EXPECT_TRUE(conductor().isRunning());
    EXPECT_EQ(fileInTheChain(), QStringLiteral("quick.wav"));
    EXPECT_EQ(held->begun(), 2) << "one opening of each file";
    EXPECT_TRUE(shown.empty()) << shown.front()->description().toStdString();
}

// A song whose volume never answers (its opening held for good) is told,
// named, once its opening has gone the answer limit without moving on, and
// the songs chosen meanwhile are not held behind it: after a double click
// on a song that answers, Next, Pause and Play, the song Next chose plays.
// Chosen again while it still does not answer, it is told at once and not
// opened again (one thread waits on it, however often it is chosen): it
// waits for its volume as the current song, and a song chosen after that
// plays.
TEST_F(PlayerOpeningTest, ASongWhoseVolumeNeverAnswersIsToldAndLaterChoicesPlay)
{
    PlayerSongReader::setAnswerLimit(std::chrono::seconds(2));
    playerWithHeldOpening();
    ASSERT_FALSE(addAndRead({song(QStringLiteral("next.wav"), 3.5)}));
    showWindow();
    doubleClickRow(1);
    ASSERT_TRUE(opened());
    ASSERT_TRUE(conductor().isRunning()) << "a song plays";

    doubleClickRow(0);
    ASSERT_TRUE(held->waitUntilHeld(1));
    doubleClickRow(1);
    press(window().nextButton);
    press(window().pauseButton);
    press(window().playButton);
    EXPECT_TRUE(player->titleText().startsWith(QStringLiteral("next.wav")));
    ASSERT_TRUE(spinMainLoopUntil([this] { return !shown.empty() && !player->isOpeningSong(); }));
    ASSERT_EQ(shown.size(), 1u);
    const QString told = shown[0]->description();
    EXPECT_TRUE(told.contains(QStringLiteral("held.wav"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("does not answer"))) << told.toStdString();
    EXPECT_EQ(player->currentSong(), player->songs()[2].get());
    EXPECT_TRUE(conductor().isRunning());
    EXPECT_EQ(fileInTheChain(), QStringLiteral("next.wav"));
    EXPECT_EQ(window().elapsedRemainingText->text(), QStringLiteral("-0:03"));

    doubleClickRow(0);
    ASSERT_TRUE(spinMainLoopUntil([this] { return shown.size() == 2; })) << "told at once";
    EXPECT_TRUE(shown[1]->description().contains(QStringLiteral("held.wav")));
    EXPECT_EQ(player->currentSong(), player->songs()[0].get());
    EXPECT_EQ(player->titleText(), QStringLiteral("held.wav   waiting for its volume…"));
    EXPECT_TRUE(window().pauseButton->isVisible()) << "about to play once it answers";
    doubleClickRow(1);
    ASSERT_TRUE(opened());
    EXPECT_TRUE(conductor().isRunning());
    EXPECT_EQ(fileInTheChain(), QStringLiteral("quick.wav"));
    EXPECT_EQ(held->begun(), 1) << "the file that does not answer was opened once";
    EXPECT_EQ(shown.size(), 2u);
}

// An opening overtaken by a newer choice lets its file go where every file
// let go closes: while that close is held, the newer choice opens and
// plays and the window goes on.
TEST_F(PlayerOpeningTest, TheHeldCloseOfAnOvertakenOpeningHoldsNotTheNextChoice)
{
    playerWithHeldOpening({HeldSongReadings::Step::firstBuffer, HeldSongReadings::Step::release});
    doubleClickRow(0);
    ASSERT_TRUE(held->waitUntilHeld(1));
    doubleClickRow(1);
    held->release(HeldSongReadings::Step::firstBuffer);
    ASSERT_TRUE(held->waitUntilHeld(2)) << "the overtaken file closes";
    expectQuickPlaysWhileTheCloseIsHeld();
}

// A file opened for a reader that goes before the file is handed over (as
// at quit) closes where every file let go closes, never on the main
// thread: while its close is held, the main thread goes on.
TEST_F(PlayerOpeningTest, AFileOpenedForAReaderGoneClosesAwayFromTheMainThread)
{
    playerWithHeldOpening({HeldSongReadings::Step::firstBuffer, HeldSongReadings::Step::release});
    showWindow();
    std::optional<PlayerSongReader> reader(std::in_place, [](const PlayerSongReader::Batch &) {});
    reader->open(*player->songs()[0],
                 [](const ZEPPreparedAudioFile &, const ZEPErrorRef &) { ADD_FAILURE() << "handed to a reader gone"; });
    ASSERT_TRUE(held->waitUntilHeld(1));
    ASSERT_TRUE(waitForPostedEvents());
    {
        // The file is in and waits for the main thread to take it.
        const BeforeNextMainQueueBlock readerGoes([&reader] { reader.reset(); });
        held->release(HeldSongReadings::Step::firstBuffer);
        ASSERT_TRUE(spinMainLoopUntil([&reader] { return !reader; }));
    }
    ASSERT_TRUE(held->waitUntilHeld(2)) << "the file closes on the closing queue";
    EXPECT_TRUE(waitForDisplayFrames(window())) << "the window paints while the file closes";
    held->release();
    EXPECT_TRUE(held->waitUntilLetGo());
}

// A song whose file was deleted or replaced after it was listed says why
// when it is played, as a song that cannot be read does, and plays
// nothing: it stays current without a file.
TEST_F(PlayerOpeningTest, ASongWhoseFileWentSaysWhyWhenPlayed)
{
    struct Case
    {
        const char *name;
        std::function<void(const QString &path)> spoil;
        std::function<void()> play;
        const char *why;
    };
    const Case cases[] = {
        {"deleted, then double-clicked", [](const QString &path) { QFile::remove(path); },
         [this] { doubleClickRow(0); }, "does not exist"},
        {"replaced by text, then played",
         [](const QString &path) {
             QFile text(path);
             ASSERT_TRUE(text.open(QIODevice::WriteOnly | QIODevice::Truncate));
             text.write("not a sound file");
         },
         [this] { press(window().playButton); }, "its format is not one that can be read"},
    };
    for (const Case &spoilt : cases) {
        SCOPED_TRACE(spoilt.name);
        player.reset();
        EXPECT_TRUE(defaults.setObject(QVariantList(), Player::Key::playerPlaylist));
        player.emplace(defaults, stream);
        const QUrl gone = song(QStringLiteral("gone.wav"), 1);
        ASSERT_FALSE(addAndRead({gone}));
        spoilt.spoil(gone.toLocalFile());
        shown.clear();
        window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));

        spoilt.play();
        ASSERT_TRUE(spinMainLoopUntil([this] { return !shown.empty(); })) << "the opening told why";
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_FALSE(player->isOpeningSong());
        const QString told = shown[0]->description();
        EXPECT_TRUE(told.contains(QStringLiteral("gone.wav"))) << told.toStdString();
        EXPECT_TRUE(told.contains(QLatin1String(spoilt.why), Qt::CaseInsensitive)) << told.toStdString();
        EXPECT_FALSE(conductor().isRunning());
        EXPECT_TRUE(window().playButton->isVisible());
        EXPECT_EQ(player->currentSong(), player->songs()[0].get());
        EXPECT_EQ(player->titleText(), QStringLiteral("gone.wav"));
        EXPECT_EQ(window().elapsedRemainingText->text(), QStringLiteral("--:--"));
        EXPECT_EQ(titles(), QStringList{QStringLiteral("gone.wav")}) << "it stays listed";
    }
}

// A song removed while its file is held is let go at once, and its file,
// once in, plays nothing; a player going (as at quit) while an opening is
// held waits for none.
TEST_F(PlayerOpeningTest, ARemovedSongOrAPlayerGoingDropsItsOpening)
{
    playerWithHeldOpening();
    doubleClickRow(0);
    ASSERT_TRUE(held->waitUntilHeld(1));
    window().playlistTable->selectRow(0);
    press(window().removeButton);
    EXPECT_EQ(player->currentSong(), nullptr);
    EXPECT_FALSE(player->isOpeningSong());
    EXPECT_EQ(player->titleText(), QString());
    EXPECT_TRUE(window().playButton->isVisible());
    held->release();
    ASSERT_TRUE(held->waitUntilLetGo());
    EXPECT_EQ(player->currentSong(), nullptr);
    EXPECT_FALSE(conductor().isRunning());
    EXPECT_EQ(fileInTheChain(), QString());

    playerWithHeldOpening();
    doubleClickRow(0);
    ASSERT_TRUE(held->waitUntilHeld(1));
    player.reset(); // returns with the opening held
    held->release();
    EXPECT_TRUE(held->waitUntilLetGo());
}

// A dropped song whose file is held shows at once, named by its file, as
// being read; the window goes on painting and a song dropped after it is
// read meanwhile. Both are stored at once; once let go, the song shows
// what was read.
TEST_F(PlayerReadingTest, AHeldSongShowsAsBeingReadWhileTheWindowGoesOn)
{
    const QUrl slow = song(QStringLiteral("held.wav"), 1.5), quick = song(QStringLiteral("quick.wav"), 0.5);
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window(), waitGuardMilliseconds));

    ASSERT_TRUE(drop({slow}, 0));
    ASSERT_TRUE(held.waitUntilHeld(1));
    EXPECT_EQ(row(0), (QStringList{"1", "held.wav   reading…", ""}));
    EXPECT_TRUE(waitForDisplayFrames(window())) << "the window paints while the song is read";
    ASSERT_TRUE(drop({quick}, 1));
    ASSERT_TRUE(spinMainLoopUntil([this] { return !player->songs()[1]->isBeingRead(); }))
        << "a song dropped later is not held behind it";
    EXPECT_EQ(row(1), (QStringList{"2", "quick.wav   WAVE", "0:00"}));
    EXPECT_TRUE(player->songs()[0]->isBeingRead());
    EXPECT_EQ(defaults.objectForKey(Player::Key::playerPlaylist).toList().size(), 2) << "stored while read too";

    held.release();
    ASSERT_TRUE(playersongsread::waitUntilAllRead(*player));
    EXPECT_EQ(row(0), (QStringList{"1", "held.wav   WAVE", "0:01"}));
    EXPECT_EQ(defaults.objectForKey(Player::Key::playerPlaylist).toList().size(), 2);
}

// A song being read can be removed with the Remove button; what its
// reading gives afterwards is let go without a trace. A player that goes
// while a reading is held (as at quit) does not wait for it, and the
// reading that ends later touches nothing of it.
TEST_F(PlayerReadingTest, ASongBeingReadIsRemovedAndAPlayerGoingWaitsForNoReading)
{
    const QUrl slow = song(QStringLiteral("held.wav"), 0.5);
    ASSERT_TRUE(drop({slow}, 0));
    ASSERT_TRUE(held.waitUntilHeld(1));
    window().playlistTable->selectRow(0);
    press(window().removeButton);
    EXPECT_TRUE(player->songs().empty());
    held.release();
    ASSERT_TRUE(held.waitUntilLetGo());
    EXPECT_TRUE(player->songs().empty()) << "the removed song does not come back";
    EXPECT_EQ(window().playlistTable->model()->rowCount(), 0);
    EXPECT_TRUE(defaults.objectForKey(Player::Key::playerPlaylist).toList().isEmpty());

    HeldSongReadings again({slow.toLocalFile()});
    player.reset();
    player.emplace(defaults, stream);
    ASSERT_TRUE(drop({slow}, 0));
    ASSERT_TRUE(again.waitUntilHeld(1));
    player.reset(); // returns with the reading held
    again.release();
    EXPECT_TRUE(again.waitUntilLetGo());
    EXPECT_FALSE(again.outlasted());
}

// Play, Next and a double click pass over a song still being read: it
// cannot be opened yet, and opening it on the main thread would hold the
// meters.
TEST_F(PlayerReadingTest, TheTransportPassesOverASongBeingRead)
{
    const QUrl first = song(QStringLiteral("first.wav"), 5), last = song(QStringLiteral("last.wav"), 5);
    const QUrl slow = song(QStringLiteral("held.wav"), 5);
    ASSERT_TRUE(drop({slow}, 0));
    ASSERT_TRUE(held.waitUntilHeld(1));
    (void)addAndRead({first, last});
    ASSERT_EQ(player->songs().size(), 3u);
    press(window().playButton);
    EXPECT_EQ(player->currentSong(), player->songs()[1].get()) << "the first song read plays";
    press(window().previousButton);
    EXPECT_EQ(player->currentSong(), player->songs()[1].get());

    QMimeData moved; // the held song between the two
    moved.setData(PlayerSongIndexes::pasteboardType, PlayerSongIndexes::payload({0}));
    ASSERT_TRUE(window().playlistTable->model()->dropMimeData(&moved, Qt::CopyAction, 2, 0, QModelIndex()));
    ASSERT_TRUE(player->songs()[1]->isBeingRead());
    press(window().nextButton);
    EXPECT_EQ(player->currentSong(), player->songs()[2].get());

    doubleClickRow(1);
    EXPECT_EQ(player->currentSong(), player->songs()[2].get()) << "a double click on it does nothing";
    EXPECT_TRUE(shown.empty());
}

// "Add…" shows the playlist, hidden until then, with each song's name as
// it is added: named by its file while it is read, with what was read
// once read.
TEST_F(PlayerReadingTest, AddButtonShowsEachSongsNameAsItIsAdded)
{
    (void)song(QStringLiteral("quick.wav"), 0.5);
    (void)song(QStringLiteral("held.wav"), 1.5);
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window(), waitGuardMilliseconds));
    ASSERT_FALSE(window().playlistTable->isVisible());

    chooseInAddPanel({"quick.wav", "held.wav"});
    EXPECT_TRUE(window().playlistTable->isVisible());
    ASSERT_TRUE(held.waitUntilHeld(1));
    ASSERT_TRUE(spinMainLoopUntil([this] { return !player->songs()[0]->isBeingRead(); }));
    EXPECT_EQ(row(0), (QStringList{"1", "quick.wav   WAVE", "0:00"}));
    EXPECT_EQ(row(1), (QStringList{"2", "held.wav   reading…", ""}));
    ASSERT_TRUE(spinMainLoopUntil([this] { return !player->isResizingForPlaylist(); }));
    EXPECT_GT(window().playlistTable->height(), 0);
    EXPECT_TRUE(defaults.boolForKey(Player::Key::playerPlaylistVisible)) << "shown at the next start too";

    held.release();
    ASSERT_TRUE(playersongsread::waitUntilAllRead(*player));
    EXPECT_EQ(row(1), (QStringList{"2", "held.wav   WAVE", "0:01"}));
    EXPECT_TRUE(shown.empty());
}

// A song whose file turns out unreadable leaves the list on its own: the
// rows the user selected meanwhile stay selected, and Remove takes them.
TEST_F(PlayerReadingTest, ASongThatCannotBeReadKeepsTheSelectionOfTheOthers)
{
    (void)addAndRead(
        {song(QStringLiteral("A.wav"), 0.5), song(QStringLiteral("B.wav"), 0.5), song(QStringLiteral("C.wav"), 0.5)});
    QFile notAudio(heldPath());
    ASSERT_TRUE(notAudio.open(QIODevice::WriteOnly));
    notAudio.write("not a sound file");
    notAudio.close();
    ASSERT_TRUE(drop({QUrl::fromLocalFile(heldPath())}, 1));
    ASSERT_TRUE(held.waitUntilHeld(1));
    QItemSelectionModel &selection = *window().playlistTable->selectionModel();
    const QAbstractItemModel &model = *window().playlistTable->model();
    for (int selected : {0, 3})
        selection.select(model.index(selected, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    held.release();
    ASSERT_TRUE(spinMainLoopUntil([this] { return player->songs().size() == 3; }));
    EXPECT_EQ(titles(), (QStringList{"A.wav", "B.wav", "C.wav"}));
    EXPECT_EQ(row(2)[0], QStringLiteral("3")) << "numbered again";
    QList<int> selectedRows;
    for (const QModelIndex &index : selection.selectedRows())
        selectedRows.append(index.row());
    std::sort(selectedRows.begin(), selectedRows.end());
    EXPECT_EQ(selectedRows, (QList<int>{0, 2}));
    press(window().removeButton);
    EXPECT_EQ(titles(), (QStringList{"B.wav"}));
}

// A song whose volume sleeps past the answer limit (at the opening of its
// file, or at the question of its volume, as a network disk spinning up)
// is told once the limit has passed, and shows meanwhile that it waits
// for its volume, silent. Once the volume wakes, the song plays from its
// first frame without being chosen again.
TEST_F(PlayerWaitingTest, ASongWhoseVolumeWakesAfterTheLimitPlaysOnceItAnswers)
{
    for (const auto step : {HeldSongReadings::Step::opening, HeldSongReadings::Step::volume}) {
        SCOPED_TRACE(int(step));
        shown.clear();
        playerWithHeldOpening(step);
        doubleClickRow(0);
        ASSERT_TRUE(held->waitUntilHeld(1));
        ASSERT_TRUE(spinMainLoopUntil([this] { return !shown.empty(); })) << "told once the limit passed";
        expectToldOnceNotAnswering("held.wav");
        EXPECT_EQ(player->currentSong(), player->songs()[0].get());
        EXPECT_EQ(player->titleText(), QStringLiteral("held.wav   waiting for its volume…"));
        EXPECT_EQ(window().elapsedRemainingText->text(), QStringLiteral("--:--"));
        EXPECT_TRUE(window().pauseButton->isVisible()) << "about to play";
        EXPECT_TRUE(playsSilence());
        EXPECT_TRUE(waitForDisplayFrames(window())) << "the window paints while the song waits";

        held->release();
        ASSERT_TRUE(opened());
        EXPECT_TRUE(conductor().isRunning());
        EXPECT_EQ(player->currentSong(), player->songs()[0].get());
        EXPECT_EQ(player->titleText(), QStringLiteral("held.wav"));
        expectPlaysFromItsStart(QStringLiteral("held.wav"));
        expectToldOnceNotAnswering("held.wav");
        stopAndPlayOut();
    }
}

// A song waiting for a volume that never answers holds no quit: the
// player quits as the program does while the opening is still held, and
// the held opening, let go later, ends on its own with nothing to play.
TEST_F(PlayerWaitingTest, QuitWaitsForNoVolumeThatNeverAnswers)
{
    playerWithHeldOpening();
    doubleClickRow(0);
    ASSERT_TRUE(held->waitUntilHeld(1));
    ASSERT_TRUE(spinMainLoopUntil([this] { return !shown.empty(); }));
    ASSERT_TRUE(player->titleText().endsWith(QStringLiteral("waiting for its volume…")));

    peaks.reset();
    player->applicationWillTerminate();
    player.reset();
    EXPECT_TRUE(waitForPostedEvents()) << "the main thread turns after the quit";
    EXPECT_EQ(held->begun(), 1) << "still held when the player had quit";
    held->release();
    EXPECT_TRUE(held->waitUntilLetGo());
    EXPECT_TRUE(waitForPostedEvents());
}

// Pause, or another song chosen, ends the wait for a volume that does not
// answer: once the volume wakes, its song plays nothing. Another song
// plays at once; after Pause the song stays current and Play, its volume
// awake now, plays it from its start.
TEST_F(PlayerWaitingTest, PauseOrAnotherSongEndsTheWaitForAVolume)
{
    struct Case
    {
        const char *name;
        std::function<void()> endWait;
        QString plays;
    };
    const Case cases[] = {
        {"Pause", [this] { press(window().pauseButton); }, QString()},
        {"a double click on another song", [this] { doubleClickRow(1); }, QStringLiteral("quick.wav")},
        {"the Next button", [this] { press(window().nextButton); }, QStringLiteral("quick.wav")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        playerWithHeldOpening();
        doubleClickRow(0);
        ASSERT_TRUE(spinMainLoopUntil([this] { return !shown.empty(); }));
        ASSERT_TRUE(player->titleText().endsWith(QStringLiteral("waiting for its volume…")));

        c.endWait();
        if (!c.plays.isEmpty()) {
            ASSERT_TRUE(opened()) << "while the volume still sleeps";
            expectPlaysFromItsStart(c.plays);
        } else {
            EXPECT_FALSE(player->isOpeningSong());
            EXPECT_EQ(player->currentSong(), player->songs()[0].get());
            EXPECT_EQ(player->titleText(), QStringLiteral("held.wav"));
            EXPECT_EQ(window().elapsedRemainingText->text(), QStringLiteral("--:--"));
            EXPECT_TRUE(window().playButton->isVisible());
        }
        held->release();
        ASSERT_TRUE(held->waitUntilLetGo());
        ASSERT_TRUE(waitForPostedEvents());
        EXPECT_EQ(fileInTheChain(), c.plays) << "the woken volume's song is dropped";
        EXPECT_EQ(conductor().isRunning(), !c.plays.isEmpty());
        if (c.plays.isEmpty()) {
            EXPECT_TRUE(playsSilence());
            press(window().playButton);
            ASSERT_TRUE(opened());
            EXPECT_TRUE(conductor().isRunning());
            expectPlaysFromItsStart(QStringLiteral("held.wav"));
        }
        expectToldOnceNotAnswering("held.wav");
    }
}

// A song that fails to open (its file moved away since it was listed) is
// told, stays current without a file, and plays nothing; Next and Previous
// go on from its place, playing the song after or before it, as the
// choice that failed was to play. Play tries the song again, and plays it
// once its file is back.
TEST_F(PlayerWaitingTest, AfterASongFailsToOpenNextAndPreviousGoOnFromItsPlace)
{
    const QUrl gone = swellingSong(QStringLiteral("gone.wav"), "-3dB");
    ASSERT_FALSE(addAndRead(
        {swellingSong(QStringLiteral("first.wav"), "-12dB"), gone, swellingSong(QStringLiteral("last.wav"), "-6dB")}));
    const QString path = gone.toLocalFile(), away = path + QStringLiteral(".away");
    ASSERT_TRUE(QFile::rename(path, away));
    struct Case
    {
        const char *name;
        std::function<void()> goOn;
        std::size_t plays;
    };
    const Case cases[] = {
        {"the Next button", [this] { press(window().nextButton); }, 2},
        {"the Previous button", [this] { press(window().previousButton); }, 0},
        {"Play, its file back",
         [this, &path, &away] {
             ASSERT_TRUE(QFile::rename(away, path));
             press(window().playButton);
         },
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        doubleClickRow(1);
        ASSERT_TRUE(spinMainLoopUntil([this] { return !shown.empty() && !player->isOpeningSong(); }));
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(shown[0]->description().contains(QStringLiteral("gone.wav")));
        EXPECT_EQ(player->currentSong(), player->songs()[1].get());
        EXPECT_EQ(player->titleText(), QStringLiteral("gone.wav"));
        EXPECT_EQ(window().elapsedRemainingText->text(), QStringLiteral("--:--"));
        EXPECT_TRUE(window().playButton->isVisible());
        EXPECT_FALSE(conductor().isRunning());
        EXPECT_EQ(fileInTheChain(), QString()) << "the song played before is let go";
        EXPECT_TRUE(playsSilence());

        c.goOn();
        ASSERT_TRUE(opened());
        const PlayerSong &playing = *player->songs()[c.plays];
        EXPECT_EQ(player->currentSong(), &playing);
        EXPECT_TRUE(conductor().isRunning());
        expectPlaysFromItsStart(playing.title());
        EXPECT_EQ(shown.size(), 1u);
    }
}

namespace {

// A stored playlist of `count` songs whose files are gone: bookmarks of
// paths in a folder that holds none of them.
QVariantList playerStoredMissingSongs(const QString &folder, qsizetype count)
{
    QVariantList stored;
    stored.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        stored.append(PlayerSongBookmark::pathBookmarkData(
                          QUrl::fromLocalFile(QStringLiteral("%1/gone%2.wav").arg(folder).arg(i)))
                          .value_or(QByteArray()));
    return stored;
}

} // namespace

// A stored playlist longer than a playlist holds, of songs whose files are
// gone (a disk that went): the player is made at once, listing a slice of
// songs, and the event loop runs between the slices; the songs past the
// limit are told at once, and once all are read the missing ones are told
// once, with their count and the first files' names, no line is logged
// per song, and the stored list keeps them (cut to the limit). What the
// main thread allocates grows with the songs restored, not with the
// stored list past the limit.
TEST_F(PlayerReadingTest, AStoredPlaylistOfMissingSongsIsListedInSlicesAndToldOnce)
{
    const QString gone = folder.filePath(QStringLiteral("gone"));
    const struct
    {
        qsizetype stored;
        const char *told;
    } cases[] = {
        {1000, "Restoring the playlist failed because 1000 of its songs were not found and are left out "
               "(“gone0.wav”, “gone1.wav”, “gone2.wav”, …)."},
        {PlayerPlaylistRestore::maximumSongs,
         "Restoring the playlist failed because 100000 of its songs were not found and are left out (“gone0.wav”, "
         "“gone1.wav”, “gone2.wav”, …)."},
        {2 * PlayerPlaylistRestore::maximumSongs,
         "Restoring the playlist failed because 100000 songs past the first 100000 are left out, as a playlist "
         "holds at most that many.\nRestoring the playlist failed because 100000 of its songs were not found and "
         "are left out (“gone0.wav”, “gone1.wav”, “gone2.wav”, …)."},
    };
    std::vector<double> bytes;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        // Without the allocation counter (sanitizer builds) the list past
        // the limit would only repeat the limit's reading, slowly.
        if (c.stored > PlayerPlaylistRestore::maximumSongs && !AllocationCounter::available())
            continue;
        player.reset();
        ASSERT_TRUE(defaults.setObject(playerStoredMissingSongs(gone, c.stored), Player::Key::playerPlaylist));
        shown.clear();
        WarningLog log;
        std::optional<AllocationCounter> counter(std::in_place);
        player.emplace(defaults, stream);
        EXPECT_LE(qsizetype(player->songs().size()), PlayerPlaylistRestore::sliceSize) << "one slice at first";
        ASSERT_TRUE(waitForPostedEvents());
        const std::size_t toldAtOnce = c.stored > PlayerPlaylistRestore::maximumSongs ? 1 : 0;
        EXPECT_EQ(shown.size(), toldAtOnce) << "the event loop ran before the restore was done";
        ASSERT_TRUE(spinMainLoopUntil([&] { return shown.size() > toldAtOnce; }, 120000));
        bytes.push_back(double(counter->bytes()));
        counter.reset();
        QStringList told;
        for (const ZEPErrorRef &each : shown)
            told.append(each->localizedDescription());
        EXPECT_EQ(told.join('\n').toStdString(), c.told);
        EXPECT_TRUE(player->songs().empty());
        EXPECT_LT(WarningLog::lines().size(), 5) << WarningLog::text().left(2000).toStdString();
        player->applicationWillTerminate();
        EXPECT_EQ(defaults.objectForKey(Player::Key::playerPlaylist).toList().size(),
                  std::min(c.stored, PlayerPlaylistRestore::maximumSongs))
            << "the stored list keeps the songs not found, cut to the limit";
    }
    // The songs past the limit cost nothing: a list twice as long as the
    // limit costs what the limit's songs cost (restored, they would cost
    // twice as much).
    if (AllocationCounter::available()) {
        EXPECT_LT(bytes[2], 1.25 * bytes[1])
            << bytes[1] << " bytes for the limit's songs, " << bytes[2] << " for a list twice as long";
    }
}

// A playlist at its limit takes no more songs: of files dropped on it
// only those that fit are added, and the user is told how many were not.
TEST_F(PlayerReadingTest, APlaylistAtItsLimitTakesNoMoreSongs)
{
    const std::optional<QByteArray> bookmark = PlayerSongBookmark::bookmarkData(song(QStringLiteral("held.wav"), 0.1));
    ASSERT_TRUE(bookmark);
    const qsizetype limit = PlayerPlaylistRestore::maximumSongs;
    player.reset();
    ASSERT_TRUE(defaults.setObject(QVariantList(limit - 1, *bookmark), Player::Key::playerPlaylist));
    player.emplace(defaults, stream);
    ASSERT_TRUE(held.waitUntilHeld(1)) << "the songs stay listed, being read";
    ASSERT_TRUE(spinMainLoopUntil([&] { return qsizetype(player->songs().size()) == limit - 1; }));
    shown.clear();
    const QUrl fits = song(QStringLiteral("fits.wav"), 0.1), past = song(QStringLiteral("past.wav"), 0.1);
    ASSERT_TRUE(drop({fits, past}, 0));
    ASSERT_TRUE(spinMainLoopUntil([this] { return !shown.empty(); }));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->localizedDescription(),
              QStringLiteral("Adding 2 songs failed because a playlist holds at most 100000 songs; the files past "
                             "that were not added (1)."));
    EXPECT_EQ(qsizetype(player->songs().size()), limit);
    EXPECT_EQ(player->songs()[0]->URL(), fits);
    player.reset();
    held.release();
    EXPECT_TRUE(held.waitUntilLetGo());
}
