/*
 * Tests the iXML document written from a WAVE content's metadata and labels, and the content
 * filled by parsing such a document. Round trips write from one content and parse into a fresh
 * one, so nothing left in the first can hide a value that was lost. Python's XML reader looks at
 * the written text in between, independently of the parser under test. Writing also changes its
 * source: values carried by the BEXT element leave the metadata, so expected values must be copied
 * beforehand. Positions are seconds in labels but sample counts in the document, which ties them
 * to the content's sample rate.
 */
#include "files/bytes/ZEPAudioFileChunk.h"
#include "files/formats/ZEPAudioFileWAVEContent.h"
#include "files/metadata/ZEPIXMLMetadata.h"
#include "support/AudioFileFixtures.h"
#include "support/FuzzInputs.h"
#include "support/TestTool.h"

#include <QDateTime>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// The sample rate has to be set before sync points are written or parsed, as it converts between
// seconds and samples: 1.5 s is 72000 samples here.
std::shared_ptr<ZEPAudioFileWAVEContent> contentAt48kHz()
{
    auto content = std::make_shared<ZEPAudioFileWAVEContent>();
    content->setSampleRate(48000);
    content->setNumberOfChannels(2);
    return content;
}

// The location type decides how the position is written: an absolute one has the time reference
// added, a relative one does not.
std::shared_ptr<ZEPAudioLabel> syncLabel(const QString &type, double location, double length,
                                         const QString &locationType, const QString &name = {})
{
    auto label = ZEPAudioLabel::labelOfType(type);
    label->setLocation(location);
    label->setLength(length);
    label->setValueForKey(locationType, QStringLiteral("locationType"));
    // Without a name the key stays absent, which lets the tests see the names given on reading.
    if (!name.isEmpty())
        label->setValueForKey(name, QStringLiteral("name"));
    return label;
}

// The element texts Python's own XML reader finds at `path`.
QString pythonFinds(const QByteArray &document, const QString &path)
{
    // Matches are joined with "|" in document order, and an element without text adds an empty
    // entry. The path lands inside a single-quoted Python string, so it must not hold a single
    // quote. Trimming removes the newline of print, but also outer blanks of the text itself.
    return QString::fromUtf8(
               TestTool::python(QStringLiteral("import sys, xml.etree.ElementTree as E\n"
                                               "root = E.fromstring(sys.stdin.buffer.read())\n"
                                               "print('|'.join(e.text or '' for e in root.findall('%1')))\n")
                                    .arg(path),
                                document))
        .trimmed();
}

TEST(ZEPIXMLMetadata, SyncPointsCountSamplesFromTheTimeReferenceAndReadBackWhereTheyWere)
{
    auto written = contentAt48kHz();
    written->metadata().insert(QStringLiteral("timeReference"), 10.0);
    // The lower-case "absolute" is deliberate input: it must count the same as the upper-case
    // form.
    written->labels() = {
        syncLabel(QStringLiteral("sync"), 1.5, 0.0, QStringLiteral("ABSOLUTE"), QStringLiteral("Clap")),
        syncLabel(QStringLiteral("event"), 2.0, 0.5, QStringLiteral("absolute")),
        syncLabel(QStringLiteral("sync"), 3.0, 0.0, QStringLiteral("RELATIVE"))};
    ASSERT_TRUE(ZEPIXMLMetadata::hasIXMLMetadata(*written));
    const QByteArray document = ZEPIXMLMetadata::ixmlDocument(*written);
    // With the reference at 10 s, 1.5 s becomes 11.5 * 48000 = 552000 and 2 s becomes 576000. The
    // relative point stays at 3 * 48000 = 144000.
    EXPECT_EQ(pythonFinds(document, QStringLiteral("SYNC_POINT_LIST/SYNC_POINT/SYNC_POINT_LOW")),
              QStringLiteral("552000|576000|144000"));
    // The high word stays 0 while a count is below 2^32.
    EXPECT_EQ(pythonFinds(document, QStringLiteral("SYNC_POINT_LIST/SYNC_POINT/SYNC_POINT_HIGH")),
              QStringLiteral("0|0|0"));
    EXPECT_EQ(pythonFinds(document, QStringLiteral("BEXT/BWF_TIME_REFERENCE_LOW")), QStringLiteral("480000"));
    EXPECT_FALSE(written->metadata().contains(QStringLiteral("timeReference"))); // carried by BEXT now

    auto read = contentAt48kHz();
    // Reading subtracts the reference again for absolute points: (552000 - 480000) / 48000 = 1.5.
    ZEPIXMLMetadata::parseIXMLData(*read, document);
    EXPECT_EQ(read->metadata().value(QStringLiteral("timeReference")), 10.0);
    ASSERT_EQ(read->labels().size(), 3);
    const double locations[] = {1.5, 2.0, 3.0};
    // The label named "Clap" does not use up a number, so the second sync label is "Sync 1".
    const char *names[] = {"Clap", "Event 1", "Sync 1"};
    for (int index = 0; index < 3; ++index) {
        EXPECT_DOUBLE_EQ(read->labels()[index]->location(), locations[index]) << index;
        EXPECT_EQ(read->labels()[index]->valueForKey(QStringLiteral("name")).toString(), QLatin1String(names[index]));
    }
    EXPECT_EQ(read->labels()[1]->type(), QStringLiteral("event"));
    EXPECT_DOUBLE_EQ(read->labels()[1]->length(), 0.5);
}

TEST(ZEPIXMLMetadata, NamesUnnamedSyncPointsAndEventsByTheirOwnCounts)
{
    // No point states a type or a name. The duration of 480 samples is what makes the second one
    // an event, and it has its own counter, so the third point is "Sync 2" and not "Sync 3".
    const QByteArray document = "<BWFXML><IXML_VERSION>2.0</IXML_VERSION><SYNC_POINT_LIST>"
                                "<SYNC_POINT><SYNC_POINT_LOW>48000</SYNC_POINT_LOW></SYNC_POINT>"
                                "<SYNC_POINT><SYNC_POINT_LOW>96000</SYNC_POINT_LOW>"
                                "<SYNC_POINT_EVENT_DURATION>480</SYNC_POINT_EVENT_DURATION></SYNC_POINT>"
                                "<SYNC_POINT><SYNC_POINT_LOW>0</SYNC_POINT_LOW><SYNC_POINT_HIGH>1</SYNC_POINT_HIGH>"
                                "</SYNC_POINT></SYNC_POINT_LIST></BWFXML>";
    auto content = contentAt48kHz();
    ZEPIXMLMetadata::parseIXMLData(*content, document);
    ASSERT_EQ(content->labels().size(), 3);
    EXPECT_EQ(content->labels()[0]->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("Sync 1"));
    EXPECT_EQ(content->labels()[1]->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("Event 1"));
    EXPECT_EQ(content->labels()[2]->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("Sync 2"));
    // The high word counts units of 2^32 samples, so high 1 and low 0 is sample 4294967296, about
    // 89478.5 s.
    EXPECT_DOUBLE_EQ(content->labels()[2]->location(), 4294967296.0 / 48000.0);
}

TEST(ZEPIXMLMetadata, WritesValuesProductionAndBroadcastDataThatReadBackAsTheyWere)
{
    auto written = contentAt48kHz();
    const QDateTime date(QDate(2026, 12, 15), QTime(10, 30, 5));
    written->metadata() = {
        {QStringLiteral("fullTitle"), QStringLiteral("Scene <1> & more")},
        {QStringLiteral("soundMixerName"), QStringLiteral("Zoë")},
        {QStringLiteral("takeType"), QStringList{QStringLiteral("CIRCLED"), QStringLiteral("FALSE_START")}},
        {QStringLiteral("description"), QStringLiteral("A <desc>")},
        {QStringLiteral("originator"), QStringLiteral("Us")},
        {QStringLiteral("originationDate"), date},
        {QStringLiteral("originationTime"), date},
        {QStringLiteral("smpteUMID"), QByteArray("\x06\x0A\x2B\x34", 4)},
        {QStringLiteral("codingHistory"), QStringLiteral("A=PCM,F=48000\r\n")}};
    // The copy must be taken before ixmlDocument, which removes several of these keys from the
    // content.
    const QVariantMap before = written->metadata();
    const QByteArray document = ZEPIXMLMetadata::ixmlDocument(*written);
    // Python gets the angle brackets and the ampersand back only if they were escaped in the
    // document.
    EXPECT_EQ(pythonFinds(document, QStringLiteral("USER/FULL_TITLE")), QStringLiteral("Scene <1> & more"));
    // The list becomes one element with its entries joined by commas, and is split again on
    // reading.
    EXPECT_EQ(pythonFinds(document, QStringLiteral("TAKE_TYPE")), QStringLiteral("CIRCLED,FALSE_START"));
    for (const char *key : {"description", "originator", "originationDate", "smpteUMID", "codingHistory"})
        EXPECT_FALSE(written->metadata().contains(QLatin1String(key))) << key;

    auto read = contentAt48kHz();
    ZEPIXMLMetadata::parseIXMLData(*read, document);
    const QVariantMap &metadata = read->metadata();
    EXPECT_EQ(metadata.value(QStringLiteral("fullTitle")), before.value(QStringLiteral("fullTitle")));
    EXPECT_EQ(metadata.value(QStringLiteral("soundMixerName")), QStringLiteral("Zoë"));
    EXPECT_EQ(metadata.value(QStringLiteral("takeType")).toStringList(),
              before.value(QStringLiteral("takeType")).toStringList());
    EXPECT_EQ(metadata.value(QStringLiteral("description")), QStringLiteral("A <desc>"));
    EXPECT_EQ(metadata.value(QStringLiteral("smpteUMID")), QByteArray("\x06\x0A\x2B\x34", 4));
    // Both keys were given the same date and time, but just the date of one and the time of the
    // other are compared; the remaining halves are not checked.
    EXPECT_EQ(metadata.value(QStringLiteral("originationDate")).toDateTime().date(), date.date());
    EXPECT_EQ(metadata.value(QStringLiteral("originationTime")).toDateTime().time(), date.time());
    // XML readers turn "\r\n" into "\n", so the line end is trimmed away before comparing.
    EXPECT_EQ(metadata.value(QStringLiteral("codingHistory")).toString().trimmed(), QStringLiteral("A=PCM,F=48000"));

    ZEPAudioFileChunk chunk;
    auto again = contentAt48kHz();
    again->metadata() = {{QStringLiteral("director"), QStringLiteral("D")}};
    ZEPIXMLMetadata::appendIXMLToChunk(*again, chunk);
    // RIFF chunks start at even offsets, so the data appended must have an even length whatever
    // the length of the document.
    EXPECT_EQ(chunk.dataLength() % 2, 0u);
}

TEST(ZEPIXMLMetadata, VersionOneKeepsUserAsTextAndLaterVersionsAsAContainer)
{
    auto old = contentAt48kHz();
    // Before version 2, USER is free text. CIRCLED set to TRUE is a separate element here and is
    // added to the take types after the one from TAKE_TYPE.
    ZEPIXMLMetadata::parseIXMLData(*old, "<BWFXML><IXML_VERSION>1.5</IXML_VERSION><USER>free text</USER>"
                                         "<TAKE_TYPE>NO_GOOD</TAKE_TYPE><CIRCLED>TRUE</CIRCLED></BWFXML>");
    EXPECT_EQ(old->metadata().value(QStringLiteral("user")), QStringLiteral("free text"));
    // The extra parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ(old->metadata().value(QStringLiteral("takeType")).toStringList(),
              (QStringList{QStringLiteral("NO_GOOD"), QStringLiteral("CIRCLED")}));
    auto current = contentAt48kHz();
    ZEPIXMLMetadata::parseIXMLData(*current, "<BWFXML><IXML_VERSION>2.0</IXML_VERSION><USER><PRODUCTION_NAME>P"
                                             "</PRODUCTION_NAME><DIRECTOR_NAME>D</DIRECTOR_NAME></USER></BWFXML>");
    // Equality of the whole map shows that no "user" key is left beside the contained values, and
    // that DIRECTOR_NAME is stored as "director", not "directorName".
    EXPECT_EQ(current->metadata(), (QVariantMap{{QStringLiteral("productionName"), QStringLiteral("P")},
                                                {QStringLiteral("director"), QStringLiteral("D")}}));
}

TEST(ZEPIXMLMetadata, SnakeCaseBecomesCamelCase)
{
    // An underscore raises the next letter only when something precedes it: "_x" gives "x".
    // Doubled and trailing underscores vanish.
    const std::pair<const char *, const char *> cases[] = {
        {"track_list", "trackList"}, {"", ""}, {"a__b", "aB"}, {"_x", "x"}, {"plain", "plain"}, {"end_", "end"}};
    for (const auto &[snake, camel] : cases)
        EXPECT_EQ(ZEPIXMLMetadata::camelCaseForSnakeCase(QLatin1String(snake)), QLatin1String(camel)) << snake;
    QVariantMap dictionary{{QStringLiteral("full_title"), 1}};
    ZEPIXMLMetadata::replaceSnakeCaseKey(QStringLiteral("full_title"), dictionary);
    // A key that is not in the dictionary must not add an entry under its camel-case name.
    ZEPIXMLMetadata::replaceSnakeCaseKey(QStringLiteral("absent_key"), dictionary);
    EXPECT_EQ(dictionary, (QVariantMap{{QStringLiteral("fullTitle"), 1}}));
}

class ZEPIXMLMetadataFileTest : public ::testing::Test, public AudioFileFixtures
{};

TEST_F(ZEPIXMLMetadataFileTest, ReadsTheIXMLChunkOfAWAVEFile)
{
    writePattern(QStringLiteral("plain.wav"), 1, 48000, 48000);
    QByteArray bytes = read(QStringLiteral("plain.wav"));
    const QByteArray document =
        "<BWFXML><IXML_VERSION>2.0</IXML_VERSION><SCENE>12A</SCENE><SYNC_POINT_LIST><SYNC_POINT>"
        "<SYNC_POINT_LOW>24000</SYNC_POINT_LOW><SYNC_POINT_COMMENT>Slate</SYNC_POINT_COMMENT>"
        "</SYNC_POINT></SYNC_POINT_LIST></BWFXML>";
    // The four zero bytes hold the place of the size, which is filled in below.
    QByteArray chunk = "iXML" + QByteArray(4, '\0') + document;
    // The size counts the document alone, without the eight header bytes and without the padding
    // byte added next.
    qToLittleEndian(quint32(document.size()), chunk.data() + 4);
    if (document.size() % 2 != 0)
        chunk += '\0';
    bytes += chunk;
    // The RIFF size at offset 4 must grow with the file, or the new chunk would lie beyond the
    // stated end. It counts everything after the first eight bytes, padding included.
    qToLittleEndian(quint32(bytes.size() - 8), bytes.data() + 4);
    write(QStringLiteral("ixml.wav"), bytes);
    auto content = parsed(url(QStringLiteral("ixml.wav")));
    ASSERT_TRUE(content);
    EXPECT_EQ(content->metadata().value(QStringLiteral("scene")), QStringLiteral("12A"));
    ASSERT_EQ(content->labels().size(), 1);
    // The rate comes from the file's own format this time: 24000 / 48000 = 0.5 s.
    EXPECT_DOUBLE_EQ(content->labels()[0]->location(), 0.5);
    // SYNC_POINT_COMMENT supplies the label's name, so no numbered name is given.
    EXPECT_EQ(content->labels()[0]->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("Slate"));
}

} // namespace

// Kept outside the unnamed namespace so that it names the function defined with external linkage.
int ZEPIXMLMetadataFuzzOneInput(const std::uint8_t *data, std::size_t size);

TEST(ZEPIXMLMetadata, FuzzInputsReadWithinTheirBytes)
{
    auto content = contentAt48kHz();
    content->metadata().insert(QStringLiteral("timeReference"), 1.0);
    content->labels() = {syncLabel(QStringLiteral("sync"), 1.5, 0.0, QStringLiteral("ABSOLUTE"), QStringLiteral("x"))};
    content->metadata().insert(QStringLiteral("productionName"), QStringLiteral("p"));
    // The content has to be filled before this call. Its document brings a time reference, a sync
    // point and a production name into the seeds; the second seed adds the older form, with USER
    // as text, and a track list.
    const QList<QByteArray> seeds{ZEPIXMLMetadata::ixmlDocument(*content),
                                  "<BWFXML><IXML_VERSION>1.0</IXML_VERSION><USER>u</USER><TRACK_LIST><TRACK>"
                                  "<NAME>n</NAME></TRACK></TRACK_LIST></BWFXML>"};
    FuzzInputs::run(seeds, 3000, 20261222, ZEPIXMLMetadataFuzzOneInput);
}
