#pragma once

#include "application/ApplicationDelegate.h"
#include "devices/ZEPAudioHardware.h"
#include "files/playback/ZEPAudioFileAudioGenerator.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "graph/ZEPConductorAudioProcessor.h"
#include "meters/level/bars/LevelMeter.h"
#include "meters/level/bars/LevelMeterTrace.h"
#include "meters/model/Meter.h"
#include "meters/settings/ApplicationLists.h"
#include "player/Player.h"
#include "player/PlayerSong.h"
#include "player/PlayerWindow.h"
#include "stream/Stream.h"
#include "support/EventLoopWait.h"
#include "support/PlayerAddPanel.h"
#include "support/PlayerSongsRead.h"
#include "support/TestTool.h"
#include "support/VirtualDevices.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

// Rows of the playlist table: the number, title line and length shown.
inline QStringList playerRow(const QTableView &table, int row)
{
    QStringList cells;
    for (int column = 0; column < table.model()->columnCount(); ++column)
        cells.append(table.model()->index(row, column).data().toString());
    return cells;
}

/*
    A player over a stream with only the player source (2 channels) on a
    virtual output driven by a manual clock, private defaults, and songs
    made by sox in a private folder. Errors the stream or the player show
    are collected.
*/
class PlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The device list changes of this fixture's output device (and of
        // the last test's going) reach the device layer's listeners now, not
        // once the stream below listens: there each would rebuild the stream
        // late, in the middle of a test that counts the stream's refusals.
        ZEPAudioHardware::shared().waitForListeners();
        Stream::setErrorPresenter([this](const ZEPErrorRef &error) { shown.push_back(error); });
        ZEPError::setPresenter([this](const ZEPErrorRef &error) { shown.push_back(error); });
        defaults.registerDefaults({{"bundles", ApplicationLists::defaultBundles()},
                                   {"networkNumberOfChannels", 2},
                                   {"playerNumberOfChannels", 2}});
        EXPECT_TRUE(defaults.setObject(QStringLiteral("player:output"), QStringLiteral("outputDeviceUID")));
        EXPECT_TRUE(defaults.setObject(false, QStringLiteral("inputDeviceEnabled")));
        EXPECT_TRUE(defaults.setObject(false, QStringLiteral("networkEnabled")));
        EXPECT_TRUE(defaults.setObject(true, QStringLiteral("playerEnabled")));
        delegate = std::make_unique<ApplicationDelegate>(defaults);
        delegate->lists().load();
        ZEPErrorRef error;
        stream = Stream::make(delegate.get(), &error);
        ASSERT_TRUE(stream) << (error ? error->description().toStdString() : "");
        player.emplace(defaults, stream);
    }
    void TearDown() override
    {
        player.reset();
        stream.reset();
        delegate.reset();
        ZEPError::setPresenter(nullptr);
        Stream::setErrorPresenter(nullptr);
    }

    // A sine song of `seconds` made by sox (1 kHz, stereo at 44.1 kHz unless
    // told).
    QUrl song(const QString &name, double seconds, const QStringList &more = {}, int channels = 2, int rate = 44100,
              double frequency = 1000) const
    {
        const QString path = folder.filePath(name);
        (void)TestTool::run(QStringLiteral("/usr/bin/sox"),
                            QStringList{QStringLiteral("-n"), QStringLiteral("-r"), QString::number(rate),
                                        QStringLiteral("-c"), QString::number(channels), path, QStringLiteral("synth"),
                                        QString::number(seconds), QStringLiteral("sine"),
                                        QString::number(frequency, 'f', 2)}
                                + more);
        EXPECT_TRUE(QFile::exists(path)) << name.toStdString();
        return QUrl::fromLocalFile(path);
    }

    // Adds the files as the add panel does, once they are read: the last
    // failure among them.
    ZEPErrorRef addAndRead(const QList<QUrl> &urls) { return playersongsread::addAndRead(*player, urls); }

    // Waits until the current song's file is in (opened away from the main
    // thread): false when it did not come.
    bool opened() const { return playersongsread::waitUntilOpened(*player); }

    // The playlist's songs by title.
    QStringList titles() const
    {
        QStringList list;
        for (const auto &s : player->songs())
            list.append(s->title());
        return list;
    }

    // Adds the song, plays it from a double click on its row and ticks the
    // manual clock until `seconds` of it have played. The clock runs as
    // fast as the test ticks it: before each block the disk thread has
    // loaded what plays (a block it has not loaded yet plays silence, as
    // with a disk too slow for real time).
    void playFor(const QUrl &file, double seconds)
    {
        const auto loaded = [this] {
            for (quint64 index = 0; index < ZEPPrefetchingAudioGenerator::numberOfPlaybackBuffers; ++index)
                if (const auto *buffer = player->generator()->playbackBufferAtIndex(index);
                    !buffer || !buffer->isLoaded())
                    return false;
            return true;
        };
        (void)addAndRead({file});
        player->doubleClick(int(player->songs().size()) - 1);
        ASSERT_TRUE(opened());
        ASSERT_TRUE(conductor().isRunning());
        for (int block = 0; block < 100000 && conductor().location() < seconds; ++block) {
            ASSERT_TRUE(spinMainLoopUntil(loaded));
            clock.tick();
        }
    }

    // Presses "Add…" and chooses the files of the private folder by their
    // names in the panel, as a user does; the panel closes.
    void chooseInAddPanel(const QStringList &names) const
    {
        choosePlayerFilesInAddPanel(window(), folder.path(), names);
    }

    // Double-clicks the row's title in the playlist, shown with its window
    // first, as the system delivers a double click: a click, then the
    // second press.
    void doubleClickRow(int row) const
    {
        if (!window().isVisible()) {
            window().show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window(), waitGuardMilliseconds));
        }
        if (!window().playlistTable->isVisible())
            press(window().playlistButton);
        ASSERT_TRUE(spinMainLoopUntil([this] { return !player->isResizingForPlaylist(); }));
        QTableView &table = *window().playlistTable;
        const QPoint at = table.visualRect(table.model()->index(row, 1)).center();
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, at);
    }
    void press(QPushButton *button) const { QTest::mouseClick(button, Qt::LeftButton); }
    // A peak trace of the player's left channel, without ballistics, on a
    // new meter at the head of the delegate's list.
    std::shared_ptr<LevelMeterTrace> playerLeftPeakTrace() const
    {
        auto meter = Meter::make<LevelMeter>();
        auto trace = MeterTrace::trace<LevelMeterTrace>();
        trace->setBundle(delegate->lists().bundleForIdentifier(QStringLiteral("player_left")));
        trace->setMeasurement(QStringLiteral("peak"));
        trace->setBallistic(delegate->lists().ballisticForIdentifier(QStringLiteral("none")));
        meter->insertObject(trace, 0);
        delegate->insertObject(meter, 0);
        return trace;
    }
    PlayerWindow &window() const { return *player->playerWindow(); }
    ZEPConductorAudioProcessor &conductor() const { return *player->conductor(); }

    ManualClockScope clock;
    ScopedVirtualAudioDevice output{virtualDeviceConfiguration("player:output", 0, 2)};
    QTemporaryDir folder;
    ZEPUserDefaults defaults{folder.filePath(QStringLiteral("defaults.plist"))};
    std::unique_ptr<ApplicationDelegate> delegate;
    std::shared_ptr<Stream> stream;
    std::optional<Player> player;
    std::vector<ZEPErrorRef> shown;
};
