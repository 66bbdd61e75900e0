#include "audio/ZEPAudioBufferList.h"
#include "meters/layers/dial/ArcLayer.h"
#include "meters/layers/dial/ArcTickLayer.h"
#include "meters/layers/dial/NeedleLayer.h"
#include "meters/loudness/LUMeter.h"
#include "meters/loudness/LUMeterTrace.h"
#include "meters/loudness/LUMeterViewController.h"
#include "meters/model/MeterCompanions.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/Gradient.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowCompanions.h"
#include "meters/window/MeterWindowController.h"
#include "ui/layers/ZEPTextLayer.h"

#include "support/NetworkBundlesFixture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

// The loudness dial as its user meets it: the trace measuring a bundle
// of the merged buffer, the meter's stored keys, the dial law and its
// arcs, and the settings popover pressed through its real controls.

namespace {

constexpr double loudnessRate = 48000;
constexpr quint64 loudnessBlock = 512;

class LUMeterTest : public NetworkBundlesFixture<>
{
protected:
    // A bundle of the channels given, available.
    static std::shared_ptr<Bundle> bundleOf(std::initializer_list<quint64> channels)
    {
        auto bundle = Bundle::bundle();
        for (const quint64 channel : channels)
            bundle->addChannelIndex(channel);
        bundle->setAvailable(true);
        return bundle;
    }

    // Seconds of blocks, a 997 Hz sine at the peak level in the channels
    // named, silence in the others.
    static void feedTone(MeterTrace &trace, quint64 channels, std::initializer_list<quint64> loud, double seconds,
                         double decibels = -20)
    {
        ZEPErrorRef error;
        auto block = ZEPAudioBufferList::create(channels, loudnessBlock, &error);
        ASSERT_TRUE(block);
        const double amplitude = std::pow(10.0, decibels / 20);
        quint64 frame = 0;
        for (quint64 blocks = quint64(seconds * loudnessRate) / loudnessBlock; blocks > 0; --blocks) {
            block->clear();
            for (quint64 i = 0; i < loudnessBlock; ++i, ++frame)
                for (const quint64 channel : loud)
                    block->channel(channel)[i] =
                        float(amplitude * std::sin(2 * std::numbers::pi * 997 * double(frame) / loudnessRate));
            trace.analyze(*block);
        }
    }

    static std::shared_ptr<LUMeterTrace> readyTrace(const std::shared_ptr<Bundle> &bundle)
    {
        auto trace = MeterTrace::trace<LUMeterTrace>();
        trace->setBundle(bundle);
        EXPECT_TRUE(trace->initializeForSampleRate(loudnessRate, loudnessBlock));
        return trace;
    }
};

} // namespace

// The trace takes the bundle's channels in order, skips those the block
// lacks, reads no more than six, and publishes LU as a number.
TEST_F(LUMeterTest, TheTraceMeasuresItsBundlesChannels)
{
    auto stereo = readyTrace(bundleOf({0, 1}));
    EXPECT_FLOAT_EQ(stereo->value().toFloat(), -96) << "nothing measured yet";
    feedTone(*stereo, 2, {0, 1}, 1);
    const float both = stereo->value().toFloat();
    // A -20 dBFS sine in both channels reads -20 LUFS: the K-weighting's
    // +0.69 dB at 1 kHz and the -0.691 offset cancel.
    EXPECT_NEAR(both, 3.0, 0.05);

    auto one = readyTrace(bundleOf({0, 1}));
    feedTone(*one, 2, {1}, 1);
    EXPECT_NEAR(one->value().toFloat(), double(both) - 3.01, 0.01) << "the same sine in one channel";

    auto skipping = readyTrace(bundleOf({0, 7, 1}));
    feedTone(*skipping, 2, {1}, 1);
    EXPECT_NEAR(skipping->value().toFloat(), double(both) - 3.01, 0.01)
        << "a channel the block lacks moves no position";

    auto eight = readyTrace(bundleOf({0, 1, 2, 3, 4, 5, 6, 7}));
    feedTone(*eight, 8, {7}, 1);
    EXPECT_FLOAT_EQ(eight->value().toFloat(), -73) << "the seventh and eighth channel are not read";

    auto unavailable = readyTrace(bundleOf({0, 1}));
    unavailable->bundle()->setAvailable(false);
    feedTone(*unavailable, 2, {0, 1}, 1);
    EXPECT_FLOAT_EQ(unavailable->value().toFloat(), -73) << "an unavailable bundle measures silence";
}

// A new measurement restarts the window but keeps the integrated blocks;
// clearing forgets them and parks the value at -96.
TEST_F(LUMeterTest, MeasurementChangesAndClearing)
{
    auto meter = Meter::make<LUMeter>();
    ASSERT_TRUE(meter);
    auto trace = readyTrace(bundleOf({0, 1}));
    meter->insertObject(trace, 0);
    trace->setMeasurement(QStringLiteral("integrated"));
    feedTone(*trace, 2, {0, 1}, 2);
    const float integrated = trace->value().toFloat();
    trace->setMeasurement(QStringLiteral("momentary"));
    feedTone(*trace, 2, {0, 1}, 1, -30);
    trace->setMeasurement(QStringLiteral("integrated"));
    feedTone(*trace, 2, {0, 1}, 0.2, -20);
    EXPECT_NEAR(trace->value().toFloat(), integrated, 0.05) << "the blocks from before count on";

    trace->clearUnderTracesLock();
    EXPECT_FLOAT_EQ(trace->value().toFloat(), -96);
    feedTone(*trace, 2, {0, 1}, 0.3);
    EXPECT_FLOAT_EQ(trace->value().toFloat(), -96) << "no whole block yet after the clear";
}

// Each row: stored trace settings and the measurement they give.
TEST_F(LUMeterTest, StoredMeasurementsAndTheirOlderNumbers)
{
    const struct
    {
        QVariantMap stored;
        const char *measurement;
    } rows[] = {
        {{{"measurement", "shortTerm"}}, "shortTerm"},
        {{{"measurement", "shortTerm"}, {"Measurement", 2}}, "integrated"},
        {{{"measurement", "shortTerm"}, {"Measurement", 3}}, "shortTerm"},
        {{{"Measurement", -1}}, "momentary"},
        {{{"measurement", "loudest"}}, "momentary"},
        {{{"measurement", 7}}, "momentary"},
    };
    for (const auto &row : rows) {
        auto trace = MeterTrace::trace<LUMeterTrace>();
        trace->setProperties(row.stored);
        EXPECT_EQ(trace->measurement(), QLatin1String(row.measurement))
            << QVariant(row.stored).toString().toStdString();
    }

    auto trace = MeterTrace::trace<LUMeterTrace>();
    trace->setBundle(networkBundle("network_left"));
    trace->setMeasurement(QStringLiteral("integrated"));
    trace->setGradient(lists.gradientForIdentifier(QStringLiteral("green")));
    auto copy = MeterTrace::trace<LUMeterTrace>();
    copy->setProperties(trace->properties());
    EXPECT_EQ(copy->bundle(), trace->bundle());
    EXPECT_EQ(copy->measurement(), QStringLiteral("integrated"));
    EXPECT_EQ(copy->gradient(), trace->gradient());
}

// Only the two scales are taken; an older "rangeDisplay" wins.
TEST_F(LUMeterTest, TheScaleIsOneOfTwo)
{
    const struct
    {
        QVariantMap stored;
        const char *scale;
    } rows[] = {
        {{{"scale", "plus18"}}, "plus18"},
        {{{"scale", "plus18"}, {"rangeDisplay", 0}}, "plus9"},
        {{{"scale", "plus9"}, {"rangeDisplay", 1}}, "plus18"},
        {{{"scale", "../../plus9"}}, "plus9"},
        {{{"scale", "plus27"}}, "plus9"},
    };
    for (const auto &row : rows) {
        auto meter = Meter::make<LUMeter>();
        ASSERT_TRUE(meter);
        QVariantMap stored = row.stored;
        stored.insert(QStringLiteral("class"), QStringLiteral("LUMeter"));
        ASSERT_TRUE(meter->setProperties(stored));
        EXPECT_EQ(meter->scale(), QLatin1String(row.scale)) << QVariant(row.stored).toString().toStdString();
        auto copy = Meter::make<LUMeter>();
        ASSERT_TRUE(copy->setProperties(meter->properties()));
        EXPECT_EQ(copy->scale(), meter->scale());
    }
}

// The quarter turn from 3pi/4 at the bottom of the scale to pi/4 at its
// top, passing each end by a little.
TEST_F(LUMeterTest, TheDialLawPerScale)
{
    auto meter = Meter::make<LUMeter>();
    ASSERT_TRUE(meter);
    LUMeterViewController dial;
    dial.setMeter(meter.get());
    const double pi = std::numbers::pi;
    const struct
    {
        const char *scale;
        double value, radians;
    } rows[] = {
        {"plus9", -18, 3 * pi / 4},
        {"plus9", -4.5, pi / 2},
        {"plus9", 9, pi / 4},
        {"plus9", -30, 3 * pi / 4 + 0.17 / 27 * pi / 2},
        {"plus9", -96, 3 * pi / 4 + 0.17 / 27 * pi / 2},
        {"plus9", 40, pi / 4 - 0.173 / 27 * pi / 2},
        {"plus18", -36, 3 * pi / 4},
        {"plus18", -9, pi / 2},
        {"plus18", 18, pi / 4},
        {"plus18", 25, pi / 4 - 0.346 / 54 * pi / 2},
    };
    for (const auto &row : rows) {
        meter->setScale(QLatin1String(row.scale));
        EXPECT_NEAR(dial.radiansForValue(row.value), row.radians, 1e-9) << row.scale << " " << row.value;
    }
    dial.setMeter(nullptr);
}

namespace {

class LUMeterWindowTest : public LUMeterTest
{
protected:
    void SetUp() override
    {
        LUMeterTest::SetUp();
        MeterWindowCompanions::install();
    }
    void TearDown() override
    {
        meter.reset();
        MeterCompanions::setFactory(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        LUMeterTest::TearDown();
    }
    std::shared_ptr<LUMeter> meter;
};

} // namespace

// The dial has arcs from the scale's layout, ticks at its ends, and a
// needle pair per trace; another scale brings the other layout, needles on top.
TEST_F(LUMeterWindowTest, TheDialBuildsItsArcsFromTheScalesLayout)
{
    meter = std::dynamic_pointer_cast<LUMeter>(Meter::meterWithClassName(QStringLiteral("LUMeter")));
    ASSERT_TRUE(meter);
    meter->insertObject(MeterTrace::trace<LUMeterTrace>(), 0);
    auto *companions = dynamic_cast<MeterWindowCompanions *>(meter->companions());
    ASSERT_TRUE(companions);
    EXPECT_EQ(companions->windowController()->defaultSize(), QSize(320, 132));
    EXPECT_EQ(companions->windowController()->aspectRatio(), QSizeF(320, 132));
    auto &dial = dynamic_cast<LUMeterViewController &>(*companions->viewController());
    const auto tickEnds = [&] {
        QStringList titles;
        for (const auto &arc : dial.arcs())
            for (const auto &tick : arc->ticks())
                if (!tick->label()->string().isEmpty())
                    titles << tick->label()->string();
        return titles;
    };
    ASSERT_FALSE(dial.arcs().empty());
    EXPECT_EQ(tickEnds().first(), QStringLiteral("-18"));
    EXPECT_EQ(tickEnds().last(), QStringLiteral("+9"));
    ASSERT_EQ(dial.needles().size(), 2u);
    EXPECT_EQ(dial.titleLayer()->string(), QStringLiteral("LU"));

    meter->setScale(QStringLiteral("plus18"));
    EXPECT_EQ(tickEnds().first(), QStringLiteral("-36"));
    EXPECT_EQ(tickEnds().last(), QStringLiteral("+18"));
    ZEPLayer *root = dial.needles().back()->superlayer();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->sublayers().back(), dial.needles().back()) << "the needles stay above the new arcs";
}
