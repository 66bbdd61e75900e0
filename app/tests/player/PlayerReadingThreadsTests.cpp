// The player reads its songs away from the main thread: a song whose
// reading is held back, as a stalled disk holds it, shows as being read
// while the window goes on, can be removed, is passed over by the
// transport, and holds nothing when the player goes.
#include "player/PlayerFixture.h"

#include "player/PlayerSongIndexes.h"
#include "support/DisplayFrames.h"
#include "support/HeldSongReadings.h"

#include <QMimeData>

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

} // namespace

// A dropped song whose file is held shows at once, named by its file, as
// being read; the window goes on painting and a song dropped after it is
// read meanwhile. Once let go, the song shows what was read and is stored.
TEST_F(PlayerReadingTest, AHeldSongShowsAsBeingReadWhileTheWindowGoesOn)
{
    const QUrl slow = song(QStringLiteral("held.wav"), 1.5), quick = song(QStringLiteral("quick.wav"), 0.5);
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));

    ASSERT_TRUE(drop({slow}, 0));
    ASSERT_TRUE(held.waitUntilHeld(1));
    EXPECT_EQ(row(0), (QStringList{"1", "held.wav   reading…", ""}));
    EXPECT_TRUE(waitForDisplayFrames(window())) << "the window paints while the song is read";
    ASSERT_TRUE(drop({quick}, 1));
    ASSERT_TRUE(spinMainLoopUntil([this] { return !player->songs()[1]->isBeingRead(); }))
        << "a song dropped later is not held behind it";
    EXPECT_EQ(row(1), (QStringList{"2", "quick.wav   WAVE", "0:00"}));
    EXPECT_TRUE(player->songs()[0]->isBeingRead());
    EXPECT_EQ(defaults.objectForKey(Player::Key::playerPlaylist).toList().size(), 1) << "stored once read";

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

    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    if (!window().playlistTable->isVisible())
        press(window().playlistButton);
    ASSERT_TRUE(spinMainLoopUntil([this] { return !player->isResizingForPlaylist(); }));
    QTableView &table = *window().playlistTable;
    // A double click as the system delivers it: a click, then the second press.
    const QPoint heldRow = table.visualRect(table.model()->index(1, 1)).center();
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, heldRow);
    QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, heldRow);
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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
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
