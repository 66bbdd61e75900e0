/*
 * Tests how ruler labels are thinned, first on the bare choice and then on the rulers that draw
 * them. The choice takes spans with a rank and answers which to draw, so that rounder values win
 * and neighbours keep clear; the rank functions say how round a value is. The ruler tests place
 * real layers at many sizes and turn their placed labels into text and span. Shared helpers then
 * judge the spans for touching and read the texts back into numbers to check for equal steps and
 * required values.
 */
#include "meters/history/LevelHistoryMeterViewController.h"
#include "meters/layers/frequency/AmplitudeRulerLayer.h"
#include "meters/layers/frequency/FrequencyGridTypes.h"
#include "meters/layers/frequency/FrequencyRulerLayer.h"
#include "meters/layers/frequency/RulerLabelChoice.h"
#include "meters/layers/history/HistoryRulerLayer.h"
#include "meters/layers/labels/LayerText.h"
#include "meters/loudness/LUHistoryMeter.h"
#include "meters/loudness/LUHistoryMeterViewController.h"
#include "meters/model/MeterCompanions.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using RulerLabelChoice::Crowding;
using RulerLabelChoice::Offer;

// The choice itself on a ruler of 200 points, 10 points between labels.
TEST(RulerLabelChoice, RoundLabelsFirstEqualStepsAndNoneTouching)
{
    const struct
    {
        const char *why;
        // Start, extent and rank, a higher rank being rounder. The offers need not come in their
        // order along the ruler, and `drawn` answers in the order they are given. The gap is the
        // next start less the previous end, so {0, 10} and {20, 10} leave exactly the 10 points
        // asked for.
        std::vector<Offer> offers;
        // Even takes a rank whole or not at all: with 60 and 120 standing, 40 would fit, but 135
        // starts only 5 points after the label ending at 130, so neither is drawn. The roundest
        // rank is thinned instead: 0 to 60 in steps of 15 keeps 0, 30 and 60.
        Crowding crowding;
        // TowardsEnd gives up a rank at its first label without room: the label at 100 ends where
        // 110 starts, so 40 is not drawn either, though it has room. EvenTowardsEnd weighs grids
        // of every label, every second, every fourth and so on, counted from the first. In its
        // first case every label fails at 80 against 95, every second fails at 50 against 68, and
        // every fourth (190, 95, 50) gets through to the label of rank 3.
        std::vector<bool> drawn;
    } cases[] = {
        {"room for all", {{0, 10, 1}, {50, 10, 0}, {100, 10, 1}}, Crowding::Even, {true, true, true}},
        {"the rounder label wins a clash, whatever the order",
         {{0, 10, 0}, {15, 10, 1}},
         Crowding::Even,
         {false, true}},
        {"an even rank that does not fit whole stands back whole",
         {{0, 10, 2}, {40, 10, 0}, {60, 10, 1}, {120, 10, 1}, {135, 10, 0}, {180, 10, 2}},
         Crowding::Even,
         {true, false, true, true, false, true}},
        {"the roundest labels thin to every other",
         {{0, 10, 3}, {15, 10, 3}, {30, 10, 3}, {45, 10, 3}, {60, 10, 3}},
         Crowding::Even,
         {true, false, true, false, true}},
        {"a label off the ruler is left out, the rest of its rank stands",
         {{-5, 10, 0}, {50, 10, 0}, {195, 10, 0}, {100, 10, 0}},
         Crowding::Even,
         {false, true, false, true}},
        {"crowding towards the end: a rank stands up to its first label without room",
         {{190, 10, 1}, {150, 10, 1}, {110, 10, 1}, {100, 10, 1}, {40, 10, 1}},
         Crowding::TowardsEnd,
         {true, true, true, false, false}},
        {"crowding towards the end: rounder labels first, then the others where they fit",
         {{170, 10, 1}, {150, 10, 0}, {130, 10, 1}, {112, 10, 0}, {90, 10, 1}, {70, 10, 0}},
         Crowding::TowardsEnd,
         {true, true, true, false, true, false}},
        {"crowding evenly towards the end: the finest grid whose steps reach the roundest label",
         {{190, 10, 64},
          {165, 10, 0},
          {140, 10, 1},
          {115, 10, 0},
          {95, 10, 2},
          {80, 10, 0},
          {68, 10, 1},
          {58, 10, 0},
          {50, 10, 3}},
         Crowding::EvenTowardsEnd,
         {true, false, false, false, true, false, false, false, true}},
        {"crowding evenly towards the end: every label where all fit",
         {{190, 10, 64}, {165, 10, 0}, {140, 10, 1}, {115, 10, 0}, {90, 10, 2}},
         Crowding::EvenTowardsEnd,
         {true, true, true, true, true}},
        {"crowding evenly towards the end: else the grid reaching furthest",
         {{190, 10, 64},
          {165, 10, 0},
          {140, 10, 1},
          {115, 10, 0},
          {95, 10, 2},
          {80, 10, 0},
          {68, 10, 1},
          {58, 10, 0},
          {-5, 10, 3}},
         Crowding::EvenTowardsEnd,
         {true, false, true, false, true, false, true, false, false}},
        {"exactly the clearance is enough", {{0, 10, 0}, {20, 10, 0}}, Crowding::Even, {true, true}},
        {"a point less is not", {{0, 10, 0}, {19, 10, 0}}, Crowding::Even, {true, false}},
    };
    // In the case where the last label lies off the ruler no grid can reach it. Every label and
    // every fourth then stop at 95, while every second goes on to 68 and wins.
    for (const auto &c : cases)
        EXPECT_EQ(RulerLabelChoice::choose(c.offers, 0, 200, 10, c.crowding), c.drawn) << c.why;

    // The standing label spans 12 to 17. The offer at 28 starts 11 points after it and fits; the
    // one ending at 10 is only 2 points away and gives way.
    EXPECT_EQ(RulerLabelChoice::choose({{28, 10, 0}, {0, 10, 0}}, 0, 200, 10, Crowding::TowardsEnd, {{12, 5, 9}}),
              (std::vector<bool>{true, false}))
        << "labels standing from an earlier run are kept clear of, whatever their rank";
}

TEST(RulerLabelChoice, RanksOfStepsAndDecades)
{
    using RulerLabelChoice::decadeRank;
    using RulerLabelChoice::offGrid;
    using RulerLabelChoice::stepRank;
    // The distance from the origin, counted in steps, decides the rank. The rows on steps of 6, 9,
    // 12, 0.25 and 45 count how often that number halves evenly: -48 is 8 steps of 6, so 3, and
    // -60 from -96 is 4 steps of 9, so 2. The rows on 1, 5 and 10 follow round decimal steps: on 1
    // the ladder 1, 2, 10, 20, 100 puts -4 at 1, -30 at 2, -40 at 3 and -100 at 4, while -35 stays
    // at 0. A value between steps, or a step of zero, is off the grid.
    const struct
    {
        double value, origin, step;
        int rank;
    } steps[] = {
        {-12, 0, 6, 1},       {-24, 0, 6, 2},     {-36, 0, 6, 1},   {-48, 0, 6, 3},   {-18, 0, 6, 0},
        {-72, 0, 6, 2},       {-84, 0, 12, 0},    {-96, 0, 12, 3},  {-30, 0, 1, 2},   {-40, 0, 1, 3},
        {-35, 0, 1, 0},       {-100, 0, 1, 4},    {-4, 0, 1, 1},    {-78, -96, 9, 1}, {-60, -96, 9, 2},
        {0.5, 0, 0.25, 1},    {-90, 0, 45, 1},    {-180, 0, 45, 2}, {150, 0, 10, 0},  {200, 0, 10, 3},
        {-13, 0, 6, offGrid}, {1, 0, 0, offGrid}, {5, 0, 5, 0},     {20, 0, 5, 2},    {100, 0, 5, 3},
    };
    for (const auto &row : steps)
        EXPECT_EQ(stepRank(row.value, row.origin, row.step), row.rank)
            << row.value << " on " << row.step << " from " << row.origin;
    // Zero steps can be halved without end, so the origin needs a rank of its own. It has to beat
    // even -96, which is 16 steps of 6 and halves four times.
    EXPECT_GT(stepRank(0, 0, 6), stepRank(-96, 0, 6)) << "the origin ranks above all";

    // Decades rank 3, twice a decade 2, five times a decade 1 and the other whole multiples 0. 125
    // and 31.5 are no whole multiple of their decade, and 0 belongs to none.
    const struct
    {
        double frequency;
        int rank;
    } decades[] = {{100, 3}, {1000, 3}, {10000, 3}, {20, 2},        {2000, 2},       {50, 1},     {500, 1},
                   {30, 0},  {700, 0},  {8000, 0},  {125, offGrid}, {31.5, offGrid}, {0, offGrid}};
    for (const auto &row : decades)
        EXPECT_EQ(decadeRank(row.frequency), row.rank) << row.frequency;

    // The logarithmic grid's lines: whole multiples as above, the lines of
    // cut gaps below them, those on coarser steps above finer ones.
    using RulerLabelChoice::logLineRank;
    for (const auto &row : decades) {
        // Off-grid rows are left out because logLineRank also ranks lines between the whole
        // multiples, such as 1100, so the two functions need not agree there.
        if (row.rank != offGrid) {
            EXPECT_EQ(logLineRank(row.frequency), row.rank) << row.frequency;
        }
    }
    EXPECT_LT(logLineRank(1100), decadeRank(30));
    EXPECT_EQ(logLineRank(1100), logLineRank(1500)) << "one step of 100 Hz";
    EXPECT_GT(logLineRank(1100), logLineRank(610)) << "a step of 100 Hz above one of 10 Hz";
    // 1.1f widened to double is about 1.10000002, not 1.1, so the step a line lies on has to be
    // found with some tolerance.
    EXPECT_GT(logLineRank(610), logLineRank(double(1.1f))) << "above a step of 0.1 Hz";
    EXPECT_GT(logLineRank(1010), logLineRank(double(101.5f)));
    EXPECT_EQ(logLineRank(0), offGrid);
}

namespace {

// A label as a ruler draws it: its text and its span along the ruler.
struct Drawn
{
    QString text;
    double start;
    double extent;
};

// No two labels touch and none leaves the ruler from `first` to `last`.
void expectReadable(std::vector<Drawn> labels, double first, double last, const std::string &where)
{
    // `labels` is a copy, so sorting it leaves the caller's order alone, which valuesOf and
    // expectEqualSteps depend on. Once the labels are sorted by start, clear neighbours mean that
    // no two labels touch.
    std::sort(labels.begin(), labels.end(), [](const Drawn &a, const Drawn &b) { return a.start < b.start; });
    for (std::size_t i = 0; i < labels.size(); ++i) {
        EXPECT_GE(labels[i].start, first) << where << " " << labels[i].text.toStdString();
        // The 1e-9 takes up rounding in the sum for a label set flush with the end.
        EXPECT_LE(labels[i].start + labels[i].extent, last + 1e-9) << where << " " << labels[i].text.toStdString();
        if (i > 0) {
            EXPECT_GE(labels[i].start, labels[i - 1].start + labels[i - 1].extent + RulerLabelChoice::clearance)
                << where << ": " << labels[i - 1].text.toStdString() << " touches " << labels[i].text.toStdString();
        }
    }
}

// The numbers the labels read, in order along the ruler.
std::vector<double> valuesOf(const std::vector<Drawn> &labels)
{
    std::vector<double> values;
    for (const Drawn &label : labels) {
        QString text = label.text;
        const bool kilo = text.endsWith(QLatin1Char('k'));
        text.remove(QRegularExpression(QStringLiteral("[^-+0-9.]")));
        values.push_back(text.toDouble() * (kilo ? 1000 : 1));
    }
    return values;
}

// Holds each step against the first one, sign included, so rising and falling values both work,
// but they must come in order along the ruler. Fewer than three values pass, having at most one
// step between them.
void expectEqualSteps(const std::vector<double> &values, const std::string &where)
{
    for (std::size_t i = 2; i < values.size(); ++i)
        EXPECT_NEAR(values[i] - values[i - 1], values[1] - values[0], 1e-6) << where << " at " << values[i];
}

bool contains(const std::vector<double> &values, double value)
{
    return std::any_of(values.begin(), values.end(), [&](double v) { return std::abs(v - value) < 1e-6; });
}

} // namespace

// The value rulers of the spectrum and transfer views: equal steps
// through the round values, 0 first; "-84" no longer goes missing between
// "-96" and "-72", nor "18" and "6" stand on a 6 dB grid without "12".
// The end labels stand a few points in from the strip's ends, off the
// window's edge ("-24 dB", "-180°") and clear of the frequency labels
// over the strip ("180°"), in the transfer views' texts too.
TEST(RulerLabels, ValueRulersKeepEqualStepsThroughZero)
{
    // The texts get the place along the range, from 0 at its low end to 1 at its high end: with a
    // range of 24, p = 0.25 gives 24 x (0.5 - 1) = -12 dB.
    const auto decibels = [](double range) {
        return [range](double p) { return QString::asprintf("%.0f dB", range * (2 * p - 1)); };
    };
    const auto degrees = [](double p) { return QString::asprintf("%.0f\u00b0", 180 * (2 * p - 1)); };
    // 0 must show wherever the range holds it. -96 to -24 does not, so there the lowest value
    // takes its place. An empty text leaves the ruler to write the numbers itself.
    const struct
    {
        double minimum, maximum;
        double mustShow; // a label every size shows
        AmplitudeRulerLayer::LabelText text;
    } ranges[] = {{-96, 0, 0, {}},    {-96, -24, -96, {}},        {-24, 24, 0, {}},       {-12, 12, 0, {}},
                  {-180, 180, 0, {}}, {-24, 24, 0, decibels(24)}, {-180, 180, 0, degrees}};
    constexpr double endClearance = 3;
    // One ruler goes through all ranges and sizes, so labels left over from an earlier pass can
    // show up as a failure in a later one.
    auto ruler = std::make_shared<AmplitudeRulerLayer>();
    for (const auto &range : ranges) {
        ruler->setRange(range.minimum, range.maximum);
        // Eight steps make nine possible labels: every 12 from -96 to 0, every 9 from -96 to -24,
        // every 45 for the degrees.
        ruler->setLabels(8, range.text);
        for (const double thickness : {13.0, 17.0, 23.0}) {
            for (const double height : {60.0, 120.0, 200.0, 300.0, 600.0}) {
                const std::string where = std::to_string(int(range.minimum)) + ".." + std::to_string(int(range.maximum))
                                          + (range.text ? " with units" : "") + " in " + std::to_string(int(height))
                                          + "x" + std::to_string(int(thickness));
                // The strip stops one thickness short of the bounds, so `height` is added to
                // `thickness` here to get a strip exactly `height` long.
                ruler->placeAtLeft({0, 0, 400, height + thickness}, thickness);
                // The text runs along the strip, so its width is the label's extent. The font must
                // be the size the ruler lays out with, or the spans checked would not be the ones
                // drawn.
                const QFont font = LayerText::systemFont(thickness - 3);
                std::vector<Drawn> drawn;
                for (const auto &label : ruler->placedLabels())
                    drawn.push_back({label.text, label.start, LayerText::size(label.text, font).width()});
                expectReadable(drawn, endClearance, height - endClearance, where);
                const auto values = valuesOf(drawn);
                EXPECT_TRUE(contains(values, range.mustShow)) << where;
                expectEqualSteps(values, where);
                // Catches a zero written as "-0 dB", which reads as a number not below zero and
                // yet starts with a minus.
                for (std::size_t i = 0; i < values.size(); ++i)
                    EXPECT_EQ(values[i] < 0, drawn[i].text.startsWith(QLatin1Char('-'))) << where;
                // The eighths then lie about 75 points apart. The thickest strip, with its larger
                // font, and the longer texts with units are not held to the full nine.
                if (height >= 600 && thickness <= 17 && !range.text) {
                    EXPECT_EQ(values.size(), 9u) << where << ": room for every eighth";
                }
            }
        }
    }
}

// The frequency ruler shows its decades at every size, and the others by
// rank, each rank whole: 100, 1.0k and 10.0k no longer go missing between
// 70 and 200, 800 and 2.0k, 7.0k and 20.0k.
TEST(RulerLabels, FrequencyRulerShowsDecadesFirst)
{
    auto ruler = std::make_shared<FrequencyRulerLayer>();
    for (const char *gridType : {"logarithmic", "linear", "critical"}) {
        for (const auto &range : {std::pair{20.0, 20000.0}, std::pair{10.0, 24000.0}}) {
            const double low = range.first;
            const double high = range.second;
            // `low` and `high` are captured by reference and live for one pass only, so the
            // function has to be replaced before the ruler is placed for the next range. Setting
            // it ahead of the size loops does that.
            ruler->setLabels([&, gridType](double width) {
                return FrequencyGridTypes::rulerLabels(QLatin1String(gridType), low, high, width);
            });
            for (const double thickness : {13.0, 17.0, 23.0}) {
                for (const double width : {260.0, 400.0, 640.0, 1000.0, 1800.0}) {
                    const std::string where = std::string(gridType) + " " + std::to_string(int(low)) + " Hz, "
                                              + std::to_string(int(width)) + "x" + std::to_string(int(thickness));
                    ruler->placeAtTop({0, 0, width, 300}, thickness);
                    const QFont font = LayerText::systemFont(thickness - 3);
                    std::vector<Drawn> drawn;
                    for (const auto &label : ruler->placedLabels())
                        drawn.push_back({label.text, label.start, LayerText::size(label.text, font).width()});
                    // A label may run right up to either end here, without the inset the value
                    // rulers keep.
                    expectReadable(drawn, 0, width, where);
                    const auto values = valuesOf(drawn);
                    if (QLatin1String(gridType) == QLatin1String("logarithmic") && width >= 400) {
                        for (const double decade : {100.0, 1000.0, 10000.0})
                            EXPECT_TRUE(contains(values, decade)) << where << ": " << decade;
                    }
                    // Below the roundest labels a rank stands whole: every
                    // frequency of it drawn when one of them is (but at the
                    // ends, where a label may not fit the band).
                    const auto offered = FrequencyGridTypes::rulerLabels(QLatin1String(gridType), low, high, width);
                    // The roundest rank on offer is exempt from the check below, since it may thin
                    // to every other label instead of standing whole.
                    int roundest = RulerLabelChoice::offGrid;
                    for (const auto &label : offered)
                        roundest = std::max(roundest, label.rank);
                    for (const auto &label : offered) {
                        // Read back from the offered text, so it carries the same rounding as the
                        // drawn values it is looked up in.
                        const double frequency = valuesOf({{label.text, 0, 0}}).front();
                        const bool inner = label.position > 0.05 && label.position < 0.95;
                        // A rank counts as shown as soon as one drawn value has it by decadeRank;
                        // any other inner label of that rank must then be drawn as well.
                        const bool rankShown = std::any_of(values.begin(), values.end(), [&](double value) {
                            return RulerLabelChoice::decadeRank(value) == label.rank;
                        });
                        if (inner && rankShown && label.rank < roundest) {
                            EXPECT_TRUE(contains(values, frequency)) << where << ": " << frequency;
                        }
                    }
                }
            }
        }
    }
}

// The level rulers of the scrolling histories, which run the view's
// height (the trace area and the time ruler's band over it): the labels
// keep equal steps, 0 first; the level law squeezes the quiet end, so its
// steps are the finest that still reach -48 where any do (0 -12 -24 -36
// -48, never -30 then -48). The loudness scales are even, their target
// reads "0" (not "+0"). No label stands past the view's edge ("+9" at the
// top of the loudness scale, the lowest level at the bottom).
TEST(RulerLabels, HistoryLevelRulersKeepEqualStepsInsideTheView)
{
    // Cleared before the view controllers are built, so they start without a factory whatever ran
    // earlier.
    MeterCompanions::setFactory(nullptr);
    LevelHistoryMeterViewController levelHistory;
    LUHistoryMeterViewController loudnessHistory;
    auto loudness = Meter::make<LUHistoryMeter>();
    ASSERT_TRUE(loudness);
    loudnessHistory.setMeter(loudness.get());
    const struct
    {
        const char *kind;
        const HistoryAxis &axis;
        const char *scale;
    } kinds[] = {{"level history", levelHistory, ""},
                 {"loudness plus9", loudnessHistory, "plus9"},
                 {"loudness plus18", loudnessHistory, "plus18"}};
    for (const auto &kind : kinds) {
        if (*kind.scale)
            loudness->setScale(QLatin1String(kind.scale));
        // Made only after the scale is set: both loudness rows share one axis and differ just in
        // the scale of the meter behind it.
        HistoryRulerLayer ruler(kind.axis, HistoryRulerLayer::Edge::Level);
        for (const double thickness : {13.0, 17.0, 23.0}) {
            for (const double height : {80.0, 140.0, 240.0, 280.0, 480.0, 800.0}) {
                const std::string where =
                    std::string(kind.kind) + " " + std::to_string(int(height)) + "x" + std::to_string(int(thickness));
                // The bounds take in the time ruler's band, one thickness high, so labels may use
                // height plus thickness, while the trace area itself is `height`.
                ruler.setBounds({0, 0, thickness, height + thickness});
                ruler.setTraceAreaHeight(height);
                const QFont font = LayerText::systemFont(thickness - 3);
                std::vector<Drawn> drawn;
                for (const auto &label : ruler.placedLevelLabels())
                    drawn.push_back({label.text, label.start, LayerText::size(label.text, font).width()});
                expectReadable(drawn, 0, height + thickness, where);
                const auto values = valuesOf(drawn);
                EXPECT_TRUE(contains(values, 0)) << where;
                for (const Drawn &label : drawn)
                    EXPECT_NE(label.text, QStringLiteral("+0")) << where;
                expectEqualSteps(values, where);
                // Only an axis that squeezes its quiet end has to reach -48, and only from 240
                // points up. On shorter views equal steps through 0 are enough.
                if (kind.axis.crowdsTowardsBottom() && height >= 240) {
                    EXPECT_TRUE(contains(values, -48)) << where;
                }
                if (kind.axis.crowdsTowardsBottom() && height >= 480 && thickness <= 17) {
                    EXPECT_GE(values.size(), 5u) << where << ": every 12 dB to -48 at least";
                }
            }
        }
    }
    // `loudness` is declared after the controller and so is released before it. Detaching it here
    // means the controller does not outlive a meter it still points to.
    loudnessHistory.setMeter(nullptr);
}
