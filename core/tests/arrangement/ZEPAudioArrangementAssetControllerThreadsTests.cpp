/*
 * Runs one asset controller from two threads at once, the main thread changing its set of assets
 * while a reader loops over one file that stays, and counts the reads that fail or differ from a
 * copy taken beforehand.
 */
#include "arrangement/ArrangementFixtures.h"

#include "arrangement/ZEPAudioArrangementAssetController.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// Reads, lookups and overview values on one thread while another adds and
// deletes assets: the dictionary is never read while it changes (run under
// ThreadSanitizer), and every read of the asset that stays is whole.
TEST(ZEPAudioArrangementAssetControllerThreads, ReadsWhileAssetsComeAndGo)
{
    ArrangementFolder folder;
    folder.writeIndex({});
    folder.writeSamples("kept", 16, false, false, 1000);
    ZEPAudioArrangementAssetController assets;
    ASSERT_TRUE(assets.setAssetDirectory(QUrl::fromLocalFile(folder.folder.path())));
    ASSERT_TRUE(assets.addAssetAtURL(QUrl::fromLocalFile(folder.path("kept")), 1000, 16, false, 1));
    // Taken before the reader starts, so no change can overlap it; 1000 frames at 1000 Hz fill the
    // range of one second exactly.
    std::vector<float> reference(1000, 0.0f);
    ASSERT_TRUE(assets.getAudio(reference, {0.0, 1.0}, "kept"));

    std::atomic<bool> done{false};
    std::atomic<int> wrongReads{0};
    std::thread reader([&] {
        std::vector<float> buffer(1000);
        std::vector<float> overview(50);
        while (!done.load()) {
            // Cleared on each pass, so a read that reports success without writing cannot match on
            // samples left by the pass before.
            std::fill(buffer.begin(), buffer.end(), 0.0f);
            if (!assets.getAudio(buffer, {0.0, 1.0}, "kept") || buffer != reference)
                wrongReads.fetch_add(1);
            assets.getWaveform(overview, {0.0, 1.0}, "kept", "ZEPMinMaxWaveform", true);
            (void)assets.assetKeys();
        }
    });
    for (int round = 0; round < 200; ++round) {
        const QString name = QStringLiteral("take%1").arg(round);
        folder.writeFile(name, QByteArray(200, '\0'));
        ASSERT_TRUE(assets.addAssetAtURL(QUrl::fromLocalFile(folder.path(name)), 1000, 16, false, 1));
        QString memory;
        // Only the file asset is deleted below; the memory assets stay, so the controller's set of
        // assets grows as the rounds go on.
        assets.addAssetData(floatBytes({0.5f}), 1000, &memory);
        ASSERT_TRUE(assets.deleteAssets({name}));
    }
    // Must come before the join, as the reader loops until it sees the flag; the count is final
    // only after the join.
    done.store(true);
    reader.join();
    EXPECT_EQ(wrongReads.load(), 0);
}
