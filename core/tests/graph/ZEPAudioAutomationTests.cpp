/*
 * Checks how an automation turns a time into a parameter value, how its bounds are limited and how
 * it is stored and restored. A time inside the stretch becomes a position from 0 to 1, the value
 * map bends that position, and the result scales the range from minimum to maximum. Several tests
 * start from one shared two-second ramp, change a single thing and read values back. Storage tests
 * hand the dictionary from properties() to setProperties() and compare whole dictionaries. Limits
 * on the bounds come from the parameter description of a processor, which the test must keep alive
 * because the automation gets a raw pointer.
 */
#include "graph/ZEPAudioAutomation.h"
#include "graph/ZEPAudioProcessor.h"
#include "graph/ZEPValueMap.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace {

// Differs from its base in className() alone, which is enough for a test to tell whether the
// registered class or the fallback was made.
class RampAutomation : public ZEPAudioAutomation
{
public:
    QString className() const override { return QStringLiteral("RampAutomation"); }
};

// Location 1 s, length 2 s, from -60 to 0 on the straight map.
std::shared_ptr<ZEPAudioAutomation> fadeIn()
{
    auto automation = ZEPAudioAutomation::automation();
    automation->setLocation(1.0);
    automation->setLength(2.0);
    // No processor is set here, so no description limits the bounds. Halfway, at 2 s, the ramp
    // gives -60 + 0.5 * 60 = -30.
    automation->setMinimum(-60.0f);
    automation->setMaximum(0.0f);
    return automation;
}

// A processor described like a fader: an unbounded gain, a scalar in 0...1.
std::shared_ptr<ZEPAudioProcessor> fader()
{
    auto processor = ZEPAudioProcessor::make<ZEPAudioProcessor>();
    // The two descriptions make opposite cases: -100 passes the limits of "gain" but falls below
    // those of "scalar".
    processor->setParameters({
        {"gain", QVariantMap{{"minimum", -FLT_MAX}, {"maximum", FLT_MAX}}},
        {"scalar", QVariantMap{{"minimum", 0.0}, {"maximum", 1.0}}},
    });
    return processor;
}

} // namespace

// Makes the class reachable by its name, which automationWithClassName() depends on below.
ZEP_REGISTER_CLASS(ZEPAudioAutomation, RampAutomation)

TEST(ZEPAudioAutomation, NewAutomationIsEnabledAndZeroEverywhere)
{
    auto automation = ZEPAudioAutomation::automation();
    EXPECT_EQ(automation->className(), QStringLiteral("ZEPAudioAutomation"));
    EXPECT_EQ(automation->valueMapClass(), QStringLiteral("ZEPValueMap"));
    EXPECT_TRUE(automation->isEnabled());
    EXPECT_EQ(automation->valueMap().type(), QStringLiteral("segmented"));
    EXPECT_EQ(automation->processor(), nullptr);
    EXPECT_TRUE(automation->parameterKey().isEmpty());
    for (double time : {-1.0, 0.0, 0.5, 10.0})
        EXPECT_EQ(automation->valueForLocation(time), 0.0f) << time;
}

TEST(ZEPAudioAutomation, ValueFollowsTheMapInsideTheStretchOnly)
{
    const auto automation = fadeIn();
    // Outside the stretch the value is 0, not the nearest bound: 0.5 s gives 0 although the ramp
    // begins at -60. A normalized 0 is therefore ambiguous, since both the start and any time
    // outside yield it. NaN counts as outside.
    const struct
    {
        double time;
        float value;
        float normalized;
    } cases[] = {
        {1.0, -60.0f, 0.0f}, // the start belongs to the stretch
        {2.0, -30.0f, 0.5f},        {3.0, 0.0f, 1.0f}, // and so does the end
        {0.5, 0.0f, 0.0f}, // before
        {3.5, 0.0f, 0.0f}, // after
        {std::nan(""), 0.0f, 0.0f},
    };
    for (const auto &c : cases) {
        EXPECT_FLOAT_EQ(automation->valueForLocation(c.time), c.value) << c.time;
        EXPECT_FLOAT_EQ(automation->normalizedValueForLocation(c.time), c.normalized) << c.time;
    }

    // The map's curve is what scales the range.
    automation->valueMap().objectInControlPointsAtIndex(1)->setY(0.5);
    // The last control point now ends at 0.5, so the end of the stretch gives -60 + 0.5 * 60 = -30
    // where it gave 0 before.
    EXPECT_FLOAT_EQ(automation->valueForLocation(3.0), -30.0f);
}

TEST(ZEPAudioAutomation, ZeroLengthReadsTheMapAtZeroAtItsLocationOnly)
{
    auto automation = fadeIn();
    automation->setLength(0.0);
    // A stretch without length has no position to work out, so the map is read at x = 0. Raising
    // the first point to 0.25 makes that visible: -60 + 0.25 * 60 = -45.
    automation->valueMap().objectInControlPointsAtIndex(0)->setPoint({0.0, 0.25});
    EXPECT_FLOAT_EQ(automation->valueForLocation(1.0), -45.0f);
    // The neighbouring doubles on either side already lie outside, so the match with the location
    // is exact and has no tolerance.
    EXPECT_EQ(automation->valueForLocation(std::nextafter(1.0, 2.0)), 0.0f);
    EXPECT_EQ(automation->valueForLocation(std::nextafter(1.0, 0.0)), 0.0f);
}

TEST(ZEPAudioAutomation, ValueStaysFiniteForExtremeRanges)
{
    auto automation = fadeIn();
    // The width of this range is twice FLT_MAX, which overflows to infinity in float arithmetic;
    // the scaling has to avoid forming it as a float.
    automation->setMinimum(-FLT_MAX);
    automation->setMaximum(FLT_MAX);
    for (double time : {1.0, 1.5, 2.0, 3.0}) {
        const float value = automation->valueForLocation(time);
        EXPECT_TRUE(std::isfinite(value)) << time;
    }
    // Halfway, the two bounds cancel out exactly.
    EXPECT_EQ(automation->valueForLocation(2.0), 0.0f);
}

TEST(ZEPAudioAutomation, StartMovesAndKeepsTheEnd)
{
    auto automation = fadeIn();
    // The start moves by 0.5 s and the length shrinks by the same amount, from 2.0 to 1.5, which
    // holds the end at 3.0.
    automation->setStart(1.5);
    EXPECT_EQ(automation->location(), 1.5);
    EXPECT_EQ(automation->length(), 1.5);
    EXPECT_EQ(automation->end(), 3.0);
    // Moving the end leaves the start alone: 4.0 - 1.5 = 2.5.
    automation->setEnd(4.0);
    EXPECT_EQ(automation->start(), 1.5);
    EXPECT_EQ(automation->length(), 2.5);
}

TEST(ZEPAudioAutomation, BoundsAreClampedToTheParameterDescription)
{
    auto processor = fader();
    auto automation = ZEPAudioAutomation::automation();
    automation->setProcessor(processor.get());

    automation->setParameterKey(QStringLiteral("gain"));
    automation->setMinimum(-100.0f);
    EXPECT_EQ(automation->minimum(), -100.0f);

    automation->setParameterKey(QStringLiteral("scalar"));
    // The limits are applied when a bound is set, so the key has to be in place first. The same
    // -100 that "gain" accepted becomes 0 here.
    automation->setMinimum(-100.0f);
    EXPECT_EQ(automation->minimum(), 0.0f);
    automation->setMaximum(6.0f);
    EXPECT_EQ(automation->maximum(), 1.0f);
    automation->setMaximum(0.5f);
    EXPECT_EQ(automation->maximum(), 0.5f);

    // Without a description (or a processor) nothing bounds them.
    automation->setParameterKey(QStringLiteral("unknown"));
    automation->setMinimum(-100.0f);
    EXPECT_EQ(automation->minimum(), -100.0f);
    automation->setParameterKey(QStringLiteral("scalar"));
    // The key still names a described parameter, but without a processor there is nowhere to look
    // it up, so 6 stays 6.
    automation->setProcessor(nullptr);
    automation->setMaximum(6.0f);
    EXPECT_EQ(automation->maximum(), 6.0f);
}

TEST(ZEPAudioAutomation, StoredDictionaryRoundTrips)
{
    auto automation = fadeIn();
    automation->setEnabled(false);
    automation->setParameterKey(QStringLiteral("gain"));
    automation->valueMap().setType(QStringLiteral("cubic"));
    const QVariantMap stored = automation->properties();
    EXPECT_EQ(stored.value("class").toString(), QStringLiteral("ZEPAudioAutomation"));
    EXPECT_EQ(stored.value("location").toDouble(), 1.0);
    EXPECT_EQ(stored.value("length").toDouble(), 2.0);
    EXPECT_EQ(stored.value("minimum").toDouble(), -60.0);
    EXPECT_EQ(stored.value("maximum").toDouble(), 0.0);
    EXPECT_EQ(stored.value("enabled"), QVariant(false));
    EXPECT_EQ(stored.value("parameterKey").toString(), QStringLiteral("gain"));
    EXPECT_EQ(stored.value("valueMap").toMap(), automation->valueMap().properties());
    // The "range" entry is accepted when reading but is not written.
    EXPECT_FALSE(stored.contains("range"));

    auto restored = ZEPAudioAutomation::automation();
    restored->setProperties(stored);
    EXPECT_EQ(restored->properties(), stored);

    auto processor = fader();
    // The binding to a processor is not part of the stored form, so the copy's dictionary still
    // equals the one taken before this call. The copy itself starts unbound and has its own value
    // map.
    automation->setProcessor(processor.get());
    auto copied = automation->copy();
    EXPECT_EQ(copied->properties(), stored);
    EXPECT_EQ(copied->processor(), nullptr);
    EXPECT_NE(&copied->valueMap(), &automation->valueMap());
}

TEST(ZEPAudioAutomation, AutomationWithoutParameterKeyStoresNone)
{
    auto automation = ZEPAudioAutomation::automation();
    EXPECT_FALSE(automation->properties().contains("parameterKey"));
    auto restored = ZEPAudioAutomation::automation();
    // Set beforehand to show that an entry missing from the dictionary leaves the current value as
    // it is instead of resetting it.
    restored->setParameterKey(QStringLiteral("gain"));
    restored->setProperties(automation->properties());
    EXPECT_EQ(restored->parameterKey(), QStringLiteral("gain"));
}

TEST(ZEPAudioAutomation, LegacyRangeReplacesLocationAndLength)
{
    auto automation = ZEPAudioAutomation::automation();
    // With both forms present the nested range wins, giving 1.5 and 2.5 instead of 5 and 6.
    automation->setProperties({
        {"location", 5.0},
        {"length", 6.0},
        {"range", QVariantMap{{"location", 1.5}, {"length", 2.5}}},
    });
    EXPECT_EQ(automation->location(), 1.5);
    EXPECT_EQ(automation->length(), 2.5);
}

TEST(ZEPAudioAutomation, StoredBoundsAreTakenUnclamped)
{
    auto processor = fader();
    auto automation = ZEPAudioAutomation::automation();
    automation->setProcessor(processor.get());
    // Unlike the setters, restoring does not clamp: -100 and 6 survive although the bound
    // processor describes "scalar" as 0...1. The integer 6 is accepted as a number.
    automation->setProperties({{"parameterKey", "scalar"}, {"minimum", -100.0}, {"maximum", 6}});
    EXPECT_EQ(automation->minimum(), -100.0f);
    EXPECT_EQ(automation->maximum(), 6.0f);
}

TEST(ZEPAudioAutomation, StoredValuesOfTheWrongKindAreIgnored)
{
    auto automation = fadeIn();
    const double infinity = std::numeric_limits<double>::infinity();
    // Each entry has the wrong type, is not finite or does not fit. A bad entry must leave its
    // property untouched, so the result has to equal a fresh ramp; "no", for example, is not
    // converted to false.
    automation->setProperties({
        {"location", "soon"},
        {"length", infinity},
        {"range", QVariantMap{{"location", std::nan("")}}},
        {"minimum", 1e300}, // beyond float
        {"maximum", QVariantList{}},
        {"enabled", "no"},
        {"parameterKey", 4},
        {"valueMap", "cubic"},
    });
    EXPECT_EQ(automation->properties(), fadeIn()->properties());
}

TEST(ZEPAudioAutomation, ClassNameMakesTheRegisteredClass)
{
    EXPECT_EQ(ZEPAudioAutomation::automationWithClassName("RampAutomation")->className(),
              QStringLiteral("RampAutomation"));
    // An empty name, an unknown one and the name of a class that is not an automation all fall
    // back to the base class, so the caller gets an object and not null.
    for (const char *name : {"", "NoSuchAutomation", "ZEPValueMap"})
        EXPECT_EQ(ZEPAudioAutomation::automationWithClassName(QString::fromLatin1(name))->className(),
                  QStringLiteral("ZEPAudioAutomation"))
            << name;

    auto ramp = ZEPAudioAutomation::automation<RampAutomation>();
    // Copying keeps the subclass.
    EXPECT_EQ(ramp->copy()->className(), QStringLiteral("RampAutomation"));
}

TEST(ZEPAudioAutomation, ProcessorSettingsCarryTheAutomations)
{
    auto processor = fader();
    auto automation = fadeIn();
    automation->setParameterKey(QStringLiteral("gain"));
    // Inserting is what binds the automation to its processor; the test never calls setProcessor()
    // itself.
    processor->insertAutomations({automation}, {0});
    EXPECT_EQ(automation->processor(), processor.get());

    auto restored = ZEPAudioProcessor::make<ZEPAudioProcessor>();
    ASSERT_TRUE(restored->setSettings(processor->settings()));
    ASSERT_EQ(restored->countOfAutomations(), 1u);
    const auto &back = restored->objectInAutomationsAtIndex(0);
    // The restored automation belongs to the processor that read the settings, not to the one that
    // wrote them.
    EXPECT_EQ(back->processor(), restored.get());
    EXPECT_EQ(back->properties(), automation->properties());
    EXPECT_FLOAT_EQ(back->valueForLocation(2.0), -30.0f);
}
