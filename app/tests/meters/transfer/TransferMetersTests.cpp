/*
 * Checks the model side of the meters that compare two signals: default values, default window
 * sizes, reading back a stored property map, and the mapping of older keys onto current ones.
 * Stored forms go through one helper that makes a meter and hands it the map. The tests then read
 * the result through the meter's getters or, for analysis settings, through its traces cast to
 * their own type. No window is shown and no audio is analysed.
 */
#include "meters/transfer/CoherenceMeter.h"
#include "meters/transfer/CoherenceMeterTrace.h"
#include "meters/transfer/ComparePhaseMeter.h"
#include "meters/transfer/ComparePhaseMeterTrace.h"
#include "meters/transfer/CompareSpectraMeter.h"
#include "meters/transfer/CompareSpectraMeterTrace.h"
#include "meters/window/MeterWindowController.h"

#include "support/MonoBundleFixture.h"

#include <gtest/gtest.h>

namespace {

using TransferMetersTest = MonoBundleFixture;

// A null result stands for a failed creation as well as for a refused map, so callers use
// ASSERT_TRUE before the first dereference.
template <class M>
std::shared_ptr<M> transferMeterFrom(const QVariantMap &properties)
{
    auto meter = Meter::make<M>();
    if (!meter || !meter->setProperties(properties))
        return nullptr;
    return meter;
}

} // namespace

TEST_F(TransferMetersTest, NewMetersStartWithTheirDefaultsAndWindowSizes)
{
    auto difference = Meter::make<CompareSpectraMeter>();
    ASSERT_TRUE(difference);
    EXPECT_EQ(difference->minimumFrequency(), 20);
    EXPECT_EQ(difference->maximumFrequency(), 24000);
    EXPECT_EQ(difference->amplitudeRange(), 24);
    EXPECT_EQ(difference->gridType(), "logarithmic");
    EXPECT_EQ(difference->labelSize(), "none");
    EXPECT_EQ(difference->rulerSize(), "none");
    EXPECT_EQ(difference->countOfTraces(), 0u);
    // The lookup goes by class name as a string, so each message prints the name of the kind that
    // failed.
    for (const char *name : {"CompareSpectraMeter", "CoherenceMeter", "ComparePhaseMeter"}) {
        const auto window = MeterWindowController::windowControllerForMeterClass(QLatin1String(name));
        ASSERT_TRUE(window) << name;
        EXPECT_EQ(window->defaultSize(), QSize(640, 320)) << name;
        // An invalid ratio means the window's proportions are not fixed.
        EXPECT_FALSE(window->aspectRatio().isValid()) << name;
    }
}

// Stored forms read back; only the difference meter keeps a range, and
// numbers come back in single precision.
TEST_F(TransferMetersTest, StoredFormsReadBack)
{
    // Every value set here differs from the default, for example 30 against 20 and "musical"
    // against "logarithmic", so a key lost on writing or on reading shows as a difference.
    auto difference = Meter::make<CompareSpectraMeter>();
    difference->setMinimumFrequency(30);
    difference->setMaximumFrequency(18000);
    difference->setAmplitudeRange(12);
    difference->setGridType("musical");
    difference->setLabelSize("small");
    difference->setRulerSize("large");
    auto copy = transferMeterFrom<CompareSpectraMeter>(difference->properties());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->properties(), difference->properties());

    auto coherence = Meter::make<CoherenceMeter>();
    EXPECT_FALSE(coherence->properties().contains("amplitudeRange"));
    auto phase = transferMeterFrom<ComparePhaseMeter>(
        {{"class", "ComparePhaseMeter"}, {"amplitudeRange", 6}, {"minimumFrequency", 20.1}});
    ASSERT_TRUE(phase);
    EXPECT_FALSE(phase->properties().contains("amplitudeRange")) << "ignored";
    // 20.1 has no exact float form: double(20.1f) is about 20.1000004, and a comparison with plain
    // 20.1 would fail.
    EXPECT_EQ(phase->minimumFrequency(), double(20.1f));

    auto swapped = transferMeterFrom<CoherenceMeter>(
        {{"class", "CoherenceMeter"}, {"minimumFrequency", 5000}, {"maximumFrequency", 100}});
    ASSERT_TRUE(swapped);
    EXPECT_EQ(swapped->minimumFrequency(), 5000) << "stored as given";
}

// Older documents' meter keys, and the analysis keys they kept for the
// whole meter, which reach every trace after the traces' own keys.
TEST_F(TransferMetersTest, OlderMeterKeysAndMeterWideAnalysisKeys)
{
    // The lower limit is given under both its older and its current key, and the current one wins:
    // 100, not 50. The upper limit has only the older key and is taken from it. Labels switched on
    // with text size 10 come out as "medium".
    auto meter = transferMeterFrom<CompareSpectraMeter>({{"class", "CompareSpectraMeter"},
                                                         {"Start Frequency", 50},
                                                         {"minimumFrequency", 100},
                                                         {"End Frequency", 10000},
                                                         {"showGrid", true},
                                                         {"Grid Type", 2},
                                                         {"showLabels", true},
                                                         {"textSize", 10}});
    ASSERT_TRUE(meter);
    EXPECT_EQ(meter->minimumFrequency(), 100);
    EXPECT_EQ(meter->maximumFrequency(), 10000);
    EXPECT_EQ(meter->gridType(), "critical");
    EXPECT_EQ(meter->labelSize(), "medium");
    EXPECT_EQ(meter->rulerSize(), "none");

    // Pairs of a stored window number and the name it must become; 15 and -1 end as "blackman", as
    // 8 and 9 do.
    const struct
    {
        qint64 code;
        const char *window;
    } windows[] = {{0, "rectangular"}, {8, "blackman"},  {9, "blackman"},
                   {14, "bohman"},     {15, "blackman"}, {-1, "blackman"}};
    for (const auto &row : windows) {
        // The traces carry values that disagree with the meter-wide ones, so the later write must
        // be seen to win: resolution 10 becomes 13, "hanning" becomes the row's window and speed
        // 1.0 becomes 0.5.
        const QVariantList traces{QVariantMap{{"windowType", "hanning"}, {"resolution", 10}},
                                  QVariantMap{{"speed", 1.0}}};
        auto phase = transferMeterFrom<ComparePhaseMeter>({{"class", "ComparePhaseMeter"},
                                                           {"traces", traces},
                                                           {"Window", row.code},
                                                           {"Resolution", 13},
                                                           {"Interpolation", 25},
                                                           {"overlap", 0.5}});
        ASSERT_TRUE(phase);
        ASSERT_EQ(phase->countOfTraces(), 2u);
        for (const auto &stored : phase->traces()) {
            // A cast to a reference throws std::bad_cast on a trace of another type, so no null
            // check is needed.
            const auto &trace = dynamic_cast<const ComparePhaseMeterTrace &>(*stored);
            EXPECT_EQ(trace.windowType(), row.window) << row.code;
            EXPECT_EQ(trace.resolution(), 13u);
            EXPECT_EQ(trace.interpolation(), 25u);
            EXPECT_EQ(trace.speed(), 0.5) << "the overlap is the speed itself";
        }
    }

    // A meter-wide resolution out of range leaves the traces' own.
    auto coherence = transferMeterFrom<CoherenceMeter>(
        {{"class", "CoherenceMeter"}, {"traces", QVariantList{QVariantMap{}}}, {"Resolution", 40}});
    ASSERT_TRUE(coherence);
    // The trace was stored as an empty map, so 13 is the default it was made with, untouched by
    // the 40.
    EXPECT_EQ(dynamic_cast<const CoherenceMeterTrace &>(*coherence->traces().front()).resolution(), 13u);
}
