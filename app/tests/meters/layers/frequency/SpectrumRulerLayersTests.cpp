/*
 * Checks where the spectrum's rulers and grid put themselves and their contents, with exact
 * coordinates. The tests set a range or a label or line function on a layer, place it in a
 * rectangle, and read back its frame and what it would draw. Placing comes before reading, since
 * thickness and length decide which labels fit.
 */
#include "meters/layers/frequency/AmplitudeRulerLayer.h"
#include "meters/layers/frequency/FrequencyGridLayer.h"
#include "meters/layers/frequency/FrequencyRulerLayer.h"

#include <gtest/gtest.h>

TEST(SpectrumRulerLayers, AmplitudeLabelsReadUpTheStripAndKeepClear)
{
    auto ruler = std::make_shared<AmplitudeRulerLayer>();
    ruler->setRange(-96, 0);
    // The strip leaves out a corner as high as it is thick: 467 - 17 = 450.
    ruler->placeAtLeft({0, 0, 600, 467}, 17);
    EXPECT_EQ(ruler->frame(), QRectF(0, 0, 17, 450));
    QStringList texts;
    for (const auto &label : ruler->placedLabels())
        texts << label.text;
    EXPECT_EQ(texts, QStringList({"-96", "-84", "-72", "-60", "-48", "-36", "-24", "-12", "0"}));
    EXPECT_EQ(ruler->placedLabels().front().start, 3) << "the bottom label starts just above the bottom";

    ruler->placeAtLeft({0, 0, 600, 80}, 17);
    EXPECT_LT(ruler->placedLabels().size(), 9u) << "a short strip thins its labels";
    // With a thickness of 0 the ruler keeps its last 17 points of width and slides out to x = -17,
    // now over the full height.
    ruler->placeAtLeft({0, 0, 600, 417}, 0);
    EXPECT_EQ(ruler->frame(), QRectF(-17, 0, 17, 417)) << "moved out of view to the left";
}

// A value ruler's label shows its value to the decimals its step needs,
// at most three, without trailing zeros or a sign on zero.
TEST(SpectrumRulerLayers, StepValuesShowTheDecimalsTheirStepNeeds)
{
    // 12.0625 is exact in binary and so a true tie at three decimals; it has to go up to 12.063,
    // where rounding to even would give 12.062. -1e-13 and 0.1 + 0.2 stand for the residue of
    // adding up steps.
    const struct
    {
        double value, step;
        const char *text;
    } cases[] = {
        {-18.75, 1.875, "-18.75"},
        {-28.125, 1.875, "-28.125"},
        {-20, 2.5, "-20"},
        {-7.5, 2.5, "-7.5"},
        {-48, 12, "-48"},
        {-1e-13, 2.5, "0"},
        {-0.0, 12, "0"},
        {1.0 / 3, 1.0 / 3, "0.333"},
        {-60.5, 7.5, "-60.5"},
        {0.1 + 0.2, 0.1, "0.3"},
        {12.0625, 0.0625, "12.063"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RulerText::stepValueText(c.value, c.step), QLatin1String(c.text)) << c.value << " on " << c.step;
}

TEST(SpectrumRulerLayers, FrequencyLabelsCentreOnTheirLinesAndThinFromTheLeft)
{
    auto ruler = std::make_shared<FrequencyRulerLayer>();
    // y grows upwards here: the top strip starts at 320 - 13 = 307, and once hidden it sits at
    // 320.
    ruler->placeAtTop({0, 0, 640, 320}, 13);
    EXPECT_EQ(ruler->frame(), QRectF(0, 307, 640, 13));
    // Each label is a text, a place from 0 to 1 across the plot and a rank. "21" lies almost on
    // "20" and has the lower rank.
    ruler->setLabels([](double) {
        return std::vector<FrequencyRulerLayer::Label>{
            {"20", 0, 2}, {"21", 0.001, -1}, {"1.0k", 0.5, 3}, {"20.0k", 1, 2}};
    });
    const auto placed = ruler->placedLabels();
    ASSERT_EQ(placed.size(), 3u) << "the crowded 21 is skipped";
    EXPECT_EQ(placed[0].text, QStringLiteral("20"));
    EXPECT_EQ(placed[1].text, QStringLiteral("1.0k"));
    // The plot is inset by 13 points on both sides, so the middle is 13 + 307 = 320.
    const double middle = 13 + 0.5 * (640 - 26);
    EXPECT_LT(placed[1].start, middle);
    EXPECT_GT(placed[1].start, middle - 30) << "centred on its line";
    ruler->placeAtTop({0, 0, 640, 320}, 0);
    EXPECT_EQ(ruler->frame().top(), 320) << "above the view";
}

TEST(SpectrumRulerLayers, GridLinesRowsAndGrey)
{
    auto grid = std::make_shared<FrequencyGridLayer>();
    grid->setFrame({0, 0, 400, 160});
    EXPECT_FALSE(grid->drawnLines()) << "no lines function: nothing";
    grid->setLines([](double) { return std::optional<std::vector<double>>(std::vector<double>{0.25, 0.5}); });
    auto lines = grid->drawnLines();
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->first, (std::vector<double>{100.5, 200.5}));
    // The rows cut 160 points into eighths of 20 and leave out both borders, hence seven. Lines
    // sit half a device pixel past the whole point: 0.25 x 400 gives 100.5, and 100.25 at scale 2.
    EXPECT_EQ(lines->second, (std::vector<double>{20.5, 40.5, 60.5, 80.5, 100.5, 120.5, 140.5}));
    grid->setDisplayScale(2);
    EXPECT_EQ(grid->drawnLines()->first.front(), 100.25) << "one device pixel";
    EXPECT_EQ(grid->borderWidth(), 0.5);

    // The grey asked for is used as it is at scale 2 and darkened from 0.21 to 0.15 at scale 1,
    // where a device pixel is a whole point wide.
    EXPECT_NEAR(FrequencyGridLayer::gridColor(0.21, 1).redF(), 0.15, 1e-3);
    EXPECT_NEAR(FrequencyGridLayer::gridColor(0.21, 2).redF(), 0.21, 1e-3);
}
