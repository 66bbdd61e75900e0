/*
 * Checks the picture a spectrogram trace builds from audio: its size, when columns are written or
 * cleared, which row lights up, and how settings survive storing. The fixture puts one trace into
 * a meter, because the picture depends on both: width and speed are set on the meter, resolution
 * and interpolation on the trace. Audio goes in through feed, and copyBitmap hands out the pixels
 * as four 16-bit values each, row after row. The grey gradient makes those values readable as
 * levels.
 */
#include "meters/measure/SpectrumBandGrid.h"
#include "meters/settings/Gradient.h"
#include "meters/settings/GradientStop.h"
#include "meters/spectrum/SpectrumFamilyFixture.h"
#include "meters/spectrum/spectrogram/SpectrogramMeter.h"
#include "meters/spectrum/spectrogram/SpectrogramMeterTrace.h"
#include "support/SoxTestSupport.h"
#include "support/TestTool.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

class SpectrogramTest : public SpectrumFamilyFixture
{
protected:
    void SetUp() override
    {
        SpectrumFamilyFixture::SetUp();
        meter = Meter::make<SpectrogramMeter>();
        ASSERT_TRUE(meter);
        meter->insertObject(trace, 0);
    }

    // Black at silence to white at full scale: brightness follows the level.
    static std::shared_ptr<Gradient> greyScale()
    {
        // Alpha is 1 even at level 0, so a written column differs from a blank one in its alpha
        // even where it is silent. Red, green and blue are equal, so reading any one of them gives
        // the level.
        auto gradient = Gradient::gradient();
        for (double level : {0.0, 1.0}) {
            auto stop = GradientStop::gradientStop();
            stop->setLevel(level);
            stop->setRed(level);
            stop->setGreen(level);
            stop->setBlue(level);
            stop->setAlpha(1);
            stop->setBlend(true);
            gradient->addStopsObject(stop);
        }
        return gradient;
    }

    std::shared_ptr<SpectrogramMeter> meter;
    std::shared_ptr<SpectrogramMeterTrace> trace = std::make_shared<SpectrogramMeterTrace>();
};

} // namespace

// Columns from the width, the speed and N; rows from the grid.
TEST_F(SpectrogramTest, PictureSizeFollowsWidthSpeedAndGrid)
{
    prepare(*trace);
    // At resolution 11 a transform takes 2048 samples. Speed 0 gives 512 samples a point, so a
    // column is 4 points wide: 640 / 4 = 160 columns, and 641 / 4 = 160.25 rounds up to 161. Speed
    // -40 gives 640 * 64 = 40960 columns, or 131072 samples a point. Interpolation 0 has one row
    // per bin, 2048 / 2 = 1024. Width 0 leaves no columns but keeps the rows.
    struct Case
    {
        double width, speed;
        qint64 resolution, interpolation;
        QSize size;
    } cases[] = {
        {640, 0, 11, 12, {160, 174}}, {640, 1, 11, 12, {80, 174}},  {640, -1, 11, 12, {640, 174}},
        {641, 0, 11, 12, {161, 174}}, {640, 0, 11, 0, {160, 1024}}, {640, 0, 11, 31, {160, 31}},
        {0, 0, 11, 12, {0, 174}},     {640, 9.5, 11, 12, {1, 174}}, {640, -40, 11, 12, {40960, 174}},
    };
    // Meter and trace are shared by all the cases, so each one sets all four values and nothing
    // carries over from the case before.
    for (const Case &c : cases) {
        meter->setWidth(c.width);
        meter->setSpeed(c.speed);
        trace->setResolution(c.resolution);
        trace->setInterpolation(c.interpolation);
        EXPECT_EQ(trace->bitmapSize(), c.size) << c.width << " " << c.speed << " " << c.resolution;
    }
    meter->setSpeed(-4);
    trace->setResolution(1);
    trace->setInterpolation(0);
    meter->setWidth(1e9);
    const QSize held = trace->bitmapSize();
    // A pixel takes 8 bytes, four channels of 16 bits. The sides are widened to 64 bits before
    // multiplying so the product cannot overflow an int.
    EXPECT_LE(quint64(held.width()) * quint64(held.height()) * 8, SpectrogramMeterTrace::maximumBitmapBytes);
    feed(*trace, sine(1000, 4096)); // a picture at its largest still takes columns
}

// A block of 3.5 N writes three columns and keeps half an N; a new
// setting of the picture starts it blank, other settings do not.
TEST_F(SpectrogramTest, ColumnsArriveOnePerTransformAndSettingsClearThePicture)
{
    meter->setWidth(64);
    prepare(*trace);
    trace->setGradient(greyScale());
    const QSize size = trace->bitmapSize();
    ASSERT_EQ(size, QSize(16, 174));
    // Counts the columns with a non-zero alpha in at least one row; the break keeps a column from
    // being counted once per row.
    const auto litColumns = [&] {
        std::vector<quint16> pixels;
        const QSize s = trace->copyBitmap(pixels);
        int lit = 0;
        for (int x = 0; x < s.width(); ++x)
            for (int y = 0; y < s.height(); ++y)
                if (pixels[std::size_t((y * s.width() + x) * 4 + 3)] != 0) {
                    ++lit;
                    break;
                }
        return lit;
    };
    // 7168 samples make three whole transforms of 2048, and the 1024 left over must not light a
    // fourth column.
    feed(*trace, sine(1000, 2048 * 3 + 1024));
    EXPECT_EQ(litColumns(), 3);
    trace->setGain(-6);
    trace->setWeighting("white");
    EXPECT_EQ(litColumns(), 3) << "gain and weighting keep the picture";
    trace->clearUnderTracesLock();
    EXPECT_EQ(litColumns(), 0);
    EXPECT_EQ(trace->bitmapSize(), size) << "clear keeps the size";
    // Lights columns again after the clear, so that the zero below is the work of setSpeed and not
    // of the earlier clear.
    feed(*trace, sine(1000, 2048 * 2));
    meter->setSpeed(0);
    EXPECT_EQ(litColumns(), 0) << "a new speed starts blank";
    EXPECT_DOUBLE_EQ(trace->pointsPerColumn(), 4.0) << "2048 samples at 512 a point";
}

// A sox sweep: the brightest row of every column follows the sweep's
// frequency at that column's time within one band.
TEST_F(SpectrogramTest, TheBrightestRowFollowsASoxSweep)
{
    const QString file = folder.filePath("sweep.wav");
    QProcess sox;
    TestTool::start(sox, "/usr/bin/sox",
                    {"-n", "-r", "48000", "-e", "floating-point", "-b", "32", file, "synth", "4", "sine", "200:12000",
                     "vol", "0.5"});
    // Finishing says nothing about success, as a failed run finishes too; the sample count below
    // catches a missing or short sweep.
    ASSERT_TRUE(sox.waitForFinished(60000));
    const std::vector<float> sweep = soxtest::soxSamples(file);
    ASSERT_EQ(sweep.size(), 48000u * 4);
    meter->setWidth(640);
    meter->setSpeed(-1); // 2048 samples a point: one column per point
    prepare(*trace);
    trace->setGradient(greyScale());
    feed(*trace, sweep);
    std::vector<quint16> pixels;
    const QSize size = trace->copyBitmap(pixels);
    ASSERT_EQ(size, QSize(640, 174));
    const quint64 columns = sweep.size() / 2048; // 93 transforms; the newest at the right
    int checked = 0;
    for (quint64 i = 0; i < columns; ++i) {
        // The newest column is at the right edge and older ones lie to its left: column 92 is at x
        // = 639 and column 0 at x = 547.
        const int x = size.width() - 1 - int(columns - 1 - i);
        // Finds the row with the highest red value, which stands for the level under the grey
        // gradient. On a tie the lower row number wins, because only a strictly greater value
        // replaces it.
        int brightest = 0;
        for (int y = 1; y < size.height(); ++y)
            if (pixels[std::size_t((y * size.width() + x) * 4)]
                > pixels[std::size_t((brightest * size.width() + x) * 4)])
                brightest = y;
        // Takes the middle of the transform's block as its time. At 48 kHz column 0 is at 1024 /
        // 48000 = 0.0213 s, where the linear sweep has reached about 263 Hz.
        const double seconds = (double(i) + 0.5) * 2048 / rate;
        const double frequency = 200 + (12000.0 - 200) * seconds / 4;
        const auto band = SpectrumBandGrid::band(12, quint64(brightest), rate);
        // Bands are evenly spaced in octaves, so the centre is the geometric mean of the edges.
        // The log2 ratio times 12 is then the distance in bands, and 1.0 allows one band either
        // way.
        const double centre = std::sqrt(double(band.start) * double(band.end));
        EXPECT_NEAR(std::log2(frequency / centre) * 12, 0.0, 1.0)
            << "column " << i << ": " << frequency << " Hz in row " << brightest;
        ++checked;
    }
    // 192000 / 2048 is 93.75, so 93 columns are expected; the count also shows that the loop above
    // did run.
    EXPECT_EQ(checked, 93);
}

TEST_F(SpectrogramTest, StoredKeys)
{
    SpectrogramMeterTrace original;
    original.setResolution(12);
    original.setInterpolation(24);
    original.setWindowType("hanning");
    original.setGain(3);
    SpectrogramMeterTrace copy;
    // A round trip through the stored map: comparing whole maps covers every stored key, including
    // those left at their defaults.
    copy.setProperties(original.properties());
    EXPECT_EQ(copy.properties(), original.properties());
    EXPECT_EQ(original.properties().value("gradient"), "excitement");
    // Stored values that need converting or limiting. Gain is stored as a linear factor but read
    // in decibels: 20 * log10(0.5) = -6.0206. Combine is stored as a number and read as a name,
    // with 7 giving "sum". An unknown gradient name leaves no gradient, and a resolution of 99 is
    // held at 16.
    struct Case
    {
        const char *what;
        QVariantMap properties;
        std::function<bool(const SpectrogramMeterTrace &)> holds;
    } cases[] = {
        {"Combine 2", {{"Combine", 2}}, [](auto &t) { return t.combine() == "difference"; }},
        {"Combine 7", {{"Combine", 7}}, [](auto &t) { return t.combine() == "sum"; }},
        {"Gain 0.5", {{"Gain", 0.5}}, [](auto &t) { return std::abs(t.gain() + 6.0206) < 1e-3; }},
        {"unknown gradient", {{"gradient", "nowhere"}}, [](auto &t) { return !t.gradient(); }},
        {"resolution 99 held", {{"resolution", 99}}, [](auto &t) { return t.resolution() == 16u; }},
    };
    for (const Case &c : cases) {
        // A fresh trace for each case, so that only the keys of that case differ from the
        // defaults.
        SpectrogramMeterTrace stored;
        stored.setProperties(c.properties);
        EXPECT_TRUE(c.holds(stored)) << c.what;
    }
}
