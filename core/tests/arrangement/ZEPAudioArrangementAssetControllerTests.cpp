#include "arrangement/ArrangementFixtures.h"

#include "arrangement/ZEPAudioArrangementAssetController.h"
#include "arrangement/ZEPAudioArrangementAssetIndex.h"
#include "arrangement/ZEPAudioArrangementFileAsset.h"
#include "files/waveform/ZEPWaveform.h"
#include "support/FuzzInputs.h"
#include "support/WarningLog.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>
#include <vector>

int ZEPAudioArrangementAssetIndexFuzzOneInput(const std::uint8_t *data, std::size_t size);

namespace {

QUrl folderURL(const ArrangementFolder &folder)
{
    return QUrl::fromLocalFile(folder.folder.path());
}

// The records of the folder's index as Python's plistlib resolves them,
// by key.
QJsonObject indexRecords(const ArrangementFolder &folder)
{
    const QJsonObject resolved =
        TestTool::plistTool({QStringLiteral("resolve-archive"), folder.path("assets.plist")}).object();
    QJsonObject records;
    for (const QJsonValue record : resolved["top"].toObject()["root"].toArray())
        records[record.toObject()["key"].toString()] = record;
    return records;
}

QSet<QString> keys(std::initializer_list<const char *> names)
{
    QSet<QString> set;
    for (const char *name : names)
        set.insert(QString::fromUtf8(name));
    return set;
}

} // namespace

// An index written by Python's plistlib in the archiver's layout: its audio
// files read with their layouts, its tables are registered, and a record
// of a missing file is logged and skipped.
TEST(ZEPAudioArrangementAssetController, OpensAnIndexWrittenByPlistlib)
{
    ArrangementFolder folder;
    const std::vector<float> take1 = folder.writeSamples("take1", 24, false, true, 80);
    const std::vector<float> take2 = folder.writeSamples("take2", 32, true, false, 40);
    folder.writeFile("take1.ZEPMinMaxWaveform", QByteArray(8, '\0'));
    folder.writeIndex({audioRecord("take1", 1000.0, 24, false, 2), QJsonObject{{"key", "take1.ZEPMinMaxWaveform"}},
                       audioRecord("take2", 2000.0, 32, true, 1), audioRecord("lost")});

    ZEPAudioArrangementAssetController assets;
    WarningLog log;
    ASSERT_TRUE(assets.setAssetDirectory(folderURL(folder)));
    EXPECT_TRUE(log.contains("could not find audio asset lost in assetDirectory"));
    EXPECT_EQ(assets.assetDirectory(), folderURL(folder));
    EXPECT_EQ(assets.assetKeys(), keys({"take1", "take2"}));
    ASSERT_TRUE(assets.waveformForKey("take1.ZEPMinMaxWaveform"));
    EXPECT_EQ(assets.waveformForKey("take1.ZEPMinMaxWaveform")->className(), "ZEPMinMaxWaveform");
    EXPECT_FALSE(assets.assetForKey("take1.ZEPMinMaxWaveform"));

    EXPECT_DOUBLE_EQ(assets.sampleRateOfAsset("take2"), 2000.0);
    EXPECT_DOUBLE_EQ(assets.lengthOfAsset("take1"), 0.08);
    std::vector<float> read(80, untouched);
    ASSERT_TRUE(assets.getAudio(read, {0.0, 0.08}, "take1"));
    EXPECT_EQ(read, take1);
    std::vector<float> read2(40, untouched);
    ASSERT_TRUE(assets.getAudio(read2, {0.0, 0.02}, "take2"));
    EXPECT_EQ(read2, take2);
}

// Hostile records are logged and skipped, one by one: keys that leave the
// folder or name the index, layouts no asset reads, tables of classes that
// are no waveform class; the file outside stays untouched even when its
// deletion is asked for.
TEST(ZEPAudioArrangementAssetController, SkipsHostileRecords)
{
    QTemporaryDir outside;
    ArrangementFolder folder;
    const QString victim = QDir(outside.path()).filePath("victim");
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(100, '\1'));
    }
    ASSERT_TRUE(QDir(folder.folder.path()).mkdir("sub"));
    folder.writeFile("sub/inner", QByteArray(100, '\1'));
    folder.writeSamples("good", 16, false, false, 10);
    const QString up = QDir(folder.folder.path()).relativeFilePath(victim);
    ASSERT_TRUE(up.startsWith("../"));
    folder.writeFile("take.ZEPPinkNoiseAudioGenerator");
    folder.writeFile("take.Nothing");

    const QString records = QStringLiteral(R"([
        {"key": "%1", "sampleRate": 1000, "bitDepth": 16, "isFloatingPoint": false, "endian": 1},
        {"key": "%1.ZEPMinMaxWaveform"},
        {"key": "sub/inner", "sampleRate": 1000, "bitDepth": 16, "isFloatingPoint": false, "endian": 1},
        {"key": "..", "sampleRate": 1000, "bitDepth": 16, "isFloatingPoint": false, "endian": 1},
        {"key": ".", "sampleRate": 1000, "bitDepth": 16, "isFloatingPoint": false, "endian": 1},
        {"key": "assets.plist", "sampleRate": 1000, "bitDepth": 16, "isFloatingPoint": false, "endian": 1},
        {"key": "", "sampleRate": 1000, "bitDepth": 16, "isFloatingPoint": false, "endian": 1},
        {"key": 7, "sampleRate": 1000, "bitDepth": 16, "isFloatingPoint": false, "endian": 1},
        {"sampleRate": 1000, "bitDepth": 16, "isFloatingPoint": false, "endian": 1},
        {"key": "good", "sampleRate": 1000, "bitDepth": 0, "isFloatingPoint": false, "endian": 1},
        {"key": "good", "sampleRate": 1000, "bitDepth": 4, "isFloatingPoint": false, "endian": 1},
        {"key": "good", "sampleRate": 1000, "bitDepth": -16, "isFloatingPoint": false, "endian": 1},
        {"key": "good", "sampleRate": 1000, "bitDepth": 64, "isFloatingPoint": false, "endian": 1},
        {"key": "good", "sampleRate": 1000, "bitDepth": 16, "isFloatingPoint": true, "endian": 1},
        {"key": "good", "sampleRate": 0, "bitDepth": 16, "isFloatingPoint": false, "endian": 1},
        {"key": "good", "sampleRate": NaN, "bitDepth": 16, "isFloatingPoint": false, "endian": 1},
        {"key": "good", "sampleRate": "fast", "bitDepth": 16, "isFloatingPoint": false, "endian": 1},
        {"key": "good", "sampleRate": 1000},
        {"key": "take.ZEPPinkNoiseAudioGenerator"},
        {"key": "take.Nothing"},
        "good",
        ["good"]
    ])")
                                .arg(up);
    folder.writeIndexText(records.toUtf8());

    ZEPAudioArrangementAssetController assets;
    WarningLog log;
    ASSERT_TRUE(assets.setAssetDirectory(folderURL(folder)));
    EXPECT_TRUE(assets.assetKeys().isEmpty()) << qPrintable(assets.assetKeys().values().join(", "));
    EXPECT_FALSE(assets.waveformForKey(up + ".ZEPMinMaxWaveform"));
    EXPECT_FALSE(assets.waveformForKey("take.ZEPPinkNoiseAudioGenerator"));
    EXPECT_FALSE(assets.waveformForKey("take.Nothing"));
    EXPECT_TRUE(log.contains("illegal waveformClass: ZEPPinkNoiseAudioGenerator"));
    EXPECT_TRUE(log.contains("illegal waveformClass: Nothing"));
    EXPECT_EQ(log.text().count("is invalid and skipped"), 20) << qPrintable(log.text());

    EXPECT_TRUE(assets.deleteAssets({up, "..", "sub/inner", "assets.plist"}));
    EXPECT_TRUE(QFile::exists(victim));
    EXPECT_TRUE(folder.exists("sub/inner"));
    EXPECT_TRUE(folder.exists("assets.plist"));
}

// A link in the folder is not followed out of it, whether the index names
// it or it sits beside an audio file as a table; and a table swapped for a
// FIFO after it was registered is not waited on when it is loaded.
TEST(ZEPAudioArrangementAssetController, FollowsNoLinkOutAndWaitsOnNoFIFO)
{
    QTemporaryDir outside;
    ArrangementFolder folder;
    const QString victim = QDir(outside.path()).filePath("victim.raw");
    folder.writeSamples("good", 16, false, false, 1000);
    folder.writeFile("good.ZEPMinMaxWaveform", QByteArray(8, '\0'));
    ASSERT_TRUE(QFile(folder.path("good")).copy(victim));
    ASSERT_TRUE(QFile(folder.path("good.ZEPMinMaxWaveform")).copy(victim + ".ZEPMinMaxWaveform"));
    ASSERT_TRUE(QFile::link(victim, folder.path("link.raw")));
    ASSERT_TRUE(QFile::link(victim + ".ZEPMinMaxWaveform", folder.path("link.raw.ZEPMinMaxWaveform")));
    ASSERT_TRUE(QFile::link(victim + ".ZEPMinMaxWaveform", folder.path("good.ZEPRMSWaveform")));
    folder.writeIndex({audioRecord("link.raw"), QJsonObject{{"key", "link.raw.ZEPMinMaxWaveform"}}, audioRecord("good"),
                       QJsonObject{{"key", "good.ZEPMinMaxWaveform"}}});

    ZEPAudioArrangementAssetController assets;
    WarningLog log;
    ASSERT_TRUE(assets.setAssetDirectory(folderURL(folder)));
    EXPECT_EQ(assets.assetKeys(), keys({"good"}));
    EXPECT_TRUE(log.contains("could not find audio asset link.raw in assetDirectory"));
    EXPECT_FALSE(assets.waveformForKey("link.raw.ZEPMinMaxWaveform"));
    std::vector<float> read(10, untouched);
    EXPECT_FALSE(assets.getAudio(read, {0.0, 0.01}, "link.raw"));

    // Adding the audio file again looks for tables beside it: the link is none.
    ASSERT_TRUE(assets.addAssetAtURL(QUrl::fromLocalFile(folder.path("good")), 1000, 16, false, 1));
    EXPECT_FALSE(assets.waveformForKey("good.ZEPRMSWaveform"));

    // Swapped for a FIFO after registration: loading the table gives up at once.
    ASSERT_TRUE(QFile::remove(folder.path("good.ZEPMinMaxWaveform")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.path("good.ZEPMinMaxWaveform")).constData(), 0600), 0);
    std::vector<float> values(1, untouched);
    assets.getWaveform(values, {0.0, 1.0}, "good", "ZEPMinMaxWaveform", true);
    EXPECT_TRUE(log.contains("could not load contents of waveform asset"));
    EXPECT_EQ(assets.waveformForKey("good.ZEPMinMaxWaveform")->length(), 0u);

    // So is an asset file opened as a FIFO or through a link.
    for (const char *name : {"good.ZEPMinMaxWaveform", "link.raw"}) {
        SCOPED_TRACE(name);
        ZEPAudioArrangementFileAsset asset;
        asset.setURL(QUrl::fromLocalFile(folder.path(name)));
        asset.setSampleRate(1000);
        asset.setBitDepth(16);
        ZEPErrorRef error;
        EXPECT_FALSE(asset.getAudio(read, {0.0, 0.01}, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), ZEPFileError::NoSuchFileError);
    }
    // The index itself: a link to one outside is not read, and a FIFO in
    // its place is refused at once.
    const QString index = folder.path("assets.plist");
    ASSERT_TRUE(QFile::copy(index, QDir(outside.path()).filePath("assets.plist")));
    ASSERT_TRUE(QFile::remove(index));
    ASSERT_TRUE(QFile::link(QDir(outside.path()).filePath("assets.plist"), index));
    ZEPErrorRef error;
    EXPECT_FALSE(ZEPAudioArrangementAssetController().setAssetDirectory(folderURL(folder), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZEPAudioArrangementAssetControllerError::NoIndex);
    ASSERT_TRUE(QFile::remove(index));
    ASSERT_EQ(::mkfifo(QFile::encodeName(index).constData(), 0600), 0);
    EXPECT_FALSE(ZEPAudioArrangementAssetController().setAssetDirectory(folderURL(folder)));
}

// Opening fails, keeping the folder open before, for a missing folder, a
// missing index, and an index that is no list of records (which the next
// index written would otherwise replace).
TEST(ZEPAudioArrangementAssetController, RefusesFoldersWithoutAReadableIndex)
{
    ArrangementFolder good;
    good.writeSamples("take", 16, false, false, 10);
    good.writeIndex({audioRecord("take")});
    ArrangementFolder noIndex;
    ArrangementFolder garbage;
    garbage.writeFile("assets.plist", "not a property list");
    ArrangementFolder notAList;
    notAList.writeIndexText(R"({"key": "take"})");

    ZEPAudioArrangementAssetController assets;
    ASSERT_TRUE(assets.setAssetDirectory(folderURL(good)));
    struct Case
    {
        const char *name;
        QUrl url;
        const char *logged;
    };
    const Case cases[] = {
        {"missing folder", QUrl::fromLocalFile(good.path("nothing-here")), "url is not a directory"},
        {"a file", QUrl::fromLocalFile(good.path("take")), "url is not a directory"},
        {"missing index", folderURL(noIndex), "assets.plist does not exist at url"},
        {"garbage index", folderURL(garbage), "is no asset index"},
        {"index of no list", folderURL(notAList), "is no asset index"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WarningLog log;
        ZEPErrorRef error;
        EXPECT_FALSE(assets.setAssetDirectory(c.url, &error));
        EXPECT_TRUE(error);
        EXPECT_TRUE(log.contains(c.logged)) << qPrintable(log.text());
        EXPECT_EQ(assets.assetDirectory(), folderURL(good));
        EXPECT_EQ(assets.assetKeys(), keys({"take"}));
    }
}

// The index written after adding files and memory audio holds the files
// and their tables in the archiver's layout (as plistlib reads it), no
// record of memory audio, and opens again to the same assets.
TEST(ZEPAudioArrangementAssetController, WritesAnIndexPlistlibReads)
{
    ArrangementFolder folder;
    folder.writeIndex({});
    folder.writeSamples("take1", 16, false, false, 10);
    folder.writeSamples("take1.wav", 32, true, true, 10);
    folder.writeFile("take1.ZEPMinMaxWaveform");
    folder.writeFile("take1.wav.ZEPMinMaxWaveform");
    folder.writeFile("take10.ZEPMinMaxWaveform");

    ZEPAudioArrangementAssetController assets;
    ASSERT_TRUE(assets.setAssetDirectory(folderURL(folder)));
    QString key;
    ASSERT_TRUE(assets.addAssetAtURL(QUrl::fromLocalFile(folder.path("take1")), 44100, 16, false, 1, &key));
    EXPECT_EQ(key, "take1");
    ASSERT_TRUE(assets.addAssetAtURL(QUrl::fromLocalFile(folder.path("take1.wav")), 48000, 32, true, 2));
    QString memoryKey;
    assets.addAssetData(floatBytes({0.5f, 0.25f}), 48000, &memoryKey);
    EXPECT_EQ(memoryKey.size(), 36);
    EXPECT_EQ(assets.assetKeys(), (QSet<QString>{"take1", "take1.wav", memoryKey}));
    // Tables of other audio ("take10") are not this file's.
    EXPECT_TRUE(assets.waveformForKey("take1.ZEPMinMaxWaveform"));
    EXPECT_TRUE(assets.waveformForKey("take1.wav.ZEPMinMaxWaveform"));
    EXPECT_FALSE(assets.waveformForKey("take10.ZEPMinMaxWaveform"));

    ASSERT_TRUE(assets.update());
    const QJsonObject records = indexRecords(folder);
    EXPECT_EQ(records.keys(),
              (QStringList{"take1", "take1.ZEPMinMaxWaveform", "take1.wav", "take1.wav.ZEPMinMaxWaveform"}));
    EXPECT_EQ(
        records["take1"].toObject(),
        (QJsonObject{
            {"key", "take1"}, {"sampleRate", 44100.0}, {"bitDepth", 16}, {"isFloatingPoint", false}, {"endian", 1}}));
    EXPECT_EQ(records["take1.wav"].toObject()["endian"].toInt(), 2);
    EXPECT_EQ(records["take1.wav"].toObject()["isFloatingPoint"].toBool(), true);
    EXPECT_EQ(records["take1.ZEPMinMaxWaveform"].toObject(), (QJsonObject{{"key", "take1.ZEPMinMaxWaveform"}}));

    ZEPAudioArrangementAssetController reopened;
    ASSERT_TRUE(reopened.setAssetDirectory(folderURL(folder)));
    EXPECT_EQ(reopened.assetKeys(), (QSet<QString>{"take1", "take1.wav"}));
    EXPECT_DOUBLE_EQ(reopened.sampleRateOfAsset("take1.wav"), 48000.0);
    const auto file = std::dynamic_pointer_cast<ZEPAudioArrangementFileAsset>(reopened.assetForKey("take1.wav"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->bitDepth(), 32u);
    EXPECT_TRUE(file->isFloatingPoint());
    EXPECT_EQ(file->endian(), ZEPAudioArrangementFileAsset::BigEndian);
}

// A link planted at the index's path after the folder was opened is
// replaced by the index the controller writes when a file is added; the
// file it named stays as it was.
TEST(ZEPAudioArrangementAssetController, WritesTheIndexOverALinkNeverThroughIt)
{
    QTemporaryDir outside;
    ArrangementFolder folder;
    folder.writeIndex({});
    folder.writeSamples("take", 16, false, false, 10);
    ZEPAudioArrangementAssetController assets;
    ASSERT_TRUE(assets.setAssetDirectory(folderURL(folder)));
    const QString theirs = QDir(outside.path()).filePath("theirs.plist");
    const QByteArray theirBytes = "the user's own file\n";
    {
        QFile out(theirs);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(theirBytes);
    }
    ASSERT_TRUE(QFile::remove(folder.path("assets.plist")));
    ASSERT_TRUE(QFile::link(theirs, folder.path("assets.plist")));

    ASSERT_TRUE(assets.addAssetAtURL(QUrl::fromLocalFile(folder.path("take")), 44100, 16, false, 1));
    QFile kept(theirs);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), theirBytes);
    EXPECT_FALSE(QFileInfo(folder.path("assets.plist")).isSymLink());
    EXPECT_EQ(indexRecords(folder).keys(), QStringList{"take"});
    EXPECT_EQ(QDir(folder.folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{"assets.plist", "take"}));
}

// Files outside the folder, the index's own name and unreadable layouts are
// refused, and nothing changes.
TEST(ZEPAudioArrangementAssetController, RefusesFilesItCannotKeep)
{
    ArrangementFolder folder;
    folder.writeIndex({});
    ASSERT_TRUE(QDir(folder.folder.path()).mkdir("sub"));
    folder.writeSamples("sub/take", 16, false, false, 10);
    folder.writeSamples("take", 16, false, false, 10);
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile(folder.path("take")).copy(QDir(elsewhere.path()).filePath("take")));
    ASSERT_TRUE(QFile::link(QDir(elsewhere.path()).filePath("take"), folder.path("link")));

    ZEPAudioArrangementAssetController unopened;
    EXPECT_FALSE(unopened.addAssetAtURL(QUrl::fromLocalFile(folder.path("take")), 1000, 16, false, 1));

    ZEPAudioArrangementAssetController assets;
    ASSERT_TRUE(assets.setAssetDirectory(folderURL(folder)));
    struct Case
    {
        const char *name;
        QUrl url;
        quint64 bits;
        qint64 code;
    };
    const Case cases[] = {
        {"in a subfolder", QUrl::fromLocalFile(folder.path("sub/take")), 16,
         ZEPAudioArrangementAssetControllerError::OutsideFolder},
        {"elsewhere", QUrl::fromLocalFile(QDir(elsewhere.path()).filePath("take")), 16,
         ZEPAudioArrangementAssetControllerError::OutsideFolder},
        {"up and back", QUrl::fromLocalFile(folder.path("sub/../../take")), 16,
         ZEPAudioArrangementAssetControllerError::OutsideFolder},
        {"not a file URL", QUrl("http://example.invalid/take"), 16,
         ZEPAudioArrangementAssetControllerError::OutsideFolder},
        {"a link out of the folder", QUrl::fromLocalFile(folder.path("link")), 16,
         ZEPAudioArrangementAssetControllerError::OutsideFolder},
        {"the index", QUrl::fromLocalFile(folder.path("assets.plist")), 16,
         ZEPAudioArrangementAssetControllerError::InvalidAsset},
        {"bit depth 0", QUrl::fromLocalFile(folder.path("take")), 0,
         ZEPAudioArrangementAssetControllerError::InvalidAsset},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZEPErrorRef error;
        EXPECT_FALSE(assets.addAssetAtURL(c.url, 1000, c.bits, false, 1, nullptr, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), c.code);
        EXPECT_TRUE(assets.assetKeys().isEmpty());
    }
    EXPECT_TRUE(indexRecords(folder).isEmpty());
}

// Deleting "take1" deletes its file and its tables, never "take10",
// "take1 copy" or memory audio, and rewrites the index.
TEST(ZEPAudioArrangementAssetController, DeletesAnAssetWithItsTablesOnly)
{
    ArrangementFolder folder;
    folder.writeIndex({});
    for (const char *name : {"take1", "take10", "take1 copy"})
        folder.writeSamples(name, 16, false, false, 10);
    for (const char *name : {"take1.ZEPMinMaxWaveform", "take1.ZEPRectifiedWaveform", "take10.ZEPMinMaxWaveform"})
        folder.writeFile(name);

    ZEPAudioArrangementAssetController assets;
    ASSERT_TRUE(assets.setAssetDirectory(folderURL(folder)));
    for (const char *name : {"take1", "take10", "take1 copy"})
        ASSERT_TRUE(assets.addAssetAtURL(QUrl::fromLocalFile(folder.path(name)), 1000, 16, false, 1));
    QString memoryKey;
    assets.addAssetData(floatBytes({0.5f}), 1000, &memoryKey);

    ASSERT_TRUE(assets.deleteAssets({"take1", memoryKey}));
    EXPECT_EQ(assets.assetKeys(), (QSet<QString>{"take10", "take1 copy", memoryKey}));
    EXPECT_FALSE(assets.waveformForKey("take1.ZEPMinMaxWaveform"));
    EXPECT_FALSE(assets.waveformForKey("take1.ZEPRectifiedWaveform"));
    EXPECT_TRUE(assets.waveformForKey("take10.ZEPMinMaxWaveform"));
    for (const char *gone : {"take1", "take1.ZEPMinMaxWaveform", "take1.ZEPRectifiedWaveform"})
        EXPECT_FALSE(folder.exists(gone)) << gone;
    for (const char *kept : {"take10", "take1 copy", "take10.ZEPMinMaxWaveform"})
        EXPECT_TRUE(folder.exists(kept)) << kept;
    EXPECT_EQ(indexRecords(folder).keys(), (QStringList{"take1 copy", "take10", "take10.ZEPMinMaxWaveform"}));
}

// A deletion the file system refuses reports false with its error and keeps
// the entry; the deletions that went through are still removed.
TEST(ZEPAudioArrangementAssetController, ReportsADeletionTheFileSystemRefuses)
{
    ArrangementFolder folder;
    folder.writeIndex({});
    folder.writeSamples("take1", 16, false, false, 10);
    folder.writeSamples("take2", 16, false, false, 10);
    ZEPAudioArrangementAssetController assets;
    ASSERT_TRUE(assets.setAssetDirectory(folderURL(folder)));
    ASSERT_TRUE(assets.addAssetAtURL(QUrl::fromLocalFile(folder.path("take1")), 1000, 16, false, 1));
    ASSERT_TRUE(assets.addAssetAtURL(QUrl::fromLocalFile(folder.path("take2")), 1000, 16, false, 1));
    // A folder in the file's place cannot be unlinked.
    ASSERT_TRUE(QFile::remove(folder.path("take2")));
    ASSERT_TRUE(QDir(folder.folder.path()).mkdir("take2"));

    ZEPErrorRef error;
    EXPECT_FALSE(assets.deleteAssets({"take1", "take2"}, &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isKindOf<ZEPFileError>());
    EXPECT_EQ(assets.assetKeys(), (QSet<QString>{"take2"}));
    EXPECT_FALSE(folder.exists("take1"));
}

// Reads of unknown keys fail; ranges that end before 0 succeed without
// writing.
TEST(ZEPAudioArrangementAssetController, ForwardsReadsByKey)
{
    ZEPAudioArrangementAssetController assets;
    QString key;
    assets.addAssetData(floatBytes({0.5f, 0.25f, 0.125f}), 1000, &key);
    std::vector<float> buffer(3, untouched);
    ZEPErrorRef error;
    EXPECT_FALSE(assets.getAudio(buffer, {0.0, 0.003}, "unknown", &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZEPAudioArrangementAssetControllerError::UnknownAsset);
    EXPECT_TRUE(assets.getAudio(buffer, {-0.01, 0.005}, key));
    EXPECT_EQ(buffer, std::vector<float>(3, untouched));
    EXPECT_TRUE(assets.getAudio(buffer, {0.0, 0.003}, key));
    EXPECT_EQ(buffer, (std::vector<float>{0.5f, 0.25f, 0.125f}));
    EXPECT_EQ(assets.sampleRateOfAsset("unknown"), 0.0);
}

TEST(ZEPAudioArrangementAssetIndex, FuzzTargetSurvivesDeterministicInput)
{
    ArrangementFolder folder;
    folder.writeIndex({audioRecord("take1", 48000, 24, false, 2), QJsonObject{{"key", "take1.ZEPMinMaxWaveform"}},
                       audioRecord("take2", 44100, 64, true, 1)});
    QFile index(folder.path("assets.plist"));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    const QByteArray ours = ZEPAudioArrangementAssetIndex::dataWithRecords({{"a", true, 1000, 16, false, 2}, {"a.b"}});
    WarningLog skippedRecords; // each invalid record is logged
    FuzzInputs::run({index.readAll(), ours}, 3000, 20261215, ZEPAudioArrangementAssetIndexFuzzOneInput);
}

// Overview values of one second at 44.1 kHz: into 100 values from the
// table file (441 samples a value), into 200 from the samples (220.5 a
// value), into 100 over 0.1 s the sample at each value's start.
TEST(ZEPAudioArrangementAssetController, DrawsOverviewValuesByTheirThreeMethods)
{
    constexpr double rate = 44100.0;
    ArrangementFolder folder;
    folder.writeIndex({});
    // Each 256-frame block k holds k / 1000 up to -k / 2000; the table
    // summarises it and lies beside the audio file.
    std::vector<float> blocks(44100);
    for (std::size_t f = 0; f < blocks.size(); ++f)
        blocks[f] = (f % 2 == 0 ? 1.0f : -0.5f) * float(f >> 8) / 1000.0f; // block f / 256
    const std::shared_ptr<ZEPWaveform> table = ZEPWaveform::waveformWithClassName("ZEPMinMaxWaveform");
    table->fillWithAnalysisOfBuffer(blocks.data(), blocks.size());
    folder.writeFile("blocks.ZEPMinMaxWaveform", table->table());
    folder.writeFile("blocks", QByteArray(88200, '\0'));
    folder.writeFile("plain", QByteArray(88200, '\0'));

    ZEPAudioArrangementAssetController assets;
    ASSERT_TRUE(assets.setAssetDirectory(folderURL(folder)));
    ASSERT_TRUE(assets.addAssetAtURL(QUrl::fromLocalFile(folder.path("blocks")), rate, 16, false, 1));
    ASSERT_TRUE(assets.addAssetAtURL(QUrl::fromLocalFile(folder.path("plain")), rate, 16, false, 1));

    std::vector<float> tops(100, untouched);
    std::vector<float> bottoms(100, untouched);
    assets.getWaveform(tops, {0.0, 1.0}, "blocks", "ZEPMinMaxWaveform", true);
    assets.getWaveform(bottoms, {0.0, 1.0}, "blocks", "ZEPMinMaxWaveform", false);
    for (std::size_t i = 0; i < tops.size(); ++i) {
        const auto block = double((i * 441) >> 8); // the block of the value's first sample
        EXPECT_NEAR(tops[i], block / 1000.0, 1.0 / 32767) << i;
        EXPECT_NEAR(bottoms[i], -block / 2000.0, 1.0 / 32767) << i;
    }
    // Audio without a table draws zeros; without a class name, nothing.
    std::vector<float> noTable(100, untouched);
    assets.getWaveform(noTable, {0.0, 1.0}, "plain", "ZEPMinMaxWaveform", true);
    EXPECT_EQ(noTable, std::vector<float>(100, 0.0f));
    assets.getWaveform(noTable, {0.0, 1.0}, "plain", "", true);
    EXPECT_EQ(noTable, std::vector<float>(100, 0.0f));

    // From the samples: 0.1 throughout but for one spike.
    std::vector<float> spike(44100, 0.1f);
    spike[30000] = 0.9f;
    QString key;
    assets.addAssetData(floatBytes(spike), rate, &key);
    std::vector<float> read(200, untouched);
    assets.getWaveform(read, {0.0, 1.0}, key, "ZEPMinMaxWaveform", true);
    for (std::size_t i = 0; i < read.size(); ++i)
        EXPECT_EQ(read[i], i == 136 ? 0.9f : 0.1f) << i;
    assets.getWaveform(read, {0.0, 1.0}, key, "ZEPMinMaxWaveform", false);
    EXPECT_EQ(read, std::vector<float>(200, 0.0f));

    // The sample at each value's start, whichever the flag.
    std::vector<float> ramp(44100);
    for (std::size_t f = 0; f < ramp.size(); ++f)
        ramp[f] = float(f) / 44100.0f;
    assets.addAssetData(floatBytes(ramp), rate, &key);
    std::vector<float> samples(100, untouched);
    const double halfFrame = 0.5 / rate;
    assets.getWaveform(samples, {0.5 + halfFrame, 100 / rate}, key, "ZEPMinMaxWaveform", false);
    for (std::size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ(samples[i], ramp[22050 + i]) << i;

    // A range that ends before 0 draws nothing.
    std::vector<float> before(10, untouched);
    assets.getWaveform(before, {-2.0, 1.0}, key, "ZEPMinMaxWaveform", true);
    EXPECT_EQ(before, std::vector<float>(10, untouched));
}
