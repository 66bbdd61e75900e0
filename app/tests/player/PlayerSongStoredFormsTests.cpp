/*
 * Checks how two stored forms are decoded: the playlist rows carried by a drag, and the bookmark
 * that finds a song's file again. Both are property lists, so each test sets the program's own
 * output beside lists built by hand with one thing wrong, and expects an empty optional for every
 * bad one. The last test passes samples of both forms to a fuzz entry point, with no expectation
 * of its own on the results.
 */
#include "foundation/archives/ZEPPropertyList.h"
#include "player/PlayerSongBookmark.h"
#include "player/PlayerSongIndexes.h"
#include "support/FuzzInputs.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int PlayerSongStoredFormsFuzzOneInput(const std::uint8_t *data, std::size_t size);

// Payloads of dragged rows: only distinct integer rows of the playlist.
TEST(PlayerSongIndexes, TakesOnlyDistinctRowsOfThePlaylist)
{
    // Takes any QVariant, so it can build lists that a typed list of quint64 cannot hold, such as
    // -1, text or a bare integer.
    const auto payload = [](const QVariant &indexes) {
        return ZEPPropertyList::write(QVariantMap{{"indexes", indexes}}, ZEPPropertyList::Format::XML);
    };
    struct Case
    {
        QByteArray payload;
        // nullopt means refused, which differs from an empty list: an empty array is accepted and
        // gives no rows.
        std::optional<QList<quint64>> rows;
        const char *why;
    } cases[] = {
        {PlayerSongIndexes::payload({0, 2}), QList<quint64>{0, 2}, "as the playlist writes it"},
        {payload(QVariantList{qint64(3)}), QList<quint64>{3}, "the last row"},
        {payload(QVariantList{}), QList<quint64>{}, "nothing dragged"},
        {payload(QVariantList{qint64(4)}), std::nullopt, "past the end"},
        {payload(QVariantList{qint64(-1)}), std::nullopt, "negative"},
        {payload(QVariantList{qint64(1), qint64(1)}), std::nullopt, "a row twice"},
        {payload(QVariantList{QStringLiteral("1")}), std::nullopt, "not an integer"},
        {payload(qint64(1)), std::nullopt, "not an array"},
        {QByteArray("indexes"), std::nullopt, "no property list"},
    };
    // The 4 is the playlist's row count, so rows 0 to 3 exist: 3 is taken and 4 refused.
    for (const auto &c : cases)
        EXPECT_EQ(PlayerSongIndexes::rows(c.payload, 4), c.rows) << c.why;
}

TEST(PlayerSongBookmark, ResolvesOnlyAnAbsolutePathToAFileOrFolder)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("song.wav"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Made while the file exists and kept, so that the same bytes can be resolved again after the
    // file is removed below.
    const std::optional<QByteArray> bookmark = PlayerSongBookmark::bookmarkData(QUrl::fromLocalFile(path));
    ASSERT_TRUE(bookmark);
    EXPECT_EQ(PlayerSongBookmark::resolve(*bookmark), QUrl::fromLocalFile(path));
    // Writes a bookmark holding only the given keys; the folder case below shows that a path alone
    // is enough to resolve.
    const auto stored = [](const QVariantMap &map) {
        return ZEPPropertyList::write(map, ZEPPropertyList::Format::Binary);
    };
    EXPECT_FALSE(PlayerSongBookmark::resolve(stored({{"path", "song.wav"}}))) << "relative";
    EXPECT_EQ(PlayerSongBookmark::resolve(stored({{"path", folder.path()}})), QUrl::fromLocalFile(folder.path()))
        << "a folder (a DDP image is one)";
    EXPECT_FALSE(PlayerSongBookmark::resolve(stored({{"path", folder.filePath("gone")}}))) << "a folder that is gone";
    EXPECT_FALSE(PlayerSongBookmark::resolve(stored({{"path", qint64(1)}}))) << "no text";
    EXPECT_FALSE(PlayerSongBookmark::bookmarkData(QUrl("https://example.com/song.wav"))) << "not a local file";
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_FALSE(PlayerSongBookmark::resolve(*bookmark)) << "gone";
}

TEST(PlayerSongStoredForms, FuzzTargetSurvivesDeterministicInput)
{
    const QList<QByteArray> seeds = {
        PlayerSongIndexes::payload({0, 1, 5}),
        ZEPPropertyList::write(QVariantMap{{"path", "/tmp"}, {"size", qint64(3)}}, ZEPPropertyList::Format::Binary),
        ZEPPropertyList::write(QVariantMap{{"indexes", QVariantList{qint64(2)}}}, ZEPPropertyList::Format::XML),
    };
    FuzzInputs::run(seeds, 3000, 20261215, PlayerSongStoredFormsFuzzOneInput);
}
