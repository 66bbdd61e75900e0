/*
 * Checks reading and writing of AAC and Apple Lossless in MPEG-4 files against outside tools:
 * ffmpeg makes and decodes files, ffprobe looks for errors and mutagen reads the tags. A test puts
 * its files into the fixture's folder, opens them through parsed(url(...)) and compares samples,
 * packet positions or metadata with what the tool gives. Lossless audio must match integer for
 * integer, while AAC written here is judged by its ratio to the sines that went in. One test
 * starts the test program a second time, because it has to see which libraries detection loads
 * from a fresh start.
 */
#include "files/compressed/ZEPAudioFileM4AContent.h"
#include "support/AudioFileFixtures.h"
#include "support/FuzzInputs.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <cmath>
#include <cstdio>

#include <gtest/gtest.h>

namespace {

// Joins the googletest fixture with the shared file helpers, so that test bodies can call path(),
// url(), ffmpeg() and parsed() as their own members.
class ZEPAudioFileM4AContentTest : public ::testing::Test, public AudioFileFixtures
{
protected:
    // 0.5 s (22050 frames) of a 16-bit stereo pattern, encoded by ffmpeg.
    // AAC without noise substitution: its noise is drawn at random, so no
    // decoder repeats it after a jump.
    void makeFixture(const QString &name, const char *codec, const QStringList &extra = {})
    {
        // source.wav stays in the folder afterwards. The lossless test compares with its integers
        // and the sniffing test encodes it again, so both depend on this call having come first.
        writePattern(QStringLiteral("source.wav"), 2, 22050);
        const QStringList noNoise{QStringLiteral("-aac_pns"), QStringLiteral("0")};
        // ffmpeg applies options to the file named after them, so the extra ones, the codec and
        // the noise switch have to stand between the input and the output name.
        ffmpeg(QStringList{QStringLiteral("-i"), path(QStringLiteral("source.wav"))} + extra
               + QStringList{QStringLiteral("-c:a"), QLatin1String(codec)}
               + (qstrcmp(codec, "aac") == 0 ? noNoise : QStringList()) + QStringList{path(name)});
    }
};

TEST_F(ZEPAudioFileM4AContentTest, ReadsAppleLosslessExactlyAndAACAsFfmpegDecodesItWithinTheEditList)
{
    makeFixture(QStringLiteral("lossless.m4a"), "alac");
    auto lossless = parsed(url(QStringLiteral("lossless.m4a")));
    ASSERT_TRUE(lossless);
    EXPECT_EQ(lossless->className(), QStringLiteral("ZEPAudioFileM4AContent"));
    EXPECT_EQ(lossless->encoding(), ZEPAudioFileM4AContent::AppleLosslessFormat);
    EXPECT_EQ(lossless->bitDepth(), 16u);
    EXPECT_EQ(lossless->frames(), 22050u);
    const auto *appleLossless = dynamic_cast<const ZEPAudioFileM4AContent *>(lossless.get());
    ASSERT_TRUE(appleLossless);
    // 22050 frames fill five packets of 4096 (20480 frames) and leave 1570 for a sixth, so the
    // short last packet has to be counted too.
    EXPECT_EQ(appleLossless->numberOfPackets(), 6u) << "4096 frames a packet";
    const std::vector<qint32> integers = ffmpegIntegers(QStringLiteral("source.wav"), "s16le");
    const std::vector<float> ours = contentSamples(*lossless, 777);
    ASSERT_EQ(ours.size(), integers.size());
    // Exact equality is right here: a float holds a 16-bit integer divided by 32768 without
    // rounding. The integer -16384, for example, is read as -0.5 and gives -16384 again when
    // multiplied back.
    for (std::size_t i = 0; i < ours.size(); ++i)
        ASSERT_EQ(ours[i] * 32768.0f, float(integers[i])) << "sample " << i;

    makeFixture(QStringLiteral("lossy.m4a"), "aac", {QStringLiteral("-b:a"), QStringLiteral("128k")});
    auto lossy = parsed(url(QStringLiteral("lossy.m4a")));
    ASSERT_TRUE(lossy);
    EXPECT_EQ(lossy->encoding(), ZEPAudioFileM4AContent::AACFormat);
    // The edit list leaves the priming and the last packet's padding out
    // (ffmpeg's own decode keeps the padding at the end).
    EXPECT_EQ(lossy->frames(), 22050u);
    const std::vector<float> reference = ffmpegSamples(QStringLiteral("lossy.m4a"));
    const std::vector<float> decoded = contentSamples(*lossy, 777);
    // 22050 frames of two interleaved channels make 44100 samples. The reference may be longer
    // because of the padding it keeps, so it is checked for at least this length and compared over
    // our samples alone.
    ASSERT_EQ(decoded.size(), 44100u);
    ASSERT_GE(reference.size(), decoded.size());
    for (std::size_t i = 0; i < decoded.size(); ++i)
        ASSERT_EQ(decoded[i], reference[i]) << "sample " << i;
}

TEST_F(ZEPAudioFileM4AContentTest, ReadsFromAnyFrameThroughThePacketsThatCoverIt)
{
    // AAC decodes one packet ahead of the first wanted one: its overlap
    // makes the wanted packet's samples exact.
    for (const char *codec : {"aac", "alac"}) {
        SCOPED_TRACE(codec);
        makeFixture(QStringLiteral("fixture.m4a"), codec);
        expectRandomReadsMatchSequentialRead(QStringLiteral("fixture.m4a"), 37, 40);
    }
    // The last round of the loop leaves Apple Lossless in fixture.m4a, and the check of packet 1
    // at the end relies on it. Changing the order of the codecs above would put AAC here.
    auto content = std::dynamic_pointer_cast<ZEPAudioFileM4AContent>(parsed(url(QStringLiteral("fixture.m4a"))));
    ASSERT_TRUE(content);
    // A second name keeps the Apple Lossless file in place while its content object is still in
    // use.
    makeFixture(QStringLiteral("lossy.m4a"), "aac");
    auto lossy = std::dynamic_pointer_cast<ZEPAudioFileM4AContent>(parsed(url(QStringLiteral("lossy.m4a"))));
    ASSERT_TRUE(lossy);
    // AAC's priming packet stands before frame 0: frame 5000 is in packet
    // 5, which starts at frame 4096.
    EXPECT_EQ(lossy->packetForFrame(5000), 5u);
    // An AAC packet holds 1024 frames and packet 0 is the priming, so packet n starts at (n - 1) *
    // 1024: packet 5 covers frames 4096 to 5119, which include 5000.
    EXPECT_EQ(lossy->frameAtPacket(5), 4096u);
    EXPECT_EQ(lossy->packetForFrame(0), 1u);
    // No priming packet shifts the count here: 5000 / 4096 gives packet 1 directly.
    EXPECT_EQ(content->packetForFrame(5000), 1u); // Apple Lossless: 4096 frames a packet
}

TEST_F(ZEPAudioFileM4AContentTest, ReadsTagsAndTheCoverThroughTheKeyMap)
{
    ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("color=red:s=16x16"),
            QStringLiteral("-frames:v"), QStringLiteral("1"), path(QStringLiteral("cover.png"))});
    writePattern(QStringLiteral("source.wav"), 2, 5000);
    // Both inputs are mapped, the sound and the picture. The attached_pic disposition marks the
    // picture as cover art instead of a video track, and copying its stream keeps the PNG bytes as
    // they are, which the comparison of imageData below needs.
    ffmpeg({QStringLiteral("-i"),
            path(QStringLiteral("source.wav")),
            QStringLiteral("-i"),
            path(QStringLiteral("cover.png")),
            QStringLiteral("-map"),
            QStringLiteral("0"),
            QStringLiteral("-map"),
            QStringLiteral("1"),
            QStringLiteral("-c:a"),
            QStringLiteral("aac"),
            QStringLiteral("-c:v"),
            QStringLiteral("copy"),
            QStringLiteral("-disposition:v"),
            QStringLiteral("attached_pic"),
            QStringLiteral("-metadata"),
            QStringLiteral("title=Grüße"),
            QStringLiteral("-metadata"),
            QStringLiteral("track=3/12"),
            QStringLiteral("-metadata"),
            QStringLiteral("comment=Its comment"),
            QStringLiteral("-metadata"),
            QStringLiteral("genre=Jazz"),
            path(QStringLiteral("tagged.m4a"))});
    auto content = parsed(url(QStringLiteral("tagged.m4a")));
    ASSERT_TRUE(content);
    const QVariantMap &metadata = content->metadata();
    EXPECT_EQ(metadata.value(QStringLiteral("title")), QStringLiteral("Grüße"));
    // The single tag 3/12 has to come back as two entries, and both are numbers rather than text.
    EXPECT_EQ(metadata.value(QStringLiteral("trackNumber")), 3.0);
    EXPECT_EQ(metadata.value(QStringLiteral("numberOfTracks")), 12.0);
    EXPECT_EQ(metadata.value(QStringLiteral("comments")), QStringLiteral("Its comment"));
    EXPECT_EQ(metadata.value(QStringLiteral("genre")), QStringLiteral("Jazz"));
    EXPECT_EQ(metadata.value(QStringLiteral("imageData")), read(QStringLiteral("cover.png")));
    // The picture is a stream of its own in the file, and the audio stream must still be the one
    // described.
    EXPECT_EQ(content->numberOfChannels(), 2u);
}

TEST_F(ZEPAudioFileM4AContentTest, SniffsTheDataFormatWhateverTheExtensionAndOnlyThroughTheMp4Demuxer)
{
    makeFixture(QStringLiteral("lossy.m4a"), "aac");
    // The same bytes under another extension: the answer has to come from the data, so this file
    // is accepted as well.
    write(QStringLiteral("renamed.mp4"), read(QStringLiteral("lossy.m4a")));
    // ffmpeg picks the container from the output name. The MP3 stream is therefore put into an
    // .mp4 file first, and its bytes are then copied under the .m4a name.
    ffmpeg({QStringLiteral("-i"), path(QStringLiteral("source.wav")), QStringLiteral("-c:a"),
            QStringLiteral("libmp3lame"), path(QStringLiteral("mp3.mp4"))});
    write(QStringLiteral("mp3.m4a"), read(QStringLiteral("mp3.mp4")));
    // The explicit -f overrides the container that the name would choose. The codec is the
    // accepted AAC, so the container alone can be the reason for refusing this file.
    ffmpeg({QStringLiteral("-i"), path(QStringLiteral("source.wav")), QStringLiteral("-c:a"), QStringLiteral("aac"),
            QStringLiteral("-f"), QStringLiteral("matroska"), path(QStringLiteral("matroska.m4a"))});
    write(QStringLiteral("text.m4a"), QByteArray(5000, 'x'));
    EXPECT_TRUE(ZEPAudioFileM4AContent::supportsURL(url(QStringLiteral("lossy.m4a"))));
    EXPECT_TRUE(ZEPAudioFileM4AContent::supportsURL(url(QStringLiteral("renamed.mp4"))));
    // The container is right but the codec is not; the Matroska file on the next line is the
    // reverse case, and the text file has neither.
    EXPECT_FALSE(ZEPAudioFileM4AContent::supportsURL(url(QStringLiteral("mp3.m4a"))));
    EXPECT_FALSE(ZEPAudioFileM4AContent::supportsURL(url(QStringLiteral("matroska.m4a"))));
    EXPECT_FALSE(ZEPAudioFileM4AContent::supportsURL(url(QStringLiteral("text.m4a"))));
    ZEPErrorRef error;
    // Parsing the bytes with the class directly must refuse them too, so the container check does
    // not depend on supportsURL having been asked first. The error is asserted before its code is
    // read, since it would otherwise be used while null.
    EXPECT_FALSE(parsedBytes<ZEPAudioFileM4AContent>(read(QStringLiteral("matroska.m4a")), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZEPAudioFileM4AContentError::NotM4AError);
}

TEST_F(ZEPAudioFileM4AContentTest, WritesAppleLosslessFfmpegDecodesToTheIntegersWeGave)
{
    for (const quint64 bits : {16u, 24u}) {
        SCOPED_TRACE(bits);
        auto written = writeContent<ZEPAudioFileM4AContent>(
            QStringLiteral("out.m4a"),
            [&](ZEPAudioFileM4AContent &content) {
                content.setEncoding(ZEPAudioFileM4AContent::AppleLosslessFormat);
                content.setBitDepth(bits);
            },
            30000);
        EXPECT_EQ(ffprobeErrors(QStringLiteral("out.m4a")), QByteArray());
        // For 24 bits ffmpeg is asked for 32-bit integers, which carry the sample in their upper
        // 24 bits. That is why the comparison below shifts by 8 for this depth and not for 16
        // bits.
        const std::vector<qint32> integers = ffmpegIntegers(QStringLiteral("out.m4a"), bits == 16 ? "s16le" : "s32le");
        ASSERT_EQ(integers.size(), 60000u);
        const double scale = bits == 16 ? 32768.0 : 8388608.0;
        for (std::size_t i = 0; i < integers.size(); ++i) {
            // The expected value passes through float because the audio was handed over as floats,
            // and rounding from the double could differ in the last bit. An input of 0.25 gives
            // 8192 at 16 bits; at 24 bits it gives 2097152, which ffmpeg delivers as 536870912 and
            // the shift brings back.
            const double input = writtenStereoSample(i);
            ASSERT_EQ(integers[i] >> (bits == 16 ? 0 : 8), qint32(std::lround(double(float(input)) * scale))) << i;
        }
        auto content = parsed(url(QStringLiteral("out.m4a")));
        ASSERT_TRUE(content);
        EXPECT_EQ(content->frames(), 30000u);
        EXPECT_EQ(content->bitDepth(), bits);
        const std::vector<float> ours = contentSamples(*content);
        ASSERT_EQ(ours.size(), integers.size());
        // Both sides are brought to the 32-bit scale. At 16 bits a sample of 0.25 is 536870912 on
        // the left, and the integer 8192 times 65536 is the same on the right; the 24-bit integers
        // have that scale already.
        for (std::size_t i = 0; i < ours.size(); ++i)
            ASSERT_EQ(double(ours[i]) * 2147483648.0, double(integers[i]) * (bits == 16 ? 65536.0 : 1.0)) << i;
        // Removing the file keeps the next round from being checked against the output of this
        // one.
        QFile::remove(path(QStringLiteral("out.m4a")));
    }
}

TEST_F(ZEPAudioFileM4AContentTest, WritesAACWithTheEditListTagsAndCoverMutagenReads)
{
    ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("color=blue:s=16x16"),
            QStringLiteral("-frames:v"), QStringLiteral("1"), path(QStringLiteral("cover.png"))});
    const QByteArray cover = read(QStringLiteral("cover.png"));
    // One way to set up the encoder, with the name that SCOPED_TRACE shows when a check fails.
    struct Case
    {
        const char *name;
        std::function<void(ZEPAudioFileM4AContent &)> setUp;
    };
    const Case cases[] = {
        {"128 kbit/s", [](ZEPAudioFileM4AContent &content) { content.setBitrate(128000); }},
        {"variable quality",
         [](ZEPAudioFileM4AContent &content) {
             content.setUseVariableBitrate(true);
             content.setQuality(0.5f);
         }},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        writeContent<ZEPAudioFileM4AContent>(
            QStringLiteral("out.m4a"),
            [&](ZEPAudioFileM4AContent &content) {
                // The tags are the same for both cases and are set before setUp, which adds the
                // bit rate or the quality alone.
                content.metadata() = {{QStringLiteral("title"), QStringLiteral("Grüße")},
                                      {QStringLiteral("trackNumber"), 3.0},
                                      {QStringLiteral("numberOfTracks"), 12.0},
                                      {QStringLiteral("imageData"), cover}};
                test.setUp(content);
            },
            30000);
        EXPECT_EQ(ffprobeErrors(QStringLiteral("out.m4a")), QByteArray());
        // The cover is compared inside Python, so its bytes need not travel through the printed
        // text. Track number and total share one entry, which mutagen returns as the pair (3, 12).
        // The backslash in the title's key is doubled so that Python, not C++, resolves the
        // escape.
        EXPECT_EQ(
            QString::fromUtf8(pythonInFolder(QStringLiteral(
                                  "import os\nfrom mutagen.mp4 import MP4\nf = MP4(os.path.join('%1', 'out.m4a'))\n"
                                  "print(f['\\xa9nam'][0], f['trkn'][0], bytes(f['covr'][0]) == open(os.path.join("
                                  "'%1', 'cover.png'), 'rb').read(), sep='|')\n")))
                .trimmed(),
            QStringLiteral("Grüße|(3, 12)|True"));
        auto content = parsed(url(QStringLiteral("out.m4a")));
        ASSERT_TRUE(content);
        EXPECT_EQ(content->frames(), 30000u); // the priming and padding left out
        EXPECT_EQ(content->metadata().value(QStringLiteral("imageData")), cover);
        // AAC does not give back the samples it was given, so a minimum ratio to the written sines
        // replaces the exact comparison used for Apple Lossless.
        EXPECT_GT(ratioToWrittenSines(contentSamples(*content)), 20.0);
        QFile::remove(path(QStringLiteral("out.m4a")));
    }
    // Bit rates beyond the encoder's reach are brought to its nearest.
    EXPECT_EQ(ZEPAudioFileM4AContent::applicableAACBitRate(10000000, 2, 44100), 529200);
    // The upper limit above is 6 bits a sample for each channel: 6 * 44100 * 2 = 529200. A request
    // of 1000 is raised to the lower limit of 16000, and 128000 lies between them and passes
    // unchanged.
    EXPECT_EQ(ZEPAudioFileM4AContent::applicableAACBitRate(1000, 2, 44100), 16000);
    EXPECT_EQ(ZEPAudioFileM4AContent::applicableAACBitRate(128000, 2, 44100), 128000);
}

// The files a process started by the detection test opens, one a line;
// set only in that process.
constexpr char m4aDetectionFilesVariable[] = "MIROVAN_TEST_M4A_DETECTION_FILES";
// The start of each line that process prints about a file.
constexpr char m4aDetectionLine[] = "opened file: ";

// Whether a library of FFmpeg is mapped into this process.
bool m4aTestProcessMapsFFmpeg()
{
    // Linux lists the files mapped into the process here, shared libraries among them, whether
    // they were linked at the start or loaded later.
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return true; // counts as loaded: the test then fails rather than passing blind
    const QByteArray mapped = maps.readAll();
    // Each name is searched from its slash up to .so, so a version number after it does not
    // matter.
    return mapped.contains("/libavformat.so") || mapped.contains("/libavcodec.so") || mapped.contains("/libavutil.so");
}

// In the process started for it: opens each file as the player does, reads
// its first block and prints whether FFmpeg is mapped by then.
void m4aOpenDetectionFiles(const QByteArray &files)
{
    for (const QByteArray &file : files.split('\n')) {
        // Goes through the general reader and not through the MPEG-4 class, because the choice
        // among the formats is what is being tested.
        auto reader = ZEPAudioFileReader::readerWithURL(QUrl::fromLocalFile(QString::fromLocal8Bit(file)));
        // Stays false when no reader is found, so the line says "unread" and the parent's
        // comparison fails, where using the null reader would crash.
        bool read = false;
        if (reader) {
            auto block = ZEPAudioBufferList::create(reader->numberOfChannels(), 4096);
            read = reader->getAudio(*block, 0);
        }
        // The mapping is looked up after the block was read, so a library loaded as late as the
        // first decoding still counts.
        std::printf("%s%s %s %s\n", m4aDetectionLine,
                    QFileInfo(QString::fromLocal8Bit(file)).fileName().toUtf8().constData(), read ? "read" : "unread",
                    m4aTestProcessMapsFFmpeg() ? "ffmpeg" : "no-ffmpeg");
    }
    std::fflush(stdout);
}

TEST_F(ZEPAudioFileM4AContentTest, DetectingAnotherFormatLoadsNoFFmpegInAProcessOfItsOwn)
{
    // The same test body runs in both processes, and the variable tells them apart. Without this
    // return the child would go on to start a child of its own.
    if (const QByteArray files = qgetenv(m4aDetectionFilesVariable); !files.isEmpty()) {
        m4aOpenDetectionFiles(files);
        return;
    }
    // Every format the detection tries before or after the MPEG-4 class,
    // each made by its own tool; the MPEG-4 file last, which must load
    // FFmpeg (so the check below sees FFmpeg when it is there).
    sox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"), QStringLiteral("2"),
         QStringLiteral("-b"), QStringLiteral("16"), path(QStringLiteral("tone.wav")), QStringLiteral("synth"),
         QStringLiteral("0.5"), QStringLiteral("sine"), QStringLiteral("1000")});
    const QString wave = path(QStringLiteral("tone.wav"));
    TestTool::run(QStringLiteral("/usr/bin/flac"),
                  {QStringLiteral("-s"), QStringLiteral("-o"), path(QStringLiteral("tone.flac")), wave});
    TestTool::run(QStringLiteral("/usr/bin/oggenc"),
                  {QStringLiteral("-Q"), QStringLiteral("-o"), path(QStringLiteral("tone.ogg")), wave});
    TestTool::run(QStringLiteral("/usr/bin/lame"), {QStringLiteral("--quiet"), wave, path(QStringLiteral("tone.mp3"))});
    ffmpeg(
        {QStringLiteral("-i"), wave, QStringLiteral("-c:a"), QStringLiteral("aac"), path(QStringLiteral("tone.m4a"))});
    // The check looks at the process as a whole, so FFmpeg loaded for one file would count against
    // those after it. The expected text below follows this order.
    const QStringList names{QStringLiteral("tone.wav"), QStringLiteral("tone.flac"), QStringLiteral("tone.ogg"),
                            QStringLiteral("tone.mp3"), QStringLiteral("tone.m4a")};
    QStringList files;
    for (const QString &name : names)
        files << path(name);

    // A new process is needed because other tests in this one read MPEG-4 files and may have
    // loaded FFmpeg already.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(m4aDetectionFilesVariable), files.join(QLatin1Char('\n')));
    process.setProcessEnvironment(environment);
    const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The link leads to the running test program wherever it was built, and the filter is made
    // from the current test's own names, so the child runs this test alone and renaming it needs
    // no change here.
    process.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                  {QStringLiteral("--gtest_filter=%1.%2")
                       .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()))});
    ASSERT_TRUE(process.waitForFinished(-1));
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    ASSERT_EQ(process.exitCode(), 0) << output.toStdString();
    QStringList lines;
    // The child's output also holds googletest's own lines. Those with the agreed start are kept
    // and the start is cut off, which leaves text such as "tone.wav read no-ffmpeg".
    for (const QString &line : output.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String(m4aDetectionLine)))
            lines << line.mid(int(qstrlen(m4aDetectionLine)));
    // Comparing one joined string checks the number of files, their order and both results at
    // once, so a file the child never reported fails as well.
    EXPECT_EQ(lines.join(QStringLiteral("; ")).toStdString(),
              "tone.wav read no-ffmpeg; tone.flac read no-ffmpeg; tone.ogg read no-ffmpeg; "
              "tone.mp3 read no-ffmpeg; tone.m4a read ffmpeg")
        << output.toStdString();
}

} // namespace

// Declared outside the unnamed namespace so that it has external linkage and refers to the fuzz
// target defined elsewhere; inside, it would be a different function, local to this file.
int ZEPAudioFileM4AContentFuzzOneInput(const std::uint8_t *data, std::size_t size);

namespace {

TEST_F(ZEPAudioFileM4AContentTest, FuzzInputsParseAndDecodeWithinTheirBytes)
{
    TestTool::script(QStringLiteral("fuzz_seeds/ZEPAudioFileM4AContentFuzz.py"), {path(QString())});
    QList<QByteArray> seeds{read(QStringLiteral("aac")), read(QStringLiteral("alac"))};
    // An empty seed would mean that the script's output is missing or could not be read, and the
    // run below would then start from nothing useful.
    ASSERT_FALSE(seeds.contains(QByteArray()));
    FuzzInputs::run(seeds, 1500, 20261220, ZEPAudioFileM4AContentFuzzOneInput);
}

} // namespace
