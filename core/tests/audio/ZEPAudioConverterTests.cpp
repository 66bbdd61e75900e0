/*
 * Tests the audio converter by comparing its output with sox and ffmpeg, and with values worked
 * out by hand where those tools offer no reference. Helpers build the formats and converters; the
 * engine side is float with one buffer per channel, the file side is interleaved bytes. Most tests
 * convert in both directions, so a reader and a writer with swapped formats are made for each
 * layout. Resampling pulls its input through a callback, whereas the other conversions are handed
 * whole blocks. The remaining tests cover short input, refused formats, settings, overlapping
 * memory, dither and allocations.
 */
#include "audio/ZEPAudioConverter.h"

#include "support/AllocationCounter.h"
#include "support/TestTool.h"

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr double rate = 48000;
constexpr quint32 packedSigned = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
constexpr quint32 packedFloat = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked;

// The byte counts per frame follow from the setters and need not be given: 24 bits in one channel
// make 3 bytes, in two channels 6. Tests that want a wider container change those fields
// afterwards.
ZEPAudioStreamDescription linearPCM(quint32 channels, quint32 bits, quint32 flags, double sampleRate = rate)
{
    ZEPAudioStreamDescription description(sampleRate, channels);
    description.setFlags(flags);
    description.setBitDepth(bits);
    return description;
}

// One mono frame is one packet of one byte holding 8 bits, so byte, frame and packet counts are
// the same number in the G.711 tests.
ZEPAudioStreamDescription g711(quint32 format, double sampleRate = 8000)
{
    return ZEPAudioStreamDescription(AudioStreamBasicDescription{sampleRate, format, 0, 1, 1, 1, 1, 8, 0});
}

// Attaches the error's text to the failure, so a refused format explains itself. Tests that expect
// a refusal call converterWithSourceFormat directly instead.
std::shared_ptr<ZEPAudioConverter> converter(const ZEPAudioStreamDescription &source,
                                             const ZEPAudioStreamDescription &destination)
{
    ZEPErrorRef error;
    auto made = ZEPAudioConverter::converterWithSourceFormat(source, destination, &error);
    EXPECT_TRUE(made) << (error ? error->description().toStdString() : "");
    return made;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// The file is closed when the function returns, so the bytes are on disk before an external tool
// opens the path. ASSERT needs a function returning void, hence no result.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Interleaved little-endian floats to an engine list.
std::shared_ptr<ZEPAudioBufferList> listFromInterleaved(const QByteArray &bytes, quint64 channels)
{
    // A stereo frame takes 8 bytes, so 16 bytes give 2 frames; a trailing partial frame is dropped
    // by the division.
    const quint64 frames = quint64(bytes.size()) / (4 * channels);
    auto list = ZEPAudioBufferList::create(channels, frames);
    const auto *samples = reinterpret_cast<const float *>(bytes.constData());
    for (quint64 f = 0; f < frames; ++f)
        for (quint64 c = 0; c < channels; ++c)
            list->setValue(samples[f * channels + c], f, c);
    return list;
}

} // namespace

// Linear PCM against sox: our reading of every integer and float layout
// equals sox's own conversion of the same file to float, and our writing
// equals sox's writing without dither (-D), both on a 997 Hz sine with
// full-scale, clipping and rounding-tie frames appended.
class ZEPAudioConverterSox : public ::testing::Test
{
protected:
    struct Layout
    {
        const char *name;
        QStringList soxEncoding; // -e ... -b ... and the byte order
        quint32 bits;
        quint32 flags;
        // sox passes samples through 32-bit integers, and rounds them to 25
        // bits on the way to float; where that drops bits we keep, our value
        // may be the more precise one by this much.
        double readTolerance;
        // Zero asks for identical bytes. Any other value makes the test read both files back to
        // float and compare the samples within this distance.
        double writeTolerance;
    };

    // Runs once for the suite, so all layouts share one reference: 0.1 s at 48 kHz is 4800 stereo
    // frames, and the twelve edge values add 6 more, 4806 in all.
    static void SetUpTestSuite()
    {
        directory = new QTemporaryDir;
        reference = directory->filePath(QStringLiteral("ref.f32"));
        TestTool::run(QStringLiteral("/usr/bin/sox"),
                      {"-n", "-r", "48000", "-c", "2", "-b", "32", "-e", "floating-point", "-t", "raw", reference,
                       "synth", "0.1", "sine", "997", "vol", "0.5"});
        // +1.0 gives the largest value; beyond clips; ties round up.
        const float edges[] = {1.0f,         -1.0f,         1.5f,       -1.5f,       0.5f / 32768,   -0.5f / 32768,
                               1.5f / 32768, -1.5f / 32768, 0.5f / 128, -0.5f / 128, 0.5f / 8388608, -0.5f / 8388608};
        // The edge values are appended after sox has run, because they must reach the reference
        // bit for bit. They are copied from memory as they are, which matches the little-endian
        // layout floatEncoding() names.
        QByteArray bytes = readFile(reference);
        bytes.append(reinterpret_cast<const char *>(edges), sizeof edges);
        writeFile(reference, bytes);
    }

    static void TearDownTestSuite()
    {
        delete directory;
        directory = nullptr;
    }

    // Raw files carry no header, so rate, channels and encoding have to be given to sox for the
    // input and the output alike.
    static QStringList rawArguments(const QStringList &encoding, const QString &path)
    {
        return QStringList{"-t", "raw", "-r", "48000", "-c", "2"} + encoding + QStringList{path};
    }

    static QStringList floatEncoding() { return {"-e", "floating-point", "-b", "32", "-L"}; }

    // sox's conversion from one raw layout to another, without dither.
    static QByteArray soxConvert(const QStringList &from, const QString &input, const QStringList &to)
    {
        // Each call overwrites the same output file, so the result is returned as bytes. A caller
        // that needs it as the next input must store it under another name, as the test does with
        // layout.raw.
        const QString output = directory->filePath(QStringLiteral("out.raw"));
        TestTool::run(QStringLiteral("/usr/bin/sox"),
                      QStringList{"-D"} + rawArguments(from, input) + rawArguments(to, output));
        return readFile(output);
    }

    static inline QTemporaryDir *directory = nullptr;
    static inline QString reference;
};

// For each layout sox first writes the reference in that encoding. Those bytes are the input for
// our reader and, afterwards, the expected output of our writer, so the two directions are checked
// independently.
TEST_F(ZEPAudioConverterSox, ReadsAndWritesEveryLayoutAsSoxDoes)
{
    constexpr quint32 bigEndian = kAudioFormatFlagIsBigEndian;
    constexpr double exact = 0;
    // Tolerances in units of full scale: 2^-24 covers rounding on sox's way to float, 2^-32 the
    // step of its 32-bit integers.
    constexpr double step24 = 1.0 / (1 << 24);
    constexpr double step32 = 1.0 / 4294967296.0;
    const Layout layouts[] = {
        {"s8", {"-e", "signed", "-b", "8"}, 8, packedSigned, exact, exact},
        {"u8", {"-e", "unsigned", "-b", "8"}, 8, kAudioFormatFlagIsPacked, exact, exact},
        {"s16le", {"-e", "signed", "-b", "16", "-L"}, 16, packedSigned, exact, exact},
        {"s16be", {"-e", "signed", "-b", "16", "-B"}, 16, packedSigned | bigEndian, exact, exact},
        {"u16be", {"-e", "unsigned", "-b", "16", "-B"}, 16, kAudioFormatFlagIsPacked | bigEndian, exact, exact},
        {"s24le", {"-e", "signed", "-b", "24", "-L"}, 24, packedSigned, exact, exact},
        {"s24be", {"-e", "signed", "-b", "24", "-B"}, 24, packedSigned | bigEndian, exact, exact},
        {"s32le", {"-e", "signed", "-b", "32", "-L"}, 32, packedSigned, step24, exact},
        {"s32be", {"-e", "signed", "-b", "32", "-B"}, 32, packedSigned | bigEndian, step24, exact},
        {"f32be", {"-e", "floating-point", "-b", "32", "-B"}, 32, packedFloat | bigEndian, step24, step24},
        {"f64le", {"-e", "floating-point", "-b", "64", "-L"}, 64, packedFloat, step24, step32},
        {"f64be", {"-e", "floating-point", "-b", "64", "-B"}, 64, packedFloat | bigEndian, step24, step32},
    };
    const QByteArray referenceBytes = readFile(reference);
    const auto referenceList = listFromInterleaved(referenceBytes, 2);
    const quint64 frames = referenceList->frames();
    const ZEPAudioStreamDescription engine(rate, 2);

    for (const Layout &layout : layouts) {
        SCOPED_TRACE(layout.name);
        const ZEPAudioStreamDescription file = linearPCM(2, layout.bits, layout.flags);
        const QByteArray soxBytes = soxConvert(floatEncoding(), reference, layout.soxEncoding);
        // Guards the comparisons below against a layout described differently to sox and to us:
        // s24le needs 4806 frames of 6 bytes, 28836 bytes.
        ASSERT_EQ(quint64(soxBytes.size()), frames * file.description()->mBytesPerFrame);

        // Reading: ours against sox's own reading back to float.
        const QString soxFile = directory->filePath(QStringLiteral("layout.raw"));
        writeFile(soxFile, soxBytes);
        const auto soxRead = listFromInterleaved(soxConvert(layout.soxEncoding, soxFile, floatEncoding()), 2);
        auto read = ZEPAudioBufferList::create(2, frames);
        ASSERT_TRUE(converter(file, engine)->convertInput(soxBytes.constData(), quint64(soxBytes.size()), *read));
        // Mismatches are counted and checked once, so a broken layout gives one failure instead of
        // thousands.
        int readMismatches = 0;
        for (quint64 f = 0; f < frames; ++f)
            for (quint64 c = 0; c < 2; ++c)
                readMismatches +=
                    double(std::abs(read->valueAtFrame(f, c) - soxRead->valueAtFrame(f, c))) > layout.readTolerance;
        EXPECT_EQ(readMismatches, 0);

        // Writing: ours against sox's writing.
        auto written = ZEPBufferList::create(1, soxBytes.size());
        EXPECT_EQ(converter(engine, file)->convertAudioBuffer(*referenceList, *written), frames);
        const QByteArray ours(static_cast<const char *>(written->bufferAtIndex(0)), qsizetype(written->length()));
        if (layout.writeTolerance == exact) {
            // Compared as hex text, so a failure prints readable bytes.
            EXPECT_EQ(ours.toHex().toStdString(), soxBytes.toHex().toStdString());
        } else {
            // Both files go through the same reader, which the first half of this loop has already
            // compared with sox, so a remaining difference comes from the writing.
            auto oursAsFloat = ZEPAudioBufferList::create(2, frames);
            auto soxAsFloat = ZEPAudioBufferList::create(2, frames);
            auto back = converter(file, engine);
            ASSERT_TRUE(back->convertInput(ours.constData(), quint64(ours.size()), *oursAsFloat));
            ASSERT_TRUE(back->convertInput(soxBytes.constData(), quint64(soxBytes.size()), *soxAsFloat));
            int writeMismatches = 0;
            for (quint64 f = 0; f < frames; ++f) {
                for (quint64 c = 0; c < 2; ++c) {
                    // For the edge value 1.5 sox's file holds a clipped sample, so the reference
                    // itself is expected there; within full scale sox's value counts.
                    const float value = referenceList->valueAtFrame(f, c);
                    // Float files keep values beyond full scale, which sox clips.
                    const float expected = std::abs(value) > 1.0f ? value : soxAsFloat->valueAtFrame(f, c);
                    writeMismatches +=
                        double(std::abs(oursAsFloat->valueAtFrame(f, c) - expected)) > layout.writeTolerance;
                }
            }
            EXPECT_EQ(writeMismatches, 0);
        }
    }
}

// G.711 against ffmpeg's pcm_mulaw and pcm_alaw: every 16-bit value
// encoded, every code decoded.
TEST(ZEPAudioConverter, G711MatchesFfmpeg)
{
    struct Law
    {
        const char *ffmpegFormat;
        quint32 format;
    } laws[] = {{"mulaw", kAudioFormatULaw}, {"alaw", kAudioFormatALaw}};
    // All 65536 values as 16-bit samples, 131072 bytes for ffmpeg's standard input.
    QByteArray everyValue;
    for (int v = -32768; v <= 32767; ++v) {
        const qint16 value = qint16(v);
        everyValue.append(reinterpret_cast<const char *>(&value), 2);
    }
    QByteArray everyCode;
    for (int code = 0; code < 256; ++code)
        everyCode.append(char(code));
    const ZEPAudioStreamDescription engine(8000, 1);
    const QStringList quiet = {"-hide_banner", "-loglevel", "error"};

    for (const Law &law : laws) {
        SCOPED_TRACE(law.ffmpegFormat);
        const QByteArray ffmpegCodes = TestTool::run(QStringLiteral("/usr/bin/ffmpeg"),
                                                     quiet
                                                         + QStringList{"-f", "s16le", "-ar", "8000", "-ac", "1", "-i",
                                                                       "pipe:0", "-f", law.ffmpegFormat, "pipe:1"},
                                                     everyValue);
        // The same values in the same order as everyValue: -32768 goes to frame 0 and 32767 to
        // frame 65535. Dividing by 32768 is exact in a float, so the encoder starts from precisely
        // what ffmpeg was given.
        auto source = ZEPAudioBufferList::create(1, 65536);
        for (int v = -32768; v <= 32767; ++v)
            source->setValue(float(v) / 32768.0f, quint64(v + 32768));
        auto codes = ZEPBufferList::create(1, 65536);
        EXPECT_EQ(converter(engine, g711(law.format))->convertAudioBuffer(*source, *codes), 65536u);
        EXPECT_EQ(QByteArray(static_cast<const char *>(codes->bufferAtIndex(0)), 65536), ffmpegCodes);

        const QByteArray ffmpegValues = TestTool::run(QStringLiteral("/usr/bin/ffmpeg"),
                                                      quiet
                                                          + QStringList{"-f", law.ffmpegFormat, "-ar", "8000", "-ac",
                                                                        "1", "-i", "pipe:0", "-f", "s16le", "pipe:1"},
                                                      everyCode);
        // 256 codes decode to 16-bit samples of 2 bytes each; the loop below reads that many
        // through a raw pointer.
        ASSERT_EQ(ffmpegValues.size(), 512);
        auto decoded = ZEPAudioBufferList::create(1, 256);
        ASSERT_TRUE(converter(g711(law.format), engine)->convertInput(everyCode.constData(), 256, *decoded));
        const auto *expected = reinterpret_cast<const qint16 *>(ffmpegValues.constData());
        // Scaling back by 32768 loses nothing, so the decoded values can be compared exactly.
        for (int code = 0; code < 256; ++code)
            EXPECT_EQ(decoded->valueAtFrame(quint64(code)) * 32768.0f, float(expected[code])) << "code " << code;
    }
}

// Layouts sox does not write: samples narrower than their container, and
// the unsigned form; each decodes -2 steps at 24 bits and writes it back.
TEST(ZEPAudioConverter, SamplesInLargerContainers)
{
    // The bytes spell -2 in 24 bits, FFFFFE, with one byte of padding. In the unsigned case 2^23
    // is added, 800000 - 2 = 7FFFFE, stored low byte first as fe ff 7f and then the padding.
    struct Case
    {
        quint32 flags;
        QByteArray bytes;
        const char *why;
    } cases[] = {
        {kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsAlignedHigh, QByteArray::fromHex("00feffff"),
         "aligned high: the low byte is padding"},
        {kAudioFormatFlagIsSignedInteger, QByteArray::fromHex("feffff00"), "aligned low: the high byte is padding"},
        {kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsBigEndian, QByteArray::fromHex("00fffffe"),
         "aligned low, big-endian"},
        {0, QByteArray::fromHex("feff7f00"), "unsigned, aligned low: offset by 2^23"},
    };
    const ZEPAudioStreamDescription engine(rate, 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        auto layout = linearPCM(1, 24, c.flags);
        ASSERT_EQ(layout.description()->mBytesPerFrame, 3u);
        // Widens the container to 4 bytes while the bit depth stays 24. The packed flag is absent
        // from every case, so the alignment flag decides which end holds the padding.
        layout.description()->mBytesPerFrame = layout.description()->mBytesPerPacket = 4;
        auto value = ZEPAudioBufferList::create(1, 1);
        ASSERT_TRUE(converter(layout, engine)->convertInput(c.bytes.constData(), 4, *value));
        EXPECT_EQ(value->valueAtFrame(0), -2.0f / 8388608.0f);
        auto bytes = ZEPBufferList::create(1, 4);
        EXPECT_EQ(converter(engine, layout)->convertAudioBuffer(*value, *bytes), 1u);
        // Comparing all four bytes also requires the writer to set the padding to zero.
        EXPECT_EQ(QByteArray(static_cast<const char *>(bytes->bufferAtIndex(0)), 4).toHex(), c.bytes.toHex());
    }
}

// 44.1 to 48 kHz through libsoxr, pulled in small pieces as a file reader
// does: the sine keeps its frequency and stays pure.
TEST(ZEPAudioConverter, ResamplesA1kHzSineCleanly)
{
    // The callback's state: the position moves on with each pull, so the samples are handed out
    // once and in order.
    struct Input
    {
        std::vector<float> samples;
        quint64 position = 0;
    } input;
    constexpr double inputRate = 44100;
    for (int i = 0; i < 44100 * 2; ++i)
        input.samples.push_back(float(0.5 * std::sin(2 * M_PI * 1000 * i / inputRate)));

    auto resampler = converter(ZEPAudioStreamDescription(inputRate, 1), ZEPAudioStreamDescription(48000, 1));
    resampler->setCallback(
        [](AudioConverterRef, quint32 *packets, AudioBufferList *data, void *userData) -> OSStatus {
            auto *in = static_cast<Input *>(userData);
            // Gives at most 441 frames, 10 ms, however many are asked for. The 88200 samples last
            // for 200 full pulls; after that the count is 0 with no error, which tells the
            // converter that the input has ended.
            const quint64 n = std::min<quint64>({*packets, 441, in->samples.size() - in->position});
            // Points straight into the vector without copying, so the samples must stay in place
            // until the conversion is over.
            data->mBuffers[0] = AudioBuffer{1, quint32(4 * n), in->samples.data() + in->position};
            in->position += n;
            *packets = quint32(n);
            return 0;
        },
        &input);
    auto block = ZEPAudioBufferList::create(1, 1000);
    QByteArray output;
    for (;;) {
        // A conversion sets the frame count to what it produced, so the full capacity has to be
        // restored before each call or the blocks could only shrink.
        EXPECT_TRUE(block->setFrames(1000));
        ZEPErrorRef error;
        const quint32 made = resampler->convertToAudioBuffer(*block, &error);
        ASSERT_FALSE(error);
        // Zero frames without an error is the normal end, reached after the resampler has given
        // out what it still held.
        if (made == 0)
            break;
        EXPECT_EQ(block->frames(), made);
        output.append(static_cast<const char *>(block->bufferAtIndex(0)), qsizetype(4 * made));
    }
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("resampled.f32"));
    writeFile(path, output);
    const QJsonObject analysis =
        QJsonDocument::fromJson(TestTool::script(QStringLiteral("sine_analysis.py"), {path, "48000", "1000"})).object();
    // 88200 frames times 48000/44100 are 96000; two frames either way are allowed for rounding at
    // the ends.
    EXPECT_NEAR(analysis["frames"].toDouble(), 96000, 2);
    EXPECT_NEAR(analysis["peakHz"].toDouble(), 1000, 0.01);
    EXPECT_LT(analysis["thdnDb"].toDouble(), -100) << "THD+N " << analysis["thdnDb"].toDouble();
}

// A short last block of a file: only the bytes given are read (the rest of
// the memory holds garbage), and the frames they lack become silence.
TEST(ZEPAudioConverter, ShortInputIsNeverReadPastItsEnd)
{
    // Index 200 is where frame 100 starts, two samples per frame. From there on each sample would
    // read as 0.875, so any use of it shows up against the expected 0.5 and 0.
    std::vector<qint16> memory(2 * 512, qint16(0x4000)); // 0.5 everywhere
    for (std::size_t i = 200; i < memory.size(); ++i)
        memory[i] = qint16(0x7000); // beyond the given bytes
    auto destination = ZEPAudioBufferList::create(2, 512);
    // Filled with a value the input cannot produce, so frames the converter leaves untouched are
    // told apart from silence.
    for (quint64 c = 0; c < 2; ++c)
        for (quint64 f = 0; f < 512; ++f)
            destination->setValue(9.0f, f, c);
    // 100 whole frames and half of one more.
    ASSERT_TRUE(converter(linearPCM(2, 16, packedSigned), ZEPAudioStreamDescription(rate, 2))
                    ->convertInput(memory.data(), 100 * 4 + 2, *destination));
    // The 402 bytes hold 100 frames and one left sample. The list keeps its 512 frames, and frame
    // 100 is silent in both channels: a partial frame is dropped rather than half converted.
    EXPECT_EQ(destination->frames(), 512u);
    for (quint64 c = 0; c < 2; ++c) {
        EXPECT_EQ(destination->valueAtFrame(99, c), 0.5f);
        EXPECT_EQ(destination->maximumOfChannel(c), 0.5f);
        EXPECT_EQ(destination->valueAtFrame(100, c), 0.0f);
        EXPECT_EQ(destination->valueAtFrame(511, c), 0.0f);
    }

    // 2^33 bytes do not fit the 32-bit size field of an AudioBuffer, and cut to 32 bits they would
    // look like 0. The call has to fail before it touches the memory, which is far smaller.
    ZEPErrorRef error;
    EXPECT_FALSE(converter(linearPCM(2, 16, packedSigned), ZEPAudioStreamDescription(rate, 2))
                     ->convertInput(memory.data(), quint64(1) << 33, *destination, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), kAudioConverterErr_InvalidInputSize);
}

// Covers which formats a converter accepts and how its settings answer for linear PCM: some are
// stored, some read as empty, and some are refused with a specific code.
TEST(ZEPAudioConverter, CreationAndSettings)
{
    const ZEPAudioStreamDescription engine(rate, 2);
    const auto stereo16 = linearPCM(2, 16, packedSigned);
    auto same = converter(engine, engine);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->inputDescription(), engine);
    EXPECT_TRUE(same->isEqual(same.get()));
    EXPECT_FALSE(same->isEqual(nullptr));
    EXPECT_TRUE(same->isEqual(converter(engine, stereo16).get())) << "only the inputs are compared";
    EXPECT_FALSE(same->isEqual(converter(stereo16, engine).get()));

    struct Refused
    {
        ZEPAudioStreamDescription format;
        const char *why;
    } refused[] = {
        {ZEPAudioStreamDescription(AudioStreamBasicDescription{44100, kAudioFormatMPEG4AAC, 0, 0, 1024, 0, 2, 0, 0}),
         "compressed"},
        {linearPCM(2, 40, packedSigned), "40-bit integers"},
        {linearPCM(2, 24, packedFloat), "24-bit floats"},
        {linearPCM(0, 16, packedSigned), "no channels"},
        {linearPCM(2, 16, packedSigned, std::nan("")), "no usable rate"},
    };
    // Each refusal must return null and also fill in the error, with one common code whether the
    // encoding, the bit depth, the channel count or the rate is at fault.
    for (const Refused &r : refused) {
        ZEPErrorRef error;
        EXPECT_FALSE(ZEPAudioConverter::converterWithSourceFormat(r.format, engine, &error)) << r.why;
        ASSERT_TRUE(error) << r.why;
        EXPECT_EQ(error->code(), kAudioConverterErr_FormatNotSupported) << r.why;
        EXPECT_TRUE(error->isKindOf<ZEPAudioConverterError>());
        EXPECT_FALSE(error->localizedDescription().contains(QStringLiteral("_action_"))) << "texts are in the table";
    }

    auto writer = converter(engine, stereo16);
    EXPECT_EQ(writer->outputDescription(), stereo16);
    // Two channels of 2 bytes make one 4-byte packet.
    EXPECT_EQ(writer->maximumOutputPacketSize(), 4u);
    EXPECT_EQ(writer->quality(), kAudioConverterQuality_High);
    // The bit depth is kept even while the dither type is still none; setting it does not switch
    // dither on.
    EXPECT_TRUE(writer->setDitherBitDepth(12));
    EXPECT_EQ(writer->ditherBitDepth(), 12u);
    EXPECT_EQ(writer->ditherType(), kDitherAlgorithm_None);
    ZEPErrorRef error;
    EXPECT_FALSE(writer->setDitherType(7, &error));
    EXPECT_EQ(error->code(), kAudio_ParamError);
    EXPECT_EQ(writer->bitrate(), 0u) << "linear PCM has no bit rate";
    EXPECT_FALSE(writer->setBitrate(128000, &error));
    EXPECT_EQ(error->code(), kAudioConverterErr_PropertyNotSupported);
    // Linear PCM has no cookie, so an empty one is accepted as nothing to do, while a non-empty
    // one is an error and leaves the getter null.
    EXPECT_TRUE(writer->setMagicCookie(QByteArray()));
    EXPECT_FALSE(writer->setMagicCookie("cookie", &error));
    EXPECT_TRUE(writer->magicCookie().isNull());
    EXPECT_TRUE(writer->reset());
}

// Runs through the forms a conversion can take: list to list, bytes to list, block to block, and
// in place. Each part makes its own converter.
TEST(ZEPAudioConverter, ConversionShapes)
{
    const ZEPAudioStreamDescription engine(rate, 2);

    // Writing 512 float frames as interleaved 16-bit stereo.
    auto source = ZEPAudioBufferList::create(2, 512);
    for (quint64 f = 0; f < 512; ++f) {
        source->setValue(0.5f, f, 0);
        source->setValue(-0.25f, f, 1);
    }
    auto bytes = ZEPBufferList::create(1, 512 * 4);
    auto writer = converter(engine, linearPCM(2, 16, packedSigned));
    EXPECT_EQ(writer->convertAudioBuffer(*source, *bytes), 512u);
    const auto *samples = static_cast<const qint16 *>(bytes->bufferAtIndex(0));
    // 0.5 × 32768 = 16384 and -0.25 × 32768 = -8192. Index 1023 is the right channel of frame 511,
    // so the first and last samples confirm the interleaving.
    EXPECT_EQ(samples[0], 16384);
    EXPECT_EQ(samples[1023], -8192);

    // Buffer lists of different counts: false, and the error is untouched.
    auto two = ZEPBufferList::create(2, 64);
    auto three = ZEPBufferList::create(3, 64);
    // A recognisable error is put in beforehand; finding it afterwards shows that this failure is
    // reported by the result alone.
    const ZEPErrorRef untouched = ZEPError::errorWithCode(1, QStringLiteral("before"));
    ZEPErrorRef error = untouched;
    EXPECT_FALSE(converter(ZEPAudioStreamDescription(rate, 1), ZEPAudioStreamDescription(rate, 1))
                     ->convertBuffer(*two, *three, &error));
    EXPECT_EQ(error, untouched);

    // A mono file feeds both engine channels.
    const qint16 mono[] = {16384, -32768};
    // Two mono frames go into a two-channel list; both channels must get the same sample, and
    // -32768 must map to exactly -1.
    auto stereo = ZEPAudioBufferList::create(2, 2);
    ASSERT_TRUE(converter(linearPCM(1, 16, packedSigned), engine)->convertInput(mono, sizeof mono, *stereo));
    EXPECT_EQ(stereo->valueAtFrame(0, 1), 0.5f);
    EXPECT_EQ(stereo->valueAtFrame(1, 0), -1.0f);
    EXPECT_EQ(stereo->valueAtFrame(1, 1), -1.0f);

    // One block to a larger one in the same memory (from the end backwards,
    // so no input is overwritten before it is read).
    constexpr quint32 frames = 3000;
    // The 3000 shorts fill the first half of the floats' memory. Going forwards, float 1 would
    // land on bytes 4 to 7 and destroy shorts 2 and 3 before they were read.
    std::vector<float> memory(frames);
    auto *asShorts = reinterpret_cast<qint16 *>(memory.data());
    for (quint32 i = 0; i < frames; ++i)
        asShorts[i] = qint16(i * 7 - 10000);
    ASSERT_TRUE(converter(linearPCM(1, 16, packedSigned), ZEPAudioStreamDescription(rate, 1))
                    ->convertInput(static_cast<const void *>(memory.data()), frames * 2,
                                   static_cast<void *>(memory.data()), frames * 4));
    // The expected value is made signed before 10000 is subtracted, since i is unsigned and would
    // wrap for the early samples. The range runs from -10000 to 10993 and so fits 16 bits.
    int wrong = 0;
    for (quint32 i = 0; i < frames; ++i)
        wrong += memory[i] != float(qint32(i * 7) - 10000) / 32768.0f;
    EXPECT_EQ(wrong, 0);

    // Floats to big-endian floats in their own memory, as one block and as a
    // list of two.
    const auto bigEndianFloat = linearPCM(1, 32, packedFloat | kAudioFormatFlagIsBigEndian);
    // Builds the expected bytes by shifting, highest byte first, so the check does not depend on
    // the converter or on the machine's byte order.
    const auto bigEndianBytes = [](float value) {
        quint32 bits = 0;
        std::memcpy(&bits, &value, 4);
        const char ordered[] = {char(bits >> 24), char(bits >> 16), char(bits >> 8), char(bits)};
        return QByteArray(ordered, 4);
    };
    const auto bytesOf = [](const void *start, qsizetype at) {
        return QByteArray(static_cast<const char *>(start) + at * 4, 4);
    };
    // Input and output samples are both 4 bytes here, so each can be replaced where it stands. The
    // first and last are checked to show that the whole block was swapped.
    float block[] = {0.5f, -0.25f, 0.125f};
    ASSERT_TRUE(converter(ZEPAudioStreamDescription(rate, 1), bigEndianFloat)->convertInPlace(block, 3));
    EXPECT_EQ(bytesOf(block, 0), bigEndianBytes(0.5f));
    EXPECT_EQ(bytesOf(block, 2), bigEndianBytes(0.125f));
    // Each buffer holds two floats and only the second is set and checked. The value 1.75 in the
    // second buffer also shows that float output is not clipped.
    auto list = ZEPBufferList::create(2, 8);
    for (quint64 b = 0; b < 2; ++b)
        static_cast<float *>(list->bufferAtIndex(b))[1] = 0.75f + float(b);
    ASSERT_TRUE(converter(ZEPAudioStreamDescription(rate, 1), bigEndianFloat)->convertBufferInPlace(*list));
    EXPECT_EQ(bytesOf(list->bufferAtIndex(0), 1), bigEndianBytes(0.75f));
    EXPECT_EQ(bytesOf(list->bufferAtIndex(1), 1), bigEndianBytes(1.75f));

    // The output must hold the whole converted input.
    EXPECT_FALSE(converter(linearPCM(1, 16, packedSigned), ZEPAudioStreamDescription(rate, 1))
                     ->convertInput(static_cast<const void *>(memory.data()), 8, static_cast<void *>(memory.data()), 15,
                                    &error));
    // 8 bytes are 4 samples and need 16 bytes as floats; 15 is one short, so the call is refused
    // instead of writing part of the result.
    EXPECT_EQ(error->code(), kAudioConverterErr_InvalidOutputSize);
}

// Triangular dither of one step: a quarter-step input, lost without dither,
// survives on average.
TEST(ZEPAudioConverter, TPDFDither)
{
    constexpr quint64 frames = 48000;
    auto source = ZEPAudioBufferList::create(1, frames);
    // A quarter of a 16-bit step rounds to 0, so without dither every output sample is 0 and the
    // signal is gone.
    for (quint64 f = 0; f < frames; ++f)
        source->setValue(0.25f / 32768, f);
    auto writer = converter(ZEPAudioStreamDescription(rate, 1), linearPCM(1, 16, packedSigned));
    auto bytes = ZEPBufferList::create(1, frames * 2);
    ASSERT_EQ(writer->convertAudioBuffer(*source, *bytes), frames);
    const auto *samples = static_cast<const qint16 *>(bytes->bufferAtIndex(0));
    EXPECT_EQ(std::count(samples, samples + frames, 0), qint64(frames));

    // Switched on in the same converter, so the setting has to take effect after earlier
    // conversions.
    ASSERT_TRUE(writer->setDitherType(kDitherAlgorithm_TPDF));
    ASSERT_EQ(writer->convertAudioBuffer(*source, *bytes), frames);
    double sum = 0;
    for (quint64 f = 0; f < frames; ++f) {
        sum += samples[f];
        EXPECT_GE(samples[f], -1);
        EXPECT_LE(samples[f], 2);
    }
    // With ideal triangular dither a single sample strays by about half a step; averaged over
    // 48000 samples that is roughly 0.002, so 0.02 leaves ample room while a lost quarter step
    // would still fail.
    EXPECT_NEAR(sum / frames, 0.25, 0.02);
}

// Reading and writing blocks allocates nothing once the converter exists.
TEST(ZEPAudioConverter, ConversionsDoNotAllocate)
{
    // Converters and buffers are all made before the counter, so the cost of creating them is not
    // measured. Blocks are 4096 frames of 6 bytes.
    const ZEPAudioStreamDescription engine(rate, 2);
    const auto file = linearPCM(2, 24, packedSigned | kAudioFormatFlagIsBigEndian);
    auto reader = converter(file, engine);
    auto writer = converter(engine, file);
    std::vector<char> bytes(4096 * 6, 1);
    auto channels = ZEPAudioBufferList::create(2, 4096);
    auto written = ZEPBufferList::create(1, 4096 * 6);
    AllocationCounter counter;
    // Several rounds, so an allocation that only happens on a later block would be counted too.
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(reader->convertInput(bytes.data(), bytes.size(), *channels));
        (void)writer->convertAudioBuffer(*channels, *written); // only the allocations count here
    }
    EXPECT_EQ(counter.count(), 0u);
}
