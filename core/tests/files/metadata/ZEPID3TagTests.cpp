/*
 * Tests ID3v2 tags in both directions, from bytes to a metadata map and back. The byte-level cases
 * assemble tags with tagOf and frame23, so sizes, flags and padding can be set one by one without
 * a file. The others work in the fixture's folder, where a Python script or Mutagen writes tags
 * for the parser, or Mutagen reads what tagData wrote. Reader and writer are thus each held
 * against another implementation, not just against each other.
 */
#include "files/bytes/ZEPFileReader.h"
#include "files/metadata/ZEPID3Tag.h"
#include "support/AudioFileFixtures.h"
#include "support/FuzzInputs.h"

#include <gtest/gtest.h>

namespace {

// The suite needs a name other than ZEPID3Tag, because GoogleTest does not let TEST and TEST_F
// share one.
class ZEPID3TagTest : public ::testing::Test, public AudioFileFixtures
{
protected:
    // A file that cannot be opened fails the expectation and yields an empty map, so the caller
    // goes on to compare missing values instead of dereferencing a null reader.
    QVariantMap parsedFile(const QString &name)
    {
        QVariantMap metadata;
        auto reader = ZEPFileReader::readerWithURL(url(name));
        EXPECT_TRUE(reader);
        if (reader)
            ZEPID3Tag::parseID3Tag(*reader, 0, metadata);
        return metadata;
    }
};

// Puts the ten header bytes before the body: "ID3", version, revision 0, flags and four size
// bytes, highest first. The size counts the body alone.
QByteArray tagOf(char version, char flags, const QByteArray &body)
{
    // The encoded value holds seven bits in each byte, so a body of 257 bytes gives the size bytes
    // 00 00 02 01.
    const quint32 size = ZEPID3Tag::encodedSynchsafeValue(quint32(body.size()));
    return QByteArray("ID3", 3) + version + '\0' + flags + char(size >> 24) + char(size >> 16) + char(size >> 8)
           + char(size) + body;
}

// Builds a frame with a plain big-endian size, as version 2.3 has it. Version 2.4 sizes are
// synchsafe, but both forms are the same below 128, so the short 2.4 frames below can use this
// too; longer ones could not.
QByteArray frame23(const char *id, const QByteArray &data)
{
    const auto size = quint32(data.size());
    return QByteArray(id, 4) + char(size >> 24) + char(size >> 16) + char(size >> 8) + char(size) + QByteArray(2, '\0')
           + data;
}

TEST(ZEPID3Tag, SynchsafeValuesKeepTheTopBitOfEveryByteClear)
{
    // The bytes 02 and 01 are seven-bit digits: 2 * 128 + 1 = 257.
    EXPECT_EQ(ZEPID3Tag::decodedSynchsafeValue(0x00000201), 257u);
    EXPECT_EQ(ZEPID3Tag::encodedSynchsafeValue(257), 0x00000201u);
    EXPECT_EQ(ZEPID3Tag::encodedSynchsafeValue(ZEPID3Tag::MaximumTagSize), 0x7F7F7F7Fu);
    // Decoding drops the top bit of each byte, which leaves 28 set bits, the largest size a tag
    // can state.
    EXPECT_EQ(ZEPID3Tag::decodedSynchsafeValue(0xFFFFFFFF), ZEPID3Tag::MaximumTagSize);
    // 127 and 128, then 16383 and 16384, lie on either side of the point where another seven-bit
    // group is needed.
    for (const quint32 value : {0u, 127u, 128u, 16383u, 16384u, 123456789u})
        EXPECT_EQ(ZEPID3Tag::decodedSynchsafeValue(ZEPID3Tag::encodedSynchsafeValue(value)), value);
}

TEST(ZEPID3Tag, GenreNumbersBecomeTheirNames)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("(17)") + QChar(0), QStringLiteral("Rock")},
        {QStringLiteral("17"), QStringLiteral("Rock")},
        {QStringLiteral("Rock"), QStringLiteral("Rock")},
        {QStringLiteral("(200)"), QStringLiteral("(200)")}, // beyond the list
        {QStringLiteral("()"), QStringLiteral("Blues")}, // entry 0
        {QStringLiteral("(17)Rock"), QStringLiteral("(17)Rock")},
    };
    for (const auto &[text, genre] : cases)
        EXPECT_EQ(ZEPID3Tag::genreStringForID3GenreNumber(text), genre) << text.toStdString();
}

TEST_F(ZEPID3TagTest, ReadsTheTagsMutagenWritesInEveryVersionAndEncoding)
{
    // The script must run first: it writes the tags that parsedFile opens by name below.
    TestTool::script(QStringLiteral("fuzz_seeds/ZEPID3TagFuzz.py"), {path(QString())});
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(20, '\0');
    for (const char *name : {"v23-utf16", "v24-utf8", "v24-latin1"}) {
        SCOPED_TRACE(name);
        const QVariantMap metadata = parsedFile(QLatin1String(name));
        EXPECT_EQ(metadata.value(QStringLiteral("title")), QStringLiteral("Titel ä"));
        EXPECT_EQ(metadata.value(QStringLiteral("artist")), QStringLiteral("Artist"));
        EXPECT_EQ(metadata.value(QStringLiteral("album")), QStringLiteral("Album"));
        // ID3 keeps both numbers in one TRCK text, as number/total; they come back as two doubles.
        EXPECT_EQ(metadata.value(QStringLiteral("trackNumber")), 3.0);
        EXPECT_EQ(metadata.value(QStringLiteral("numberOfTracks")), 12.0);
        EXPECT_EQ(metadata.value(QStringLiteral("genre")), QStringLiteral("Rock"));
        EXPECT_EQ(metadata.value(QStringLiteral("comments")), QStringLiteral("Comment"));
        EXPECT_EQ(metadata.value(QStringLiteral("imageData")), png);
    }
    // Version 2.2 is checked apart because its frames are laid out differently, with
    // three-character identifiers and three-byte sizes.
    const QVariantMap old = parsedFile(QStringLiteral("v22"));
    EXPECT_EQ(old.value(QStringLiteral("title")), QStringLiteral("Title"));
    EXPECT_EQ(old.value(QStringLiteral("imageData")), QByteArray("\x89PNG\r\n", 6));
}

TEST(ZEPID3Tag, UndoesUnsynchronisationSkipsTheExtendedHeaderAndStopsAtPadding)
{
    // Version 2.3, unsynchronised, with a 6-byte extended header: the
    // picture's FF 00 E0 reads FF E0.
    const QByteArray picture = frame23("APIC", QByteArray("\0image/jpeg\0\x03\0\xFF\xE0", 16));
    // The extended header's size of 6 leaves out its own four bytes, so six zeros follow before
    // the first frame.
    QByteArray body = QByteArray("\0\0\0\x06", 4) + QByteArray(6, '\0') + frame23("TIT2", QByteArray("\0One", 4))
                      + picture + QByteArray(20, '\0') + frame23("TALB", QByteArray("\0Lost", 5));
    // Stuffing comes after the frames are built: the picture's frame still states 16 bytes while
    // the body grows from 85 to 86, the length tagOf then records. The parser has to undo the
    // stuffing before it applies frame sizes.
    body.replace(QByteArray("\xFF\xE0", 2), QByteArray("\xFF\x00\xE0", 3));
    QVariantMap metadata;
    // 0xC0 sets bit 7, unsynchronisation, and bit 6, extended header.
    ZEPID3Tag::parseID3TagData(tagOf(3, char(0xC0), body), metadata);
    EXPECT_EQ(metadata.value(QStringLiteral("title")), QStringLiteral("One"));
    EXPECT_EQ(metadata.value(QStringLiteral("imageData")), QByteArray("\xFF\xE0", 2));
    EXPECT_FALSE(metadata.contains(QStringLiteral("album"))); // after the padding

    // UTF-16 little-endian with its byte-order mark; big-endian without.
    QVariantMap wide;
    ZEPID3Tag::parseID3TagData(tagOf(4, 0,
                                     frame23("TIT2", QByteArray("\x01\xFF\xFEZ\0\xEB\0", 7))
                                         + frame23("TPE1", QByteArray("\x02\0Z\0\xEB", 5))),
                               wide);
    EXPECT_EQ(wide.value(QStringLiteral("title")), QStringLiteral("Zë"));
    EXPECT_EQ(wide.value(QStringLiteral("artist")), QStringLiteral("Zë"));

    // An unknown version is ignored; a frame larger than the tag ends it.
    QVariantMap none;
    ZEPID3Tag::parseID3TagData(tagOf(5, 0, frame23("TIT2", QByteArray("\0One", 4))), none);
    // Byte 7 is the lowest byte of the frame's size: 4 becomes 80, far past the four bytes that
    // follow.
    ZEPID3Tag::parseID3TagData(tagOf(3, 0, frame23("TIT2", QByteArray("\0One", 4)).replace(7, 1, "\x50")), none);
    EXPECT_TRUE(none.isEmpty());
}

TEST(ZEPID3Tag, WritesAPictureAloneAsOneFrameLabelledByItsBytes)
{
    const QByteArray jpeg("\xFF\xD8\xFF", 3);
    const QByteArray tag = ZEPID3Tag::tagData({{QStringLiteral("imageData"), jpeg}});
    // Encoding 0, the MIME type with its NUL, picture type 0 and an empty description take 14
    // bytes; the data brings the frame to 17.
    const QByteArray body = QByteArray("\0image/jpeg\0\0\0", 14) + jpeg;
    EXPECT_EQ(tag, tagOf(4, 0, frame23("APIC", body)));
    const QByteArray png("\x89PNG\r\n\x1a\n", 8);
    EXPECT_TRUE(ZEPID3Tag::tagData({{QStringLiteral("imageData"), png}}).contains("\0image/png\0"));
    EXPECT_FALSE(ZEPID3Tag::hasID3Metadata({{QStringLiteral("title"), QString()}}));
    EXPECT_TRUE(ZEPID3Tag::hasID3Metadata({{QStringLiteral("title"), QStringLiteral("x")}}));
    // An empty title produces no frame, so just the ten header bytes remain. hasID3Metadata is
    // what tells such a tag from a useful one.
    EXPECT_EQ(ZEPID3Tag::tagData({{QStringLiteral("title"), QString()}}).size(), 10);
}

TEST_F(ZEPID3TagTest, WritesTagsMutagenReadsWithEveryCharacter)
{
    const QVariantMap metadata{{QStringLiteral("title"), QStringLiteral("Grüße 日本")},
                               {QStringLiteral("comments"), QStringLiteral("A comment")},
                               {QStringLiteral("genre"), QStringLiteral("Jazz")},
                               {QStringLiteral("copyright"), QStringLiteral("© 2026")},
                               {QStringLiteral("trackNumber"), 3.0}};
    write(QStringLiteral("tag.id3"), ZEPID3Tag::tagData(metadata));
    const QString read = QString::fromUtf8(
        pythonInFolder(QStringLiteral("import os\nfrom mutagen.id3 import ID3\nt = ID3(os.path.join('%1', 'tag.id3'))\n"
                                      "print(t.version, t['TIT2'].text[0], t['COMM::XXX'].text[0], t['TCON'].text[0],"
                                      " t['TCOP'].text[0], t['TRCK'].text[0], sep='|')\n")));
    // The track number 3.0 must be written as "3", without decimals or a total.
    EXPECT_EQ(read.trimmed(), QStringLiteral("(2, 4, 0)|Grüße 日本|A comment|Jazz|© 2026|3"));
    // Comparing whole maps also catches extra keys, such as a numberOfTracks made up for a track
    // text without a total.
    EXPECT_EQ(parsedFile(QStringLiteral("tag.id3")), metadata);
}

TEST_F(ZEPID3TagTest, ReadsTheTagMutagenPutsIntoAIFFAndWAVEChunks)
{
    writePattern(QStringLiteral("tagged.wav"), 1, 100);
    sox({path(QStringLiteral("tagged.wav")), path(QStringLiteral("tagged.aiff"))});
    pythonInFolder(QStringLiteral(
        "import os\nimport mutagen.wave, mutagen.aiff\nfrom mutagen.id3 import TIT2, TCON\n"
        "for name, kind in (('tagged.wav', mutagen.wave.WAVE), ('tagged.aiff', mutagen.aiff.AIFF)):\n"
        "    f = kind(os.path.join('%1', name)); f.add_tags()\n"
        "    f.tags.add(TIT2(encoding=1, text='Chunked \u00e4')); f.tags.add(TCON(encoding=0, text='(8)'))\n"
        "    f.save()\n"));
    for (const char *name : {"tagged.wav", "tagged.aiff"}) {
        SCOPED_TRACE(name);
        // This goes through the parser for the whole file, so finding the tag's chunk is tested
        // along with reading it.
        auto content = parsed(url(QLatin1String(name)));
        ASSERT_TRUE(content);
        EXPECT_EQ(content->metadata().value(QStringLiteral("title")), QStringLiteral("Chunked ä"));
        EXPECT_EQ(content->metadata().value(QStringLiteral("genre")), QStringLiteral("Jazz"));
    }
}

} // namespace

// Declared outside the unnamed namespace, since inside it the name would mean a separate function
// local to this source.
int ZEPID3TagFuzzOneInput(const std::uint8_t *data, std::size_t size);

namespace {

TEST_F(ZEPID3TagTest, FuzzInputsReadWithinTheirBytes)
{
    TestTool::script(QStringLiteral("fuzz_seeds/ZEPID3TagFuzz.py"), {path(QString())});
    QList<QByteArray> seeds;
    for (const char *name : {"v23-utf16", "v24-utf8", "v24-latin1", "v22"})
        seeds.append(read(QLatin1String(name)));
    // QByteArray() equals every empty array, so a seed that came back empty stops the test before
    // the run.
    ASSERT_FALSE(seeds.contains(QByteArray()));
    FuzzInputs::run(seeds, 3000, 20261215, ZEPID3TagFuzzOneInput);
}

} // namespace
