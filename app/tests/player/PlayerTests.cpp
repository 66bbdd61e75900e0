#include "player/PlayerFixture.h"

#include "files/formats/ZEPAudioFileCAFContent.h"
#include "files/playback/ZEPAudioFileAudioGenerator.h"
#include "graph/ZEPFaderAudioProcessor.h"
#include "meters/level/bars/LevelMeter.h"
#include "meters/level/bars/LevelMeterTrace.h"
#include "meters/level/numerical/NumericalMeterTrace.h"
#include "meters/level/numerical/NumericalMeterTraceLayer.h"
#include "meters/loudness/LUMeter.h"
#include "meters/loudness/LUMeterTrace.h"
#include "meters/measure/SpectrumBandGrid.h"
#include "meters/model/Meter.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/DefaultsKey.h"
#include "meters/spectrum/spectrograph/SpectrographMeterTrace.h"
#include "meters/timedomain/lissajous/LissajousMeterTrace.h"
#include "meters/window/MeterPopoverController.h"
#include "player/PlayerPlaylistModel.h"
#include "player/PlayerSlider.h"
#include "player/PlayerSongIndexes.h"
#include "player/PlayerVolumeControl.h"
#include "player/PlayerVolumeSlider.h"
#include "player/PlayerWindowLayout.h"
#include "support/ControlPresses.h"
#include "support/EventLoopWait.h"
#include "support/FolderListings.h"
#include "support/HostileChunkFiles.h"
#include "support/HostileFiles.h"
#include "ui/application/ZEPAlertExtension.h"
#include "ui/layers/ZEPTextLayer.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QSignalSpy>
#include <QSlider>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <utility>

namespace {

// A meter that counts the times the graph was taken down around it.
class UnbuildCountingMeter : public LevelMeter
{
    METER_CLASS(UnbuildCountingMeter)

public:
    bool uninitialize(ZEPErrorRef *error = nullptr) override
    {
        ++unbuilds;
        return LevelMeter::uninitialize(error);
    }
    int unbuilds = 0;
};

} // namespace

// Songs read their metadata once: the title falls back on the "name"
// item, then on the file name; the length shows whole minutes and seconds.
TEST_F(PlayerTest, SongsReadTitleLengthAndFormat)
{
    const auto take = PlayerSong::songWithURL(song("take 3.wav", 59.9));
    ASSERT_TRUE(take);
    EXPECT_EQ(take->title(), QStringLiteral("take 3.wav"));
    EXPECT_EQ(take->lengthText(), QStringLiteral("0:59"));
    EXPECT_EQ(take->titleLine(), QStringLiteral("take 3.wav   WAVE"));
    EXPECT_EQ(take->accessCount(), 0) << "the file is opened and closed in pairs";
    EXPECT_EQ(PlayerSong::songWithURL(song("long.wav", 125.7, {}, 1))->lengthText(), QStringLiteral("2:05"));

    const QString named = folder.filePath(QStringLiteral("named.wav"));
    (void)TestTool::run(QStringLiteral("/usr/bin/ffmpeg"),
                        {"-v", "error", "-f", "lavfi", "-i", "sine=d=0.5", "-metadata", "title=Intro", named});
    const auto intro = PlayerSong::songWithURL(QUrl::fromLocalFile(named));
    ASSERT_TRUE(intro);
    EXPECT_EQ(intro->title(), QStringLiteral("Intro")) << "the name item stands in for a missing title";

    ZEPErrorRef error;
    QFile text(folder.filePath(QStringLiteral("notes.wav")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not audio");
    text.close();
    EXPECT_FALSE(PlayerSong::songWithURL(QUrl::fromLocalFile(text.fileName()), &error));
    EXPECT_TRUE(error);
    EXPECT_FALSE(PlayerSong::songWithURL(QUrl::fromLocalFile(folder.filePath("missing.wav")), &error));
    EXPECT_EQ(error->code(), ENOENT);
    EXPECT_EQ(error->localizedDescription(),
              QStringLiteral("Creating bookmark data for the song “missing.wav” failed because the file or folder does "
                             "not exist."));
    EXPECT_FALSE(PlayerSong::songWithURL(QUrl(QStringLiteral("https://example.org/take.wav")), &error));
    EXPECT_EQ(error->code(), PlayerSongError::BookmarkNotMade);
}

// A bookmark finds its file again in a later run; once the file is gone
// it resolves to nothing, with the player's loading action.
TEST_F(PlayerTest, BookmarksResolveUntilTheFileIsGone)
{
    const QUrl url = song("kept.wav", 0.5);
    const auto first = PlayerSong::songWithURL(url);
    ASSERT_TRUE(first);
    const auto again = PlayerSong::songWithBookmark(first->bookmarkData());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->URL(), url);
    EXPECT_EQ(again->bookmarkData(), first->bookmarkData());

    ASSERT_TRUE(QFile::remove(url.toLocalFile()));
    ZEPErrorRef error;
    EXPECT_FALSE(PlayerSong::songWithBookmark(first->bookmarkData(), &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->description().startsWith(QStringLiteral("Loading a song in the player")))
        << error->description().toStdString();
    EXPECT_FALSE(PlayerSong::songWithBookmark(QByteArray("garbage")));
}

// Added files are numbered, stored, and restored by the next player; an
// entry whose file is gone is dropped then and told once with the count,
// but the stored list keeps it (its volume may only be away) until the list
// next changes. A store due when the program quits is made then.
TEST_F(PlayerTest, PlaylistIsStoredAndRestored)
{
    const ZEPErrorRef failure = addAndRead(
        {song("a.wav", 0.5), song("b.wav", 0.5), QUrl::fromLocalFile(folder.filePath("none.wav")), song("c.wav", 0.5)});
    EXPECT_TRUE(failure) << "the failure is handed back for the alert";
    EXPECT_EQ(titles(), (QStringList{"a.wav", "b.wav", "c.wav"}));
    EXPECT_EQ(playerRow(*window().playlistTable, 2), (QStringList{"3", "c.wav   WAVE", "0:00"}));
    // Stored with the songs read a moment later, or at quit.
    player->applicationWillTerminate();
    EXPECT_EQ(defaults.objectForKey(Player::Key::playerPlaylist).toList().size(), 3);

    ASSERT_TRUE(QFile::remove(folder.filePath("b.wav")));
    player.reset();
    player.emplace(defaults, stream);
    ASSERT_TRUE(playersongsread::waitUntilAllRead(*player));
    EXPECT_EQ(titles(), (QStringList{"a.wav", "c.wav"}));
    EXPECT_EQ(player->songs()[1]->index(), 2u);
    player->applicationWillTerminate();
    EXPECT_EQ(defaults.objectForKey(Player::Key::playerPlaylist).toList().size(), 3) << "not rewritten at launch";
}

// Rows dragged within the playlist land where they are dropped.
TEST_F(PlayerTest, DraggedRowsMoveAndDroppedFilesInsert)
{
    (void)addAndRead({song("A.wav", 0.2), song("B.wav", 0.2), song("C.wav", 0.2), song("D.wav", 0.2)});
    const QStringList start = titles();
    auto *model = window().playlistTable->model();
    struct Case
    {
        QList<quint64> rows;
        int position;
        QStringList result;
    } cases[] = {
        {{0, 1}, 3, {"C.wav", "A.wav", "B.wav", "D.wav"}},
        {{3}, 0, {"D.wav", "A.wav", "B.wav", "C.wav"}},
        {{1, 2}, 3, {"A.wav", "B.wav", "C.wav", "D.wav"}},
        {{0}, -1, {"B.wav", "C.wav", "D.wav", "A.wav"}}, // below the last row
    };
    for (const auto &c : cases) {
        ASSERT_EQ(titles(), start);
        QMimeData data;
        data.setData(PlayerSongIndexes::pasteboardType, PlayerSongIndexes::payload(c.rows));
        EXPECT_TRUE(model->dropMimeData(&data, Qt::CopyAction, c.position, 0, QModelIndex()));
        EXPECT_EQ(titles(), c.result);
        // Put back as it was.
        std::vector<std::shared_ptr<PlayerSong>> sorted = player->songs();
        std::sort(sorted.begin(), sorted.end(), [](const auto &x, const auto &y) { return x->title() < y->title(); });
        player->setSongs(sorted);
    }

    // Onto a row, or with indexes that are not the playlist's: refused.
    QMimeData onto;
    onto.setData(PlayerSongIndexes::pasteboardType, PlayerSongIndexes::payload({0}));
    EXPECT_FALSE(model->canDropMimeData(&onto, Qt::CopyAction, -1, -1, model->index(1, 0)));
    for (const QList<quint64> &rows : {QList<quint64>{4}, QList<quint64>{1, 1}}) {
        QMimeData bad;
        bad.setData(PlayerSongIndexes::pasteboardType, PlayerSongIndexes::payload(rows));
        EXPECT_FALSE(model->dropMimeData(&bad, Qt::CopyAction, 0, 0, QModelIndex()));
        EXPECT_EQ(titles(), start);
    }

    QMimeData files;
    files.setUrls({song("new1.wav", 0.2), song("new2.wav", 0.2)});
    EXPECT_TRUE(model->dropMimeData(&files, Qt::CopyAction, 1, 0, QModelIndex()));
    ASSERT_TRUE(playersongsread::waitUntilAllRead(*player));
    EXPECT_EQ(titles(), (QStringList{"A.wav", "new1.wav", "new2.wav", "B.wav", "C.wav", "D.wav"}));
    EXPECT_EQ(player->songs()[5]->index(), 6u) << "renumbered";
}

// A DDP image is a folder: dropped on the playlist it becomes a song, its
// folder listed once to recognise it and once to read it, not again for
// every file looked up in it. A folder of more items than any DDP image
// holds (10,000) is listed no further and refused, and what else was
// dropped with it lands.
TEST_F(PlayerTest, DroppedDDPFolderIsListedOncePerLookup)
{
    const auto field = [](const QByteArray &text, int width) { return text.leftJustified(width, ' ', true); };
    // 10 CD frames of silence, with a PQ descriptor of one track.
    const auto makeImage = [&](const QString &name, int fillers) {
        EXPECT_TRUE(QDir(folder.path()).mkdir(name));
        const QByteArray entries =
            "VVVS0000000000000" + QByteArray(47, ' ') + "VVVS0101000002000" + QByteArray(47, ' ');
        const QByteArray map = "VVVMD0" + QByteArray(8, ' ') + field("      10", 8) + "     150" + QByteArray(8, ' ')
                               + "DA00" + QByteArray(29, ' ') + "017" + field("image.dat", 17) + QByteArray(37, ' ')
                               + "VVVMS0" + QByteArray(8, ' ')
                               + QByteArray::number(entries.size()).rightJustified(8, ' ') + QByteArray(8, ' ')
                               + "PQ DESCR" + QByteArray(33, ' ') + "017" + field("PQ_DESCR", 17) + QByteArray(37, ' ');
        const QList<QPair<QString, QByteArray>> files{
            {"DDPID", field("DDP 2.00", 128)},
            {"DDPMS", map},
            {"PQ_DESCR", entries},
            {"image.dat", QByteArray(10 * 2352, '\0')},
        };
        for (int item = 0; item < files.size() + fillers; ++item) {
            QFile file(folder.filePath(
                name + '/' + (item < files.size() ? files[item].first : QStringLiteral("take%1.wav").arg(item))));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            if (item < files.size()) {
                EXPECT_EQ(file.write(files[item].second), files[item].second.size());
            }
        }
        return folder.filePath(name);
    };
    auto *model = window().playlistTable->model();

    const QString disc = makeImage(QStringLiteral("disc"), 100);
    FolderListings discListings(disc);
    ASSERT_TRUE(discListings.watching());
    QMimeData image;
    image.setUrls({QUrl::fromLocalFile(disc)});
    EXPECT_TRUE(model->dropMimeData(&image, Qt::CopyAction, 0, 0, QModelIndex()));
    ASSERT_TRUE(playersongsread::waitUntilAllRead(*player));
    EXPECT_EQ(titles(), QStringList{"disc"});
    ASSERT_EQ(player->songs().size(), 1u);
    EXPECT_EQ(player->songs()[0]->format(), QStringLiteral("DDP"));
    EXPECT_EQ(discListings.count(), 2) << "recognised, then read: one listing each";

    const QString crowded = makeImage(QStringLiteral("crowded"), 10000 - 4 + 1);
    FolderListings crowdedListings(crowded);
    QMimeData more;
    more.setUrls({QUrl::fromLocalFile(crowded), song("after.wav", 0.2)});
    EXPECT_TRUE(model->dropMimeData(&more, Qt::CopyAction, 1, 0, QModelIndex()));
    ASSERT_TRUE(playersongsread::waitUntilAllRead(*player));
    EXPECT_EQ(titles(), (QStringList{"disc", "after.wav"}));
    EXPECT_EQ(crowdedListings.count(), 1) << "not taken for a DDP image: never read";
}

// The remove button and the Delete key take the selected rows out; the
// playing song is stopped and let go first.
TEST_F(PlayerTest, RemoveButtonAndDeleteKeyRemoveTheSelectedSongs)
{
    (void)addAndRead({song("A.wav", 0.2), song("B.wav", 0.2), song("C.wav", 0.2)});
    QTableView &table = *window().playlistTable;
    table.selectRow(1);
    press(window().removeButton);
    EXPECT_EQ(titles(), (QStringList{"A.wav", "C.wav"}));

    press(window().playButton); // plays A
    ASSERT_TRUE(opened());
    ASSERT_EQ(player->currentSong(), player->songs()[0].get());
    ASSERT_TRUE(conductor().isRunning());
    table.selectRow(0);
    QTest::keyClick(&table, Qt::Key_Delete);
    EXPECT_EQ(titles(), (QStringList{"C.wav"}));
    EXPECT_EQ(player->currentSong(), nullptr);
    EXPECT_FALSE(conductor().isRunning());
    EXPECT_EQ(player->titleText(), QString());
}

// Transport buttons: play loads the first song and runs the transport;
// next and previous move between songs (previous rewinds after 3 s);
// pause keeps the position.
TEST_F(PlayerTest, TransportButtonsMoveThroughThePlaylist)
{
    press(window().playButton);
    EXPECT_FALSE(conductor().isRunning()) << "an empty playlist plays nothing";
    press(window().nextButton);
    EXPECT_EQ(window().elapsedRemainingText->text(), QStringLiteral("--:--"));

    (void)addAndRead({song("one.wav", 59.9), song("two.wav", 10)});
    press(window().playButton);
    ASSERT_TRUE(opened());
    ASSERT_EQ(player->currentSong(), player->songs()[0].get());
    EXPECT_TRUE(conductor().isRunning());
    EXPECT_EQ(player->titleText(), QStringLiteral("one.wav"));
    EXPECT_EQ(window().elapsedRemainingText->text(), QStringLiteral("-0:59"));
    EXPECT_TRUE(spinMainLoopUntil([this] { return window().pauseButton->isVisible() || !window().isVisible(); }));
    EXPECT_EQ(playerRow(*window().playlistTable, 0)[0], QStringLiteral("\u25B6")) << "the playing song is marked";

    press(window().nextButton);
    ASSERT_TRUE(opened());
    EXPECT_EQ(player->currentSong(), player->songs()[1].get());
    EXPECT_TRUE(conductor().isRunning()) << "a running transport goes on with the next song";
    press(window().nextButton);
    EXPECT_EQ(player->currentSong(), player->songs()[1].get()) << "no wrap";

    conductor().setLocation(2.9);
    press(window().previousButton);
    ASSERT_TRUE(opened());
    EXPECT_EQ(player->currentSong(), player->songs()[0].get());
    EXPECT_EQ(conductor().location(), 0.0);
    player->next();
    ASSERT_TRUE(opened());
    conductor().setLocation(3.0);
    press(window().previousButton);
    ASSERT_TRUE(opened());
    EXPECT_EQ(player->currentSong(), player->songs()[1].get()) << "rewound, not moved";
    EXPECT_EQ(conductor().location(), 0.0);

    conductor().setLocation(1.5);
    press(window().pauseButton);
    EXPECT_FALSE(conductor().isRunning());
    EXPECT_EQ(conductor().location(), 1.5);
    EXPECT_EQ(window().elapsedRemainingText->text(), QStringLiteral("-0:08"));
    EXPECT_TRUE(shown.empty()) << shown.front()->description().toStdString();
}

// Starting, changing and pausing a song marks only the number cells that
// change, the row the play mark leaves and the one it reaches, never the
// whole list (the column widths measure every row marked).
TEST_F(PlayerTest, TheNumberCellsMarkedAreOnlyThoseThePlayMarkMoves)
{
    (void)addAndRead(QList<QUrl>(40, song("one.wav", 5)));
    QSignalSpy changes(window().playlistTable->model(), &QAbstractItemModel::dataChanged);
    const auto rowsMarked = [&changes] {
        std::set<int> rows;
        for (const QList<QVariant> &change : changes)
            for (int row = change[0].value<QModelIndex>().row(); row <= change[1].value<QModelIndex>().row(); ++row)
                rows.insert(row);
        changes.clear();
        return rows;
    };
    const auto numberShown = [this](int row) { return playerRow(*window().playlistTable, row)[0]; };

    doubleClickRow(3);
    ASSERT_TRUE(opened());
    ASSERT_TRUE(conductor().isRunning());
    EXPECT_EQ(numberShown(3), QStringLiteral("\u25B6"));
    EXPECT_EQ(rowsMarked(), std::set<int>{3});

    press(window().nextButton);
    ASSERT_TRUE(opened());
    ASSERT_TRUE(conductor().isRunning());
    EXPECT_EQ(numberShown(3), QStringLiteral("4"));
    EXPECT_EQ(numberShown(4), QStringLiteral("\u25B6"));
    EXPECT_EQ(rowsMarked(), (std::set<int>{3, 4}));

    press(window().pauseButton);
    EXPECT_EQ(numberShown(4), QStringLiteral("5"));
    EXPECT_EQ(rowsMarked(), std::set<int>{4});
    EXPECT_TRUE(shown.empty()) << shown.front()->description().toStdString();
}

// The repeat button cycles the stored mode; a mode it does not know stays.
TEST_F(PlayerTest, RepeatButtonCyclesTheStoredMode)
{
    for (const char *mode : {"all", "one", "none", "all"}) {
        press(window().repeatModeButton);
        EXPECT_EQ(defaults.stringForKey(Player::Key::playerRepeatMode), QString::fromLatin1(mode));
        EXPECT_EQ(window().repeatModeButton->property("imageName").toString(),
                  QStringLiteral("Player_repeat_") + QString::fromLatin1(mode));
    }
    EXPECT_TRUE(defaults.setObject(QStringLiteral("shuffle"), Player::Key::playerRepeatMode));
    press(window().repeatModeButton);
    EXPECT_EQ(defaults.stringForKey(Player::Key::playerRepeatMode), QStringLiteral("shuffle"));
}

// At the end of a song the transport stops itself on the render thread;
// the player goes on by the repeat mode on the main thread.
TEST_F(PlayerTest, EndOfSongFollowsTheRepeatMode)
{
    ASSERT_TRUE(clock.isManual());
    (void)addAndRead({song("first.wav", 0.05), song("last.wav", 0.05)});
    const auto playToTheEnd = [this] {
        const PlayerSong *playing = player->currentSong();
        for (int block = 0; block < 40 && conductor().isRunning(); ++block)
            clock.tick();
        // The stop is handled once the transport announces it on the main thread.
        return spinMainLoopUntil(
                   [&] {
                       return !player->isStopPending() && !player->isOpeningSong() && player->currentSong() != playing;
                   },
                   3000)
               || player->currentSong() == playing;
    };
    press(window().playButton);
    ASSERT_TRUE(opened());
    ASSERT_TRUE(playToTheEnd());
    EXPECT_EQ(player->currentSong(), player->songs()[1].get()) << "repeat none goes on to the next song";
    EXPECT_TRUE(conductor().isRunning());
    ASSERT_TRUE(playToTheEnd());
    EXPECT_EQ(player->currentSong(), nullptr) << "and ends after the last";
    EXPECT_EQ(player->titleText(), QString());

    EXPECT_TRUE(defaults.setObject(QStringLiteral("all"), Player::Key::playerRepeatMode));
    player->doubleClick(1);
    ASSERT_TRUE(opened());
    ASSERT_TRUE(playToTheEnd());
    EXPECT_EQ(player->currentSong(), player->songs()[0].get()) << "repeat all wraps";

    EXPECT_TRUE(defaults.setObject(QStringLiteral("one"), Player::Key::playerRepeatMode));
    for (int block = 0; block < 40 && !player->isStopPending(); ++block)
        clock.tick();
    EXPECT_TRUE(spinMainLoopUntil([this] { return !player->isStopPending() && conductor().isRunning(); }));
    EXPECT_EQ(player->currentSong(), player->songs()[0].get()) << "repeat one plays the song again";
}

// The volume slider writes "playerVolume", which the fader in the player's
// chain follows (a build applies its target at once).
TEST_F(PlayerTest, VolumeSliderSetsTheChainsFader)
{
    auto *fader = dynamic_cast<ZEPFaderAudioProcessor *>(stream->processorWithIdentifier("playerVolume"));
    ASSERT_TRUE(fader);
    const auto applied = [this, fader] {
        ZEPErrorRef error;
        EXPECT_TRUE(stream->uninitialize(&error) && stream->initialize(&error))
            << (error ? error->description().toStdString() : "");
        return fader->scalar();
    };
    EXPECT_EQ(applied(), 1.0f);
    EXPECT_EQ(window().volumeSlider->value(), 1000);
    window().volumeSlider->setFocus();
    QTest::keyClick(window().volumeSlider, Qt::Key_Home);
    EXPECT_EQ(defaults.doubleForKey(Player::Key::playerVolume), 0.0);
    EXPECT_EQ(applied(), 0.0f);
    EXPECT_TRUE(defaults.setObject(0.5, Player::Key::playerVolume));
    EXPECT_EQ(applied(), 0.5f);
    EXPECT_EQ(window().volumeSlider->value(), 500);
}

// End to end: a sox-made 1 kHz sine at -20 dBFS played by the player
// reads -20.0 dBFS peak on a level trace of the player's left channel, and
// -26.0 at volume 0.5.
TEST_F(PlayerTest, APlayedSineReadsItsLevelOnAMeter)
{
    ASSERT_TRUE(clock.isManual());
    auto meter = Meter::make<LevelMeter>();
    auto trace = MeterTrace::trace<LevelMeterTrace>();
    const auto bundle = delegate->lists().bundleForIdentifier(QStringLiteral("player_left"));
    ASSERT_TRUE(bundle);
    trace->setBundle(bundle);
    trace->setMeasurement(QStringLiteral("peak"));
    trace->setBallistic(delegate->lists().ballisticForIdentifier(QStringLiteral("none")));
    meter->insertObject(trace, 0);
    delegate->insertObject(meter, 0);

    (void)addAndRead({song("tone.wav", 5, {QStringLiteral("vol"), QStringLiteral("-20dB")}, 2, 44100)});
    const auto peakAfterPlaying = [&] {
        for (int block = 0; block < 40; ++block)
            clock.tick();
        return 20.0 * std::log10(double(trace->floatValue()));
    };
    press(window().playButton);
    ASSERT_TRUE(opened());
    ASSERT_TRUE(stream->isRunning());
    EXPECT_NEAR(peakAfterPlaying(), -20.0, 0.05);
    EXPECT_TRUE(defaults.setObject(0.5, Player::Key::playerVolume));
    EXPECT_NEAR(peakAfterPlaying(), -26.02, 0.05);
    EXPECT_TRUE(shown.empty()) << shown.front()->description().toStdString();
    delegate->removeObjectFromMetersAtIndex(0);
}

// Meters made after the default input is set to the player measure it: a
// sox-made 440 Hz sine at -20 dBFS (files at 44.1, 48 and 96 kHz, played
// at 48 kHz) reads -20.0 dB peak and -23.0 dB RMS on a new numerical
// meter. On a new spectrum analyser (bands of a twelfth of an octave,
// edges on the notes of A = 440 Hz, energy summed per band) 440 Hz lies
// on the edge between two bands, so each holds about half the tone's
// energy (-23 dB) and the two together read -20.0; a tone in the middle of
// a band reads -20.0 in it. The level reaches the meters whole: neither
// the volume at 1.0 nor the rate converter takes any of it.
TEST_F(PlayerTest, AToneFromAFileReadsItsLevelOnNewMeters)
{
    ASSERT_TRUE(clock.isManual());
    // As after start-up: the graph is built (so the player's bundles have
    // their channels) and new meters find their bundles in the lists.
    ZEPErrorRef error;
    ASSERT_TRUE(stream->initialize(&error) && stream->start(&error)) << error->description().toStdString();
    delegate->lists().install();
    EXPECT_TRUE(defaults.setObject(QStringLiteral("player"), DefaultsKey::defaultInput));
    const std::shared_ptr<Meter> numerical = delegate->createMeterOfClass(QStringLiteral("NumericalMeter"));
    const std::shared_ptr<Meter> spectrum = delegate->createMeterOfClass(QStringLiteral("SpectrographMeter"));
    ASSERT_TRUE(numerical && spectrum);
    const auto traceMeasuring = [&](const QString &measurement) -> std::shared_ptr<NumericalMeterTrace> {
        for (const auto &trace : numerical->traces())
            if (auto level = std::dynamic_pointer_cast<NumericalMeterTrace>(trace))
                if (level->measurement() == measurement)
                    return level;
        return nullptr;
    };
    const auto peak = traceMeasuring(QStringLiteral("peak")), rms = traceMeasuring(QStringLiteral("rms"));
    ASSERT_TRUE(peak && rms);
    const auto bands = std::dynamic_pointer_cast<SpectrographMeterTrace>(spectrum->objectInTracesAtIndex(0));
    ASSERT_TRUE(bands);
    for (const auto *bundle : {peak->bundle().get(), rms->bundle().get(), bands->bundle().get()})
        EXPECT_EQ(bundle ? bundle->deviceUID() : QString(), QStringLiteral("player"));
    EXPECT_EQ(bands->interpolation(), 12u);
    EXPECT_EQ(bands->weighting(), QStringLiteral("pink"));

    const auto decibels = [](double value) { return 20.0 * std::log10(value); };
    const double rate = bands->sampleRate();
    const auto bandHolding = [&](double frequency) {
        for (quint64 k = 0; k < bands->bandCount(); ++k) {
            const auto band = SpectrumBandGrid::band(bands->interpolation(), k, rate);
            if (double(band.start) <= frequency && frequency < double(band.end))
                return k;
        }
        return bands->bandCount();
    };
    const auto band = [&](quint64 k) { return double(bands->displayBuffer().channel(0)[k]); };

    const QStringList quiet{QStringLiteral("vol"), QStringLiteral("-20dB")};
    const quint64 above = bandHolding(440.5), below = bandHolding(439.5);
    ASSERT_EQ(above, below + 1) << "440 Hz is a band edge";
    for (const int fileRate : {44100, 48000, 96000}) {
        playFor(song(QStringLiteral("a440-%1.wav").arg(fileRate), 5, quiet, 2, fileRate, 440), 2.0);
        EXPECT_NEAR(decibels(double(peak->floatValue())), -20.0, 0.1) << fileRate;
        EXPECT_NEAR(decibels(double(rms->floatValue())), -23.01, 0.1) << fileRate;
        EXPECT_NEAR(decibels(band(above)), -23.0, 0.5) << fileRate;
        EXPECT_NEAR(decibels(band(below)), -23.0, 0.5) << fileRate;
        EXPECT_NEAR(decibels(std::hypot(band(above), band(below))), -20.0, 0.2) << fileRate;
    }

    const auto edges = SpectrumBandGrid::band(12, above, rate);
    const double middle = std::sqrt(double(edges.start) * double(edges.end));
    playFor(song("middle.wav", 5, quiet, 2, 44100, middle), 2.0);
    EXPECT_NEAR(decibels(band(above)), -20.0, 0.2) << middle << " Hz";
    EXPECT_NEAR(decibels(double(peak->floatValue())), -20.0, 0.1);
    EXPECT_TRUE(shown.empty()) << shown.front()->description().toStdString();
}

// An input device ahead of the player in the merged buffer, with one,
// two or three channels, leaves the player's left its left: a level meter
// made from the Meters menu with the player as the default input (its
// preset names "left" and "right" only) reads a sox-made file's left
// channel, a 1 kHz sine at -20 dBFS, on its L traces and the right one,
// the same sine at -6 dBFS, on its R traces.
TEST_F(PlayerTest, ANewMetersLeftAndRightAreThePlayersWhateverInputComesFirst)
{
    ASSERT_TRUE(clock.isManual());
    delegate->lists().install();
    EXPECT_TRUE(defaults.setObject(QStringLiteral("player"), DefaultsKey::defaultInput));
    const QUrl file = song(QStringLiteral("left-20-right-6.wav"), 5,
                           {QStringLiteral("vol"), QStringLiteral("-20dB"), QStringLiteral("remix"),
                            QStringLiteral("1"), QStringLiteral("1v5.0119")});
    const std::map<QString, double> expectedPeaks{{QStringLiteral("L Peak"), -20.0}, {QStringLiteral("R Peak"), -6.0}};
    for (const quint32 inputChannels : {1u, 2u, 3u}) {
        SCOPED_TRACE(testing::Message() << inputChannels << "-channel input");
        const QByteArray uid = "player:input" + QByteArray::number(inputChannels);
        ScopedVirtualAudioDevice input(virtualDeviceConfiguration(uid.constData(), inputChannels, 0));
        delegate->lists().validateBundlesForAudioDevices();
        EXPECT_TRUE(defaults.setObject(QString::fromLatin1(uid), DefaultsKey::inputDeviceUID));
        EXPECT_TRUE(defaults.setObject(true, DefaultsKey::inputDeviceEnabled)); // rebuilds the graph
        ASSERT_TRUE(stream->isRunning());

        QAction newLevelMeter;
        newLevelMeter.setData(QStringLiteral("LevelMeter"));
        delegate->performAction(QStringLiteral("createMeter:"), &newLevelMeter);
        ASSERT_EQ(delegate->countOfMeters(), 1u);
        const std::shared_ptr<Meter> meter = delegate->meters().front();
        playFor(file, 1.0);
        int checked = 0;
        for (const auto &trace : meter->traces()) {
            const auto level = std::dynamic_pointer_cast<LevelMeterTrace>(trace);
            ASSERT_TRUE(level);
            const auto expected = expectedPeaks.find(level->name());
            if (expected == expectedPeaks.end())
                continue;
            ++checked;
            EXPECT_NEAR(20.0 * std::log10(double(level->floatValue())), expected->second, 0.1)
                << level->name().toStdString() << " measures "
                << (level->bundle() ? level->bundle()->name().toStdString() : "nothing");
        }
        EXPECT_EQ(checked, 2) << "the preset's peak traces";
        conductor().stop();
        delegate->removeObjectFromMetersAtIndex(0);
        EXPECT_TRUE(defaults.setObject(false, DefaultsKey::inputDeviceEnabled)); // before the device goes
    }
    EXPECT_TRUE(shown.empty()) << shown.front()->description().toStdString();
}

// A meter switched to the player on its Source page, as the README says:
// each trace selected in turn and given "Player Stereo" with Combine
// "Average", through the popover's own controls. A stereo file of a
// sox-made 1 kHz sine at -20 dBFS then shows -20.0 as the numerical
// meter's peak, and with Combine "Sum" (the default) the two equal
// channels add and read 6 dB more, as the README warns.
TEST_F(PlayerTest, AMeterSwitchedToThePlayerOnItsSourcePageReadsTheFilesLevel)
{
    ASSERT_TRUE(clock.isManual());
    ZEPErrorRef error;
    ASSERT_TRUE(stream->initialize(&error) && stream->start(&error)) << error->description().toStdString();
    delegate->lists().install();
    const std::shared_ptr<Meter> numerical = delegate->createMeterOfClass(QStringLiteral("NumericalMeter"));
    ASSERT_TRUE(numerical && numerical->countOfTraces() >= 2);
    const auto playerStereo = delegate->lists().bundleForIdentifier(QStringLiteral("player_stereo"));
    ASSERT_TRUE(playerStereo);

    // The popover's source pop-up lists the sources the standard defaults
    // enable, as in the program: here the player alone.
    struct StandardSources
    {
        StandardSources() { set(false); }
        ~StandardSources() { set(true); }
        static void set(bool restore)
        {
            ZEPUserDefaults &standard = ZEPUserDefaults::standardUserDefaults();
            const std::pair<const char *, QVariant> sources[] = {{"inputDeviceEnabled", false},
                                                                 {"networkEnabled", false},
                                                                 {"playerEnabled", true},
                                                                 {"playerNumberOfChannels", qint64(2)}};
            for (const auto &[key, value] : sources)
                if (restore)
                    standard.removeObjectForKey(QLatin1String(key));
                else
                    (void)standard.setObject(value, QLatin1String(key));
        }
    } standardSources;
    const auto controller = MeterPopoverController::popoverControllerForMeterClass(QStringLiteral("NumericalMeter"));
    ASSERT_TRUE(controller);
    controller->setMeter(numerical.get());
    controller->loadView();
    const std::unique_ptr<QWidget> view(controller->view());
    auto *table = view->findChild<QTableView *>(QStringLiteral("table"));
    auto *source = view->findChild<QComboBox *>(QStringLiteral("traceBundlePopup"));
    auto *combine = view->findChild<QComboBox *>(QStringLiteral("traceCombinePopup"));
    ASSERT_TRUE(table && source && combine);
    const auto switchTrace = [&](int row, const char *combination) {
        table->selectRow(row); // as a click on the trace's row
        ControlPresses::choose(source, QVariant::fromValue(playerStereo));
        ControlPresses::choose(combine, QString::fromLatin1(combination));
    };
    for (int row = 0; row < int(numerical->countOfTraces()); ++row)
        switchTrace(row, "average");
    std::shared_ptr<NumericalMeterTrace> peak;
    for (const auto &trace : numerical->traces()) {
        auto level = std::dynamic_pointer_cast<NumericalMeterTrace>(trace);
        ASSERT_TRUE(level);
        EXPECT_EQ(level->bundle(), playerStereo) << level->name().toStdString();
        EXPECT_EQ(level->combine(), QStringLiteral("average")) << level->name().toStdString();
        if (level->measurement() == QStringLiteral("peak"))
            peak = level;
    }
    ASSERT_TRUE(peak);
    // The number the meter's row shows for its trace.
    NumericalMeterTraceLayer peakRow;
    peakRow.setTrace(peak);
    const auto shownAfterPlaying = [&](const char *name) {
        playFor(song(QString::fromLatin1(name), 3, {QStringLiteral("vol"), QStringLiteral("-20dB")}), 1.0);
        peakRow.update();
        return peakRow.valueLayer()->string();
    };
    EXPECT_EQ(shownAfterPlaying("average.wav"), QStringLiteral("-20.0"));

    switchTrace(int(numerical->indexOfObjectInTraces(peak.get())), "sum");
    EXPECT_EQ(peak->combine(), QStringLiteral("sum"));
    EXPECT_EQ(shownAfterPlaying("sum.wav"), QStringLiteral("-14.0"));
    EXPECT_TRUE(shown.empty()) << shown.front()->description().toStdString();
}

// While the player plays and no meter measures it, the footer says how to
// meter it (each trace keeps the source it was made with); a meter whose
// trace measures a player bundle silences the note while playing goes on,
// a meter of another source does not, and stopping clears it. With the
// player source turned off the note says so.
TEST_F(PlayerTest, PlayingWhileNoMeterMeasuresThePlayerSaysHowToMeterIt)
{
    QLabel &note = *window().sourceNoteText;
    player->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window(), waitGuardMilliseconds));
    (void)addAndRead({song("tone.wav", 30)});
    EXPECT_FALSE(note.isVisible());

    const auto meterOf = [this](const char *bundle) {
        auto meter = Meter::make<LevelMeter>();
        auto trace = MeterTrace::trace<LevelMeterTrace>();
        trace->setBundle(delegate->lists().bundleForIdentifier(QString::fromLatin1(bundle)));
        meter->insertObject(trace, 0);
        delegate->insertObject(meter, delegate->countOfMeters());
    };
    meterOf("network_left");
    press(window().playButton);
    ASSERT_TRUE(opened());
    ASSERT_TRUE(conductor().isRunning());
    EXPECT_TRUE(note.isVisible());
    EXPECT_TRUE(note.text().contains(QStringLiteral("Source page"))) << note.text().toStdString();
    EXPECT_TRUE(note.toolTip().contains(QStringLiteral("Default input"))) << note.toolTip().toStdString();

    meterOf("player_stereo");
    EXPECT_TRUE(spinMainLoopUntil([&] { return !note.isVisible(); })) << "a meter of the player silences it";
    EXPECT_TRUE(conductor().isRunning());
    delegate->removeObjectFromMetersAtIndex(1);
    EXPECT_TRUE(spinMainLoopUntil([&] { return note.isVisible(); }));
    press(window().pauseButton);
    EXPECT_TRUE(spinMainLoopUntil([&] { return !conductor().isRunning(); }));
    EXPECT_FALSE(note.isVisible()) << "stopped: nothing to say";

    EXPECT_TRUE(defaults.setObject(false, DefaultsKey::playerEnabled));
    press(window().playButton);
    EXPECT_TRUE(note.isVisible());
    EXPECT_TRUE(note.text().contains(QStringLiteral("Preferences"))) << note.text().toStdString();
    press(window().pauseButton);
    delegate->removeObjectFromMetersAtIndex(0);
}

// Whether a meter measures the player, for every kind of trace (one
// signal, two signals, loudness, spectrum): an enabled trace on an
// available player bundle does; a disabled one, or one on a bundle the
// graph did not make available, or on another source, does not.
TEST(PlayerSourceNote, EveryKindOfTraceTellsTheBundlesItMeasures)
{
    const auto bundleOf = [](const char *source, bool available) {
        auto bundle = Bundle::bundle();
        bundle->setDeviceUID(QString::fromLatin1(source));
        bundle->setAvailable(available);
        return bundle;
    };
    const auto player = bundleOf("player", true), unavailable = bundleOf("player", false),
               network = bundleOf("network", true);
    const auto level = MeterTrace::trace<LevelMeterTrace>();
    const auto lissajous = MeterTrace::trace<LissajousMeterTrace>();
    const auto loudness = MeterTrace::trace<LUMeterTrace>();
    const auto spectrum = MeterTrace::trace<SpectrographMeterTrace>();
    const std::vector<std::pair<std::shared_ptr<MeterTrace>, std::function<void(const std::shared_ptr<Bundle> &)>>>
        kinds{{level, [&](const auto &b) { level->setBundle(b); }},
              {lissajous,
               [&](const auto &b) {
                   lissajous->setChannelXBundle(network);
                   lissajous->setChannelYBundle(b);
               }},
              {loudness, [&](const auto &b) { loudness->setBundle(b); }},
              {spectrum, [&](const auto &b) { spectrum->setBundle(b); }}};
    for (const auto &[trace, measure] : kinds) {
        auto meter = Meter::make<LevelMeter>();
        meter->insertObject(trace, 0);
        const std::string kind = trace->className().toStdString();
        measure(player);
        EXPECT_TRUE(meter->measuresSource(QStringLiteral("player"))) << kind;
        trace->setEnabled(false);
        EXPECT_FALSE(meter->measuresSource(QStringLiteral("player"))) << kind << " disabled";
        trace->setEnabled(true);
        measure(unavailable);
        EXPECT_FALSE(meter->measuresSource(QStringLiteral("player"))) << kind << " unavailable";
        measure(network);
        EXPECT_FALSE(meter->measuresSource(QStringLiteral("player"))) << kind << " on the network";
        EXPECT_TRUE(meter->measuresSource(QStringLiteral("network"))) << kind;
        meter->removeObjectFromTracesAtIndex(0);
    }
}

// The stream rebuilds around the player on meter, device and default
// changes: the transport, its position and the song go on through each,
// and the meters read the song again right after.
class PlayerAcrossRebuildsTest : public PlayerTest
{
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        ASSERT_TRUE(clock.isManual());
        auto meter = Meter::make<LevelMeter>();
        trace = MeterTrace::trace<LevelMeterTrace>();
        trace->setBundle(delegate->lists().bundleForIdentifier(QStringLiteral("player_left")));
        trace->setMeasurement(QStringLiteral("peak"));
        trace->setBallistic(delegate->lists().ballisticForIdentifier(QStringLiteral("none")));
        meter->insertObject(trace, 0);
        delegate->insertObject(meter, 0);
    }

    // Plays block by block until the meter reads the peak (in dBFS) of a
    // block with the transport running, giving the disk thread the time to
    // load what a new build asks of it (the song waits at its place
    // meanwhile).
    bool playsAt(double peak) const
    {
        return spinMainLoopUntil([&] {
            clock.tick();
            return conductor().isRunning() && std::abs(20.0 * std::log10(double(trace->floatValue())) - peak) < 0.05;
        });
    }
    QUrl tone(const char *name, const char *gain) const
    {
        return song(QString::fromLatin1(name), 30, {QStringLiteral("vol"), QString::fromLatin1(gain)});
    }

    std::shared_ptr<LevelMeterTrace> trace;
};

TEST_F(PlayerAcrossRebuildsTest, PlaybackGoesOnThroughEveryRebuild)
{
    (void)addAndRead({tone("tone.wav", "-20dB")});
    press(window().playButton);
    ASSERT_TRUE(opened());
    ASSERT_TRUE(playsAt(-20.0));
    const std::pair<const char *, std::function<void()>> rebuilds[] = {
        {"a meter opened", [this] { delegate->insertObject(Meter::make<LevelMeter>(), 1); }},
        {"a meter closed", [this] { delegate->removeObjectFromMetersAtIndex(1); }},
        {"the device list changed", [this] { stream->devicesChanged(); }},
        {"the output device chosen again",
         [this] {
             EXPECT_TRUE(defaults.setObject(QStringLiteral("player:output"), QStringLiteral("outputDeviceUID")));
         }},
    };
    for (const auto &[change, rebuild] : rebuilds) {
        const double before = conductor().location();
        rebuild();
        ASSERT_TRUE(stream->isRunning()) << change;
        EXPECT_TRUE(conductor().isRunning()) << change;
        EXPECT_EQ(conductor().location(), before) << change << ": the position stays";
        EXPECT_TRUE(playsAt(-20.0)) << change << ": the song plays on";
        EXPECT_GT(conductor().location(), before) << change;
        EXPECT_EQ(player->conductor(), stream->conductor()) << change;
    }
    EXPECT_TRUE(shown.empty()) << shown.front()->description().toStdString();
}

// A song change while the stream cannot build (a stored channel count out
// of range) tells why; once the stream builds again the new song plays.
TEST_F(PlayerAcrossRebuildsTest, ASongChangedWhileTheStreamCannotBuildPlaysOnceItCan)
{
    const auto refusals = [this] {
        return std::count_if(shown.cbegin(), shown.cend(), [](const ZEPErrorRef &error) {
            return dynamic_cast<const StreamError *>(error.get())
                   && error->code() == StreamError::ChannelCountOutOfRange;
        });
    };
    (void)addAndRead({tone("first.wav", "-20dB"), tone("second.wav", "-10dB")});
    press(window().playButton);
    ASSERT_TRUE(opened());
    ASSERT_TRUE(playsAt(-20.0));
    EXPECT_TRUE(defaults.setObject(99, QStringLiteral("playerNumberOfChannels")));
    ASSERT_FALSE(stream->isRunning());
    // Any rebuild asked for meanwhile (a late device-list change on a
    // loaded machine) is refused as well, so the refusals are counted from
    // what came before each step.
    ASSERT_GE(refusals(), 1);
    const auto beforeTheSongChange = refusals();

    press(window().nextButton);
    ASSERT_TRUE(opened());
    EXPECT_EQ(player->currentSong(), player->songs()[1].get());
    EXPECT_TRUE(conductor().isRunning());
    EXPECT_TRUE(spinMainLoopUntil([&] { return refusals() > beforeTheSongChange; }))
        << "the song change could not build the stream either";

    EXPECT_TRUE(defaults.setObject(2, QStringLiteral("playerNumberOfChannels")));
    ASSERT_TRUE(stream->isRunning());
    const auto onceItBuilds = refusals();
    EXPECT_TRUE(playsAt(-10.0)) << "the new song plays";
    EXPECT_GT(conductor().location(), 0.0);
    EXPECT_EQ(refusals(), onceItBuilds) << "nothing is refused once the stream builds";
}

// A song change while the stream runs builds only the player's chain
// again: the graph is not taken down, and the meters' measurements go on
// (the integrated loudness of two like songs runs through the change).
TEST_F(PlayerAcrossRebuildsTest, ASongChangeKeepsTheMetersMeasuring)
{
    auto counting = Meter::make<UnbuildCountingMeter>();
    delegate->insertObject(counting, 0);
    auto loudnessMeter = Meter::make<LUMeter>();
    auto integrated = MeterTrace::trace<LUMeterTrace>();
    integrated->setBundle(delegate->lists().bundleForIdentifier(QStringLiteral("player_stereo")));
    integrated->setMeasurement(QStringLiteral("integrated"));
    loudnessMeter->insertObject(integrated, 0);
    delegate->insertObject(loudnessMeter, 1);
    (void)addAndRead({tone("first.wav", "-20dB"), tone("second.wav", "-20dB")});
    press(window().playButton);
    ASSERT_TRUE(opened());
    ASSERT_TRUE(playsAt(-20.0));
    for (int block = 0; block < 100; ++block)
        clock.tick();
    const float before = integrated->loudness();
    ASSERT_NEAR(before, 3.0, 0.1) << "-20 dBFS in both channels: +3 LU";

    const int unbuilds = counting->unbuilds;
    press(window().nextButton);
    ASSERT_TRUE(opened());
    ASSERT_EQ(player->currentSong(), player->songs()[1].get());
    EXPECT_EQ(counting->unbuilds, unbuilds) << "the graph ran on";
    clock.tick(2);
    EXPECT_NEAR(integrated->loudness(), before, 0.05) << "a restarted programme reads nothing yet";
    EXPECT_TRUE(playsAt(-20.0)) << "the new song plays";
    EXPECT_GT(conductor().location(), 0.0);

    // Stopped, the stream is built whole around the change.
    ASSERT_TRUE(stream->stop());
    player->doubleClick(0);
    ASSERT_TRUE(opened());
    ASSERT_EQ(player->currentSong(), player->songs()[0].get());
    EXPECT_GT(counting->unbuilds, unbuilds);
    EXPECT_TRUE(stream->isRunning());
    EXPECT_TRUE(playsAt(-20.0));
    EXPECT_TRUE(shown.empty()) << shown.front()->description().toStdString();
}

// The player shares the conductor: should the stream go first, the
// player's controls and its own end touch a processor that is still there.
TEST_F(PlayerTest, TheStreamGoingFirstLeavesThePlayersConductorWhole)
{
    (void)addAndRead({song("one.wav", 5), song("two.wav", 5)});
    press(window().playButton);
    ASSERT_TRUE(opened());
    const std::weak_ptr<ZEPAudioProcessor> shared = stream->sharedConductor();
    ASSERT_EQ(shared.lock().get(), player->conductor());
    stream.reset();
    EXPECT_FALSE(shared.expired()) << "the player still holds it";
    press(window().nextButton);
    ASSERT_TRUE(opened());
    EXPECT_EQ(player->currentSong(), player->songs()[1].get());
    press(window().pauseButton);
    EXPECT_FALSE(conductor().isRunning());
    player.reset();
    EXPECT_TRUE(shared.expired());
}

// The position bar: 7.5 points without a file; a click seeks in
// proportion, held to the file; a drag while playing stops at the press
// and plays on from the release, once the place is read; a drag while
// stopped does not play.
TEST_F(PlayerTest, PositionBarShowsAndSeeksThePosition)
{
    PlayerSlider &slider = *window().positionSlider;
    window().resize(600, 300);
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window(), waitGuardMilliseconds));
    EXPECT_EQ(slider.barWidth(), 7.5);

    (void)addAndRead({song("ten.wav", 10)});
    player->setCurrentSong(player->songs()[0].get());
    ASSERT_TRUE(opened());
    const int y = slider.height() / 2;
    const double usable = slider.width() - 15.0;
    const std::pair<int, double> clicks[] = {
        {7, 0.0}, {0, 0.0}, {slider.width() - 1, 10.0}, {int(7.5 + usable / 4), 2.5}};
    for (const auto &[x, seconds] : clicks) {
        QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(x, y));
        EXPECT_NEAR(conductor().location(), seconds, 10.0 / usable) << "click at " << x;
        EXPECT_FALSE(conductor().isRunning()) << "a click while stopped does not play";
    }
    EXPECT_NEAR(slider.barWidth(), 0.25 * usable + 7.5, 1.0);

    press(window().playButton);
    ASSERT_TRUE(opened());
    ASSERT_TRUE(spinMainLoopUntil([this] { return conductor().isRunning(); })) << "plays once 2.5 s is read";
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(int(7.5 + usable / 2), y));
    EXPECT_FALSE(conductor().isRunning()) << "stopped at the press";
    EXPECT_TRUE(slider.isTracking());
    QMouseEvent drag(QEvent::MouseMove, QPointF(7.5 + usable * 0.75, y),
                     slider.mapToGlobal(QPointF(7.5 + usable * 0.75, y)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&slider, &drag);
    EXPECT_NEAR(conductor().location(), 7.5, 0.1);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(int(7.5 + usable * 0.75), y));
    EXPECT_TRUE(window().pauseButton->isVisible()) << "about to play";
    EXPECT_TRUE(spinMainLoopUntil([this] { return conductor().isRunning(); })) << "plays on from the release";
    EXPECT_NEAR(conductor().location(), 7.5, 0.1) << "from the place released";
    EXPECT_FALSE(slider.isTracking());
}

// The window's geometry rules with a 900-point screen and a 22-point menu
// bar (y upward, as stored).
TEST(PlayerWindowLayout, GeometryRules)
{
    EXPECT_EQ(PlayerWindowLayout::firstTopLeft(900, 22), QPointF(4, 874));
    EXPECT_EQ(PlayerWindowLayout::pointString({4, 874}), QStringLiteral("{4, 874}"));
    EXPECT_EQ(PlayerWindowLayout::pointFromString("{4, 874}"), QPointF(4, 874));
    EXPECT_EQ(PlayerWindowLayout::pointFromString("{-12.5,3}"), QPointF(-12.5, 3));
    for (const char *bad : {"", "{4}", "4, 874", "{4, 874", "{1e300, 2}", "{nan, 1}"})
        EXPECT_FALSE(PlayerWindowLayout::pointFromString(QString::fromLatin1(bad))) << bad;
    EXPECT_EQ(PlayerWindowLayout::windowHeight(60, 30, false, 180), 90.0);
    EXPECT_EQ(PlayerWindowLayout::windowHeight(60, 30, true, 180), 270.0);
    EXPECT_EQ(PlayerWindowLayout::allowedHeight(100, 90, false, 60, 30), 90.0) << "hidden: only the width changes";
    EXPECT_EQ(PlayerWindowLayout::allowedHeight(100, 270, true, 60, 30), 140.0) << "shown: at least 50 of playlist";
    EXPECT_EQ(PlayerWindowLayout::allowedHeight(300, 270, true, 60, 30), 300.0);
    EXPECT_EQ(PlayerWindowLayout::controlsX(640, 100, 40, 300), 200.0) << "the play button centred";
    EXPECT_EQ(PlayerWindowLayout::controlsX(300, 10, 40, 200), 100.0) << "flush with the right edge";
}

// A shown window stores where it is; moving a hidden one stores nothing.
TEST_F(PlayerTest, ShownWindowStoresItsFrame)
{
    const QString stored = defaults.stringForKey(Player::Key::playerTopLeft).value_or(QString());
    window().move(40, 50);
    EXPECT_EQ(defaults.stringForKey(Player::Key::playerTopLeft), stored) << "hidden";
    press(window().playlistButton);
    EXPECT_TRUE(defaults.boolForKey(Player::Key::playerPlaylistVisible));
    EXPECT_TRUE(window().playlistTable->isVisibleTo(&window()));
    player->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window(), waitGuardMilliseconds));
    window().resize(500, 400);
    EXPECT_TRUE(spinMainLoopUntil([this] { return defaults.integerForKey(Player::Key::playerWidth) == 500; }));
    const std::optional<QPointF> topLeft =
        PlayerWindowLayout::pointFromString(defaults.stringForKey(Player::Key::playerTopLeft).value_or(QString()));
    ASSERT_TRUE(topLeft);
    EXPECT_EQ(topLeft->x(), window().frameGeometry().x());

    // The next player opens where this one was.
    player.reset();
    player.emplace(defaults, stream);
    EXPECT_EQ(window().width(), 500);
    press(window().playlistButton);
    EXPECT_TRUE(spinMainLoopUntil([this] { return !player->isResizingForPlaylist(); }));
    EXPECT_FALSE(defaults.boolForKey(Player::Key::playerPlaylistVisible));
    EXPECT_FALSE(window().playlistTable->isVisibleTo(&window()));
}

// The speaker's image follows the volume, and the slider shows in its
// place while the mouse is over the control.
TEST_F(PlayerTest, SpeakerShowsTheVolumeAndGivesWayToTheSlider)
{
    const std::pair<double, const char *> images[] = {{0.0, "none"}, {0.49, "min"}, {0.5, "max"}, {1.0, "max"}};
    for (const auto &[volume, image] : images)
        EXPECT_EQ(PlayerVolumeControl::speakerImageName(volume),
                  QStringLiteral("Player_volume_speakerOutput_") + QString::fromLatin1(image));

    PlayerVolumeControl &control = *window().volumeControl;
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window(), waitGuardMilliseconds));
    EXPECT_TRUE(control.speakerOutView()->isVisible());
    EXPECT_FALSE(control.sliderView()->isVisible());
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), control.mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(&control, &enter);
    EXPECT_TRUE(control.sliderView()->isVisible());
    QTest::keyClick(control.sliderView(), Qt::Key_Home);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&control, &leave);
    EXPECT_TRUE(control.speakerOutView()->isVisible());
    EXPECT_EQ(control.speakerOutView()->property("imageName").toString(),
              QStringLiteral("Player_volume_speakerOutput_none"));
    EXPECT_EQ(defaults.doubleForKey(Player::Key::playerVolume), 0.0);
}

// The add button opens the file panel over the window; the files chosen
// join the end of the playlist, and a file that cannot be read is told.
TEST_F(PlayerTest, AddButtonAddsTheChosenFiles)
{
    const QUrl first = song("first.wav", 0.2), second = song("second.wav", 0.2);
    QFile text(folder.filePath(QStringLiteral("notes.wav")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not audio");
    text.close();
    const auto choose = [this](const QStringList &names) {
        chooseInAddPanel(names);
        EXPECT_TRUE(playersongsread::waitUntilAllRead(*player));
    };
    choose({"first.wav", "second.wav"});
    EXPECT_EQ(titles(), (QStringList{"first.wav", "second.wav"}));
    EXPECT_TRUE(shown.empty());
    choose({"notes.wav", "first.wav"});
    EXPECT_EQ(titles(), (QStringList{"first.wav", "second.wav", "first.wav"}));
    EXPECT_TRUE(spinMainLoopUntil([this] { return !shown.empty(); })) << "the unreadable file is told";
}

// A CAF of 128 MiB and 4 KiB (sparse) whose packet table lists 64 Mi
// packets of a byte, which the file holds but no real file of its length
// needs: chosen in the add panel, it is refused as its header is read,
// told to the user and not listed (as lasting 72 days), and never costs
// the index FFmpeg's demuxer would build of it (1.5 GiB): the guard ends
// the program should the reading take more than a few MiB beyond what
// loading FFmpeg's libraries takes.
TEST_F(PlayerTest, AddingACAFWhosePacketTableNoRealFileNeedsIsRefusedCheaply)
{
    ASSERT_TRUE(HostileChunkFiles::writePacketTableCAF(folder.filePath(QStringLiteral("packets.caf")),
                                                       quint64(64) << 20, (qint64(128) << 20) + 4096,
                                                       HostileChunkFiles::PacketTableLayout::tableAndDataShareTheFile));
    const HostileFiles::Guard guard({}, std::chrono::seconds(20), qint64(64) << 20);
    chooseInAddPanel({"packets.caf"});
    ASSERT_TRUE(spinMainLoopUntil([this] { return !shown.empty(); })) << "the refusal is told";
    EXPECT_TRUE(playersongsread::waitUntilAllRead(*player));
    EXPECT_TRUE(player->songs().empty());
    EXPECT_EQ(shown.front()->code(), ZEPAudioFileCAFContentError::PacketTableError)
        << shown.front()->description().toStdString();
}

// Several chosen files that cannot be read are named in one alert, each
// with its reason; the others are added.
TEST_F(PlayerTest, AddButtonNamesEachFileThatCannotBeRead)
{
    (void)song("good.wav", 0.2);
    for (const char *name : {"notes.wav", "empty.wav"}) {
        QFile text(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write(name[0] == 'n' ? "not audio" : "");
    }
    const QStringList alerts = playerAlertsShown([this] { chooseInAddPanel({"notes.wav", "good.wav", "empty.wav"}); });
    EXPECT_EQ(titles(), (QStringList{"good.wav"}));
    ASSERT_EQ(alerts.size(), 1) << alerts.join(QLatin1Char('\n')).toStdString();
    const QStringList lines = alerts.front().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << alerts.front().toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Adding 2 songs failed because"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("• “notes.wav”: "))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("• “empty.wav”: "))) << lines[2].toStdString();
}

// A FIFO and a link to /dev/zero chosen in the panel are no song: the
// alert names the file and says it is no regular file, as every reader of
// a path does. Two files of two kinds, made by sox and cut short inside
// their headers, are told apart by their extensions. The user then adds a
// good file, which plays.
TEST_F(PlayerTest, AddButtonTellsWhichFileCannotBeAddedAndWhy)
{
    const HostileFiles hostile(folder.path(), QStringLiteral("take"), 0, QStringLiteral(".wav"));
    ASSERT_TRUE(hostile.made());
    const HostileFiles::Guard guard(hostile.fifos());
    for (const char *name : {"trunc.aiff", "trunc.w64"}) {
        const QString path = QUrl(song(QString::fromLatin1(name), 1.0)).toLocalFile();
        ASSERT_TRUE(QFile::resize(path, 30)) << name; // cut short inside the headers
    }
    const QString notRegular =
        QStringLiteral("because it is not a regular file (a folder, a pipe, a socket or a device)");
    for (const char *name : {"take.fifo.wav", "take.zero.wav"}) {
        const QStringList alerts = playerAlertsShown([this, name] { chooseInAddPanel({QString::fromLatin1(name)}); });
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts.front(), QStringLiteral("Creating bookmark data for the song “%1” failed %2.")
                                      .arg(QString::fromLatin1(name), notRegular));
    }
    EXPECT_FALSE(guard.released()) << "the FIFO was opened";

    const QStringList truncated = playerAlertsShown([this] { chooseInAddPanel({"trunc.aiff", "trunc.w64"}); });
    ASSERT_EQ(truncated.size(), 1);
    const QStringList lines = truncated.front().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << truncated.front().toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("• “trunc.aiff”: "))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("• “trunc.w64”: "))) << lines[2].toStdString();
    for (const char *name : {"trunc.aiff", "trunc.w64"}) {
        const QStringList alone = playerAlertsShown([this, name] { chooseInAddPanel({QString::fromLatin1(name)}); });
        ASSERT_EQ(alone.size(), 1);
        EXPECT_TRUE(alone.front().contains(QStringLiteral("'%1'").arg(QString::fromLatin1(name))))
            << alone.front().toStdString();
    }
    EXPECT_TRUE(player->songs().empty());

    (void)song("good.wav", 0.5);
    chooseInAddPanel({"good.wav"});
    ASSERT_TRUE(playersongsread::waitUntilAllRead(*player));
    EXPECT_EQ(titles(), QStringList{"good.wav"});
    press(window().playButton);
    ASSERT_TRUE(opened());
    EXPECT_TRUE(conductor().isRunning());
}

// Names typed in quotes into the add panel's file name field are all
// added, whether Return or the Open button confirms them.
TEST_F(PlayerTest, AddPanelTakesTypedQuotedNames)
{
    for (const char *name : {"a.wav", "b.wav", "c.wav"})
        (void)song(name, 0.2);
    struct Case
    {
        QString typed;
        bool returnKey;
        QStringList added;
    };
    const std::vector<Case> cases{
        {QStringLiteral(R"("a.wav" "b.wav" "c.wav")"), true, {"a.wav", "b.wav", "c.wav"}},
        {QStringLiteral(R"("c.wav" "a.wav")"), false, {"c.wav", "a.wav"}},
    };
    for (const Case &typing : cases) {
        player->setSongs({});
        QFileDialog *panel = typeInPlayerAddPanel(window(), folder.path(), typing.typed);
        ASSERT_TRUE(panel);
        if (typing.returnKey) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        } else {
            auto *box = panel->findChild<QDialogButtonBox *>();
            QPushButton *open = box ? box->button(QDialogButtonBox::Open) : nullptr;
            ASSERT_TRUE(open && open->isEnabled());
            QTest::mouseClick(open, Qt::LeftButton);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(playersongsread::waitUntilAllRead(*player));
        EXPECT_EQ(titles(), typing.added) << typing.typed.toStdString();
        EXPECT_FALSE(window().findChild<QFileDialog *>()) << "the panel closed";
    }
}
