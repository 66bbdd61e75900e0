/*
 * Checks the waveform tables, which summarise audio in entries of one, two or four bytes, through
 * what a caller can reach: creation by name, indexed reading and writing, and analysis of sample
 * blocks. A table accessed by index is given its size first, because storing never adds entries,
 * while analysing a block sizes the table itself. Values are read back as floats and compared
 * exactly where a format's rounding is known, and within a tolerance where only the nearest step
 * matters.
 */
#include "files/waveform/ZEPLegacyWaveform.h"
#include "files/waveform/ZEPMinMaxWaveform.h"
#include "files/waveform/ZEPRectifiedWaveform.h"
#include "support/FuzzInputs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// Stands outside the unnamed namespace to keep external linkage; declared inside it, the name
// would mean another function, local to this unit and without a body.
int ZEPWaveformFuzzOneInput(const std::uint8_t *data, std::size_t size);

namespace {

// Records a failure and still returns the null pointer when the name makes no waveform. A fatal
// ASSERT cannot be used here, since gtest allows it only in functions returning void.
std::shared_ptr<ZEPWaveform> waveformOf(const char *className)
{
    auto waveform = ZEPWaveform::waveformWithClassName(QString::fromLatin1(className));
    EXPECT_TRUE(waveform) << className;
    return waveform;
}

// The array starts out at -9, a value no comparison expects, so an element that the getter leaves
// unwritten shows up as a mismatch and does not pass for a zero.
std::vector<float> positives(const ZEPWaveform &waveform, qint64 index, qint64 length)
{
    std::vector<float> values(std::size_t(length), -9.0f);
    waveform.getPositiveValues(values.data(), index, length);
    return values;
}

std::vector<float> negatives(const ZEPWaveform &waveform, qint64 index, qint64 length)
{
    std::vector<float> values(std::size_t(length), -9.0f);
    waveform.getNegativeValues(values.data(), index, length);
    return values;
}

} // namespace

TEST(ZEPWaveform, EveryClassHasItsEntrySizeAndName)
{
    const std::pair<const char *, quint64> classes[] = {
        {"ZEPLegacyWaveform", 4},
        {"ZQMaxWaveform", 4},
        {"ZQMeanWaveform", 4},
        {"ZQRMSWaveform", 4},
        {"ZEPMinMaxWaveform", 4},
        {"ZEPSmallMinMaxWaveform", 2},
        {"ZEPRectifiedWaveform", 2},
        {"ZEPMagnitudeWaveform", 2},
        {"ZEPMeanWaveform", 2},
        {"ZEPRMSWaveform", 2},
        {"ZEPSmallRectifiedWaveform", 1},
        {"ZEPSmallMagnitudeWaveform", 1},
        {"ZEPSmallMeanWaveform", 1},
        {"ZEPSmallRMSWaveform", 1},
    };
    // The expected count is an integer division, so bytes that do not fill an entry are not
    // counted: 10 bytes give 2 entries of four bytes, 5 of two and 10 of one.
    for (const auto &[name, size] : classes) {
        const auto waveform = waveformOf(name);
        ASSERT_TRUE(waveform);
        EXPECT_EQ(waveform->className(), QString::fromLatin1(name));
        EXPECT_EQ(waveform->entrySize(), size) << name;
        waveform->setLength(10);
        EXPECT_EQ(waveform->numberOfEntries(), 10 / size) << name; // a 10-byte table of 4-byte entries has 2
        EXPECT_EQ(waveform->description(), QStringLiteral("%1 (length = 10)").arg(QString::fromLatin1(name)));
    }
    // Only the classes of the family are made from a name.
    EXPECT_FALSE(ZEPWaveform::waveformWithClassName("ZEPWaveform"));
    EXPECT_FALSE(ZEPWaveform::waveformWithFileName("take.00.ZEPAudioFileReader", QByteArray(8, 'x')));
    // The class is taken from the end of the file name and the bytes become the table: 8 bytes at
    // 4 per entry make 2 entries.
    const auto loaded = ZEPWaveform::waveformWithFileName("take.01.ZEPMinMaxWaveform", QByteArray(8, '\0'));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->numberOfEntries(), 2u);
}

// Reads and writes are clipped to the table: zeros outside, drops outside.
TEST(ZEPWaveform, IndexedAccessStaysInsideTheTable)
{
    const auto waveform = waveformOf("ZEPLegacyWaveform");
    waveform->setNumberOfEntries(2);
    float stored[] = {0.25f, 0.5f};
    waveform->setPositiveValues(stored, 0, 2);
    // Five entries from index -2 cover -2 to 2. Entries 0 and 1 therefore land at positions 2 and
    // 3, and the three positions outside the table read as zero.
    EXPECT_EQ(positives(*waveform, -2, 5), (std::vector<float>{0, 0, 0.25f, 0.5f, 0}));
    EXPECT_EQ(negatives(*waveform, 1, 2), (std::vector<float>{-0.5f, 0}));
    EXPECT_EQ(positives(*waveform, 7, 3), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(positives(*waveform, -5, 3), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(positives(*waveform, 0, 0), (std::vector<float>{}));
    EXPECT_EQ(positives(*waveform, INT64_MIN, 2), (std::vector<float>{0, 0})); // no wrap in the index maths
    float far[] = {9.0f, 9.0f};
    waveform->setPositiveValues(far, 7, 2); // past the end: dropped
    // INT64_MIN + 1 plus INT64_MAX is 0, so the range stops just before entry 0. The length also
    // claims far more floats than the array has, so the range must be dropped before any of them
    // is read.
    waveform->setPositiveValues(far, INT64_MIN + 1, INT64_MAX); // ends before the start
    waveform->setPositiveValues(far, -1, 2); // only its second value lands
    EXPECT_EQ(positives(*waveform, 0, 2), (std::vector<float>{9.0f, 0.5f}));
    EXPECT_EQ(waveform->numberOfEntries(), 2u) << "a table never grows by writing";
}

// Integer formats clip, scale and round on storing, and leave the scaled
// values in the caller's array.
TEST(ZEPWaveform, IntegerFormatsClipAndScale)
{
    struct Case
    {
        const char *className;
        float stored;
        float readBack;
        float leftInArray;
    } cases[] = {
        {"ZEPMinMaxWaveform", 1.5f, 1.0f, 32767.0f},
        {"ZEPMinMaxWaveform", -0.5f, -16384.0f / 32767.0f, -16384.0f}, // -16383.5 rounds away from zero
        {"ZEPRectifiedWaveform", -2.0f, -1.0f, -32767.0f},
        {"ZEPSmallMinMaxWaveform", 0.25f, 32.0f / 127.0f, 32.0f},
        {"ZEPSmallRectifiedWaveform", 1.0f, 1.0f, 127.0f},
        {"ZEPMinMaxWaveform", NAN, 0.0f, 0.0f},
    };
    // Scaling is by 32767 for two-byte edges and 127 for one-byte ones: 0.25 * 127 = 31.75 is
    // stored as 32 and reads back as 32/127. Clipping comes first, so 1.5 gives 32767, and NaN is
    // stored as 0.
    for (const auto &c : cases) {
        const auto waveform = waveformOf(c.className);
        waveform->setNumberOfEntries(1);
        float values[] = {c.stored};
        waveform->setPositiveValues(values, 0, 1);
        EXPECT_EQ(values[0], c.leftInArray) << c.className << " " << c.stored;
        EXPECT_EQ(positives(*waveform, 0, 1)[0], c.readBack) << c.className << " " << c.stored;
    }
}

// Min-max formats keep both edges; the others store one and read the
// other as its exact negation, and ignore a stored negative value.
TEST(ZEPWaveform, NegativeValuesFollowTheFormat)
{
    for (const char *name : {"ZEPMinMaxWaveform", "ZEPSmallMinMaxWaveform"}) {
        const auto waveform = waveformOf(name);
        waveform->setNumberOfEntries(1);
        float top[] = {0.5f}, bottom[] = {-0.25f};
        waveform->setPositiveValues(top, 0, 1);
        waveform->setNegativeValues(bottom, 0, 1);
        // One tolerance serves both sizes. The coarser step is 1/127, about 0.0079, so rounding
        // can move a value by at most 0.004: 0.5 becomes 64/127, about 0.5039.
        EXPECT_NEAR(positives(*waveform, 0, 1)[0], 0.5f, 0.005f) << name;
        EXPECT_NEAR(negatives(*waveform, 0, 1)[0], -0.25f, 0.005f) << name;
    }
    for (const char *name :
         {"ZEPLegacyWaveform", "ZEPRectifiedWaveform", "ZEPMagnitudeWaveform", "ZEPSmallRectifiedWaveform"}) {
        const auto waveform = waveformOf(name);
        waveform->setNumberOfEntries(1);
        float top[] = {0.5f}, bottom[] = {-0.25f};
        waveform->setPositiveValues(top, 0, 1);
        // The raw bytes are compared because they reveal a write of any kind, including one too
        // small to be noticed in the values read back.
        const QByteArray before = waveform->table();
        waveform->setNegativeValues(bottom, 0, 1);
        EXPECT_EQ(waveform->table(), before) << name << ": a negative value is never stored";
        EXPECT_EQ(negatives(*waveform, 0, 1)[0], -positives(*waveform, 0, 1)[0]) << name;
    }
}

// The summaries of a block, per class, against values worked out by hand.
TEST(ZEPWaveform, SummariesOfEachRule)
{
    std::vector<float> halves(256);
    for (std::size_t i = 0; i < halves.size(); ++i)
        halves[i] = i % 2 ? -0.5f : 0.5f;
    // Worked through: the largest magnitude is 0.75, the mean magnitude (0.25 + 0.75 + 0.5 + 0) /
    // 4 = 0.375, and the squares sum to 0.0625 + 0.5625 + 0.25 = 0.875.
    const float mixed[] = {0.25f, -0.75f, 0.5f, 0.0f};
    struct Case
    {
        const char *className;
        const float *samples;
        quint64 count;
        float positive;
        float negative;
    } cases[] = {
        {"ZQRMSWaveform", halves.data(), 256, 0.5f, -0.5f},
        {"ZQMaxWaveform", mixed, 4, 0.75f, -0.75f},
        {"ZQMeanWaveform", mixed, 4, 0.375f, -0.375f},
        {"ZEPMagnitudeWaveform", mixed, 4, 0.75f, -0.75f},
        {"ZEPSmallMeanWaveform", mixed, 4, 0.375f, -0.375f},
        {"ZEPRMSWaveform", mixed, 4, std::sqrt(0.875f / 4), -std::sqrt(0.875f / 4)},
        {"ZEPMinMaxWaveform", mixed, 4, 0.5f, -0.75f},
        {"ZEPSmallMinMaxWaveform", mixed, 4, 0.5f, -0.75f},
        {"ZEPLegacyWaveform", mixed, 4, 0.0f, 0.0f},
        {"ZEPRectifiedWaveform", mixed, 4, 0.0f, 0.0f},
    };
    // The summaries come back before any rounding to the entry format. In ZEPSmallMeanWaveform
    // 0.375 would be stored as 48/127, about 0.378, which this comparison would reject.
    for (const auto &c : cases) {
        const auto waveform = waveformOf(c.className);
        EXPECT_FLOAT_EQ(waveform->positiveValueForBuffer(c.samples, c.count), c.positive) << c.className;
        EXPECT_FLOAT_EQ(waveform->negativeValueForBuffer(c.samples, c.count), c.negative) << c.className;
    }
}

// Blocks summarised in entries of 256 frames counted from the block's
// start: 600 frames give 3 entries of 256, 256 and 88 frames; 513 samples
// appended give 3, the last of one sample.
TEST(ZEPWaveform, BlocksBecomeOneEntryPer256Frames)
{
    std::vector<float> block(600, 0.1f);
    block[599] = -0.9f; // only in the third entry
    block[300] = 0.7f; // in the second
    const auto minMax = waveformOf("ZEPMinMaxWaveform");
    minMax->fillWithAnalysisOfBuffer(block.data(), block.size());
    ASSERT_EQ(minMax->numberOfEntries(), 3u);
    // The first entry sees only samples of 0.1, so its lower edge is 0.1 and not zero: the minimum
    // is taken over the samples alone.
    const std::vector<float> tops = positives(*minMax, 0, 3), bottoms = negatives(*minMax, 0, 3);
    EXPECT_NEAR(tops[1], 0.7f, 1e-4f);
    EXPECT_NEAR(bottoms[0], 0.1f, 1e-4f);
    EXPECT_NEAR(bottoms[2], -0.9f, 1e-4f);

    // Appending and swapping are reached through ZEPLegacyWaveform, so the cast also checks that
    // ZQMaxWaveform derives from it.
    auto legacy = std::dynamic_pointer_cast<ZEPLegacyWaveform>(waveformOf("ZQMaxWaveform"));
    ASSERT_TRUE(legacy);
    std::vector<float> samples(513, 0.25f);
    samples[512] = 0.875f;
    legacy->appendAnalysisOfBuffer(samples.data(), 0);
    EXPECT_EQ(legacy->numberOfEntries(), 0u);
    legacy->appendAnalysisOfBuffer(samples.data(), samples.size());
    EXPECT_EQ(positives(*legacy, 0, 3), (std::vector<float>{0.25f, 0.25f, 0.875f}));
    // Tables of the other byte order are turned round once recognised.
    legacy->swap();
    // The bytes of 0.25f, 3E 80 00 00, turned round make a tiny number close to zero. A second
    // swap restores the value exactly.
    EXPECT_NE(positives(*legacy, 0, 1)[0], 0.25f);
    legacy->swap();
    EXPECT_EQ(positives(*legacy, 0, 1)[0], 0.25f);
}

TEST(ZEPWaveform, FuzzTargetSurvivesDeterministicInput)
{
    // Lengths are passed explicitly because the seeds contain zero bytes: the first one begins
    // with such a byte and would be empty if read as a C string.
    const QList<QByteArray> seeds = {QByteArray("\x00\x01\x02\x03\x04\x05\x06\x07\x08", 9),
                                     QByteArray("\x05\xff\x7f\x00\x80", 5), QByteArray(1, '\x0d')};
    // Nothing is compared here; the test passes when the target returns from every input without
    // crashing.
    FuzzInputs::run(seeds, 3000, 20261215, ZEPWaveformFuzzOneInput);
}
