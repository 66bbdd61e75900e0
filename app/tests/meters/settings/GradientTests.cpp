/*
 * Pins down how a gradient turns a level into a colour, how it keeps its stops in order, and how
 * it reads and writes its stored form. The tests build gradients from short-hand stops, ask for
 * colours at chosen levels, then edit the stops and ask again, so a look-up that went stale after
 * an edit would show. The layer tests cover the last step, where levels become positions and each
 * change to a stop must reach a layer that already holds the gradient.
 */
#include "meters/layers/base/GradientLayer.h"
#include "meters/settings/Gradient.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Alpha is fixed at 1, so a transparent result can't come from a stop made here. The midpoint and
// blend belong to the span above the stop, up to the next one.
std::shared_ptr<GradientStop> stop(double level, double red, double green, double blue, double midpoint = 0.5,
                                   bool blend = false)
{
    auto s = GradientStop::gradientStop();
    s->setLevel(level);
    s->setRed(red);
    s->setGreen(green);
    s->setBlue(blue);
    s->setAlpha(1);
    s->setMidpoint(midpoint);
    s->setBlend(blend);
    return s;
}

struct Rgb
{
    double r, g, b;
};

// Alpha is fetched but not compared, so opacity needs its own check, as the lone stop gets below.
void expectColor(const Gradient &gradient, float level, Rgb expected, const char *why)
{
    double r, g, b, a;
    gradient.getColorRed(r, g, b, a, level);
    EXPECT_NEAR(r, expected.r, 1e-6) << why;
    EXPECT_NEAR(g, expected.g, 1e-6) << why;
    EXPECT_NEAR(b, expected.b, 1e-6) << why;
}

} // namespace

TEST(Gradient, ColourOfALevel)
{
    // The stops go in top first, so the answer must not depend on the order of insertion. The step
    // lies halfway between 0 and 1, and the level 0.5 itself already belongs to the upper stop.
    auto hard = Gradient::gradient();
    hard->addStopsObject(stop(1, 1, 0, 0));
    hard->addStopsObject(stop(0, 0, 1, 0));
    expectColor(*hard, 0.49f, {0, 1, 0}, "below the midpoint");
    expectColor(*hard, 0.5f, {1, 0, 0}, "at the midpoint");
    expectColor(*hard, 1.0f, {1, 0, 0}, "at full scale");

    // With blending the two colours mix linearly: at 0.25 a quarter of the red and three quarters
    // of the green. Levels past the top stop hold its colour and are not extrapolated.
    auto blended = Gradient::gradient();
    blended->addStopsObject(stop(0, 0, 1, 0, 0.5, true));
    blended->addStopsObject(stop(1, 1, 0, 0, 0.5, true));
    expectColor(*blended, 0.25f, {0.25, 0.75, 0}, "quarter way");
    expectColor(*blended, 0.5f, {0.5, 0.5, 0}, "even mix");
    expectColor(*blended, 0.75f, {0.75, 0.25, 0}, "three quarters");
    expectColor(*blended, 2.0f, {1, 0, 0}, "beyond the last blending stop");

    // A midpoint of 0 puts the step at the lower stop's own level, so 0.3 is already red although
    // it lies much nearer to 0.2 than to 1.
    auto sparse = Gradient::gradient();
    sparse->addStopsObject(stop(0.2, 0, 0, 1, 0));
    sparse->addStopsObject(stop(1, 1, 0, 0));
    expectColor(*sparse, 0.1f, {0, 0, 1}, "below the first stop");
    expectColor(*sparse, 0.3f, {1, 0, 0}, "hard step at a zero midpoint");

    expectColor(*Gradient::gradient(), 0.5f, {0, 0, 0}, "no stops");
    auto single = Gradient::gradient();
    single->addStopsObject(stop(0, 0, 1, 0, 0, true));
    expectColor(*single, 0.5f, {0, 1, 0}, "a lone blending stop keeps its colour");
    auto solid = Gradient::gradient();
    solid->addStopsObject(stop(0, 1, 1, 1));
    expectColor(*solid, 0.5f, {1, 1, 1}, "a lone stop keeps its colour, not transparent black");
    EXPECT_EQ(solid->colorForLevel(0.5f).alphaF(), 1.0f);
    auto low = Gradient::gradient();
    low->addStopsObject(stop(0, 0, 1, 0));
    low->addStopsObject(stop(0.5, 1, 0, 0));
    expectColor(*low, 0.8f, {1, 0, 0}, "above the top stop below full scale");
    EXPECT_EQ(hard->colorForLevel(0.2f), QColor::fromRgbF(0, 1, 0, 1));
}

TEST(Gradient, StopsStaySortedAndAnnounced)
{
    auto gradient = Gradient::gradient();
    QList<ZEPObservedChange::Kind> changes;
    gradient->addObserver(QStringLiteral("stops"), [&](const ZEPObservedChange &c) { changes.append(c.kind); });
    auto low = stop(0.1, 0, 0, 1);
    auto high = stop(0.9, 1, 0, 0);
    // The higher stop goes in first, so finding the lower one in front proves that insertion
    // sorts.
    gradient->addStopsObject(high);
    gradient->addStopsObject(low);
    EXPECT_EQ(gradient->firstStop(), low);
    EXPECT_EQ(low->gradient(), gradient.get());
    // 0.95 passes the neighbour at 0.9, so the order flips. The list of changes at the end shows
    // that this reordering is not announced as an insertion or removal.
    low->setLevel(0.95);
    EXPECT_EQ(gradient->firstStop(), high) << "a moved stop swaps with its neighbour";
    EXPECT_EQ(gradient->stopFollowingStop(high.get()), low);
    EXPECT_EQ(gradient->stopPrecedingStop(high.get()), nullptr);
    EXPECT_EQ(gradient->stopFollowingStop(low.get()), nullptr);
    EXPECT_EQ(gradient->memberOfStops(low.get()), low);
    EXPECT_EQ(gradient->memberOfStops(stop(0.1, 0, 0, 1).get()), nullptr) << "an equal stop is no member";
    // The step now lies at 0.9 + 0.5 × 0.05 = 0.925, so 0.92 still takes the colour of the stop at
    // 0.9.
    expectColor(*gradient, 0.92f, {1, 0, 0}, "the colour look-up follows the edit");
    low->setRed(0.5);
    expectColor(*gradient, 1.0f, {0.5, 0, 1}, "a colour edit reaches the look-up");
    gradient->removeStopsObject(low.get());
    EXPECT_EQ(low->gradient(), nullptr);
    EXPECT_EQ(changes,
              (QList<ZEPObservedChange::Kind>{ZEPObservedChange::Kind::Insertion, ZEPObservedChange::Kind::Insertion,
                                              ZEPObservedChange::Kind::Removal}));

    auto midpoint = GradientStop::gradientStop();
    midpoint->setMidpoint(1.5);
    EXPECT_EQ(midpoint->midpoint(), 1.0);
    midpoint->setMidpoint(-0.2);
    EXPECT_EQ(midpoint->midpoint(), 0.0);
    // A NaN fails every ordered comparison, so the clamp needs a defined result for it: here the
    // upper end.
    midpoint->setMidpoint(std::nan(""));
    EXPECT_EQ(midpoint->midpoint(), 1.0);
}

TEST(Gradient, StoredForm)
{
    auto gradient = Gradient::gradient();
    gradient->setCustom(true);
    // The stops are stored out of order, with a green above 1, an alpha of the wrong type and an
    // entry that is no dictionary. That last entry is dropped and the other two load.
    gradient->setProperties(
        {{"name", "Classic"},
         {"stops", QVariantList{QVariantMap{{"level", 0.8}, {"red", 1.0}, {"blend", true}},
                                QVariantMap{{"level", 0.2}, {"green", 7.0}, {"alpha", "x"}}, "not a stop"}}});
    EXPECT_EQ(gradient->identifier(), QStringLiteral("Classic"));
    EXPECT_TRUE(gradient->isCustom());
    ASSERT_EQ(gradient->countOfStops(), 2u);
    EXPECT_EQ(gradient->firstStop()->level(), 0.2);
    EXPECT_EQ(gradient->firstStop()->green(), 1.0) << "components are kept to 0-1";
    EXPECT_EQ(gradient->firstStop()->gradient(), gradient.get());
    // Stops are written back in sorted order, so the blending stop at 0.8, stored first, comes
    // second.
    const QVariantList stops = gradient->properties().value("stops").toList();
    ASSERT_EQ(stops.size(), 2);
    EXPECT_EQ(stops[1].toMap().value("blend"), true);
    auto copy = Gradient::gradient();
    copy->setProperties(gradient->properties());
    EXPECT_EQ(copy->properties(), gradient->properties());
}

TEST(GradientLayer, LevelToPositionLaw)
{
    // From 0.1 (-20 dB) up, the position is 1 + dB / 40: -10 dB gives 0.75 and +10 dB gives 1.25.
    // Below that it is 0.5 × sqrt(level / 0.1), which meets the other branch at 0.5 and reaches 0
    // at silence.
    struct Case
    {
        double level, position;
    } cases[] = {
        {0, 0}, {0.1, 0.5}, {std::pow(10, -0.5), 0.75}, {1, 1}, {std::pow(10, 0.5), 1.25}, {0.01, 0.5 * std::sqrt(0.1)},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(GradientLayer::positionForLevel(c.level), c.position, 1e-6) << c.level;
}

TEST(GradientLayer, FollowsItsGradient)
{
    auto gradient = Gradient::gradient();
    gradient->addStopsObject(stop(0, 0, 1, 0, 0.5));
    gradient->addStopsObject(stop(1, 1, 0, 0));
    GradientLayer layer;
    layer.setGradient(gradient);
    ASSERT_EQ(layer.colors().size(), 4);
    EXPECT_EQ(layer.locations()[1], layer.locations()[2]) << "a hard step is two colours at one place";
    EXPECT_NEAR(layer.locations()[1], GradientLayer::positionForLevel(0.5), 1e-9);

    // The layer is not told of this edit, so it must be observing the stops. One mixed colour
    // replaces the pair at the step, which leaves three entries.
    gradient->firstStop()->setBlend(true);
    ASSERT_EQ(layer.colors().size(), 3);
    EXPECT_EQ(layer.colors()[1], QColor::fromRgbF(0.5f, 0.5f, 0, 1));
    auto added = stop(0.5, 0, 0, 1);
    gradient->addStopsObject(added);
    EXPECT_EQ(layer.colors().size(), 6) << "blend entry, then a hard step after the new stop";
    // Entry 2 is the added stop, after the first stop and the mixed colour, so its location must
    // follow the new level.
    added->setLevel(0.7);
    EXPECT_NEAR(layer.locations()[2], GradientLayer::positionForLevel(0.7), 1e-9);
    layer.setGradient(nullptr);
    EXPECT_TRUE(layer.colors().isEmpty());
}
