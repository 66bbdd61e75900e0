/*
 * Checks the FLAC content class against independent programs. To test reading, a fixture is built
 * with sox, Python and the flac tool, opened with the class, and its samples are compared with
 * what flac or ffmpeg decodes from the same file. To test writing, a file is produced through the
 * class and then judged by flac, metaflac, ffmpeg, ffprobe or mutagen. The helpers exchange fixed
 * file names such as pattern.wav, source.wav, decoded.wav and out.flac, so each call has to finish
 * with its files before the next one reuses the names.
 */
#include "files/compressed/ZEPAudioFileFLACContent.h"
#include "support/AudioFileFixtures.h"
#include "support/FuzzInputs.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

namespace {

class ZEPAudioFileFLACContentTest : public ::testing::Test, public AudioFileFixtures
{
protected:
    // The -s keeps the tool quiet, and -f lets it overwrite an existing output. Without -f, a
    // second decode to decoded.wav or a second depth.flac in the same test would be refused.
    void flac(const QStringList &arguments) const
    {
        TestTool::run(QStringLiteral("/usr/bin/flac"),
                      QStringList{QStringLiteral("-s"), QStringLiteral("-f")} + arguments);
    }

    // A FLAC file by the flac tool from a pattern of `bits` bits.
    void makeFixture(const QString &name, int bits, const QStringList &extra = {}, int frames = 20000)
    {
        writePattern(QStringLiteral("pattern.wav"), 2, frames);
        // The -D turns off dithering in sox, so reducing the pattern to fewer bits adds no random
        // noise and every run encodes the same samples.
        sox({QStringLiteral("-D"), path(QStringLiteral("pattern.wav")), QStringLiteral("-b"), QString::number(bits),
             path(QStringLiteral("source.wav"))});
        // The caller's options come first as plain flac arguments. The block size is fixed so that
        // tests can rely on where blocks begin, at frames 0, 4096, 8192 and so on.
        flac(extra
             + QStringList{QStringLiteral("--blocksize=4096"), QStringLiteral("-o"), path(name),
                           path(QStringLiteral("source.wav"))});
    }

    // A FLAC file by the flac tool of `bits` bits from a WAVE file (extensible,
    // `container` bits a sample) made by Python: both ends of the range, the
    // values next to them, and a pattern through the rest.
    void makeDepthFixture(const QString &name, int bits, int container)
    {
        // The 12000 integers make 6000 stereo frames. Each value is shifted to the top of its
        // container, as WAVE requires: at 12 bits in 16, the value 5 is stored as 80. Eight-bit
        // WAVE is unsigned, hence the offset of 128. The edge top - 65 matters at 32 bits: its
        // quotient is about 1 - 2^-25 - 2^-56, just below the midpoint between two floats. Rounded
        // through double it lands on the midpoint and then goes to 1, while the nearest float is 1
        // - 2^-24.
        TestTool::python(
            QStringLiteral("import os, struct\n"
                           "bits, container, ch, rate = %2, %3, 2, 44100\n"
                           "top = 1 << (bits - 1)\n"
                           "edges = [-top, top - 1, -top + 1, top - 2, top - 65, -top + 65, 0, 1, -1]\n"
                           "ints = edges + [((i * 2654435761) % (2 * top)) - top for i in range(12000 - len(edges))]\n"
                           "width = container // 8\n"
                           "def sample(v):\n"
                           "    v <<= container - bits\n"
                           "    return (v + 128).to_bytes(1, 'little') if width == 1 "
                           "else v.to_bytes(width, 'little', signed=True)\n"
                           "data = b''.join(sample(v) for v in ints)\n"
                           "guid = struct.pack('<IHH8s', 1, 0, 0x10, b'\\x80\\x00\\x00\\xaa\\x00\\x38\\x9b\\x71')\n"
                           "fmt = struct.pack('<HHIIHHHHI', 0xFFFE, ch, rate, rate * ch * width, ch * width, "
                           "container, 22, bits, 3) + guid\n"
                           "body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + "
                           "struct.pack('<I', len(data)) + data\n"
                           "open(os.path.join('%1', 'depth.wav'), 'wb').write(b'RIFF' + struct.pack('<I', "
                           "len(body)) + body)\n")
                .arg(path(QString()))
                .arg(bits)
                .arg(container));
        flac({QStringLiteral("-o"), path(name), path(QStringLiteral("depth.wav"))});
    }

    // The integers the flac tool decodes the file to (its WAVE output read
    // by Python), interleaved.
    std::vector<qint64> flacToolIntegers(const QString &name)
    {
        flac({QStringLiteral("-d"), QStringLiteral("-o"), path(QStringLiteral("decoded.wav")), path(name)});
        // The walk starts at byte 12, after the RIFF header, and skips a pad byte after any chunk
        // of odd size. An extensible format chunk holds the count of valid bits at offset 18; a
        // shorter one means that the whole container is valid. The final shift undoes the left
        // alignment, so a 12-bit sample stored as 80 in 16 bits prints as 5.
        const QByteArray text = pythonInFolder(QStringLiteral(
            "import os, struct\n"
            "b = open(os.path.join('%1', 'decoded.wav'), 'rb').read()\n"
            "at, chunks = 12, {}\n"
            "while at + 8 <= len(b):\n"
            "    size = struct.unpack('<I', b[at + 4:at + 8])[0]\n"
            "    chunks[b[at:at + 4]] = b[at + 8:at + 8 + size]\n"
            "    at += 8 + size + (size & 1)\n"
            "fmt, data = chunks[b'fmt '], chunks[b'data']\n"
            "container = struct.unpack('<H', fmt[14:16])[0]\n"
            "valid = struct.unpack('<H', fmt[18:20])[0] if len(fmt) >= 20 else container\n"
            "width = container // 8\n"
            "for at in range(0, len(data) - width + 1, width):\n"
            "    v = data[at] - 128 if width == 1 else int.from_bytes(data[at:at + width], 'little', signed=True)\n"
            "    print(v >> (container - valid))\n"));
        std::vector<qint64> values;
        // The printed text ends with a line break, so the split yields an empty last piece.
        // Converted, it would add a false zero and make the counts differ.
        for (const QByteArray &line : text.split('\n'))
            if (!line.isEmpty())
                values.push_back(line.toLongLong());
        return values;
    }

    std::shared_ptr<ZEPAudioFileFLACContent>
    writeFLAC(const QString &name, const std::function<void(ZEPAudioFileFLACContent &)> &setUp, quint64 frames = 9000)
    {
        return writeContent<ZEPAudioFileFLACContent>(name, setUp, frames);
    }

    // The script opens out.flac, so a test has to write that name first. Code passed in finds the
    // file as f and must have any %1 of its own filled beforehand, because the opening lines carry
    // a %1 for the folder. Trimming removes the line break that print adds, which lets callers
    // compare with the bare text.
    QString mutagen(const QString &code) const
    {
        return QString::fromUtf8(
                   pythonInFolder(QStringLiteral("import os, mutagen.flac\n"
                                                 "f = mutagen.flac.FLAC(os.path.join('%1', 'out.flac'))\n")
                                  + code))
            .trimmed();
    }
};

// Each sample reads as the float nearest to the integer the flac tool
// decodes divided by full scale (2^(bits - 1) - 1): no float lies closer to
// the exact quotient. ffmpeg (which cannot decode 32 bits) decodes the
// same integers.
TEST_F(ZEPAudioFileFLACContentTest, ReadsEveryDepthAsTheNearestFloatToTheFlacToolsIntegerOverFullScale)
{
    struct Case
    {
        int bits;
        int container; // the bits a sample takes in the WAVE file the flac tool encodes
        bool ffmpegDecodes;
    };
    for (const Case &test : {Case{8, 8, true}, Case{12, 16, true}, Case{16, 16, true}, Case{20, 24, true},
                             Case{24, 24, true}, Case{32, 32, false}}) {
        SCOPED_TRACE(test.bits);
        makeDepthFixture(QStringLiteral("depth.flac"), test.bits, test.container);
        auto content = parsed(url(QStringLiteral("depth.flac")));
        ASSERT_TRUE(content);
        EXPECT_EQ(content->className(), QStringLiteral("ZEPAudioFileFLACContent"));
        EXPECT_EQ(content->bitDepth(), quint64(test.bits));
        const std::vector<qint64> integers = flacToolIntegers(QStringLiteral("depth.flac"));
        // Reads of 777 frames do not line up with blocks of 4096: the sixth covers frames 3885 to
        // 4661 and so crosses the first block boundary.
        const std::vector<float> ours = contentSamples(*content, 777);
        ASSERT_EQ(ours.size(), integers.size());
        // The integers are interleaved stereo, two to a frame.
        ASSERT_EQ(content->frames(), integers.size() / 2);
        // Reads of 4096 frames take the flac tool's frames whole, so each
        // decodes on from the last without a seek: the same samples.
        EXPECT_EQ(contentSamples(*content, 4096), ours);
        // Full scale is the largest positive integer, for example 32767 at 16 bits. Where long
        // double is wider than double, the quotient keeps the small distance from a midpoint that
        // double would lose at 32 bits.
        const long double fullScale = std::ldexp(1.0L, test.bits - 1) - 1.0L;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            const long double exact = static_cast<long double>(integers[i]) / fullScale;
            const long double error = std::fabs(static_cast<long double>(ours[i]) - exact);
            // The targets -2 and 2 lie outside the range of the samples, so these are the adjacent
            // floats on either side. A sample passes when neither is closer to the exact quotient;
            // an exact tie is accepted.
            for (const float neighbour : {std::nextafter(ours[i], -2.0f), std::nextafter(ours[i], 2.0f)})
                ASSERT_LE(error, std::fabs(static_cast<long double>(neighbour) - exact))
                    << "sample " << i << " integer " << integers[i];
        }
        // The most negative integer reads slightly beyond -1 (at 32 bits
        // nearer to -1 than to the next float).
        if (test.bits < 32) {
            // At 8 bits this is -128 / 127, about -1.0079. At 24 bits it is still one float beyond
            // -1, about -1 - 2^-23. At 32 bits the excess is only about 2^-31, far less than the
            // float spacing there, so the result is -1 itself and the check would fail.
            EXPECT_LT(*std::min_element(ours.begin(), ours.end()), -1.0f);
        }
        if (!test.ffmpegDecodes)
            continue;
        // ffmpeg's floats are the integers divided by 2^(bits - 1), not by full scale, so they
        // cannot be compared with ours directly. Multiplying by that power of two is exact and
        // brings back the integer.
        const std::vector<float> ffmpeg = ffmpegSamples(QStringLiteral("depth.flac"));
        ASSERT_EQ(ffmpeg.size(), integers.size());
        for (std::size_t i = 0; i < ffmpeg.size(); ++i)
            ASSERT_EQ(std::ldexp(double(ffmpeg[i]), test.bits - 1), double(integers[i])) << "sample " << i;
    }
}

TEST(ZEPAudioFileFLACContentConversionTest, EverySampleUpTo24BitsIsItsQuotientRoundedOnce)
{
    // Every integer of every depth up to 24 bits, against the quotient of
    // the wider long double rounded to float once.
    std::vector<qint32> samples;
    std::vector<float> converted;
    for (unsigned bits = 4; bits <= 24; ++bits) {
        SCOPED_TRACE(bits);
        // The range runs from -top to top - 1, so 2 * top values cover a depth completely: 16 at 4
        // bits and 16777216 at 24 bits.
        const qint32 top = qint32(1) << (bits - 1);
        samples.resize(std::size_t(2 * top));
        std::iota(samples.begin(), samples.end(), -top);
        // Clearing the output for each depth keeps results of the previous one from passing as
        // new: a sample left unconverted stays 0 and fails unless its integer is 0.
        converted.assign(samples.size(), 0.0f);
        ZEPAudioFileFLACContent::convertSamples(samples.data(), samples.size(), bits, converted.data());
        const long double fullScale = static_cast<long double>(top - 1);
        for (std::size_t i = 0; i < samples.size(); ++i)
            ASSERT_EQ(converted[i], float(static_cast<long double>(samples[i]) / fullScale)) << samples[i];
    }
}

TEST_F(ZEPAudioFileFLACContentTest, RandomReadsEqualSlicesOfOneSequentialRead)
{
    // Blocks of 4096 samples: reads start inside blocks and straddle them.
    makeFixture(QStringLiteral("fixture.flac"), 16);
    expectRandomReadsMatchSequentialRead(QStringLiteral("fixture.flac"), 122);
}

TEST_F(ZEPAudioFileFLACContentTest, SniffsByExtensionAndStreamStartAfterAnID3Tag)
{
    makeFixture(QStringLiteral("plain.flac"), 16, {}, 1000);
    // An ID3 tag made by mutagen, put ahead of the stream.
    pythonInFolder(QStringLiteral("import os\nfrom mutagen.id3 import ID3, TIT2\n"
                                  "t = ID3(); t.add(TIT2(encoding=3, text='ahead'))\n"
                                  "t.save(os.path.join('%1', 'tag.id3'), v2_version=3)\n"));
    // The files separate the two conditions for support. The .fla file holds a good stream under
    // the wrong extension, and text.flac has the right extension without a stream, so neither is
    // accepted.
    write(QStringLiteral("tagged.flac"), read(QStringLiteral("tag.id3")) + read(QStringLiteral("plain.flac")));
    write(QStringLiteral("other.fla"), read(QStringLiteral("plain.flac")));
    write(QStringLiteral("text.flac"), "not a stream at all");
    EXPECT_TRUE(ZEPAudioFileFLACContent::supportsURL(url(QStringLiteral("plain.flac"))));
    EXPECT_TRUE(ZEPAudioFileFLACContent::supportsURL(url(QStringLiteral("tagged.flac"))));
    EXPECT_FALSE(ZEPAudioFileFLACContent::supportsURL(url(QStringLiteral("other.fla"))));
    EXPECT_FALSE(ZEPAudioFileFLACContent::supportsURL(url(QStringLiteral("text.flac"))));
    auto tagged = parsed(url(QStringLiteral("tagged.flac")));
    ASSERT_TRUE(tagged);
    // Recognising the tagged file is not enough: decoding must also start after the tag and give
    // the same samples as the plain file.
    EXPECT_EQ(contentSamples(*tagged), contentSamples(*parsed(url(QStringLiteral("plain.flac")))));
}

TEST_F(ZEPAudioFileFLACContentTest, ReadsCommentsAndTheFirstPictureIntoMetadata)
{
    // A PNG signature followed by filler is enough here, because the test only asks for the stored
    // bytes back unchanged.
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png += QByteArray(200, 'p');
    write(QStringLiteral("cover.png"), png);
    // TITLE and title differ only in case and must land in the same key. COMMENT=x=y has to be
    // split at its first equals sign, leaving x=y as the value.
    makeFixture(QStringLiteral("tagged.flac"), 16,
                {QStringLiteral("-T"), QStringLiteral("TITLE=a"), QStringLiteral("-T"), QStringLiteral("title=b"),
                 QStringLiteral("-T"), QStringLiteral("COMMENT=x=y"), QStringLiteral("-T"),
                 QStringLiteral("ARTIST=Zoë"), QStringLiteral("-T"), QStringLiteral("TRACKNUMBER=7"),
                 QStringLiteral("--picture=3|image/png||1x1x24|") + path(QStringLiteral("cover.png"))},
                1000);
    // A second picture block, which must not replace the first.
    TestTool::run(QStringLiteral("/usr/bin/metaflac"),
                  {QStringLiteral("--import-picture-from=4|image/jpeg||1x1x24|") + path(QStringLiteral("pattern.wav")),
                   path(QStringLiteral("tagged.flac"))});
    auto content = parsed(url(QStringLiteral("tagged.flac")));
    ASSERT_TRUE(content);
    const QVariantMap &metadata = content->metadata();
    EXPECT_EQ(metadata.value(QStringLiteral("title")), QStringLiteral("b")); // the later comment wins
    EXPECT_EQ(metadata.value(QStringLiteral("comments")), QStringLiteral("x=y"));
    EXPECT_EQ(metadata.value(QStringLiteral("artist")), QStringLiteral("Zoë"));
    EXPECT_EQ(metadata.value(QStringLiteral("trackNumber")).toDouble(), 7.0);
    EXPECT_EQ(metadata.value(QStringLiteral("imageData")).toByteArray(), png);
}

TEST_F(ZEPAudioFileFLACContentTest, WritesFilesTheFlacToolVerifiesAndFfmpegDecodesAsWeRead)
{
    for (const quint64 bits : {16u, 24u}) {
        SCOPED_TRACE(bits);
        auto written = writeFLAC(QStringLiteral("out.flac"), [&](ZEPAudioFileFLACContent &content) {
            content.setBitDepth(bits);
            content.setQuality(1.0f);
            content.setMidSideEncoding(QStringLiteral("adaptive"));
        });
        EXPECT_EQ(written->frames(), 9000u);
        // Testing with -t decodes the whole file and compares the audio with the checksum in its
        // stream information, so a wrong checksum fails as well as a damaged frame.
        TestTool::run(QStringLiteral("/usr/bin/flac"),
                      {QStringLiteral("-t"), QStringLiteral("-s"), path(QStringLiteral("out.flac"))});
        EXPECT_EQ(TestTool::run(QStringLiteral("/usr/bin/metaflac"),
                                {QStringLiteral("--show-total-samples"), QStringLiteral("--show-bps"),
                                 path(QStringLiteral("out.flac"))}),
                  QByteArray("9000\n") + QByteArray::number(bits) + "\n");
        auto content = parsed(url(QStringLiteral("out.flac")));
        ASSERT_TRUE(content);
        const std::vector<float> ours = contentSamples(*content);
        // ffmpeg has no 24-bit sample format of its own and puts such samples in the upper bits of
        // 32, which is why the comparison below shifts them right by 8.
        const std::vector<qint32> integers = ffmpegIntegers(QStringLiteral("out.flac"), bits == 16 ? "s16le" : "s32le");
        ASSERT_EQ(ours.size(), integers.size());
        const double fullScale = std::pow(2.0, double(bits) - 1.0) - 1.0;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            ASSERT_EQ(std::lround(double(ours[i]) * fullScale), integers[i] >> (bits == 16 ? 0 : 8)) << i;
            // What was written: 0.9 sin(frame x (0.01 + 0.003 channel)).
            const double input = writtenStereoSample(i);
            // The allowance is half a quantisation step, about 0.0000153 at 16 bits, plus a little
            // for float rounding. An encoder that truncated or added dither would exceed it.
            ASSERT_NEAR(ours[i], input, 0.5 / fullScale + 1e-7) << i;
        }
        // Removing the file means that the next depth cannot be judged by this one's output.
        QFile::remove(path(QStringLiteral("out.flac")));
    }
}

// Six channels written in the bundles' 5.1 order (L R C Ls Rs LFE) are
// stored in FLAC's (L R C LFE Ls Rs): ffmpeg's decode by named speakers
// (its FLAC 5.1 has side surrounds) gives each written sine back.
TEST_F(ZEPAudioFileFLACContentTest, WritesFiveOneInFLACChannelOrder)
{
    constexpr quint64 frames = 3000;
    ASSERT_TRUE(writeContent<ZEPAudioFileFLACContent>(
        QStringLiteral("five-one.flac"), [](ZEPAudioFileFLACContent &) {}, frames, 6));
    // The pan filter picks speakers by name and lays them out in the bundle's order again. Written
    // channel 3 (Ls) sits at index 4 in the FLAC file, while the LFE, written as channel 5, sits
    // at index 3. Each channel has its own frequency, 0.019 radians a frame for channel 3 and
    // 0.025 for channel 5, so swapped channels cannot match.
    const std::vector<float> named = TestTool::floats(TestTool::run(
        QStringLiteral("/usr/bin/ffmpeg"), {"-v", "error", "-i", path(QStringLiteral("five-one.flac")), "-af",
                                            "pan=6c|c0=FL|c1=FR|c2=FC|c3=SL|c4=SR|c5=LFE", "-f", "f32le", "-"}));
    ASSERT_EQ(named.size(), 6 * frames);
    for (quint64 channel = 0; channel < 6; ++channel)
        for (quint64 frame = 0; frame < frames; ++frame)
            ASSERT_NEAR(named[6 * frame + channel], 0.9 * std::sin(double(frame) * (0.01 + 0.003 * double(channel))),
                        1e-4)
                << "bundle channel " << channel << ", frame " << frame;
}

TEST_F(ZEPAudioFileFLACContentTest, ClipsBeyondFullScaleAndWritesNaNAsSilence)
{
    auto content = std::make_shared<ZEPAudioFileFLACContent>();
    content->setNumberOfChannels(1);
    content->setSampleRate(8000);
    content->setBitDepth(16);
    content->setWritingDirectory(url(QString()));
    // Channel count, rate, depth and directory are set before writing begins, since the encoder is
    // set up from them.
    ASSERT_TRUE(content->beginWrite());
    auto block = ZEPAudioBufferList::create(1, 5);
    const float values[] = {1.0f, -1.0f, 1.5f, -7.0f, std::nanf("")};
    for (quint64 f = 0; f < 5; ++f)
        block->setValue(values[f], f);
    ASSERT_TRUE(content->writeAudio(*block));
    ASSERT_TRUE(content->endWrite());
    // The content chooses its own file name in the writing directory, so the finished file is
    // moved to a known name only after endWrite has completed it.
    ASSERT_TRUE(ZEPURLExtension::moveTo(content->URL(), url(QStringLiteral("clip.flac"))));
    // Scaling is symmetric: -1 becomes -32767, and -7 clips to the same value instead of reaching
    // -32768.
    EXPECT_EQ(ffmpegIntegers(QStringLiteral("clip.flac"), "s16le"),
              (std::vector<qint32>{32767, -32767, 32767, -32767, 0}));
}

TEST_F(ZEPAudioFileFLACContentTest, MaxOrderCapsTheResidualPartitionOrderTheFlacToolFinds)
{
    // The highest residual partition order in the written file, from the flac
    // tool's analysis of every subframe (-1 for none).
    const auto highestOrderWritten = [&](std::optional<quint64> maxOrder) {
        writeFLAC(QStringLiteral("out.flac"), [&](ZEPAudioFileFLACContent &content) {
            content.setQuality(1.0f);
            if (maxOrder)
                content.setMaxOrder(*maxOrder);
        });
        flac({QStringLiteral("-a"), QStringLiteral("-o"), path(QStringLiteral("out.ana")),
              path(QStringLiteral("out.flac"))});
        const QByteArray analysis = read(QStringLiteral("out.ana"));
        int highest = -1;
        static const QByteArray key("partition_order=");
        // Two characters are enough for the order, which FLAC stores in four bits and so never
        // exceeds 15. For a single digit the second character is the white space after it, which
        // trimming removes.
        for (qsizetype at = analysis.indexOf(key); at >= 0; at = analysis.indexOf(key, at + 1))
            highest = std::max(highest, analysis.mid(at + key.size(), 2).trimmed().toInt());
        QFile::remove(path(QStringLiteral("out.flac")));
        return highest;
    };
    // The uncapped file has to use an order above 1; otherwise the capped result below would pass
    // even if the setting did nothing.
    EXPECT_GT(highestOrderWritten(std::nullopt), 1);
    const int capped = highestOrderWritten(1u); // 0 leaves the level's own maximum
    // A result of -1 would mean that the analysis listed no partition order at all, which would
    // satisfy the upper limit without testing it.
    EXPECT_GE(capped, 0);
    EXPECT_LE(capped, 1);
}

TEST_F(ZEPAudioFileFLACContentTest, QualityGivesTheCompressionLevel)
{
    // The quality is multiplied by 8 and cut down, not rounded: 0.625 gives 5, and 0.99 gives 7.92
    // and therefore 7. Values outside 0 to 1 are held to levels 0 and 8.
    const std::pair<float, unsigned> cases[] = {{0.0f, 0}, {0.625f, 5}, {0.99f, 7}, {1.0f, 8}, {-1.0f, 0}, {2.0f, 8}};
    for (const auto &[quality, level] : cases)
        EXPECT_EQ(ZEPAudioFileFLACContent::compressionLevelForQuality(quality), level) << quality;
    EXPECT_EQ(ZEPAudioFileFLACContent().quality(), 0.625f);
}

TEST_F(ZEPAudioFileFLACContentTest, WritesTagsAndCoverMutagenReadsAndRewritesThemInPlace)
{
    const QByteArray cover = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(3000, 'j');
    writeFLAC(QStringLiteral("out.flac"), [&](ZEPAudioFileFLACContent &content) {
        content.metadata() = {{QStringLiteral("title"), QStringLiteral("Grüße")},
                              {QStringLiteral("comments"), QStringLiteral("a=b")},
                              {QStringLiteral("trackNumber"), 3.0},
                              {QStringLiteral("imageData"), cover}};
    });
    // The keys change on the way to the file: comments is stored as comment and trackNumber as
    // tracknumber. The number 3.0 is written as 3, without a decimal part.
    EXPECT_EQ(mutagen(QStringLiteral("print(f['title'][0], f['comment'][0], f['tracknumber'][0])")),
              QStringLiteral("Grüße a=b 3"));
    EXPECT_EQ(
        mutagen(
            QStringLiteral("print(f.pictures[0].data == bytes.fromhex('%1'))").arg(QString::fromLatin1(cover.toHex()))),
        QStringLiteral("True"));

    auto content = std::dynamic_pointer_cast<ZEPAudioFileFLACContent>(parsed(url(QStringLiteral("out.flac"))));
    ASSERT_TRUE(content);
    EXPECT_EQ(content->metadata().value(QStringLiteral("title")), QStringLiteral("Grüße"));
    ZEPErrorRef error;
    // Only the title is passed, so the comment and the picture checked below show that keys left
    // out keep their stored values.
    ASSERT_TRUE(content->modifyWithMetadata({{QStringLiteral("title"), QStringLiteral("New")}}, &error))
        << error->description().toStdString();
    EXPECT_EQ(mutagen(QStringLiteral("print(f['title'][0], f['comment'][0], len(f.pictures))")),
              QStringLiteral("New a=b 1"));
    // Rewriting the metadata must leave the audio frames intact, so the stream is verified again
    // afterwards.
    TestTool::run(QStringLiteral("/usr/bin/flac"),
                  {QStringLiteral("-t"), QStringLiteral("-s"), path(QStringLiteral("out.flac"))});

    // A file without a comment block stays without one.
    TestTool::run(
        QStringLiteral("/usr/bin/metaflac"),
        {QStringLiteral("--remove"), QStringLiteral("--block-type=VORBIS_COMMENT"), path(QStringLiteral("out.flac"))});
    auto bare = std::dynamic_pointer_cast<ZEPAudioFileFLACContent>(parsed(url(QStringLiteral("out.flac"))));
    ASSERT_TRUE(bare);
    // The call reports success although the title has nowhere to go, so a true result does not
    // prove that a key was stored.
    EXPECT_TRUE(bare->modifyWithMetadata({{QStringLiteral("title"), QStringLiteral("Again")}}));
    EXPECT_EQ(mutagen(QStringLiteral("print(f.tags is None)")), QStringLiteral("True"));
    EXPECT_TRUE(ZEPAudioFileFLACContent::supportsMetadataKey(QStringLiteral("title")));
    EXPECT_FALSE(ZEPAudioFileFLACContent::supportsMetadataKey(QStringLiteral("originator")));
}

// The cover's MIME type is the one its bytes show, so ffmpeg takes the
// picture as the file's cover; bytes of no known type keep an empty one.
TEST_F(ZEPAudioFileFLACContentTest, WritesTheCoversMIMETypeItsBytesShowSoFfmpegSeesIt)
{
    struct Case
    {
        const char *file;
        const char *mimeType;
        const char *ffprobeStreams; // codec, kind, attached picture
    };
    for (const char *image : {"cover.png", "cover.jpg"})
        ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("color=red:s=8x8"),
                QStringLiteral("-frames:v"), QStringLiteral("1"), path(QString::fromLatin1(image))});
    write(QStringLiteral("cover.txt"), "neither kind of picture");
    // ffprobe names a JPEG cover mjpeg, and the last column is 1 for an attached picture. For the
    // text file it lists only the audio stream, yet the bytes must still come back through our own
    // metadata.
    for (const Case &test :
         {Case{"cover.png", "image/png", "flac,audio,0\npng,video,1\n"},
          Case{"cover.jpg", "image/jpeg", "flac,audio,0\nmjpeg,video,1\n"}, Case{"cover.txt", "", "flac,audio,0\n"}}) {
        SCOPED_TRACE(test.file);
        const QByteArray cover = read(QString::fromLatin1(test.file));
        ASSERT_FALSE(cover.isEmpty());
        writeFLAC(QStringLiteral("out.flac"), [&](ZEPAudioFileFLACContent &content) {
            content.metadata().insert(QStringLiteral("imageData"), cover);
        });
        EXPECT_EQ(mutagen(QStringLiteral("print(repr(f.pictures[0].mime))")),
                  QStringLiteral("'%1'").arg(QLatin1String(test.mimeType)));
        EXPECT_EQ(TestTool::run(QStringLiteral("/usr/bin/ffprobe"),
                                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                 QStringLiteral("stream=codec_name,codec_type:stream_disposition=attached_pic"),
                                 QStringLiteral("-of"), QStringLiteral("csv=p=0"), path(QStringLiteral("out.flac"))}),
                  QByteArray(test.ffprobeStreams));
        auto content = parsed(url(QStringLiteral("out.flac")));
        ASSERT_TRUE(content);
        EXPECT_EQ(content->metadata().value(QStringLiteral("imageData")).toByteArray(), cover);
        QFile::remove(path(QStringLiteral("out.flac")));
    }
}

TEST_F(ZEPAudioFileFLACContentTest, ReadsACutStreamToItsEndAndLeavesTheRestSilent)
{
    // Padding would sit between the metadata and the audio and take up part of the file, so
    // without it a cut at two thirds falls well inside the audio frames.
    makeFixture(QStringLiteral("whole.flac"), 16, {QStringLiteral("--no-padding")}, 20000);
    const QByteArray whole = read(QStringLiteral("whole.flac"));
    // The stream information still claims 20000 frames.
    auto cut = parsedBytes<ZEPAudioFileFLACContent>(whole.left(whole.size() * 2 / 3));
    auto full = parsedBytes<ZEPAudioFileFLACContent>(whole);
    ASSERT_TRUE(cut && full);
    EXPECT_EQ(cut->frames(), 20000u);
    auto ours = ZEPAudioBufferList::create(2, 20000);
    auto theirs = ZEPAudioBufferList::create(2, 20000);
    ASSERT_TRUE(cut->getAudio(*ours, 0));
    ASSERT_TRUE(full->getAudio(*theirs, 0));
    EXPECT_EQ(ours->frames(), 20000u);
    // What the cut stream holds reads as it was; what it lost is silent.
    EXPECT_EQ(ours->valueAtFrame(100, 1), theirs->valueAtFrame(100, 1));
    EXPECT_EQ(ours->valueAtFrame(19999, 0), 0.0f);
    // The complete stream has sound in its last frame, so the zero in the cut one comes from the
    // missing data and not from the pattern.
    EXPECT_NE(theirs->valueAtFrame(19999, 0), 0.0f);
    // A read that starts beyond what is left fills nothing and still succeeds.
    ASSERT_TRUE(cut->getAudio(*ours, 19000));
    // The buffer held audio from the first read, so silence here shows that old samples are
    // cleared even when nothing can be decoded.
    EXPECT_EQ(ours->magnitude(), 0.0f);
    // Into a shortened buffer that still holds audio past its frames: the
    // read lengthens it to the 1000 frames left, all of them silent.
    ASSERT_TRUE(theirs->setFrames(100));
    ASSERT_TRUE(cut->getAudio(*theirs, 19000));
    EXPECT_EQ(theirs->frames(), 1000u);
    EXPECT_EQ(theirs->magnitude(), 0.0f);
}

TEST_F(ZEPAudioFileFLACContentTest, RefusesStreamsWhoseLayoutItCannotHold)
{
    makeFixture(QStringLiteral("plain.flac"), 16, {}, 1000);
    QByteArray bytes = read(QStringLiteral("plain.flac"));
    // The stream information's rate field (20 bits from byte 18) set to 0.
    bytes[18] = 0;
    bytes[19] = 0;
    // The rate starts at byte 18: 4 bytes of marker, 4 of block header and 10 of block and frame
    // sizes come before it. Its last 4 bits are the upper half of byte 20; the lower half holds
    // the channel count and the first bit of the depth, which the mask keeps, so only the rate
    // becomes invalid.
    bytes[20] = char(bytes[20] & 0x0F);
    ZEPErrorRef error;
    EXPECT_FALSE(parsedBytes<ZEPAudioFileFLACContent>(bytes, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZEPAudioFileFLACContentError::UnsupportedLayoutError);
    // The marker alone, with no stream information after it, must be refused too.
    EXPECT_FALSE(parsedBytes<ZEPAudioFileFLACContent>(QByteArray("fLaC")));
}

} // namespace

// Declared outside the unnamed namespace so that it has external linkage and refers to the
// function defined in another source file. Inside, it would name a separate function local to this
// one.
int ZEPAudioFileFLACContentFuzzOneInput(const std::uint8_t *data, std::size_t size);

namespace {

TEST_F(ZEPAudioFileFLACContentTest, FuzzInputsParseAndDecodeWithinTheirBytes)
{
    TestTool::script(QStringLiteral("fuzz_seeds/ZEPAudioFileFLACContentFuzz.py"), {path(QString())});
    QList<QByteArray> seeds{read(QStringLiteral("mono")), read(QStringLiteral("stereo"))};
    // An empty seed would give the run no FLAC structure to vary, so the test stops here if either
    // file has no content.
    ASSERT_FALSE(seeds.contains(QByteArray()));
    FuzzInputs::run(seeds, 1500, 20261216, ZEPAudioFileFLACContentFuzzOneInput);
}

} // namespace
