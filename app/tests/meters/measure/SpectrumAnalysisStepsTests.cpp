/*
 * Checks the steps that turn audio samples into spectrum bands. The accumulator cuts blocks into
 * overlapping runs of N samples, the transform windows a run and gives its magnitudes, the band
 * value reads those between two edges, and the averaging takes the mean over successive spectra.
 * Most expectations are worked out by hand; the noise test has a Python script compute its
 * reference, and the layout and gathering tests demand that two routes to one result agree
 * exactly. A band value reads from its transform, so each test transforms samples before it reads
 * bands.
 */
#include "meters/measure/SpectrumAccumulator.h"
#include "meters/measure/SpectrumAveraging.h"
#include "meters/measure/SpectrumBandGrid.h"
#include "meters/measure/SpectrumBandLayout.h"
#include "meters/measure/SpectrumBandValue.h"
#include "meters/measure/SpectrumTransform.h"
#include "support/TestTool.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr double stepsPi = std::numbers::pi;

// Window names as SpectrumTransform::create takes them. The full-scale sine test creates a
// transform for each, so a name that create does not accept stops that test.
const QStringList allWindows{"rectangular",     "hanning",         "hamming",  "gaussian", "bartlett",
                             "triangular",      "bartlettHanning", "blackman", "nuttall",  "blackmanHarris",
                             "blackmanNuttall", "flatTop",         "bohman"};

// The phase of 0.3 rad keeps the sine from starting at zero: at amplitude 1 the first sample is
// sin 0.3, about 0.296. The expected levels therefore cannot rest on a run that begins at a zero
// crossing.
std::vector<float> sineSamples(quint64 count, double frequency, double rate, double amplitude = 1.0)
{
    std::vector<float> samples(count);
    for (quint64 i = 0; i < count; ++i)
        samples[i] = float(amplitude * std::sin(2 * stepsPi * frequency * double(i) / rate + 0.3));
    return samples;
}

// Amplitude 1 is 0 dB and 0.5 about -6.02 dB. A value of 0 gives minus infinity, so a band that
// wrongly reads nothing fails a comparison with 0 dB.
double decibels(float value)
{
    return 20 * std::log10(double(value));
}

// The band of the grid that holds the frequency.
quint64 bandHolding(unsigned grid, double frequency, quint64 n, double rate)
{
    const quint64 count = SpectrumBandGrid::bandCount(grid, n, rate);
    for (quint64 k = 0; k < count; ++k) {
        // The start belongs to the band and the end does not, so a frequency on an edge shared by
        // two bands is found in the upper one.
        const SpectrumBandGrid::Band band = SpectrumBandGrid::band(grid, k, rate);
        if (double(band.start) <= frequency && frequency < double(band.end))
            return k;
    }
    // One past the last index means that no band holds the frequency; callers must pass a
    // frequency the grid covers, as this is no valid band.
    return count;
}

} // namespace

// Band counts and edges of every grid kind, at the two usual rates.
TEST(SpectrumBandGrid, CountsAndEdgesOfEachGrid)
{
    // The counts for grids 3, 12 and 24 match the octaves from about 1.022 Hz to half the rate,
    // times the bands per octave, rounded to nearest. At 48 kHz that is 14.52 octaves: 43.6, 174.2
    // and 348.5 give 44, 174 and 348. Grids 15, 25 and 31 expect as many bands as their number,
    // and grid 0 one per bin, N / 2. Rates of 0, below 0 or too low for a band expect no bands.
    struct Case
    {
        unsigned grid;
        quint64 n;
        double rate;
        quint64 bands;
    } cases[] = {
        {12, 8192, 48000, 174}, {3, 8192, 48000, 44},     {24, 8192, 48000, 348}, {12, 8192, 44100, 173},
        {3, 8192, 44100, 43},   {24, 8192, 44100, 346},   {15, 8192, 48000, 15},  {25, 1024, 96000, 25},
        {31, 65536, 44100, 31}, {0, 65536, 48000, 32768}, {0, 2, 48000, 1},       {12, 8192, 0, 0},
        {12, 8192, -48000, 0},  {12, 8192, 1.0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SpectrumBandGrid::bandCount(c.grid, c.n, c.rate), c.bands) << c.grid << " at " << c.rate;

    // Grid 31 has edges in hertz that do not follow from a ratio, so both ends of its table are
    // checked: the first band starts at 10 Hz and the last stops at 22 kHz, short of half the
    // rate.
    const SpectrumBandGrid::Band first31 = SpectrumBandGrid::band(31, 0, 48000);
    EXPECT_FLOAT_EQ(first31.start, 10.0f);
    EXPECT_FLOAT_EQ(first31.end, 22.5f);
    const SpectrumBandGrid::Band last31 = SpectrumBandGrid::band(31, 30, 48000);
    EXPECT_FLOAT_EQ(last31.start, 18000.0f);
    EXPECT_FLOAT_EQ(last31.end, 22000.0f);
    // 12 per octave: edges on the equal-tempered notes of A = 440 Hz.
    const SpectrumBandGrid::Band a4 = SpectrumBandGrid::band(12, 105, 48000);
    // Band 105 starts 105 / 12 = 8.75 octaves above 1.02197 Hz: 1.02197 x 430.54 is 440 Hz.
    EXPECT_NEAR(a4.start, 440.0, 0.05);
    EXPECT_NEAR(a4.end, 440.0 * std::pow(2.0, 1.0 / 12), 0.05);
    // The grid's ratio is 2^(1/96) in single precision: 1e-4 off at the top.
    EXPECT_NEAR(SpectrumBandGrid::band(12, 173, 48000).end, 1.0219748644554634 * std::pow(2.0, 174.0 / 12), 2.5);
    // Band 172 is the last of 173 at this rate. By ratio alone it would end near 22351 Hz, so the
    // end must be cut to 22050 Hz.
    EXPECT_FLOAT_EQ(SpectrumBandGrid::band(12, 172, 44100).end, 22050.0f) << "no band ends beyond half the rate";
}

// A full-scale sine reads 0 dB in the band that holds it, whatever the
// window and the grid ("pink" sums the energy): in a band, from the
// middle of the band; on the raw-bin grid, centred on its bin.
TEST(SpectrumBandValue, AFullScaleSineReadsZeroDecibelsInItsBandForEveryWindowAndGrid)
{
    constexpr double rate = 48000;
    // The transform takes the power of two and the grid takes N itself, so these two must change
    // together: 2^13 = 8192. A bin is then 48000 / 8192 = 5.86 Hz wide.
    constexpr unsigned resolution = 13;
    constexpr quint64 n = 8192;
    // Sized for the raw-bin grid, the only one filled whole in this test: 4096 values, one per
    // bin.
    std::vector<float> bands(SpectrumBandGrid::bandCount(0, n, rate));
    for (const QString &window : allWindows) {
        const auto transform = SpectrumTransform::create(resolution, window);
        ASSERT_TRUE(transform);
        for (double frequency : {1000.0, 4000.0, 10000.0}) {
            for (unsigned grid : {12u, 3u, 31u, 15u, 25u}) {
                // The listed frequency only picks the band. The sine itself goes to the band's
                // middle, so that its main lobe is not cut by an edge: the 12-per-octave band
                // around 1 kHz is only about 59 Hz, or ten bins, wide.
                const quint64 k = bandHolding(grid, frequency, n, rate);
                const SpectrumBandGrid::Band band = SpectrumBandGrid::band(grid, k, rate);
                const double middle = (double(band.start) + double(band.end)) / 2;
                transform->transform(sineSamples(n, middle, rate).data());
                const SpectrumBandValue values(*transform, rate, true);
                // The rectangular window's slow side lobes leave up to 4 % of
                // the energy beyond a band of ten bins.
                const double tolerance = window == QLatin1String("rectangular") ? 0.25 : 0.1;
                EXPECT_NEAR(decibels(values.valueBetween(band.start, band.end)), 0.0, tolerance)
                    << window.toStdString() << " grid " << grid << " at " << middle << " Hz";
            }
            // Moves the sine onto a whole bin: 1000 Hz falls at bin 170.67, which truncates to
            // 170, so the sine is made at 996.09 Hz. Between two bins the peak would read lower,
            // by an amount that depends on the window.
            const quint64 bin = quint64(frequency * double(n) / rate);
            transform->transform(sineSamples(n, double(bin) * rate / double(n), rate).data());
            SpectrumBandGrid::fillBands(SpectrumBandValue(*transform, rate, true), 0, rate, bands.data(), bands.size());
            EXPECT_NEAR(decibels(bands[bin]), 0.0, 0.01) << window.toStdString() << " raw bin " << bin;
        }
        // A constant reads its value in bin 0: the DC term is not doubled.
        transform->transform(std::vector<float>(n, 0.5f).data());
        EXPECT_NEAR(SpectrumBandValue(*transform, rate, false).binValue(0), 0.5, 1e-4) << window.toStdString();
    }
}

// Band values of noise against numpy's FFT and the band rule computed in
// double precision, for each grid and both weightings.
TEST(SpectrumBandValue, NoiseBandsMatchNumpysReference)
{
    constexpr double rate = 48000;
    constexpr quint64 n = 8192;
    // The fixed seed repeats the same noise on each run. The reference is computed from these very
    // samples, so no expected value depends on how the library draws them.
    std::mt19937 generator(27);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> samples(n);
    for (float &sample : samples)
        sample = uniform(generator);
    const auto transform = SpectrumTransform::create(13, QStringLiteral("blackman"));
    ASSERT_TRUE(transform);
    transform->transform(samples.data());
    for (unsigned grid : {12u, 3u, 31u, 15u, 25u}) {
        for (bool pink : {true, false}) {
            SCOPED_TRACE(testing::Message() << "grid " << grid << (pink ? " pink" : " white"));
            const quint64 count = SpectrumBandGrid::bandCount(grid, n, rate);
            std::vector<float> bands(count);
            SpectrumBandGrid::fillBands(SpectrumBandValue(*transform, rate, pink), grid, rate, bands.data(), count);
            // The edges go to the script as the grid gives them, widened from float to double
            // without loss. The comparison thus covers the band rule and the transform, while the
            // edges themselves are checked by the grid's own test.
            QJsonArray edges;
            QJsonArray sampleArray;
            for (quint64 k = 0; k < count; ++k) {
                const SpectrumBandGrid::Band band = SpectrumBandGrid::band(grid, k, rate);
                edges.append(QJsonArray{double(band.start), double(band.end)});
            }
            for (float sample : samples)
                sampleArray.append(double(sample));
            const QJsonObject input{{"samples", sampleArray}, {"edges", edges}, {"rate", rate}, {"pink", pink}};
            // Bin k spans k * e - h to k * e + h, and the bins at a band's ends count by the share
            // inside it. With e = 5.859, a band from 1000 Hz starts in bin 171, which reaches
            // 1004.88 Hz, so fa is 4.88 / 5.859 = 0.83. Pink takes the root of the summed squares;
            // dividing by sqrt(n * sum of w squared) makes a sine of amplitude A read A. White
            // takes the weighted mean magnitude over the window's sum. A band inside one bin reads
            // that bin either way.
            const QByteArray output = TestTool::python(QStringLiteral(R"(
import json, sys
import numpy as np
d = json.load(sys.stdin)
x = np.array(d["samples"], dtype=np.float64)
n = len(x)
i = np.arange(n)
w = 0.42 - 0.5 * np.cos(2 * np.pi * i / n) + 0.08 * np.cos(4 * np.pi * i / n)
y = np.fft.rfft(x * w)
m = 2 * np.abs(y[:n // 2])
m[0] = abs(y[0].real)
coherent, energy = w.sum(), np.sqrt(n * (w * w).sum())
e = d["rate"] / n
h = e / 2
last = n // 2 - 1
out = []
for s, t in d["edges"]:
    if s >= d["rate"] / 2 or t <= s:
        out.append(0.0); continue
    a = min(max(int((s + h) / e), 0), last)
    braw = int((t + h) / e)
    b = min(max(braw, 0), last)
    if a == b:
        v = m[a] / coherent
    elif d["pink"] and t - s < e:
        # narrower than a bin: the bin its centre lies in
        v = m[min(max(int((s + (t - s) / 2 + h) / e), a), b)] / coherent
    else:
        fa = min(max((a * e + h - s) / e, 0), 1)
        fb = 1.0 if braw > last else min(max((t - (b * e - h)) / e, 0), 1)
        if d["pink"]:
            v = np.sqrt(fa * m[a] ** 2 + fb * m[b] ** 2 + (m[a + 1:b] ** 2).sum()) / energy
        else:
            v = (fa * m[a] + fb * m[b] + m[a + 1:b].sum()) / ((b - a - 1) + fa + fb) / coherent
    out.append(float(v))
print(json.dumps(out))
)"),
                                                       QJsonDocument(input).toJson(QJsonDocument::Compact));
            const QJsonArray expected = QJsonDocument::fromJson(output).array();
            // If the script's output does not parse, the array is empty; stopping here reports
            // that as a wrong size and keeps the loop below from indexing past its end.
            ASSERT_EQ(quint64(expected.size()), count);
            // The relative part allows for single precision against double. The absolute part
            // leaves some room where the expected value is 0 or nearly so.
            for (quint64 k = 0; k < count; ++k)
                EXPECT_NEAR(bands[k], expected[qsizetype(k)].toDouble(),
                            2e-4 * expected[qsizetype(k)].toDouble() + 1e-7)
                    << "band " << k;
        }
    }
}

// A layout worked out once reads every band exactly as its edges read
// when worked out per analysis, for each grid, N, rate and weighting.
TEST(SpectrumBandLayout, ReadsWhatTheEdgesReadOnEveryGrid)
{
    std::mt19937 generator(5);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    // The lengths 1024, 8192 and 65536 change how bands and bins relate. At 44.1 kHz a bin is 43
    // Hz wide for the shortest, wider than many low bands, and 0.67 Hz for the longest.
    for (unsigned resolution : {10u, 13u, 16u}) {
        const quint64 n = quint64(1) << resolution;
        const auto transform = SpectrumTransform::create(resolution, QStringLiteral("blackman"));
        ASSERT_TRUE(transform);
        std::vector<float> samples(n);
        for (float &sample : samples)
            sample = uniform(generator);
        transform->transform(samples.data());
        for (double rate : {44100.0, 96000.0}) {
            for (unsigned grid : {0u, 3u, 12u, 31u, 15u, 25u}) {
                const quint64 count = SpectrumBandGrid::bandCount(grid, n, rate);
                // The layout is made without the weighting, so one layout has to serve both the
                // pink and the white reading below.
                const auto layout = SpectrumBandGrid::layout(grid, rate, n, count);
                for (bool pink : {true, false}) {
                    SCOPED_TRACE(testing::Message() << "N " << n << " at " << rate << " grid " << grid << pink);
                    const SpectrumBandValue values(*transform, rate, pink);
                    std::vector<float> expected(count);
                    // Three places more than the layout has bands, preset to -1, so that a 0 found
                    // there must have been written by fill.
                    std::vector<float> laid(count + 3, -1.0f);
                    SpectrumBandGrid::fillBands(values, grid, rate, expected.data(), count);
                    layout->fill(values, laid.data(), count + 3);
                    // Equality is exact, with no tolerance: both routes must pick the same bins
                    // and do the same float arithmetic, so reordering a sum in only one of them
                    // can fail here.
                    for (quint64 k = 0; k < count; ++k)
                        ASSERT_EQ(laid[k], expected[k]) << "band " << k;
                    EXPECT_EQ(laid[count], 0.0f) << "bands past the layout read 0";
                }
            }
        }
    }
    // A spectrum of another length (a new transform before its layout)
    // leaves the bands as they were.
    const auto transform = SpectrumTransform::create(13, QStringLiteral("blackman"));
    ASSERT_TRUE(transform);
    transform->transform(sineSamples(8192, 1000, 48000).data());
    std::vector<float> bands(10, 0.5f);
    // The layout is made for N = 1024 while the spectrum has N = 8192. Its bin positions would
    // point at the wrong frequencies, so fill must write nothing, and the preset 0.5 shows that it
    // did not.
    SpectrumBandGrid::layout(12, 48000, 1024, 10)->fill(SpectrumBandValue(*transform, 48000, true), bands.data(), 10);
    EXPECT_EQ(bands, std::vector<float>(10, 0.5f));
}

// Edges from documents and settings never read outside the bins.
TEST(SpectrumBandValue, HostileEdgesReadZeroOrStayWithinTheBins)
{
    const auto transform = SpectrumTransform::create(10, QStringLiteral("hanning"));
    ASSERT_TRUE(transform);
    transform->transform(sineSamples(1024, 1000, 48000).data());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char *what;
        float start, end;
        // True demands exactly 0. False asks only for a finite value of at least 0, as such a band
        // is held to the bins that exist: an end of 1e30 is accepted, while an infinite one must
        // read 0.
        bool zero;
    } cases[] = {
        {"reversed", 2000, 1000, true},           {"empty", 1000, 1000, true},
        {"not a number", nan, 1000, true},        {"endless", 0, inf, true},
        {"at half the rate", 24000, 30000, true}, {"below 0 Hz", -5000, 50, false},
        {"far below", -1e30f, -1e29f, false},     {"beyond half the rate", 23000, 1e30f, false},
    };
    for (bool pink : {true, false}) {
        for (const Case &c : cases) {
            const float value = SpectrumBandValue(*transform, 48000, pink).valueBetween(c.start, c.end);
            EXPECT_TRUE(std::isfinite(value) && value >= 0) << c.what;
            if (c.zero) {
                EXPECT_EQ(value, 0.0f) << c.what;
            }
        }
    }
}

// Slots for an averaging time, and the mean over what is stored so far:
// amplitudes in power (the root of the mean square), signed values as
// they are.
TEST(SpectrumAveraging, SlotsForTheTimeAndTheMeanOfWhatIsStored)
{
    // Slots are the blocks of N in the averaging time: 48000 / 8192 = 5.86 gives 6. Rounding alone
    // does not decide, since 0.1 s comes to 0.59 blocks and still expects 0. The upper limit is on
    // slots times bands, so 32 bands leave a 32nd of the slots.
    struct Case
    {
        const char *what;
        double seconds, rate;
        quint64 n, bands, expectedSlots;
    } cases[] = {
        {"1 s at 48 kHz, N = 8192", 1, 48000, 8192, 174, 6},
        {"1 s at N = 65536: 0.73 blocks a second round to 1", 1, 48000, 65536, 174, 1},
        {"0.1 s: no averaging", 0.1, 48000, 8192, 174, 0},
        {"infinite: one running sum", std::numeric_limits<double>::infinity(), 48000, 8192, 174, 1},
        {"negative", -3, 48000, 8192, 174, 0},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 48000, 8192, 174, 0},
        {"no bands", 1, 48000, 8192, 0, 0},
        {"huge: held within the store", 1e30, 48000, 2, 1, SpectrumAveraging::maximumStoredValues},
        {"huge with many bands", 1e30, 48000, 64, 32, SpectrumAveraging::maximumStoredValues / 32},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SpectrumAveraging::slotCount(c.seconds, c.rate, c.n, c.bands), c.expectedSlots) << c.what;

    const auto averaging = SpectrumAveraging::create(1, 48000, 8192, 2);
    ASSERT_TRUE(averaging);
    ASSERT_EQ(averaging->ringSlots(), 6u);
    float mean[2];
    const float first[2] = {1, 2};
    // The mean divides by the spectra stored so far, here one. Dividing by the six slots would
    // read 1 / sqrt 6 = 0.41 and make the display climb slowly after a reset.
    averaging->add(first, mean, 2);
    EXPECT_FLOAT_EQ(mean[0], 1.0f) << "the first spectrum after a reset reads in full";
    const float zero[2] = {0, 0};
    // Five zeros fill the remaining slots without dropping anything: the second band then holds
    // the squares 4, 0, 0, 0, 0, 0, whose mean has the root 0.82.
    for (int i = 0; i < 5; ++i)
        averaging->add(zero, mean, 2);
    EXPECT_FLOAT_EQ(mean[1], std::sqrt(4.0f / 6));
    averaging->add(zero, mean, 2);
    EXPECT_FLOAT_EQ(mean[1], 0.0f) << "the seventh pushes the first out";
    // The ring holds six zeros at this point. Unless clear forgets them, the next spectrum would
    // read sqrt(4 / 6) instead of its full 2.
    averaging->clear();
    averaging->add(first, mean, 2);
    EXPECT_FLOAT_EQ(mean[1], 2.0f);

    const auto endless = SpectrumAveraging::create(std::numeric_limits<double>::infinity(), 48000, 8192, 1);
    ASSERT_TRUE(endless);
    // Nothing ever leaves the running sum: the squares 9, 0, 0 and 1 add to 10 over four spectra,
    // which reads 1.58.
    for (float value : {3.0f, 0.0f, 0.0f, 1.0f})
        endless->add(&value, mean, 1);
    EXPECT_FLOAT_EQ(mean[0], std::sqrt(10.0f / 4));

    // Three bands: two stepped together and the last alone read alike.
    for (double seconds : {1.0, std::numeric_limits<double>::infinity()}) {
        const auto three = SpectrumAveraging::create(seconds, 48000, 8192, 3);
        ASSERT_TRUE(three);
        float means[3];
        // The outer bands get the same input, 3 then 1, so each reads the root of (9 + 1) / 2. The
        // third must equal the first exactly, whichever way it was stepped.
        for (const auto &spectrum : {std::array{3.0f, 0.5f, 3.0f}, std::array{1.0f, 0.5f, 1.0f}})
            three->add(spectrum.data(), means, 3);
        EXPECT_FLOAT_EQ(means[0], std::sqrt(5.0f)) << seconds;
        EXPECT_FLOAT_EQ(means[1], 0.5f) << seconds;
        EXPECT_EQ(means[2], means[0]) << seconds;
    }

    // The last argument selects signed averaging: -3 and 1 give -1. Averaged in power they would
    // read sqrt 5 = 2.24 and lose the sign that a difference needs.
    const auto differences = SpectrumAveraging::create(1, 48000, 8192, 1, true);
    ASSERT_TRUE(differences);
    for (float value : {-3.0f, 1.0f})
        differences->add(&value, mean, 1);
    EXPECT_FLOAT_EQ(mean[0], -1.0f) << "signed values average as they are";
}

// Analyses per block and their spacing for the overlap.
TEST(SpectrumAccumulator, AnalysesStartNMinusTheOverlapApart)
{
    // The analyses follow from 1 + (frames - N) / spacing, with the spacing N less the overlap.
    // Speed 0.5 keeps 256 of 1024 samples, so 16 blocks of 256 frames give 1 + 3072 / 768 = 5;
    // speed 1 keeps 512 and gives 1 + 3072 / 512 = 7.
    struct Case
    {
        const char *what;
        quint64 n;
        double speed;
        quint64 block, blocks, analyses, spacing;
    } cases[] = {
        {"512 frames, N = 8192: every 16th block", 8192, 0, 512, 32, 2, 8192},
        {"4096 frames, N = 1024: four a block", 1024, 0, 4096, 1, 4, 1024},
        {"speed 1: half a block again", 1024, 1, 4096, 1, 7, 512},
        {"speed 0.5: a quarter again", 1024, 0.5, 256, 16, 5, 1024 - 256},
        {"speed above 1 is held at 1", 1024, 7, 4096, 1, 7, 512},
        {"negative speed is none", 1024, -1, 4096, 1, 4, 1024},
        {"not a number is none", 1024, std::numeric_limits<double>::quiet_NaN(), 4096, 1, 4, 1024},
    };
    for (const Case &c : cases) {
        SpectrumAccumulator accumulator(65536);
        accumulator.setLength(c.n);
        // Each sample holds its own index, so the first sample of an analysis tells where it
        // starts. The longest ramp ends at 16383, which a float holds exactly.
        std::vector<float> ramp(c.block * c.blocks);
        for (quint64 i = 0; i < ramp.size(); ++i)
            ramp[i] = float(i);
        std::vector<float> starts;
        const quint64 keep = SpectrumAccumulator::overlapForSpeed(c.n, c.speed);
        for (quint64 b = 0; b < c.blocks; ++b)
            accumulator.feed(ramp.data() + b * c.block, c.block, keep,
                             [&](const float *samples) { starts.push_back(samples[0]); });
        ASSERT_EQ(starts.size(), c.analyses) << c.what;
        if (starts.size() > 1) {
            EXPECT_EQ(quint64(starts[1] - starts[0]), c.spacing) << c.what;
        }
    }
}

// Samples windowed into the transform as the accumulator gathers them give
// the spectrum of the N it hands over, to the bit, whatever the blocks and
// however the overlap changes between analyses (the kept samples are
// windowed again at the front).
TEST(SpectrumAccumulator, GatheringWindowsWhatEachAnalysisTransforms)
{
    struct Case
    {
        const char *what;
        quint64 block;
        // A single entry keeps the overlap constant; several make it change between blocks, so the
        // samples kept after an analysis vary in number.
        std::vector<double> speeds; // one per block, in turn
    } cases[] = {
        {"blocks of 512, no overlap", 512, {0}},
        {"blocks of 300 across the N", 300, {0}},
        {"blocks of 4096, several analyses each", 4096, {0.5}},
        {"the overlap changing every block", 700, {0, 1, 0.3, 0, 0.75}},
    };
    std::mt19937 generator(11);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    for (const Case &c : cases) {
        // Two transforms of the same length and window: one is filled piece by piece as blocks
        // arrive, the other gets each finished run of N at once.
        const auto gathered = SpectrumTransform::create(10, QStringLiteral("blackman"));
        const auto whole = SpectrumTransform::create(10, QStringLiteral("blackman"));
        ASSERT_TRUE(gathered && whole);
        SpectrumAccumulator accumulator(8192);
        accumulator.setLength(1024);
        std::vector<float> block(c.block);
        int analyses = 0;
        for (quint64 b = 0; b < 24; ++b) {
            for (float &sample : block)
                sample = uniform(generator);
            const double speed = c.speeds[b % c.speeds.size()];
            // The first callback receives each piece with its position within the N, the second
            // runs once the N is complete. The gathered transform must hold all 1024 positions by
            // then, including the samples kept from the analysis before.
            accumulator.feed(
                block.data(), c.block, SpectrumAccumulator::overlapForSpeed(1024, speed),
                [&](quint64 position, const float *samples, quint64 count) {
                    gathered->gather(position, samples, count);
                },
                [&](const float *samples) {
                    gathered->transformGathered();
                    whole->transform(samples);
                    ++analyses;
                    // Covers the N / 2 = 512 bins. A failed assertion leaves only this callback,
                    // so later blocks are still fed; the messages name the analysis and the bin.
                    for (quint64 k = 0; k < 512; ++k)
                        ASSERT_EQ(gathered->magnitudes()[k], whole->magnitudes()[k])
                            << c.what << " analysis " << analyses << " bin " << k;
                });
        }
        // The comparisons sit in a callback, so a feed that never completed an analysis would pass
        // unnoticed. Even the smallest blocks supply 24 x 300 = 7200 samples, enough for seven
        // analyses.
        EXPECT_GT(analyses, 4) << c.what;
    }
}
