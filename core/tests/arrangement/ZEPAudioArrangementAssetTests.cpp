#include "arrangement/ArrangementFixtures.h"

#include "arrangement/ZEPAudioArrangementDataAsset.h"
#include "arrangement/ZEPAudioArrangementFileAsset.h"
#include "support/FuzzInputs.h"

#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

int ZEPAudioArrangementFileAssetFuzzOneInput(const std::uint8_t *data, std::size_t size);

namespace {

std::shared_ptr<ZEPAudioArrangementFileAsset> fileAsset(const QString &path, double rate, quint64 bits,
                                                        bool floatingPoint = false, bool bigEndian = false)
{
    auto asset = std::make_shared<ZEPAudioArrangementFileAsset>();
    asset->setKey(QFileInfo(path).fileName());
    asset->setURL(QUrl::fromLocalFile(path));
    asset->setSampleRate(rate);
    asset->setBitDepth(bits);
    asset->setFloatingPoint(floatingPoint);
    asset->setEndian(bigEndian ? ZEPAudioArrangementFileAsset::BigEndian : 1);
    return asset;
}

// 0.001, 0.002 ...: frame f holds (f + 1) / 1000.
std::vector<float> ramp(int frames)
{
    std::vector<float> samples(static_cast<std::size_t>(frames));
    for (std::size_t f = 0; f < samples.size(); ++f)
        samples[f] = float(f + 1) / 1000.0f;
    return samples;
}

} // namespace

// Every layout a file asset reads, against the samples Python's struct wrote
// (integers / 2^(bits-1), floats as 32-bit floats), read whole and in part.
TEST(ZEPAudioArrangementFileAsset, ReadsEveryLayoutAsPythonWroteIt)
{
    struct Layout
    {
        int bits;
        bool floatingPoint;
        bool bigEndian;
    };
    const Layout layouts[] = {{8, false, false}, {16, false, false}, {16, false, true}, {24, false, false},
                              {24, false, true}, {32, false, false}, {32, false, true}, {32, true, false},
                              {32, true, true},  {64, true, false},  {64, true, true}};
    ArrangementFolder folder;
    for (const Layout &layout : layouts) {
        SCOPED_TRACE(testing::Message() << layout.bits << (layout.floatingPoint ? " float" : " int")
                                        << (layout.bigEndian ? " big" : " little"));
        const QString name =
            QStringLiteral("take%1%2%3").arg(layout.bits).arg(layout.floatingPoint).arg(layout.bigEndian);
        const std::vector<float> expected =
            folder.writeSamples(name, layout.bits, layout.floatingPoint, layout.bigEndian, 100);
        ASSERT_EQ(expected.size(), 100u);
        auto asset = fileAsset(folder.path(name), 1000.0, quint64(layout.bits), layout.floatingPoint, layout.bigEndian);
        ASSERT_TRUE(asset->hasConverter());
        EXPECT_DOUBLE_EQ(asset->length(), 0.1);

        std::vector<float> whole(100, untouched);
        ZEPErrorRef error;
        ASSERT_TRUE(asset->getAudio(whole, {0.0, 0.1}, &error)) << (error ? error->description().toStdString() : "");
        EXPECT_EQ(whole, expected);

        std::vector<float> part(10, untouched);
        ASSERT_TRUE(asset->getAudio(part, {0.035, 0.01}));
        EXPECT_EQ(part, std::vector<float>(expected.begin() + 35, expected.begin() + 45));
    }
}

// Where a request outside the asset writes, on a 16-bit file of 100 bytes
// (50 frames) at 1000 Hz: the inside part only, zeros for a request wholly
// after the end, never beyond the buffer handed in.
TEST(ZEPAudioArrangementFileAsset, RequestsOutsideTheAssetWriteOnlyTheInsidePart)
{
    ArrangementFolder folder;
    const std::vector<float> samples = folder.writeSamples("take", 16, false, false, 50);
    auto asset = fileAsset(folder.path("take"), 1000.0, 16);
    EXPECT_EQ(asset->numberOfFrames(), 50u);
    EXPECT_DOUBLE_EQ(asset->length(), 0.05);

    struct Case
    {
        const char *name;
        _NSDoubleRange range;
        std::size_t bufferFrames;
        qint64 firstWritten; // buffer frame of asset frame `firstAssetFrame`
        int firstAssetFrame;
        int written; // -1: that many zeros instead (see `zeros`)
        int zeros;
    };
    const Case cases[] = {
        {"before the start", {-0.01, 0.02}, 20, 10, 0, 10, 0},
        {"over the end", {0.04, 0.02}, 20, 0, 40, 10, 0},
        {"wholly after the end", {0.06, 0.02}, 20, 0, 0, -1, 20},
        {"ending at the first frame", {-0.02, 0.02}, 20, 0, 0, 0, 0},
        {"starting at the end", {0.05, 0.02}, 20, 0, 0, 0, 0},
        {"longer than the buffer", {0.0, 0.03}, 8, 0, 0, 8, 0},
        {"longer than the buffer, before the start", {-0.005, 0.03}, 8, 5, 0, 3, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> backing(40, untouched);
        ASSERT_TRUE(asset->getAudio(std::span<float>(backing).first(c.bufferFrames), c.range));
        std::vector<float> expected(40, untouched);
        if (c.written < 0)
            std::fill_n(expected.begin(), c.zeros, 0.0f);
        for (int i = 0; i < c.written; ++i)
            expected[std::size_t(c.firstWritten + i)] = samples[std::size_t(c.firstAssetFrame + i)];
        EXPECT_EQ(backing, expected);
    }
}

// The render thread's read gives the same samples through the scratch it
// is handed, and no more frames than the scratch holds.
TEST(ZEPAudioArrangementFileAsset, RenderReadsThroughTheScratchItIsHanded)
{
    ArrangementFolder folder;
    const std::vector<float> samples = folder.writeSamples("take", 24, false, true, 64);
    auto asset = fileAsset(folder.path("take"), 1000.0, 24, false, true);
    std::vector<std::byte> scratch(32 * ZEPAudioArrangementAsset::MaximumBytesPerFrame);
    std::vector<float> block(32, untouched);
    ASSERT_TRUE(asset->renderAudio(block, {0.016, 0.032}, scratch));
    EXPECT_EQ(block, std::vector<float>(samples.begin() + 16, samples.begin() + 48));

    std::vector<float> shortScratch(32, untouched);
    ASSERT_TRUE(asset->renderAudio(shortScratch, {0.0, 0.032}, std::span<std::byte>(scratch).first(10 * 3)));
    std::vector<float> expected(32, untouched);
    std::copy_n(samples.begin(), 10, expected.begin());
    EXPECT_EQ(shortScratch, expected);
}

// Layouts outside 8/16/24/32-bit integers and 32/64-bit floats, and rates
// that are no rate, leave no converter: reads fail with NoConverter, the
// buffer is left alone, and nothing divides by a frame of no bytes.
TEST(ZEPAudioArrangementFileAsset, UnreadableLayoutsFailEveryRead)
{
    ArrangementFolder folder;
    folder.writeSamples("take", 16, false, false, 50);
    struct Case
    {
        double rate;
        quint64 bits;
        bool floatingPoint;
    };
    const Case cases[] = {{1000, 0, false},
                          {1000, 4, false},
                          {1000, 12, false},
                          {1000, 64, false},
                          {1000, 16, true},
                          {1000, 8, true},
                          {0, 16, false},
                          {-1000, 16, false},
                          {std::numeric_limits<double>::quiet_NaN(), 16, false},
                          {std::numeric_limits<double>::infinity(), 16, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.bits << (c.floatingPoint ? " float" : " int"));
        auto asset = fileAsset(folder.path("take"), c.rate, c.bits, c.floatingPoint);
        EXPECT_FALSE(asset->hasConverter());
        std::vector<float> buffer(10, untouched);
        ZEPErrorRef error;
        EXPECT_FALSE(asset->getAudio(buffer, {0.0, 0.01}, &error));
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->isKindOf<ZEPAudioArrangementAssetError>());
        EXPECT_EQ(error->code(), ZEPAudioArrangementAssetError::NoConverter);
        EXPECT_EQ(buffer, std::vector<float>(10, untouched));
        EXPECT_TRUE(std::isfinite(asset->length()));
    }

    // A later setter that makes the layout readable brings the reads back.
    auto asset = fileAsset(folder.path("take"), 1000.0, 0);
    asset->setBitDepth(16);
    std::vector<float> buffer(10, untouched);
    EXPECT_TRUE(asset->getAudio(buffer, {0.0, 0.01}));
}

// A file that cannot be opened: no length, and reads fail with the file error.
TEST(ZEPAudioArrangementFileAsset, MissingFileFailsReads)
{
    ArrangementFolder folder;
    auto asset = fileAsset(folder.path("gone"), 1000.0, 16);
    EXPECT_EQ(asset->length(), 0.0);
    std::vector<float> buffer(10, untouched);
    ZEPErrorRef error;
    EXPECT_FALSE(asset->getAudio(std::span<float>(buffer), {-0.005, 0.01}, &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isKindOf<ZEPFileError>());
}

// A headerless file cut inside its last sample (24-bit: two bytes of the
// 51st frame) holds 50 frames: a read over the end writes those and leaves
// the rest of the buffer alone, never reading the partial frame.
TEST(ZEPAudioArrangementFileAsset, FileCutInsideASampleEndsAtItsLastWholeFrame)
{
    ArrangementFolder folder;
    const std::vector<float> samples = folder.writeSamples("take", 24, false, false, 50);
    QFile file(folder.path("take"));
    ASSERT_TRUE(file.open(QIODevice::Append));
    ASSERT_EQ(file.write("\x7f\x7f", 2), 2);
    file.close();
    auto asset = fileAsset(folder.path("take"), 1000.0, 24);
    EXPECT_EQ(asset->numberOfFrames(), 50u);
    std::vector<float> buffer(20, untouched);
    ASSERT_TRUE(asset->getAudio(std::span<float>(buffer), {0.04, 0.02}));
    std::vector<float> expected(samples.begin() + 40, samples.end());
    expected.resize(20, untouched);
    EXPECT_EQ(buffer, expected);
}

// Memory audio: 4000 bytes at 1000 Hz are one second; reads place frames as
// file reads do.
TEST(ZEPAudioArrangementDataAsset, ReadsPlaceFramesAsFileReadsDo)
{
    ZEPAudioArrangementDataAsset asset;
    asset.setSampleRate(1000.0);
    asset.setData(floatBytes(ramp(1000)));
    EXPECT_DOUBLE_EQ(asset.length(), 1.0);

    std::vector<float> buffer(20, untouched);
    ASSERT_TRUE(asset.getAudio(buffer, {-0.01, 0.02}));
    std::vector<float> expected(20, untouched);
    for (int i = 0; i < 10; ++i)
        expected[std::size_t(10 + i)] = float(i + 1) / 1000.0f;
    EXPECT_EQ(buffer, expected);

    std::vector<float> after(20, untouched);
    ASSERT_TRUE(asset.getAudio(after, {1.5, 0.02}));
    EXPECT_EQ(after, std::vector<float>(20, 0.0f));

    // A request at a higher rate than the buffer was sized for stops at
    // the buffer's end.
    std::vector<float> backing(30, untouched);
    ASSERT_TRUE(asset.getAudio(std::span<float>(backing).first(10), {0.0, 0.02}));
    EXPECT_EQ(backing[9], 0.01f);
    EXPECT_EQ(backing[10], untouched);

    std::array<std::byte, 8> noScratch{};
    std::vector<float> block(4, untouched);
    ASSERT_TRUE(asset.renderAudio(block, {0.998, 0.004}, noScratch));
    EXPECT_EQ(block, (std::vector<float>{0.999f, 1.0f, untouched, untouched}));
}

TEST(ZEPAudioArrangementFileAsset, FuzzTargetSurvivesDeterministicInput)
{
    QByteArray int16 = QByteArray::fromHex("1000fbff1e");
    QByteArray float64 = QByteArray::fromHex("c0010000ff");
    for (int i = 0; i < 40; ++i) {
        const qint16 sample = qint16(i * 1000 - 20000);
        int16.append(reinterpret_cast<const char *>(&sample), 2);
        const double value = i / 40.0;
        float64.append(reinterpret_cast<const char *>(&value), 8);
    }
    FuzzInputs::run({int16, float64}, 3000, 20261215, ZEPAudioArrangementFileAssetFuzzOneInput);
}
