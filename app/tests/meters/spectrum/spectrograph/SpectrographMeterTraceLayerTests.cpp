/*
 * Drives a spectrograph trace layer directly, with no window, and checks the band frequencies,
 * positions, levels and vertices it computes. The meter supplies the frequency and amplitude
 * ranges, while the trace supplies the band grid, style, audio and hidden flag. A test sets these
 * up and calls the layer's prepare() before it reads positions, levels or vertices, since that
 * call brings them up to date. Frequencies and the hidden flag are read without it.
 */
#include "meters/spectrum/SpectrumFamilyFixture.h"

#include "meters/layers/frequency/FrequencyScale.h"
#include "meters/model/MeterFunctions.h"
#include "meters/spectrum/spectrograph/SpectrographMeter.h"
#include "meters/spectrum/spectrograph/SpectrographMeterTrace.h"
#include "meters/spectrum/spectrograph/SpectrographMeterTraceLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

namespace {

class SpectrographMeterTraceLayerTest : public SpectrumFamilyFixture
{
protected:
    void SetUp() override
    {
        SpectrumFamilyFixture::SetUp();
        meter = Meter::make<SpectrographMeter>();
        ASSERT_TRUE(meter);
        layer->setMeter(meter.get());
        layer->setTrace(trace);
    }

    // Declared before the layer and so destroyed after it: the layer is handed this meter as a raw
    // pointer.
    std::shared_ptr<SpectrographMeter> meter;
    std::shared_ptr<SpectrographMeterTrace> trace = std::make_shared<SpectrographMeterTrace>();
    std::shared_ptr<SpectrographMeterTraceLayer> layer = std::make_shared<SpectrographMeterTraceLayer>();
};

} // namespace

TEST_F(SpectrographMeterTraceLayerTest, BandFrequenciesFollowTheGrid)
{
    trace->setInterpolation(31);
    EXPECT_FLOAT_EQ(layer->frequencyForBin(0), float(thirdOctaveBandFrequencies().front()));
    EXPECT_FLOAT_EQ(layer->frequencyForBin(17), float(thirdOctaveBandFrequencies()[17]));
    EXPECT_EQ(layer->frequencyForBin(31), 0.0f) << "past the table";
    // Twelve bands an octave, so band 12 lies one octave above band 0, at twice its frequency.
    trace->setInterpolation(12);
    EXPECT_NEAR(layer->frequencyForBin(12) / layer->frequencyForBin(0), 2.0f, 1e-5);
    // With 0 the bands are the raw FFT bins, spaced by the rate over the FFT length: at 48000 Hz
    // and 4096 points, bin 3 would be 35.15625 Hz.
    trace->setInterpolation(0);
    prepare(*trace);
    EXPECT_EQ(layer->frequencyForBin(0), 0.0f);
    EXPECT_FLOAT_EQ(layer->frequencyForBin(3), float(3 * rate / double(trace->fftLength())));
}

// The layer keeps its band positions from frame to frame, and works them
// out again after every change they depend on: each frame's positions are
// where the bands of the grid, the rate and the range then lie.
TEST_F(SpectrographMeterTraceLayerTest, BandPositionsFollowTheRangeTheGridAndTheRate)
{
    trace->setInterpolation(12);
    prepare(*trace);
    layer->setFrame({0, 0, 600, 300});
    // The rows build on one another. "nothing" gives the first layout, and the sample rate comes
    // last, while raw bins are still chosen, because their frequencies scale with the rate.
    const struct
    {
        const char *change;
        std::function<void()> make;
        double layOutAt; // the rate the graph then lays the trace's bands out at; 0 for none
    } changes[] = {
        {"nothing", [] {}, 0},
        {"minimum frequency", [&] { meter->setMinimumFrequency(100); }, 0},
        {"maximum frequency", [&] { meter->setMaximumFrequency(8000); }, 0},
        {"band grid", [&] { trace->setInterpolation(24); }, rate},
        {"band grid of raw bins", [&] { trace->setInterpolation(0); }, rate},
        {"resolution", [&] { trace->setResolution(14); }, rate},
        {"sample rate", [] {}, 44100},
    };
    for (const auto &change : changes) {
        change.make();
        if (change.layOutAt > 0) {
            ASSERT_TRUE(trace->initializeForSampleRate(change.layOutAt, blockFrames)) << change.change;
        }
        ASSERT_TRUE(layer->prepare()) << change.change;
        const auto &positions = layer->positions();
        ASSERT_EQ(positions.size(), trace->bandCount()) << change.change;
        for (quint64 band = 0; band < trace->bandCount(); ++band) {
            const float expected = SpectrumTraceGeometry::positionForFrequency(
                double(layer->frequencyForBin(band)), meter->minimumFrequency(), meter->maximumFrequency());
            // Exact equality holds because both sides come from the same calculation on the same
            // inputs; a position kept from before the change would differ.
            ASSERT_EQ(positions[band], expected) << "band " << band << " after a change of the " << change.change;
        }
    }
}

TEST_F(SpectrographMeterTraceLayerTest, ASinePeaksAtItsFrequency)
{
    trace->setStyle("curves");
    trace->setFill("solid");
    trace->setAveraging(1);
    prepare(*trace);
    feed(*trace, sine(1000, 48000));
    layer->setFrame({0, 0, 600, 300});
    ASSERT_TRUE(layer->prepare());
    const auto &levels = layer->levels();
    const auto peak = std::size_t(std::max_element(levels.begin(), levels.end()) - levels.begin());
    const double expected = FrequencyScale::logPosition(1000, meter->minimumFrequency(), meter->maximumFrequency());
    // 12 bands an octave, each drawn at its centre: the peak lies within
    // half a band of the sine's place.
    const double bandWidth = std::log10(2.0) / 12 / std::log10(meter->maximumFrequency() / meter->minimumFrequency());
    // Over 20 to 20000 Hz, three decades, a band would be 0.0251 / 3 = 0.0084 of the axis, and the
    // tolerance 0.0042.
    EXPECT_NEAR(layer->positions()[peak], expected, 0.5 * bandWidth);
    // Steps no eye could tell from a straight edge are left out; the peak
    // is on the outline.
    EXPECT_LT(layer->vertices().count(), 16 * levels.size() - 10);
    // Minus infinity makes an outline without vertices fail the check. The tops are the odd
    // vertices, and y grows with level on the same scale as levels().
    float highestTop = -std::numeric_limits<float>::infinity();
    for (std::size_t vertex = 1; vertex < layer->vertices().count(); vertex += 2)
        highestTop = std::max(highestTop, layer->vertices().y(vertex));
    EXPECT_NEAR(highestTop, levels[peak], 1e-4);
}

TEST_F(SpectrographMeterTraceLayerTest, NothingToDrawWithoutAUsableRangeOrStyle)
{
    prepare(*trace);
    // Shows that the starting style and ranges can be drawn, so each refusal below comes from the
    // one setting just changed.
    EXPECT_TRUE(layer->prepare());
    trace->setStyle("dots");
    EXPECT_FALSE(layer->prepare());
    // Restores a drawable style before the amplitude range is closed.
    trace->setStyle("bars");
    meter->setMaximumAmplitude(meter->minimumAmplitude());
    EXPECT_FALSE(layer->prepare()) << "equal amplitude bounds";
    meter->setMaximumAmplitude(0);
    meter->setMinimumFrequency(5000);
    meter->setMaximumFrequency(100);
    EXPECT_FALSE(layer->prepare()) << "minimum above maximum";
}

TEST_F(SpectrographMeterTraceLayerTest, FollowsTheTraceHiddenFlag)
{
    trace->setHidden(true);
    EXPECT_TRUE(layer->isHidden());
    trace->setHidden(false);
    EXPECT_FALSE(layer->isHidden());
    // The layer is visible when it lets go of the trace, so a hidden flag still being followed
    // would show.
    layer->setTrace(nullptr);
    trace->setHidden(true);
    EXPECT_FALSE(layer->isHidden()) << "no longer observed";
}
