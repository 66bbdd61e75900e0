/*
 * Tests how a reader serves sample blocks from a file content through a cache, and how it opens
 * files from URLs. The first three tests put a counting fake behind the reader, so they can check
 * both the samples delivered and how often the content was asked for them. The last two go through
 * readerWithURL with real files, written by the fixtures or by sox, and check format detection,
 * forwarded properties and errors.
 */
#include "files/formats/ZEPAudioFileReader.h"
#include "support/AudioFileFixtures.h"

#include <gtest/gtest.h>

namespace {

// A content of 1000 frames whose sample is its frame number, counting
// its reads; it can be told to fail.
class CountingContent : public ZEPAudioFileContent
{
    ZEP_AUDIO_FILE_CONTENT_CLASS(CountingContent)

public:
    explicit CountingContent(double rate = 48000)
    {
        setNumberOfChannels(1);
        setSampleRate(rate);
        setFrames(1000);
    }

    bool getAudio(ZEPAudioBufferList &buffer, quint64 frame, ZEPErrorRef *error) override
    {
        // Counted before the failure check, so a failed read adds to the total too.
        ++reads;
        if (failing)
            return ZEPAudioFileContentError::report(error, ZEPAudioFileContentError::ChannelCountMismatchError,
                                                    "ZEPAudioFileContent_action_getAudio");
        buffer.clear();
        // A read at or past the end succeeds with an empty buffer; the end of the file is not an
        // error.
        if (frame >= frames())
            return true;
        (void)buffer.setFrames(std::min(buffer.frameCapacity(), frames() - frame)); // within the capacity
        // Values start at 1, so the file's first frame can't be mistaken for silence: frame 0
        // holds 1.0 and frame 999 holds 1000.0.
        for (quint64 f = 0; f < buffer.frames(); ++f)
            buffer.setValue(float(frame + f + 1), f);
        return true;
    }

    int reads = 0;
    bool failing = false;
};

struct Read
{
    qint64 first;
    qint64 silentBefore; // destination frames before the file's first
    qint64 fileFrames; // file frames copied after them
};

TEST(ZEPAudioFileReaderTest, ReadsSilenceOutsideTheFileAndTheFileInside)
{
    // Blocks of 512 frames against a file of 1000. From -100, 100 silent frames precede file
    // frames 0 to 411; from 900 only 100 frames are left; the blocks at 1000 and -600 miss the
    // file entirely, the latter ending at frame -89.
    const std::vector<Read> reads{{-100, 100, 412}, {900, 0, 100}, {1000, 0, 0}, {-600, 0, 0}, {0, 0, 512}};
    for (const Read &read : reads) {
        SCOPED_TRACE(read.first);
        // A new content and reader for each row, so the read count starts at 0 and no audio is
        // held over from the row before.
        auto content = std::make_shared<CountingContent>();
        ZEPAudioFileReader reader(content);
        auto block = ZEPAudioBufferList::create(1, 512);
        // A stale sample that has to be replaced, even where the block lies wholly outside the
        // file.
        block->setValue(9.0f, 0);
        ASSERT_TRUE(reader.getAudio(*block, read.first));
        for (qint64 f = 0; f < 512; ++f) {
            const bool inFile = f >= read.silentBefore && f < read.silentBefore + read.fileFrames;
            const float expected = inFile ? float(read.first + f + 1) : 0.0f;
            ASSERT_EQ(block->valueAtFrame(quint64(f)), expected) << f;
        }
        // A block that doesn't touch the file must be answered without asking the content at all.
        EXPECT_EQ(content->reads, read.fileFrames == 0 ? 0 : 1);
    }
}

TEST(ZEPAudioFileReaderTest, ASmallerCacheReadsTheSameAudioInMoreReads)
{
    auto content = std::make_shared<CountingContent>();
    ZEPAudioFileReader reader(content, 100 * sizeof(float)); // 100 frames of its one channel
    auto block = ZEPAudioBufferList::create(1, 512);
    ASSERT_TRUE(reader.getAudio(*block, 850));
    for (quint64 f = 0; f < 512; ++f)
        ASSERT_EQ(block->valueAtFrame(f), f < 150 ? float(850 + f + 1) : 0.0f) << f;
    // 150 file frames are wanted and 100 fit: one read brings 850 to 949, the next 950 to 999. The
    // silence after them costs no third read.
    EXPECT_EQ(content->reads, 2);
}

TEST(ZEPAudioFileReaderTest, ReadsOneSecondAheadAndRefillsAfterAFailure)
{
    // At 800 Hz one second is 800 frames, less than the file's 1000, so the cache can't hold the
    // whole file.
    auto content = std::make_shared<CountingContent>(800);
    ZEPAudioFileReader reader(content);
    auto block = ZEPAudioBufferList::create(1, 512);
    ASSERT_TRUE(reader.getAudio(*block, 0));
    // Needs frames 256 to 767, which the first read (0 to 799) already brought.
    ASSERT_TRUE(reader.getAudio(*block, 256));
    EXPECT_EQ(content->reads, 1);
    // Past the one second held: one more read, from the first frame missing.
    ASSERT_TRUE(reader.getAudio(*block, 512));
    EXPECT_EQ(content->reads, 2);
    // Block frame 300 is file frame 812, from the second read, which starts at 800. Block frame
    // 488 would be file frame 1000, one past the end.
    EXPECT_EQ(block->valueAtFrame(300), 813.0f);
    EXPECT_EQ(block->valueAtFrame(488), 0.0f);

    content->failing = true;
    ZEPErrorRef error;
    // Frame 0 is no longer held after the read at 800, so this call has to go to the content and
    // meets the failure.
    EXPECT_FALSE(reader.getAudio(*block, 0, &error));
    ASSERT_TRUE(error);
    content->failing = false;
    ASSERT_TRUE(reader.getAudio(*block, 0));
    // Two earlier reads, the failed one and the retry: the failure must not leave the cache
    // claiming frames it never got.
    EXPECT_EQ(content->reads, 4);
    EXPECT_EQ(block->valueAtFrame(0), 1.0f);
}

TEST(ZEPAudioFileReaderTest, OpensFilesByTheirContentAndForwardsTheirProperties)
{
    AudioFileFixtures files;
    files.writePattern(QStringLiteral("song.wav"), 2, 22050);
    ZEPErrorRef error;
    auto reader = ZEPAudioFileReader::readerWithURL(files.url(QStringLiteral("song.wav")), &error);
    ASSERT_TRUE(reader) << (error ? error->description().toStdString() : "");
    EXPECT_FALSE(error);
    EXPECT_EQ(reader->format(), QStringLiteral("WAVE File"));
    EXPECT_EQ(reader->numberOfChannels(), 2u);
    EXPECT_EQ(reader->frames(), 22050u);
    // 22050 frames at the fixture's 44100 Hz.
    EXPECT_DOUBLE_EQ(reader->length(), 0.5);
    EXPECT_EQ(reader->bitDepth(), 16u);
    EXPECT_EQ(reader->bitrate(), 16u * 2 * 44100);
    // A 44-byte header, then 4 bytes per frame (two channels of 16 bits).
    EXPECT_EQ(reader->fileSize(), 44u + 22050 * 4);

    files.write(QStringLiteral("text.wav"), "hello");
    // The extension says WAVE but the bytes don't, and the bytes decide.
    EXPECT_FALSE(ZEPAudioFileReader::readerWithURL(files.url(QStringLiteral("text.wav")), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZEPAudioFileContentError::NoFormatError);
    // A RIFF header of type WAVE with no chunks after it. The length is passed because the literal
    // contains zero bytes, where QByteArray would otherwise stop.
    files.write(QStringLiteral("broken.wav"), QByteArray("RIFF\x04\0\0\0WAVE", 12));
    EXPECT_FALSE(ZEPAudioFileReader::readerWithURL(files.url(QStringLiteral("broken.wav")), &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("broken")));
}

// The extensions the registry lists for open panels are ones the formats
// read: each once, in lower case, and a file sox makes of a format that
// lists extensions besides its own is read as that format under each of
// them, in lower and in upper case.
TEST(ZEPAudioFileReaderTest, ReadsFilesUnderEveryExtensionTheirFormatLists)
{
    const QStringList extensions = ZEPAudioFileContent::readExtensions();
    // Duplicates collapse in the set, so equal sizes mean that no extension is listed twice.
    EXPECT_EQ(extensions.size(), QSet<QString>(extensions.begin(), extensions.end()).size());
    for (const QString &extension : extensions)
        EXPECT_TRUE(!extension.isEmpty() && extension == extension.toLower()) << extension.toStdString();
    AudioFileFixtures files;
    const std::vector<std::pair<QString, QString>> formats{
        {QStringLiteral("ZEPAudioFileAIFFContent"), QStringLiteral("aiff")},
        {QStringLiteral("ZEPAudioFileWAVEContent"), QStringLiteral("wav")},
        {QStringLiteral("ZEPAudioFileAUContent"), QStringLiteral("au")},
    };
    for (const auto &[className, soxType] : formats) {
        const ZEPAudioFileContent::ClassInfo *info = ZEPAudioFileContent::Registry::shared().info(className);
        ASSERT_TRUE(info);
        // With an empty list the loop below would run zero times and pass without testing
        // anything.
        EXPECT_FALSE(info->otherExtensions.isEmpty()) << className.toStdString();
        // The output name is the class name, without an extension, so sox has to be told the type
        // with -t.
        files.sox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("8000"), QStringLiteral("-t"), soxType,
                   files.path(className), QStringLiteral("synth"), QStringLiteral("0.1"), QStringLiteral("sine"),
                   QStringLiteral("440")});
        for (const QString &other : info->otherExtensions) {
            EXPECT_TRUE(extensions.contains(other)) << other.toStdString();
            for (const QString &extension : {other, other.toUpper()}) {
                const QString name = QStringLiteral("song.") + extension;
                // QFile::copy doesn't overwrite, so a name that already exists fails here.
                ASSERT_TRUE(QFile::copy(files.path(className), files.path(name)));
                auto reader = ZEPAudioFileReader::readerWithURL(files.url(name));
                ASSERT_TRUE(reader) << name.toStdString();
                EXPECT_EQ(reader->fileContent()->className(), className) << name.toStdString();
                // 0.1 seconds at 8000 Hz.
                EXPECT_EQ(reader->frames(), 800u) << name.toStdString();
            }
        }
    }
}

} // namespace
