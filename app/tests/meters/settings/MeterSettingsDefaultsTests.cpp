/*
 * Loads meters from their factory presets with some of the stored values damaged, and checks that
 * a usable meter still comes out. Each test copies a preset, changes the copy, builds a meter from
 * it through the fixture's helper and then inspects the stored form that the meter writes back, or
 * its traces and bars. Comparing what the meter writes, not what was put in, is what shows that a
 * bad value was replaced on loading. The damage covers wrong types, extreme numbers and overlong
 * lists.
 */
#include "foundation/archives/ZEPPropertyList.h"
#include "meters/level/bars/LevelMeter.h"
#include "meters/level/numerical/NumericalMeterTrace.h"
#include "meters/measure/LevelPipelineTrace.h"
#include "meters/measure/SignalFront.h"
#include "meters/model/Meter.h"
#include "meters/model/MeterTrace.h"
#include "meters/settings/MeterSettingsDefaults.h"

#include "support/MonoBundleFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Each name serves three times: as the class to create, as the start of the preset folder's name
// and, with "Trace" added, as the class of its trace. A kind added here needs all three.
const QStringList meterKinds = {"LevelMeter", "VUMeter", "BBCMeter", "NumericalMeter"};

// The path is a Qt resource, so the presets must be built into the test program. A result that is
// no dictionary turns into an empty map.
QVariantMap factoryPreset(const QString &kind)
{
    return ZEPPropertyList::readFile(":/app/" + kind + " Presets/default.plist").toMap();
}

// A value of another kind than `value`: what a damaged document holds.
QVariant wrongTyped(const QVariant &value)
{
    // Strings are sorted out first because the last line answers with a string, which would be no
    // damage to them.
    if (value.typeId() == QMetaType::QString)
        return QVariantList{qint64(5)};
    if (ZEPPlist::isArray(value))
        return QVariantList{qint64(5), "x"}; // a list, but of no dictionaries
    return QStringLiteral("x");
}

// Every number anywhere in a stored form, with the path that leads to it.
void collectNumbers(const QVariant &value, const QString &path, QList<std::pair<QString, double>> &numbers)
{
    // The path grows by key or index on the way down, as in "LevelMeter/traces/0", so a failure
    // names the exact value. Anything that is neither container nor number is passed over.
    if (ZEPPlist::isDictionary(value)) {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            collectNumbers(it.value(), path + "/" + it.key(), numbers);
    } else if (ZEPPlist::isArray(value)) {
        const QVariantList list = value.toList();
        for (qsizetype i = 0; i < list.size(); ++i)
            collectNumbers(list[i], path + "/" + QString::number(i), numbers);
    } else if (ZEPPlist::isNumber(value)) {
        numbers.append({path, value.toDouble()});
    }
}

class MeterSettingsDefaultsTest : public MonoBundleFixture
{
protected:
    // Loading must report success even for damaged properties, since bad values are to be replaced
    // and not refused. The checks are EXPECT because gtest's ASSERT can't be used in a function
    // that returns a value.
    static std::shared_ptr<Meter> meterFrom(const QString &kind, const QVariantMap &properties)
    {
        ZEPErrorRef error;
        auto meter = Meter::meterWithClassName(kind, &error);
        EXPECT_TRUE(meter) << kind.toStdString();
        if (meter) {
            EXPECT_TRUE(meter->setProperties(properties, &error)) << kind.toStdString();
        }
        return meter;
    }
};

} // namespace

// A meter's own field of the wrong type takes the factory preset's value
// (a level meter with wrong-typed bars and traces used to show only its
// title bar); a trace's field of the wrong type takes the trace's default.
TEST_F(MeterSettingsDefaultsTest, WrongTypedFieldsGetTheirDefaults)
{
    for (const QString &kind : meterKinds) {
        const QVariantMap preset = factoryPreset(kind);
        ASSERT_FALSE(preset.isEmpty()) << kind.toStdString();
        const auto factory = meterFrom(kind, preset);
        // The yardstick is the intact preset after a trip through a meter, so differences that
        // loading and storing make by themselves don't count as failures.
        const QVariantMap expected = factory->properties();
        ASSERT_FALSE(factory->traces().empty()) << kind.toStdString();

        for (auto it = preset.cbegin(); it != preset.cend(); ++it) {
            if (it.key() == "class")
                continue;
            QVariantMap damaged = preset;
            // One field is damaged at a time, so a failure points at that field and the rest of
            // the preset stays intact.
            damaged.insert(it.key(), wrongTyped(it.value()));
            const auto meter = meterFrom(kind, damaged);
            const std::string why = (kind + " " + it.key()).toStdString();
            EXPECT_EQ(meter->properties().value(it.key()), expected.value(it.key())) << why;
            // Damage to any field must leave the number of traces unchanged, including damage to
            // the list of traces itself.
            EXPECT_EQ(meter->traces().size(), factory->traces().size()) << why;
        }

        const QVariantMap presetTrace = preset.value("traces").toList().value(0).toMap();
        const auto fresh = MeterTrace::traceWithClassName(kind + "Trace");
        ASSERT_TRUE(fresh) << kind.toStdString();
        // The defaults are read from a fresh trace, not spelled out, so this test keeps up when a
        // default changes.
        const QVariantMap traceDefaults = fresh->properties();
        for (auto it = presetTrace.cbegin(); it != presetTrace.cend(); ++it) {
            QVariantMap trace = presetTrace;
            trace.insert(it.key(), wrongTyped(it.value()));
            QVariantMap damaged = preset;
            // The damaged trace is the only one in the list, so a count of one shows that it was
            // repaired and not thrown away.
            damaged.insert("traces", QVariantList{trace});
            const auto meter = meterFrom(kind, damaged);
            const std::string why = (kind + " trace " + it.key()).toStdString();
            ASSERT_EQ(meter->traces().size(), 1u) << why;
            EXPECT_EQ(meter->traces()[0]->properties().value(it.key()), traceDefaults.value(it.key())) << why;
        }
    }
}

// Every stored number that the meters turn into a size, a count or a
// position, at the extremes a damaged document can hold: the meter keeps
// only finite values, and those that size the display stay in range.
TEST_F(MeterSettingsDefaultsTest, AbsurdNumbersAreClampedOrIgnored)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // The integers aim at conversions: 1 << 31 is one more than a signed 32-bit integer holds,
    // 9.3e18 is beyond a signed 64-bit one (about 9.22e18), and -1 wraps to a huge count if it is
    // cast to unsigned. 20000 is an ordinary number that is merely far too large for some fields.
    const QVariantList absurd = {nan,        infinity,        -infinity, 1e308,
                                 -1e308,     qint64(1) << 31, 9.3e18,    std::numeric_limits<quint64>::max(),
                                 qint64(-1), 20000.0};
    // Some settings appear under two spellings, and both must be guarded. Keys that the preset
    // lacks are added by the insert, so every kind of meter is given all of them. With the trace
    // keys that makes 22 keys × 10 numbers = 220 documents for each kind.
    const QStringList meterKeys = {"displayRange", "Range",         "calibration",           "Calibration",
                                   "clipSamples",  "clipThreshold", "decibelFractionDigits", "Scale"};
    const QStringList traceKeys = {
        "size",           "gain",    "Gain",       "filterFrequency", "filterBandwidth", "fractionalDigits",
        "samplesForClip", "maximum", "countRange", "clipThreshold",   "barIndex",        "Measurement",
        "Combine",        "type"};
    for (const QString &kind : meterKinds) {
        const QVariantMap preset = factoryPreset(kind);
        for (const QVariant &number : absurd) {
            const auto check = [&](const QVariantMap &damaged, const QString &key) {
                const std::string why = (kind + " " + key + " = " + number.toString()).toStdString();
                const auto meter = meterFrom(kind, damaged);
                QList<std::pair<QString, double>> numbers;
                // The numbers come from the meter's own stored form, so a NaN that slipped through
                // would also have been saved into the next document.
                collectNumbers(meter->properties(), kind, numbers);
                for (const auto &[path, value] : numbers)
                    EXPECT_TRUE(std::isfinite(value)) << why << ": " << path.toStdString();
                if (auto *level = dynamic_cast<LevelMeter *>(meter.get())) {
                    // These bounds catch NaN too, as it fails both comparisons.
                    EXPECT_GE(level->displayRange(), 0.0) << why;
                    EXPECT_LE(level->displayRange(), LevelMeter::maximumDisplayRange) << why;
                }
                for (const auto &trace : meter->traces()) {
                    if (auto *pipeline = dynamic_cast<LevelPipelineTrace *>(trace.get())) {
                        // A gain may be negative, so the limit applies to its magnitude.
                        EXPECT_LE(std::fabs(pipeline->gain()), SignalFront::maximumGain) << why;
                    }
                    if (auto *numerical = dynamic_cast<NumericalMeterTrace *>(trace.get())) {
                        EXPECT_GE(numerical->size(), NumericalMeterTrace::minimumSize) << why;
                        EXPECT_LE(numerical->size(), NumericalMeterTrace::maximumSize) << why;
                        EXPECT_LE(numerical->fractionalDigits(), 3u) << why;
                    }
                }
            };
            for (const QString &key : meterKeys) {
                QVariantMap damaged = preset;
                damaged.insert(key, number);
                check(damaged, key);
            }
            for (const QString &key : traceKeys) {
                QVariantList traces = preset.value("traces").toList();
                // A QVariant hands out a copy of its map, so the changed map has to be stored back
                // into the list to take effect.
                for (QVariant &trace : traces) {
                    QVariantMap map = trace.toMap();
                    map.insert(key, number);
                    trace = map;
                }
                QVariantMap damaged = preset;
                damaged.insert("traces", traces);
                check(damaged, key);
            }
        }
    }
}

// A document may list any number of traces and bars; a meter takes the
// first few hundred.
TEST_F(MeterSettingsDefaultsTest, StoredTracesAndBarsAreBounded)
{
    // Far above the limit, so both lists must be cut. Traces and bars are counted separately, and
    // each may reach the full limit.
    constexpr qsizetype stored = 10'000;
    QVariantMap document = factoryPreset("LevelMeter");
    const QVariant trace = document.value("traces").toList().value(0);
    const QVariant bar = document.value("bars").toList().value(0);
    document.insert("traces", QVariantList(stored, trace));
    document.insert("bars", QVariantList(stored, bar));
    const auto meter = meterFrom("LevelMeter", document);
    EXPECT_EQ(qsizetype(meter->traces().size()), MeterSettingsDefaults::maximumStoredEntries);
    EXPECT_EQ(qsizetype(dynamic_cast<LevelMeter &>(*meter).countOfBars()), MeterSettingsDefaults::maximumStoredEntries);

    // Bars can also be given as a plain list of names under another key. That route creates bars
    // of its own and must stop at the same limit.
    QVariantMap older = {{"class", "LevelMeter"}, {"Bar Names", QVariantList(stored, "L")}};
    EXPECT_EQ(qsizetype(dynamic_cast<LevelMeter &>(*meterFrom("LevelMeter", older)).countOfBars()),
              MeterSettingsDefaults::maximumStoredEntries);
}
