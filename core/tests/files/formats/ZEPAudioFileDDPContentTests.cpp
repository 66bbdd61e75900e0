/*
 * Tests the reader and writer of DDP disc folders from both sides: byte builders lay out an
 * identifier, a map and a PQ descriptor by hand for the reader, and writeDDP has the class write
 * folders whose bytes are compared with expected values, md5sum and ffmpeg. The map counts the
 * image in CD frames of 2352 bytes, or 588 stereo 16-bit frames, and the PQ descriptor in bytes.
 * PQ times are disc times of 75 CD frames a second and run two seconds ahead of label times, so
 * "000200" is label time 0.
 */
#include "files/formats/ZEPAudioFileDDPContent.h"
#include "foundation/system/ZEPRegularFile.h"
#include "support/AudioFileFixtures.h"
#include "support/FolderListings.h"
#include "support/FuzzInputs.h"
#include "support/HostileFiles.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

// Declared outside the unnamed namespace below: a declaration inside it would name a different
// function with internal linkage, and the link would fail. SurvivesMalformedFolders passes it to
// the fuzz driver.
int ZEPAudioFileDDPContentFuzzOneInput(const std::uint8_t *data, std::size_t size);

namespace {

// Pads with spaces to exactly `width` bytes, and cuts longer text to it. The cut matters as much
// as the padding, since one field too long would shift the fields behind it.
QByteArray ddpText(const QByteArray &text, int width)
{
    return text.leftJustified(width, ' ', true);
}

// A map packet laid out field by field.
QByteArray ddpPacket(const QByteArray &type, quint64 length, const QByteArray &descriptor, const QByteArray &name,
                     const QByteArray &pregap1 = "    ", const QByteArray &pregap2 = "    ")
{
    // The widths must add up to 128 bytes, the packet size the tests index by. The length starts
    // at byte 14 and the descriptor at byte 30. The length is padded but not cut, so a number of
    // more than eight digits would make the packet too long, and `type` has to be two characters.
    return "VVVM" + type + QByteArray(8, ' ') + QByteArray::number(length).rightJustified(8, ' ')
           + (type == "D0" ? QByteArray("     150") : QByteArray(8, ' ')) + ddpText(descriptor, 8)
           + (type == "D0" ? QByteArray("DA00") : QByteArray(4, ' ')) + pregap1 + pregap2 + QByteArray(9, ' ')
           + QByteArray(12, ' ') + "017" + ddpText(name, 17) + QByteArray(37, ' ');
}

// A PQ entry; `time` is "MMSSFF".
QByteArray ddpEntry(const QByteArray &track, const QByteArray &index, const QByteArray &time,
                    const QByteArray &isrc = {}, char flag = '1', const QByteArray &text = {})
{
    // Adds up to 64 bytes: track at byte 4, index at 6, time at 10, the flag at 17, the ISRC at 20
    // and the text at 45. Track, index and time are inserted as given, so callers must pass two,
    // two and six characters.
    return "VVVS" + track + index + "00" + time + '0' + flag + "  " + ddpText(isrc, 12) + QByteArray(13, ' ')
           + ddpText(text, 19);
}

QByteArray ddpIdentifier(const QByteArray &upc = {}, const QByteArray &master = {})
{
    // Adds up to 128 bytes, with the UPC at byte 8 and the master ID at byte 38. Left empty, both
    // become spaces of the same width, so the identifier keeps its size.
    return "DDP 2.00" + ddpText(upc, 13) + QByteArray(17, ' ') + ddpText(master, 48) + " CD     " + QByteArray(34, ' ');
}

// Offers two ways to a folder: folder() stores bytes made by the builders above, writeDDP() has
// the content class write them. Both work below the fixture's own directory, so a name has to be
// new to a test unless it means to add to an earlier folder.
class ZEPAudioFileDDPContentTest : public ::testing::Test, public AudioFileFixtures
{
protected:
    // A folder of the files given (name, bytes).
    QUrl folder(const QString &name, const QList<QPair<QString, QByteArray>> &files) const
    {
        // The directory has to exist before its files are written. File names keep the case given,
        // which lets a test store a file under another case than the map names.
        EXPECT_TRUE(QDir(path(QString())).mkpath(name));
        for (const auto &[file, bytes] : files)
            write(name + '/' + file, bytes);
        return url(name);
    }

    // The URL is set before parse(), which reads from it. A failed parse gives a null pointer, so
    // callers test the pointer and find the reason in `error`, when they passed one.
    std::shared_ptr<ZEPAudioFileDDPContent> parsedDDP(const QUrl &at, ZEPErrorRef *error = nullptr) const
    {
        auto content = std::make_shared<ZEPAudioFileDDPContent>();
        content->setURL(at);
        return content->parse(error) ? content : nullptr;
    }

    // Start and end are in seconds of label time. The values are set key by key after the times,
    // and a label without values carries nothing but its type and times, as the index labels below
    // do.
    static std::shared_ptr<ZEPAudioLabel> label(const QString &type, double start, double end,
                                                const QVariantMap &values = {})
    {
        auto made = ZEPAudioLabel::labelOfType(type);
        made->setStart(start);
        made->setEnd(end);
        for (auto value = values.begin(); value != values.end(); ++value)
            made->setValueForKey(value.value(), value.key());
        return made;
    }

    // Writes `frames` frames with the labels and options; the folder.
    QString writeDDP(const QString &name, const ZEPAudioLabels &labels, const QVariantMap &metadata = {},
                     const QString &md5Method = {}, bool cdText = false, quint64 frames = 1000) const
    {
        // Labels, metadata and both options go in through the callback, as they belong to the
        // content and not to the samples. The audio is stereo, and its length is independent of
        // the labels: the default 1000 frames last some 23 ms, while tests place tracks minutes
        // long.
        writeContent<ZEPAudioFileDDPContent>(
            name,
            [&](ZEPAudioFileDDPContent &content) {
                content.labels() = labels;
                content.metadata() = metadata;
                content.setMD5Method(md5Method);
                content.setIncludeCDTEXT(cdText);
            },
            frames, 2);
        return path(name);
    }

    // Steps through the descriptor in entries of 64 bytes and keeps bytes 4 to 15: track, index,
    // two fixed digits and the time as MMSSFF. So "010200000238" is track 01, index 02 at
    // 00:02:38. The flag, ISRC and text of an entry are left out and need a check of their own.
    QStringList entriesOf(const QString &folderPath) const
    {
        const QByteArray descriptor = read(folderPath + "/PQ_DESCR");
        QStringList entries;
        for (qsizetype at = 0; at < descriptor.size(); at += 64)
            entries.append(QString::fromLatin1(descriptor.mid(at + 4, 12)));
        return entries;
    }
};

TEST_F(ZEPAudioFileDDPContentTest, ReadsTracksIndexesAndCodesOfAHandMadeFolder)
{
    // The disc's ISRC stands in the entry of track 00, and track 1's in its index 00 entry, not
    // the index 01 entry that holds the flag and text. Track 1 has a second index at 60 s of disc
    // time, track 2 a gap from 2:59 to 3:02, and track 3 follows track 2 without one. The
    // lead-out, AA, is entered twice.
    const QByteArray descriptor =
        ddpEntry("00", "00", "000000", "GBAAA0000001") + ddpEntry("01", "00", "000000", "USABC2600001")
        + ddpEntry("01", "01", "000200", {}, 'S', "first") + ddpEntry("01", "02", "010000")
        + ddpEntry("02", "00", "025900") + ddpEntry("02", "01", "030200") + ddpEntry("03", "01", "060200")
        + ddpEntry("AA", "01", "080200") + ddpEntry("AA", "01", "080200");
    // Four CD frames are far fewer than the 150 of the pre-gap that the map gives this image,
    // which puts the reader to the case of an image with no audio left after its pre-gap.
    const QByteArray image(qsizetype(4 * 2352), '\x01');
    const QUrl at =
        folder("disc", {{"ddpid", ddpIdentifier("0123456789012", "MASTER-7")},
                        {"ddpms", ddpPacket("D0", 4, "", "image.dat", " 150")
                                      + ddpPacket("S0", quint64(descriptor.size()), "PQ DESCR", "PQ_DESCR")},
                        {"IMAGE.DAT", image},
                        {"pq_descr", descriptor}});
    EXPECT_TRUE(ZEPAudioFileDDPContent::supportsURL(at));
    EXPECT_EQ(ZEPAudioFileContent::fileContentClassAtURL(at), QStringLiteral("ZEPAudioFileDDPContent"));
    ZEPErrorRef error;
    auto content = parsedDDP(at, &error);
    ASSERT_TRUE(content) << (error ? error->description().toStdString() : "");
    EXPECT_EQ(content->cdFrames(), 4u);
    EXPECT_EQ(content->audioURL().fileName(), QStringLiteral("IMAGE.DAT")) << "the file, named in another case";
    // The map's pre-gap of 150 CD frames is 150 / 75 = 2 s, or 150 × 588 = 88200 sample frames.
    // The image holds 4 × 588 = 2352, so the count must stop at 0; an unsigned subtraction would
    // wrap to a huge number instead.
    EXPECT_EQ(content->pregapLength(), 2.0);
    EXPECT_EQ(content->pregapFrames(), 88200u);
    EXPECT_EQ(content->frames(), 0u); // the image is shorter than its pre-gap
    EXPECT_EQ(content->metadata().value("ean/upc").toString(), "0123456789012");
    EXPECT_EQ(content->metadata().value("masterID").toString(), "MASTER-7");
    EXPECT_EQ(content->metadata().value("isrc").toString(), "GBAAA0000001");
    QStringList found;
    // Each label becomes one line of text, so a single comparison covers types, times, values and
    // order. A value that is absent leaves an empty string, which is why the index line ends in
    // four spaces.
    for (const auto &read : content->labels())
        found.append(QStringLiteral("%1 %2-%3 %4 %5 %6 %7")
                         .arg(read->type())
                         .arg(read->start())
                         .arg(read->end())
                         .arg(read->valueForKey("name").toString(), read->valueForKey("isrc").toString(),
                              read->valueForKey("scms").toString(), read->valueForKey("userText").toString()));
    // Two seconds come off the disc times. Track 1 runs from 2 - 2 = 0 to 179 - 2 = 177, where the
    // index 00 entry of track 2 begins its gap, not to 180 where track 2 starts. Track 2 has no
    // gap behind it and ends at track 3's start, 362 - 2 = 360. Without CD text the names are made
    // from the track numbers.
    EXPECT_EQ(found, QStringList({"track 0-177 Track 1 USABC2600001 true first", "index 58-58    ",
                                  "track 180-360 Track 2  false ", "track 360-480 Track 3  false "}))
        << found.join('\n').toStdString();
}

TEST_F(ZEPAudioFileDDPContentTest, RefusesFoldersItsChecksFindWrong)
{
    const QByteArray descriptor = ddpEntry("00", "00", "000000") + ddpEntry("01", "01", "000200");
    const QByteArray image(qsizetype(1000 * 2352), '\0');
    // The map declares 1000 CD frames for the image and 128 bytes for the descriptor, which are
    // its two 64-byte entries. The cases below break one part at a time and leave the others as
    // they are, so the code returned can be traced to that part.
    const QByteArray goodMap = ddpPacket("D0", 1000, "", "image.dat") + ddpPacket("S0", 128, "PQ DESCR", "PQ_DESCR");
    struct FolderCase
    {
        const char *why;
        QList<QPair<QString, QByteArray>> files;
        qint64 code; // 0: parses
    };
    // The well-made folder comes first to show that the shared parts parse, even with no lead-out
    // entry. Two cases miss their unit by size: the map with one byte more is 257 bytes, no
    // multiple of 128, and the descriptor with four more is 132, no multiple of 64. The latter
    // also differs from the 128 bytes the map states, yet the error expected is the descriptor's
    // own.
    const std::vector<FolderCase> cases{
        {"a well-made folder",
         {{"DDPID", ddpIdentifier()}, {"DDPMS", goodMap}, {"image.dat", image}, {"PQ_DESCR", descriptor}},
         0},
        {"an image one byte short",
         {{"DDPID", ddpIdentifier()},
          {"DDPMS", goodMap},
          {"image.dat", image.left(image.size() - 1)},
          {"PQ_DESCR", descriptor}},
         ZEPAudioFileDDPContentError::StreamSizeMismatchError},
        {"no identifier",
         {{"DDPMS", goodMap}, {"image.dat", image}, {"PQ_DESCR", descriptor}},
         ZEPAudioFileDDPContentError::BadIdentifierError},
        {"a map of a partial packet",
         {{"DDPID", ddpIdentifier()}, {"DDPMS", goodMap + "V"}, {"image.dat", image}, {"PQ_DESCR", descriptor}},
         ZEPAudioFileDDPContentError::BadMapError},
        {"a PQ descriptor of a partial entry",
         {{"DDPID", ddpIdentifier()}, {"DDPMS", goodMap}, {"image.dat", image}, {"PQ_DESCR", descriptor + "VVVS"}},
         ZEPAudioFileDDPContentError::BadPQDescriptorError},
        {"a missing stream",
         {{"DDPID", ddpIdentifier()}, {"DDPMS", goodMap}, {"image.dat", image}},
         ZEPAudioFileDDPContentError::MissingStreamError},
        {"no audio image",
         {{"DDPID", ddpIdentifier()},
          {"DDPMS", ddpPacket("S0", 128, "PQ DESCR", "PQ_DESCR")},
          {"PQ_DESCR", descriptor}},
         ZEPAudioFileDDPContentError::NoAudioImageError},
    };
    int number = 0;
    for (const FolderCase &fixture : cases) {
        SCOPED_TRACE(fixture.why);
        ZEPErrorRef error;
        // A new folder for each case matters here: in a reused one the file a case leaves out,
        // such as the identifier, would still lie there from the case before.
        auto content = parsedDDP(folder(QStringLiteral("case%1").arg(number++), fixture.files), &error);
        EXPECT_EQ(bool(content), fixture.code == 0);
        if (fixture.code != 0) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code(), fixture.code);
        } else if (content) {
            EXPECT_EQ(content->frames(), 1000u * 588u);
        }
    }
    // A DDP image is a folder, so the URL of an identifier file itself must not be taken for one,
    // however good its content.
    write(QStringLiteral("DDPID"), ddpIdentifier());
    EXPECT_FALSE(ZEPAudioFileDDPContent::supportsURL(url(QStringLiteral("DDPID"))));
}

// A folder of more items than any DDP image holds (10,000) is listed no
// further, whatever DDP files are in it: the registry does not take it for
// one, and parsing it is refused with its own error. One item fewer is read
// as the image it holds, and every name a parse looks up is found in one
// listing of the folder.
TEST_F(ZEPAudioFileDDPContentTest, ListsTheFolderOnceAndNoFurtherThanAnyImageHolds)
{
    // Two entries of 64 bytes make the 128 that the map states, so nothing but the number of items
    // can decide how this folder is received.
    const QByteArray descriptor = ddpEntry("00", "00", "000000") + ddpEntry("01", "01", "000200");
    const QList<QPair<QString, QByteArray>> files{
        {"DDPID", ddpIdentifier()},
        {"DDPMS", ddpPacket("D0", 10, "", "image.dat") + ddpPacket("S0", 128, "PQ DESCR", "PQ_DESCR")},
        {"image.dat", QByteArray(qsizetype(10 * 2352), '\0')},
        {"PQ_DESCR", descriptor}};
    const QUrl at = folder(QStringLiteral("crowded"), files);
    // Counts from the four DDP files already there, so 9996 empty files bring the folder to
    // exactly 10,000 items, the largest number still accepted.
    for (qsizetype item = files.size(); item < 10000; ++item)
        write(QStringLiteral("crowded/take%1.wav").arg(item), {});
    {
        // If the watch could not be set up, the counts below would say nothing about the reader,
        // so the test stops there. The block ends before the folder is added to again.
        FolderListings listings(at.toLocalFile());
        ASSERT_TRUE(listings.watching());
        EXPECT_TRUE(ZEPAudioFileDDPContent::supportsURL(at));
        EXPECT_EQ(listings.count(), 1);
        ZEPErrorRef error;
        const auto content = parsedDDP(at, &error);
        ASSERT_TRUE(content) << (error ? error->description().toStdString() : "");
        EXPECT_EQ(content->frames(), 10u * 588u);
        EXPECT_EQ(listings.count(), 1) << "one listing for the map, the identifier, the PQ descriptor and the image";
    }

    // Item 10,001 is the only change to a folder that parsed a moment ago, so the refusals that
    // follow are due to the number of items. It is not a DDP file itself, which shows that
    // unrelated files count too.
    write(QStringLiteral("crowded/one more.wav"), {});
    EXPECT_FALSE(ZEPAudioFileDDPContent::supportsURL(at));
    EXPECT_TRUE(ZEPAudioFileContent::fileContentClassAtURL(at).isEmpty());
    ZEPErrorRef error;
    EXPECT_FALSE(parsedDDP(at, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZEPAudioFileDDPContentError::TooManyItemsError);
    EXPECT_TRUE(error->localizedDescription().contains(QLatin1String("10,000 items")))
        << error->localizedDescription().toStdString();
}

// Each small file, and the audio image, may be a FIFO, a link to /dev/zero
// or far larger than its format allows: the folder is refused at once with
// a file error naming the file, nothing waited on or read whole.
TEST_F(ZEPAudioFileDDPContentTest, RefusesFIFOsDevicesAndOversizedFilesAtOnce)
{
    const QByteArray descriptor = ddpEntry("00", "00", "000000") + ddpEntry("01", "01", "000200");
    const QByteArray image(qsizetype(10 * 2352), '\0');
    // The third packet names the CD text so that the reader looks for that file as well; without
    // it the CDTEXT.BIN cases would replace a file that nothing opens. Its length of 0 leaves the
    // size undeclared.
    const QByteArray map = ddpPacket("D0", 10, "", "image.dat") + ddpPacket("S0", 128, "PQ DESCR", "PQ_DESCR")
                           + ddpPacket("S0", 0, "CDTEXT", "CDTEXT.BIN");
    const QByteArray cdText(18, '\x80');
    const QList<QPair<QString, QByteArray>> good{{"DDPID", ddpIdentifier()},
                                                 {"DDPMS", map},
                                                 {"image.dat", image},
                                                 {"PQ_DESCR", descriptor},
                                                 {"CDTEXT.BIN", cdText}};
    // `size` counts for the oversized files and is 0 for the other kinds. A kind other than "fifo"
    // or "zero" ends in the branch that writes a plain file.
    struct HostileCase
    {
        const char *file;
        const char *kind; // "fifo", "zero" or the bytes of an oversized file
        qint64 size;
        qint64 code;
    };
    const qint64 notRegular = ZEPRegularFile::NotARegularFileError;
    const qint64 tooLarge = ZEPRegularFile::TooLargeError;
    // The oversized files are whole numbers of their units, 128 bytes for map packets, 64 for PQ
    // entries and 18 for CD text packs, so they cannot be refused for ending in a partial one. The
    // image has no such case.
    const HostileCase cases[] = {
        {"DDPMS", "fifo", 0, notRegular},
        {"DDPMS", "zero", 0, notRegular},
        {"DDPMS", "large", 4097 * 128, tooLarge},
        {"DDPID", "fifo", 0, notRegular},
        {"DDPID", "large", 4097, tooLarge},
        {"PQ_DESCR", "zero", 0, notRegular},
        {"PQ_DESCR", "large", (99 * 100 + 3) * 64, tooLarge},
        {"CDTEXT.BIN", "fifo", 0, notRegular},
        {"CDTEXT.BIN", "large", 8 * 256 * 18 + 18, tooLarge},
        {"image.dat", "fifo", 0, notRegular},
        {"image.dat", "zero", 0, notRegular},
    };
    // The map gives the sizes of these files as 0 (no size to check), so
    // each is opened.
    const QByteArray unsizedMap = ddpPacket("D0", 0, "", "image.dat") + ddpPacket("S0", 0, "PQ DESCR", "PQ_DESCR")
                                  + ddpPacket("S0", 0, "CDTEXT", "CDTEXT.BIN");
    // The set without a replacement has to parse first; otherwise the refusals below could come
    // from a fault in the common files.
    ASSERT_TRUE(parsedDDP(folder(QStringLiteral("good"), good)));
    int number = 0;
    for (const HostileCase &hostileCase : cases) {
        SCOPED_TRACE(std::string(hostileCase.file) + " " + hostileCase.kind);
        const QString name = QStringLiteral("hostile%1").arg(number++);
        QList<QPair<QString, QByteArray>> files;
        for (const auto &[file, bytes] : good)
            if (file != QLatin1String(hostileCase.file))
                files.append({file, file == QLatin1String("DDPMS") ? unsizedMap : bytes});
        // The folder is made without the file under test, whose path must be free: mkfifo() and
        // the link both fail on a name that exists.
        const QUrl at = folder(name, files);
        const QString hostilePath = path(name + '/' + hostileCase.file);
        const QByteArray kind(hostileCase.kind);
        if (kind == "fifo")
            ASSERT_EQ(::mkfifo(QFile::encodeName(hostilePath).constData(), 0600), 0);
        else if (kind == "zero")
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), hostilePath));
        else
            write(name + '/' + hostileCase.file, QByteArray(qsizetype(hostileCase.size), 'V'));
        // The guard is set up once the hostile file exists and before the parse, so that it covers
        // the whole read. Asked afterwards, it must not have had to step in, as a parse that
        // waited on the FIFO would have needed.
        ZEPErrorRef error;
        HostileFiles::Guard guard({hostilePath});
        EXPECT_FALSE(parsedDDP(at, &error));
        EXPECT_FALSE(guard.released());
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->isKindOf<ZEPFileError>());
        EXPECT_EQ(error->code(), hostileCase.code);
        // The message has to name the file for the small files; for the image the kind of error
        // and its code are enough.
        if (QByteArray(hostileCase.file) != "image.dat") {
            EXPECT_TRUE(error->localizedDescription().contains(QLatin1String(hostileCase.file)))
                << error->localizedDescription().toStdString();
        }
    }
}

// Writes a folder with every option the helper offers, then judges it three ways: byte positions
// against the DDP layout, md5sum and ffmpeg as outside witnesses, and last the class's own reader.
// The reader alone would not notice an error that it shares with the writer.
TEST_F(ZEPAudioFileDDPContentTest, WritesTheFolderItsReaderAndMd5sumAccept)
{
    using Track = ZEPAudioLabel::Type;
    // The values cover what travels by different routes: the ISRC, copy flag and user text fit a
    // PQ entry, while names and the performer need CD text. The letters beyond ASCII check its
    // encoding both ways. The index at 0.5 s becomes disc time 2.5 s, entered as CD frame 188,
    // which is 2 s and 38 frames or "000238".
    const ZEPAudioLabels labels{
        label(Track::track, 0, 1, {{"name", "Früh"}, {"isrc", "USABC2600001"}, {"scms", true}, {"userText", "side A"}}),
        label(Track::index, 0.5, 0.5),
        label(Track::track, 1, 2, {{"name", "Spät"}, {"performer", "Anna"}}),
    };
    // The user text is 120 characters long on purpose, more than the identifier has room for, so
    // that the cut can be checked.
    const QVariantMap metadata{{"ean/upc", "0123456789012"},
                               {"masterID", "M-1"},
                               {"ddpUserText", QString(120, 'u')},
                               {"title", "Tage"},
                               {"isrc", "GBAAA0000001"}};
    const QString written =
        writeDDP(QStringLiteral("written"), labels, metadata, QStringLiteral("masterFile"), true, 1000);

    // The image ends with silence to a whole CD frame: 2 × 588 frames.
    EXPECT_EQ(QFileInfo(written + "/image.dat").size(), 2 * 2352);
    const QByteArray identifier = read(written + "/DDPID");
    EXPECT_EQ(identifier.size(), 128);
    // The two digits at byte 94 give the length of the user text behind them. It starts at byte 96
    // of 128, which leaves 32 bytes, so the 120 characters given are cut to 32 and the number has
    // to say so.
    EXPECT_EQ(identifier.mid(94, 2), "32");
    const QByteArray map = read(written + "/DDPMS");
    ASSERT_EQ(map.size(), 3 * 128);
    // Byte 30 of a packet is its descriptor and byte 14 its length. The second packet is therefore
    // the CD text and the third the image, whose length of 2 is in CD frames and agrees with the
    // 4704 bytes above.
    EXPECT_EQ(map.mid(128 + 30, 6), "CDTEXT");
    EXPECT_EQ(map.mid(256 + 14, 8), "       2");
    // The index at 0.5 s lies at 187.5 CD frames of disc time, rounded up.
    EXPECT_EQ(entriesOf(written), QStringList({"000000000000", "010000000000", "010100000200", "010200000238",
                                               "020100000300", "AA0100000400", "AA0100000400"}));
    // The third entry is index 01 of track 1, and byte 17 its flag, which is "S" because the
    // label's scms value is true.
    EXPECT_EQ(read(written + "/PQ_DESCR").mid(64 * 2 + 17, 1), "S");

    // md5.txt against md5sum, and no separate checksum files.
    const QStringList lines = QString::fromUtf8(read(written + "/md5.txt")).split('\n', Qt::SkipEmptyParts);
    // One heading and five files: the image, the identifier, the map, the PQ descriptor and the CD
    // text.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], "filename,md5");
    for (qsizetype line = 1; line < lines.size(); ++line) {
        const QStringList parts = lines[line].split(',');
        ASSERT_EQ(parts.size(), 2);
        // md5sum prints 32 hexadecimal digits and then the file name, so the first 32 characters
        // are the sum.
        const QByteArray sum = TestTool::run("/usr/bin/md5sum", {written + '/' + parts[0]}).left(32);
        EXPECT_EQ(parts[1].toLatin1(), sum) << parts[0].toStdString();
    }
    EXPECT_EQ(lines[1].section(',', 0, 0), "image.dat");
    EXPECT_TRUE(QDir(written).entryList({"*.MD5"}).isEmpty());

    ZEPErrorRef error;
    auto content = parsedDDP(url(QStringLiteral("written")), &error);
    ASSERT_TRUE(content) << (error ? error->description().toStdString() : "");
    // The padding cannot be told from audio afterwards, so the 1000 frames written come back as 2
    // × 588 = 1176.
    EXPECT_EQ(content->frames(), 1176u);
    EXPECT_EQ(content->metadata().value("ean/upc").toString(), "0123456789012");
    EXPECT_EQ(content->metadata().value("masterID").toString(), "M-1");
    // The text is set under "ddpUserText" but read back under "userText", so the two keys are not
    // interchangeable in a round trip.
    EXPECT_EQ(content->metadata().value("userText").toString(), QString(32, 'u'));
    EXPECT_EQ(content->metadata().value("isrc").toString(), "GBAAA0000001");
    EXPECT_EQ(content->metadata().value("title").toString(), "Tage");
    ZEPAudioLabels tracks;
    // The index label is among those read back too, so the tracks are picked out by type before
    // they are counted and compared by position.
    for (const auto &read : content->labels())
        if (read->type() == ZEPAudioLabel::Type::track)
            tracks.append(read);
    ASSERT_EQ(tracks.size(), 2);
    EXPECT_EQ(tracks[0]->start(), 0.0);
    EXPECT_EQ(tracks[0]->end(), 1.0);
    EXPECT_EQ(tracks[0]->valueForKey("name").toString(), "Früh");
    EXPECT_EQ(tracks[0]->valueForKey("isrc").toString(), "USABC2600001");
    EXPECT_TRUE(tracks[0]->valueForKey("scms").toBool());
    EXPECT_EQ(tracks[0]->valueForKey("userText").toString(), "side A");
    EXPECT_EQ(tracks[1]->valueForKey("performer").toString(), "Anna");
    EXPECT_EQ(tracks[1]->end(), 2.0);
    // The samples are what ffmpeg reads from the image.
    const std::vector<float> image =
        floats(TestTool::run("/usr/bin/ffmpeg", {"-v", "error", "-f", "s16le", "-ar", "44100", "-ac", "2", "-i",
                                                 written + "/image.dat", "-f", "f32le", "-"}));
    // Compares the padded image as a whole, since ffmpeg decodes the closing silence as well. The
    // raw format has to be given to it before the input, because the image has no header to tell
    // it.
    EXPECT_EQ(contentSamples(*content), image);
}

TEST_F(ZEPAudioFileDDPContentTest, LaysOutPQEntriesForGapsAndIndexes)
{
    using Track = ZEPAudioLabel::Type;
    struct PQCase
    {
        const char *why;
        ZEPAudioLabels labels;
        QStringList entries;
    };
    // Expected times are label times plus two seconds: a track at 180 s is entered at 182 s,
    // "030200". The gap case adds an index 00 entry for track 2 at 178 + 2 = 180 s, where track 1
    // ends; touching tracks get none. In the last case the index at 0 s coincides with the track's
    // own index 01 and gets no entry, so the one at 60 s is numbered 02. The lead-out follows the
    // last track's end, not the length of the audio.
    const std::vector<PQCase> cases{
        {"touching tracks",
         {label(Track::track, 0, 180), label(Track::track, 180, 300)},
         {"000000000000", "010000000000", "010100000200", "020100030200", "AA0100050200", "AA0100050200"}},
        {"a gap before the second track",
         {label(Track::track, 0, 178), label(Track::track, 180, 300)},
         {"000000000000", "010000000000", "010100000200", "020000030000", "020100030200", "AA0100050200",
          "AA0100050200"}},
        {"an index inside the track and one at its start",
         {label(Track::track, 0, 180), label(Track::index, 60, 60), label(Track::index, 0, 0)},
         {"000000000000", "010000000000", "010100000200", "010200010200", "AA0100030200", "AA0100030200"}},
    };
    int number = 0;
    for (const PQCase &fixture : cases) {
        SCOPED_TRACE(fixture.why);
        const QString written = writeDDP(QStringLiteral("pq%1").arg(number++), fixture.labels, {}, "allFiles");
        EXPECT_EQ(entriesOf(written), fixture.entries);
        // Without CD text the map has two packets, one for the PQ descriptor and one for the
        // image. With "allFiles" each of the four files has its sum in a file beside it, holding
        // the 32 digits and nothing more.
        EXPECT_EQ(read(written + "/DDPMS").size(), 2 * 128);
        for (const char *file : {"image.dat", "DDPID", "PQ_DESCR", "DDPMS"})
            EXPECT_EQ(read(written + '/' + file + ".MD5"),
                      TestTool::run("/usr/bin/md5sum", {written + '/' + file}).left(32));
    }
    // The sums depend on the method: this one leaves a single file, the image's, where "allFiles"
    // gave four and "masterFile" none.
    const QString imageOnly = writeDDP(QStringLiteral("imageOnly"), {label(Track::track, 0, 1)}, {}, "audioFileOnly");
    EXPECT_EQ(QDir(imageOnly).entryList({"*.MD5"}), QStringList({"image.dat.MD5"}));
}

TEST_F(ZEPAudioFileDDPContentTest, RefusesWhatItsReaderWouldReject)
{
    ZEPAudioFileDDPContent badISRC;
    // An ISRC has twelve characters and this one eleven. It is refused in beginWrite(), before
    // audio is taken, so a caller learns of it without writing the whole disc first.
    badISRC.labels().append(label(ZEPAudioLabel::Type::track, 0, 1, {{"isrc", "USABC260000"}}));
    badISRC.setWritingDirectory(url(QString()));
    ZEPErrorRef error;
    EXPECT_FALSE(badISRC.beginWrite(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZEPAudioFileDDPContentError::BadISRCError);
    // Hidden folders are listed too, so a working folder left behind under a dotted name would
    // show up here. The check comes before the second content starts its write in the same
    // directory.
    EXPECT_TRUE(QDir(path(QString())).entryList(QDir::Hidden | QDir::AllDirs | QDir::NoDotAndDotDot).isEmpty());

    ZEPAudioFileDDPContent noTracks;
    noTracks.setWritingDirectory(url(QString()));
    // Missing tracks are no reason to refuse the beginning of a write; the error comes from
    // endWrite(). The error is reset in between so that the ISRC error cannot be mistaken for it.
    ASSERT_TRUE(noTracks.beginWrite());
    error.reset();
    EXPECT_FALSE(noTracks.endWrite(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZEPAudioFileDDPContentError::NoTracksError);
}

TEST_F(ZEPAudioFileDDPContentTest, SurvivesMalformedFolders)
{
    // CD text is switched on because the seed below needs all five files. The 600 frames are just
    // over one CD frame and are padded to two, which keeps the seed small.
    const QString written = writeDDP(QStringLiteral("seed"),
                                     {label(ZEPAudioLabel::Type::track, 0, 0.01, {{"name", "One"}}),
                                      label(ZEPAudioLabel::Type::track, 0.01, 0.02, {{"isrc", "USABC2600001"}})},
                                     {{"title", "Disc"}}, {}, true, 600);
    // The fuzz entry's input: each file as a 4-byte big-endian length and
    // its bytes, in the order DDPID, DDPMS, PQ_DESCR, CDTEXT.BIN, image.dat.
    QByteArray seed;
    for (const char *file : {"DDPID", "DDPMS", "PQ_DESCR", "CDTEXT.BIN", "image.dat"}) {
        const QByteArray bytes = read(written + '/' + file);
        // The hexadecimal length is filled up to eight digits, as fromHex() then gives exactly
        // four bytes with the highest first: the identifier's 128 is "80", then "00000080".
        seed += QByteArray::fromHex(QByteArray::number(quint32(bytes.size()), 16).rightJustified(8, '0')) + bytes;
    }
    FuzzInputs::run({seed}, 3000, 20261215, ZEPAudioFileDDPContentFuzzOneInput);
}

} // namespace
