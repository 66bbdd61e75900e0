/*
 * Compares rendered samples with values worked out by hand. It starts with the fade tables, then
 * covers fades, reversal, gain and inversion, the bounds of what an edit writes, and waveform
 * overviews. Most assets are constant ones, so the output is the gain itself, and a ramp shows
 * which asset frame was read. Audio is requested at three levels: from a single edit, which leaves
 * frames outside itself alone, from a channel, and through the fixture's mix, which returns
 * silence where nothing plays.
 */
#include "arrangement/ZEPAudioArrangementFadeTables.h"

#include "audio/ZEPWaveformBuffer.h"
#include "support/ArrangementFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One frame lasts a millisecond, so a time in seconds times 1000 is its frame index throughout.
constexpr double rate = 1000.0;

float one(quint64)
{
    return 1.0f;
}

// The asset's own time in frames: sample n is n / 1000.
float frameTime(quint64 n)
{
    return float(n) / 1000.0f;
}

// A cubic Bezier from (0, 0) to (1, 1) at x, solved by bisection: an
// independent reading of the curve the tables sample.
double bezierAt(double x, double x1, double y1, double x2, double y2)
{
    // One coordinate of the curve at parameter t. The start point is 0 and adds nothing, and the
    // end point is 1, which leaves the bare t cubed.
    const auto coordinate = [](double t, double p1, double p2) {
        const double u = 1 - t;
        return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
    };
    double low = 0, high = 1;
    // Halves the parameter interval, keeping the half that holds x. This works because x never
    // decreases with t while both control points lie within 0 and 1. Sixty halvings go beyond the
    // precision of a double.
    for (int i = 0; i < 60; ++i) {
        const double mid = (low + high) / 2;
        (coordinate(mid, x1, x2) < x ? low : high) = mid;
    }
    return coordinate((low + high) / 2, y1, y2);
}

} // namespace

TEST(ZEPAudioArrangementFadeTables, TablesHoldTheirCurvesAndAGuard)
{
    const auto &tables = ZEPAudioArrangementFadeTables::shared();
    EXPECT_EQ(tables.names().size(), 8);
    const std::vector<float> &power = *tables.table("power");
    // 129 samples at positions 0 to 128 and one guard entry, so interpolating at the last position
    // can still read a right-hand neighbour.
    ASSERT_EQ(power.size(), 130u);
    // Position 32 of 128 is a quarter of the way, and the square root of 0.25 is 0.5.
    EXPECT_FLOAT_EQ(ZEPAudioArrangementFadeTables::valueAt(power, 32), 0.5f);
    EXPECT_FLOAT_EQ(power.back(), 1.0f);
    // The short tables carry a guard too: one constant and its copy here, and the points 0 and 1
    // with the 1 repeated for the linear fade.
    EXPECT_EQ(*tables.table("-6dB"), std::vector<float>({0.5f, 0.5f}));
    EXPECT_EQ(*tables.table("linear"), std::vector<float>({0.0f, 1.0f, 1.0f}));
    struct Cubic
    {
        const char *name;
        double x1, y1, x2, y2;
    };
    for (const Cubic &c :
         {Cubic{"easeIn", 0, 0, 0.58, 1}, Cubic{"easeOut", 0.42, 0, 1, 1}, Cubic{"easeInOut", 0.42, 0, 0.58, 1}}) {
        const std::vector<float> &table = *tables.table(c.name);
        ASSERT_EQ(table.size(), 130u) << c.name;
        // Compares every eighth entry, 17 points from x = 0 to x = 1. The tolerance allows for
        // tables that come close to the curve without solving it exactly.
        for (int i = 0; i <= 128; i += 8)
            EXPECT_NEAR(table[std::size_t(i)], bezierAt(i / 128.0, c.x1, c.y1, c.x2, c.y2), 2e-3)
                << c.name << " at " << i;
    }
    // Positions off the curve are held on it.
    for (const float position : {-5.0f, 200.0f, std::nanf("")})
        EXPECT_TRUE(std::isfinite(ZEPAudioArrangementFadeTables::valueAt(power, position)));
    EXPECT_EQ(ZEPAudioArrangementFadeTables::valueAt(power, 500.0f), 1.0f);
}

TEST(ZEPAudioArrangementRender, FadesScaleTheFramesTheyCover)
{
    ArrangementFixture fixture;
    const QString ones = fixture.addSignal(5000, rate, one);
    auto edit = fixture.addEdit(ones, 1.0, 2.0);
    edit->setStartFadeLength(0.5);

    // The window opens halfway through the fade from 1.0 to 1.5 s. The gain therefore starts at
    // 0.5 and grows by 1/500 = 0.002 a frame, and from frame 250 on it is exactly 1.
    std::vector<float> out = fixture.mix({1.25, 0.5}, rate);
    for (quint64 j = 0; j < 250; ++j)
        ASSERT_NEAR(out[j], 0.5 + 0.002 * double(j), 1e-5) << j;
    for (quint64 j = 250; j < 500; ++j)
        ASSERT_EQ(out[j], 1.0f) << j;

    edit->setStartFadeType("power");
    // Now the window starts with the fade of 500 frames, so frame 125 is a quarter of the way
    // through and frame 250 half.
    out = fixture.mix({1.0, 0.5}, rate);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[125], 0.5f);
    EXPECT_FLOAT_EQ(out[250], std::sqrt(0.5f));

    // A length of 0 turns the start fade off, although its type is still "power".
    edit->setStartFadeLength(0);
    edit->setEndFadeType("-6dB");
    edit->setEndFadeLength(0.25);
    out = fixture.mix({1.0, 2.0}, rate);
    // The edit ends at 3 s, so its last 0.25 s are frames 1750 to 1999. The table is constant, so
    // the gain steps to 0.5 instead of sliding there.
    for (quint64 j = 0; j < 2000; ++j)
        ASSERT_EQ(out[j], j < 1750 ? 1.0f : 0.5f) << j;
}

TEST(ZEPAudioArrangementRender, ReversalGainAndInversionMatchAHandMix)
{
    ArrangementFixture fixture;
    const QString ramp = fixture.addSignal(13000, rate, frameTime);
    const QString ones = fixture.addSignal(3000, rate, one);
    // A reversed edit plays asset 10 ... 12 s backwards from 0 s.
    auto reversed = fixture.addEdit(ramp, 0.0, 2.0, 10.0);
    reversed->setReversed(true);
    std::vector<float> out = fixture.mix({0.0, 1.0}, rate);
    // Asset frames 10000 to 11999 are covered, so the first frame heard is 11999. Starting at
    // 12000 would be one frame too far, and the longer asset would make that audible.
    for (quint64 j = 0; j < 1000; ++j)
        ASSERT_FLOAT_EQ(out[j], float(11999 - j) / 1000.0f) << j;

    // Two overlapping edits: the reversed ramp, halved and inverted, and
    // ones from 0.5 s with a linear fade-out of 0.5 s at its end (1.5 s).
    reversed->setGain(0.5f);
    reversed->setPhaseInverted(true);
    auto faded = fixture.addEdit(ones, 0.5, 1.0);
    faded->setEndFadeLength(0.5);
    out = fixture.mix({0.0, 2.5}, rate);
    for (quint64 n = 0; n < 2500; ++n) {
        // Gain and inversion together multiply by -0.5, and the edit is over at frame 2000.
        const double first = n < 2000 ? -0.5 * double(11999 - n) / 1000.0 : 0.0;
        double second = 0;
        if (n >= 500 && n < 1000)
            second = 1.0;
        else if (n >= 1000 && n < 1500)
            second = 1.0 - double(n - 1000) / 500.0;
        // At frame 1250, for example, the ramp gives -0.5 * 10.749 = -5.3745 and the fading ones
        // give 0.5, together -4.8745.
        ASSERT_NEAR(out[n], first + second, 1e-4) << n;
    }
}

TEST(ZEPAudioArrangementRender, WritesOnlyTheFramesTheEditCovers)
{
    ArrangementFixture fixture;
    const QString ones = fixture.addSignal(3000, rate, one);
    auto edit = fixture.addEdit(ones, 1.0, 1.0);
    // The 7s tell a frame that was left alone from one that was written as silence.
    std::vector<float> out(500, 7.0f);
    // The window opens 0.1 s before the edit, so its first 100 frames are not the edit's to write.
    ASSERT_TRUE(edit->getAudio(out.data(), out.size(), {0.9, 0.5}));
    for (quint64 j = 0; j < 500; ++j)
        ASSERT_EQ(out[j], j < 100 ? 7.0f : 1.0f) << j;
    // A disabled edit writes nothing; a disabled channel mixes silence.
    edit->setEnabled(false);
    std::fill(out.begin(), out.end(), 7.0f);
    ASSERT_TRUE(edit->getAudio(out.data(), out.size(), {0.9, 0.5}));
    EXPECT_EQ(out[300], 7.0f);
    edit->setEnabled(true);
    fixture.channel().setEnabled(false);
    EXPECT_EQ(fixture.mix({1.0, 0.5}, rate), std::vector<float>(500, 0.0f));
}

TEST(ZEPAudioArrangementRender, ForeignRatesAndTinyFadesStayWithinTheBuffer)
{
    ArrangementFixture fixture;
    const QString slow = fixture.addSignal(3000, rate, one);
    // 12000 frames at 4000 a second last 3 s, as long as the slower asset.
    const QString fast = fixture.addSignal(12000, 4 * rate, one);
    fixture.addEdit(slow, 0.0, 1.0);
    // Four times the channel's rate: its frames would run past the mix.
    auto foreign = fixture.addEdit(fast, 0.0, 2.0);
    foreign->setReversed(true);
    // Fades far shorter than a frame, of every table.
    for (const QString &type : ZEPAudioArrangementFadeTables::shared().names()) {
        auto tiny = ArrangementFixture::makeEdit(slow, 0.25, 0.5);
        tiny->setStartFadeType(type);
        tiny->setEndFadeType(type);
        // A tenth and a fifth of a frame: a fade length rounded to 0 frames and then divided by
        // would give infinity or NaN.
        tiny->setStartFadeLength(0.0001);
        tiny->setEndFadeLength(0.0002);
        fixture.channel().insertObject(tiny, fixture.channel().countOfEdits());
    }
    // Sixteen extra samples lie behind the span of 1000, so a write past its end shows up as a
    // changed -9.
    std::vector<float> guarded(1000 + 16, -9.0f);
    ASSERT_TRUE(fixture.channel().getAudio(std::span<float>(guarded.data(), 1000), {0.0, 1.0}));
    for (quint64 j = 1000; j < guarded.size(); ++j)
        ASSERT_EQ(guarded[j], -9.0f) << "written past the buffer at " << j;
    // Only finiteness is checked here, not the exact mix of all these edits.
    for (quint64 j = 0; j < 1000; ++j)
        ASSERT_TRUE(std::isfinite(guarded[j])) << j;
}

TEST(ZEPAudioArrangementRender, OverviewsOfInvertedEditsShowTheOtherSideNegated)
{
    ArrangementFixture fixture(2);
    // The wave runs from -0.3 to 0.6. Being lopsided, it reveals an inversion that swaps the two
    // sides without negating them, or negates without swapping.
    const QString wave = fixture.addSignal(4000, rate, [](quint64 n) { return float(n % 10) / 10.0f - 0.3f; });
    fixture.addEdit(wave, 0.5, 2.0, 0.0, 0);
    fixture.addEdit(wave, 0.5, 2.0, 0.0, 1)->setPhaseInverted(true);
    fixture.arrangement->setWaveformClassName("ZEPMinMaxWaveform");
    // 300 columns over 3 s make 10 frames a column, one full period of the wave. The edits from
    // 0.5 to 2.5 s cover columns 50 to 249.
    ZEPWaveformBuffer overview(2, 300);
    fixture.arrangement->getWaveform(overview, {0.0, 3.0});
    quint64 drawn = 0;
    for (quint64 i = 0; i < 300; ++i) {
        ASSERT_FLOAT_EQ(overview.positiveValueAtFrame(i, 1), -overview.negativeValueAtFrame(i, 0)) << i;
        ASSERT_FLOAT_EQ(overview.negativeValueAtFrame(i, 1), -overview.positiveValueAtFrame(i, 0)) << i;
        drawn += overview.positiveValueAtFrame(i, 0) != 0.0f;
        // Nothing before the edits' start or after their end.
        if (i < 50 || i >= 250) {
            ASSERT_EQ(overview.positiveValueAtFrame(i, 0), 0.0f) << i;
        }
    }
    // An overview left at zero would pass every mirror check above, so most of the 200 covered
    // columns must hold something.
    EXPECT_GT(drawn, 150u);
    // A buffer of another channel count is left alone.
    ZEPWaveformBuffer other(1, 10);
    // The single channel does not match the arrangement's two, so this value must survive the
    // call.
    other.setPositiveValue(3.0f, 0);
    fixture.arrangement->getWaveform(other, {0.0, 3.0});
    EXPECT_EQ(other.positiveValueAtFrame(0), 3.0f);
}
