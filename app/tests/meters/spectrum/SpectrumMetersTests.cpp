/*
 * Checks how the four spectrum meters start, store their settings and read them back, with current
 * keys, older keys and out-of-range values. Most tests send a property map through setProperties
 * on a fresh meter and then look at the meter's getters or those of its traces. Older keys for the
 * whole meter take a second step, from the meter down into each trace it holds. The last test
 * feeds the same kind of settings as bytes to the fuzz entry, starting from the factory presets
 * and one document of extreme values.
 */
#include "foundation/archives/ZEPPropertyList.h"
#include "meters/spectrum/SpectrumFamilyFixture.h"
#include "meters/spectrum/highend/HighEndMeter.h"
#include "meters/spectrum/highend/HighEndMeterTrace.h"
#include "meters/spectrum/lowend/LowEndMeter.h"
#include "meters/spectrum/lowend/LowEndMeterTrace.h"
#include "meters/spectrum/spectrogram/SpectrogramMeter.h"
#include "meters/spectrum/spectrogram/SpectrogramMeterTrace.h"
#include "meters/spectrum/spectrograph/SpectrographMeter.h"
#include "meters/spectrum/spectrograph/SpectrographMeterTrace.h"
#include "meters/window/MeterWindowController.h"
#include "support/FuzzInputs.h"

#include <QFile>

#include <gtest/gtest.h>

#include <limits>

namespace {

using SpectrumMetersTest = SpectrumFamilyFixture;

// Gives null both when the meter cannot be made and when it refuses the properties, so a caller
// needs to check only the pointer.
template <class M>
std::shared_ptr<M> meterFrom(const QVariantMap &properties)
{
    auto meter = Meter::make<M>();
    if (!meter || !meter->setProperties(properties))
        return nullptr;
    return meter;
}

// Without an argument this is still a list of one trace, one with no keys of its own, and not an
// empty list. The meter-wide keys then have a trace to act on.
QVariantList oneTrace(const QVariantMap &trace = {})
{
    return {trace};
}

} // namespace

// Meters made directly by the class show their bare defaults: the spectrograph has no trace, and
// the high end's width is 0 because no view has set one.
TEST_F(SpectrumMetersTest, NewMetersStartWithTheirDefaultsAndWindowSizes)
{
    auto spectrograph = Meter::make<SpectrographMeter>();
    ASSERT_TRUE(spectrograph);
    EXPECT_EQ(spectrograph->minimumFrequency(), 20);
    EXPECT_EQ(spectrograph->maximumFrequency(), 24000);
    EXPECT_EQ(spectrograph->minimumAmplitude(), -96);
    EXPECT_EQ(spectrograph->maximumAmplitude(), 0);
    EXPECT_EQ(spectrograph->gridType(), "logarithmic");
    EXPECT_EQ(spectrograph->labelSize(), "none");
    EXPECT_EQ(spectrograph->rulerSize(), "none");
    EXPECT_EQ(spectrograph->countOfTraces(), 0u);
    auto highEnd = Meter::make<HighEndMeter>();
    ASSERT_TRUE(highEnd);
    EXPECT_EQ(highEnd->minimumFrequency(), 6000);
    EXPECT_EQ(highEnd->maximumFrequency(), 24000);
    EXPECT_TRUE(highEnd->showGrid());
    EXPECT_EQ(highEnd->width(), 0);
    auto lowEnd = Meter::make<LowEndMeter>();
    ASSERT_TRUE(lowEnd);
    EXPECT_EQ(lowEnd->maximumFrequency(), 200);
    EXPECT_EQ(lowEnd->maximumAmplitude(), -24);
    auto spectrogram = Meter::make<SpectrogramMeter>();
    ASSERT_TRUE(spectrogram);
    EXPECT_EQ(spectrogram->speed(), 0);
    EXPECT_TRUE(spectrogram->showGrid());
    for (const char *name : {"SpectrographMeter", "HighEndMeter", "LowEndMeter", "SpectrogramMeter"}) {
        const auto window = MeterWindowController::windowControllerForMeterClass(QLatin1String(name));
        ASSERT_TRUE(window) << name;
        EXPECT_EQ(window->defaultSize(), QSize(640, 320)) << name;
        EXPECT_FALSE(window->aspectRatio().isValid()) << name;
    }
}

// The stored form reads back on a fresh meter; the width is never stored.
TEST_F(SpectrumMetersTest, StoredFormsReadBack)
{
    // Each value set here differs from the default of a fresh meter (30 against 20 Hz, "musical"
    // against "logarithmic" and so on). A key lost in storing or reading would therefore leave the
    // copy at its default and show up in the comparison.
    auto spectrograph = Meter::make<SpectrographMeter>();
    spectrograph->setMinimumFrequency(30);
    spectrograph->setMaximumFrequency(18000);
    spectrograph->setMinimumAmplitude(-120);
    spectrograph->setMaximumAmplitude(6);
    spectrograph->setGridType("musical");
    spectrograph->setLabelSize("small");
    spectrograph->setRulerSize("large");
    auto copy = meterFrom<SpectrographMeter>(spectrograph->properties());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->properties(), spectrograph->properties());

    auto highEnd = Meter::make<HighEndMeter>();
    // A width other than the default 0, so that its absence from the stored form cannot come from
    // a skipped default.
    highEnd->setWidth(321);
    const QVariantMap highStored = highEnd->properties();
    EXPECT_FALSE(highStored.contains("width"));
    // The high end stores its grid as a plain on or off, where the spectrograph has a grid type.
    EXPECT_FALSE(highStored.contains("gridType"));
    EXPECT_TRUE(highStored.contains("showGrid"));
    EXPECT_EQ(meterFrom<HighEndMeter>(highStored)->properties(), highStored);
    const QVariantMap lowStored = Meter::make<LowEndMeter>()->properties();
    // The low end has no lower frequency to store, only its upper one.
    EXPECT_FALSE(lowStored.contains("minimumFrequency"));
    auto spectrogram = Meter::make<SpectrogramMeter>();
    spectrogram->setSpeed(-2);
    spectrogram->setWidth(640);
    EXPECT_FALSE(spectrogram->properties().contains("width"));
    EXPECT_EQ(meterFrom<SpectrogramMeter>(spectrogram->properties())->speed(), -2);
}

// Older documents' keys, each against the meter it belongs to.
TEST_F(SpectrumMetersTest, OlderMeterKeys)
{
    // The cases share a few rules. showGrid decides first: off gives "none" whatever the grid type
    // says, and on takes the type from "Grid Type", or "logarithmic" when that key is absent, even
    // over a stored "musical". A code or text size with no match, such as 7 or 11, leaves the
    // current value alone. Frequencies are held between 1 Hz and the upper bound, but one that is
    // not a number is ignored, so the default 24000 stays.
    struct Case
    {
        const char *what;
        QVariantMap properties;
        std::function<bool(const SpectrographMeter &)> holds;
    } cases[] = {
        {"current key wins",
         {{"minimumFrequency", 30}, {"Start Frequency", 50}},
         [](auto &m) { return m.minimumFrequency() == 30; }},
        {"legacy key alone", {{"Start Frequency", 50}}, [](auto &m) { return m.minimumFrequency() == 50; }},
        {"showGrid off wins over gridType",
         {{"gridType", "linear"}, {"showGrid", false}},
         [](auto &m) { return m.gridType() == "none"; }},
        {"Grid Type 2", {{"showGrid", true}, {"Grid Type", 2}}, [](auto &m) { return m.gridType() == "critical"; }},
        {"showGrid without Grid Type",
         {{"gridType", "musical"}, {"showGrid", true}},
         [](auto &m) { return m.gridType() == "logarithmic"; }},
        {"Grid Type 7 keeps it",
         {{"gridType", "musical"}, {"showGrid", true}, {"Grid Type", 7}},
         [](auto &m) { return m.gridType() == "musical"; }},
        {"textSize 11 keeps the label size",
         {{"labelSize", "medium"}, {"showLabels", true}, {"textSize", 11}},
         [](auto &m) { return m.labelSize() == "medium"; }},
        {"textSize 12 is large for both",
         {{"showLabels", true}, {"showRulers", true}, {"textSize", 12}},
         [](auto &m) { return m.labelSize() == "large" && m.rulerSize() == "large"; }},
        {"showLabels off",
         {{"labelSize", "large"}, {"showLabels", false}, {"textSize", 12}},
         [](auto &m) { return m.labelSize() == "none"; }},
        {"frequency 0 is held at 1 Hz", {{"minimumFrequency", 0}}, [](auto &m) { return m.minimumFrequency() == 1; }},
        {"negative frequency is held at 1 Hz",
         {{"End Frequency", -5}},
         [](auto &m) { return m.maximumFrequency() == 1; }},
        {"endless frequency is held",
         {{"maximumFrequency", std::numeric_limits<double>::infinity()}},
         [](auto &m) { return m.maximumFrequency() == SpectrumFamilyMeter::maximumFrequencyBound; }},
        {"frequency not a number is ignored",
         {{"maximumFrequency", std::numeric_limits<double>::quiet_NaN()}},
         [](auto &m) { return m.maximumFrequency() == 24000; }},
    };
    for (const Case &c : cases) {
        auto meter = Meter::make<SpectrographMeter>();
        QVariantMap properties = c.properties;
        // The map has to name the meter's own class, since one that names another is refused, as
        // the end of this test shows.
        properties.insert("class", "SpectrographMeter");
        ASSERT_TRUE(meter->setProperties(properties)) << c.what;
        EXPECT_TRUE(c.holds(*meter)) << c.what;
    }
    // The start frequency has no place in a low-end meter. It must not make the reading fail, and
    // the end frequency beside it still counts.
    auto lowEnd = meterFrom<LowEndMeter>({{"class", "LowEndMeter"}, {"Start Frequency", 30}, {"End Frequency", 100}});
    ASSERT_TRUE(lowEnd);
    EXPECT_EQ(lowEnd->maximumFrequency(), 100);
    auto spectrogram =
        meterFrom<SpectrogramMeter>({{"class", "SpectrogramMeter"}, {"Speed", -40}, {"Start Frequency", 100}});
    ASSERT_TRUE(spectrogram);
    EXPECT_EQ(spectrogram->speed(), SpectrogramMeter::minimumSpeed) << "held";
    EXPECT_EQ(spectrogram->minimumFrequency(), 100);
    auto other = Meter::make<SpectrographMeter>();
    ZEPErrorRef error;
    // A refused map must leave the meter as it was: the 99 beside the wrong class is not taken,
    // and the default 20 stays.
    EXPECT_FALSE(other->setProperties({{"class", "LowEndMeter"}, {"minimumFrequency", 99}}, &error));
    EXPECT_EQ(other->minimumFrequency(), 20);
}

// The analysis settings older documents kept for the whole meter reach
// every trace, after the traces' own keys.
TEST_F(SpectrumMetersTest, OlderMeterWideAnalysisKeysReachEveryTrace)
{
    // One trace with a window type of its own and one without. Both must end up with the
    // meter-wide window, so "hanning" would survive if the trace's own key were read last.
    const QVariantList traces{QVariantMap{{"windowType", "hanning"}}, QVariantMap{}};
    auto spectrograph = meterFrom<SpectrographMeter>({{"class", "SpectrographMeter"},
                                                      {"traces", traces},
                                                      {"Window", 14},
                                                      {"Resolution", 12},
                                                      {"Interpolation", 3},
                                                      {"Weighting", false},
                                                      {"overlap", 0}});
    ASSERT_TRUE(spectrograph);
    ASSERT_EQ(spectrograph->countOfTraces(), 2u);
    for (const auto &entry : spectrograph->traces()) {
        const auto &trace = dynamic_cast<const SpectrographMeterTrace &>(*entry);
        EXPECT_EQ(trace.windowType(), "bohman");
        EXPECT_EQ(trace.resolution(), 12u);
        EXPECT_EQ(trace.interpolation(), 3u);
        EXPECT_EQ(trace.weighting(), "white");
        EXPECT_EQ(trace.speed(), 0.5) << "overlap x gives (x + 1) / 2";
    }
    struct WindowCase
    {
        qint64 code;
        // Codes outside the table, below or above it, fall back to "blackman", the same window
        // that code 9 names.
        const char *window;
    } windows[] = {{0, "rectangular"}, {9, "blackman"}, {14, "bohman"}, {-1, "blackman"}, {99, "blackman"}};
    for (const WindowCase &w : windows)
        EXPECT_EQ(SpectrumFrontEndTrace::windowTypeForLegacyCode(w.code), w.window) << w.code;

    // The same overlap key has another meaning here: 0.5 stays 0.5, where the spectrograph's rule
    // would make it (0.5 + 1) / 2 = 0.75. The meter's resolution of 40 replaces the trace's 12
    // before it is held at the largest allowed. Interpolation does not belong to this trace and
    // must not slip into its stored form.
    auto highEnd = meterFrom<HighEndMeter>({{"class", "HighEndMeter"},
                                            {"traces", oneTrace({{"resolution", 12}})},
                                            {"overlap", 0.5},
                                            {"Interpolation", 3},
                                            {"Resolution", 40},
                                            {"Grid Type", 2},
                                            {"showGrid", false}});
    ASSERT_TRUE(highEnd);
    const auto &high = dynamic_cast<const HighEndMeterTrace &>(*highEnd->objectInTracesAtIndex(0));
    EXPECT_EQ(high.speed(), 0.5) << "overlap is the speed itself";
    EXPECT_EQ(high.resolution(), HighEndMeterTrace::largestResolution) << "held";
    EXPECT_FALSE(highEnd->showGrid());
    EXPECT_FALSE(high.properties().contains("interpolation"));

    // An overlap of 3 lies above 1 whether it is taken as it is or as (3 + 1) / 2 = 2, so this
    // checks the upper bound and not the conversion.
    auto lowEnd = meterFrom<LowEndMeter>({{"class", "LowEndMeter"}, {"traces", oneTrace()}, {"overlap", 3.0}});
    ASSERT_TRUE(lowEnd);
    EXPECT_EQ(dynamic_cast<const LowEndMeterTrace &>(*lowEnd->objectInTracesAtIndex(0)).speed(), 1.0) << "held";

    // Interpolation 0 is a real value and has to reach the trace, not be taken for a missing key.
    auto spectrogram = meterFrom<SpectrogramMeter>({{"class", "SpectrogramMeter"},
                                                    {"traces", oneTrace()},
                                                    {"Window", 3},
                                                    {"Resolution", 10},
                                                    {"Interpolation", 0},
                                                    {"Weighting", false}});
    ASSERT_TRUE(spectrogram);
    const auto &picture = dynamic_cast<const SpectrogramMeterTrace &>(*spectrogram->objectInTracesAtIndex(0));
    EXPECT_EQ(picture.windowType(), "hanning");
    EXPECT_EQ(picture.resolution(), 10u);
    EXPECT_EQ(picture.interpolation(), 0u);
    EXPECT_EQ(picture.weighting(), "white");

    auto empty = meterFrom<SpectrographMeter>({{"class", "SpectrographMeter"}, {"Resolution", 12}});
    ASSERT_TRUE(empty) << "a meter without traces takes the keys without effect";
}

// Defined in another source file, so the name, parameters and global namespace here must match
// that definition or the test does not link.
int SpectrumMeterSettingsFuzzOneInput(const std::uint8_t *data, std::size_t size);

// Settings made by mutating the factory presets and hostile documents, as
// the fuzz entry reads them.
TEST_F(SpectrumMetersTest, FuzzedSettingsAreReadAndAnalysedSafely)
{
    QList<QByteArray> seeds;
    for (const char *name : {"SpectrographMeter", "HighEndMeter", "LowEndMeter", "SpectrogramMeter"}) {
        QFile preset(QStringLiteral(":/app/%1 Presets/default.plist").arg(QLatin1String(name)));
        // Fatal, as a preset that cannot be opened would quietly leave its meter without a proper
        // seed.
        ASSERT_TRUE(preset.open(QIODevice::ReadOnly)) << name;
        seeds.append(preset.readAll());
    }
    // Each value lies outside what a meter can use: an overlap of 2.5 gives a speed above 1 under
    // either rule, the end frequency is below 1 Hz, and an averaging of 1e300 does not fit in a
    // float. The trace carries bad values of its own, so both the meter's keys and the trace's are
    // covered.
    const QByteArray hostile = ZEPPropertyList::write(
        QVariantMap{{"Resolution", 60},
                    {"overlap", 2.5},
                    {"Speed", -1e9},
                    {"End Frequency", -1},
                    {"traces", QVariantList{QVariantMap{{"averaging", 1e300}, {"interpolation", -7}, {"speed", 2.0}}}}},
        ZEPPropertyList::Format::XML);
    // An empty result would add a seed with none of these values in it.
    ASSERT_FALSE(hostile.isEmpty());
    seeds.append(hostile);
    FuzzInputs::run(seeds, 300, 27, SpectrumMeterSettingsFuzzOneInput);
}
