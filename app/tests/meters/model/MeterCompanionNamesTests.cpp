#include "foundation/observation/ZEPUserDefaults.h"
#include "graph/ZEPAudioProcessor.h"
#include "meters/model/Meter.h"
#include "meters/model/MeterProcessor.h"
#include "meters/window/MeterPopoverController.h"
#include "meters/window/MeterViewController.h"
#include "meters/window/MeterWindowController.h"
#include "support/WarningLog.h"
#include "ui/layers/ZEPLayerView.h"

#include <QTemporaryDir>

#include <typeinfo>

#include <gtest/gtest.h>

namespace {

// Registered meter classes that are no family: the base, whose companions
// are the framework's fallbacks, and the fixtures other tests register.
const QStringList notFamilies{"Meter", "ProbeMeter", "WindowTestMeter", "WindowlessTestMeter", "DelegateTestMeter"};

QStringList families()
{
    QStringList names = MeterRegistry::shared().classNames();
    for (const QString &name : notFamilies)
        names.removeAll(name);
    return names;
}

std::string text(const ZEPErrorRef &error)
{
    return error ? error->description().toStdString() : std::string();
}

std::string className(const auto &object)
{
    return object->className().toStdString();
}

std::string plus(const QString &meterClass, const char *suffix)
{
    return (meterClass + QLatin1String(suffix)).toStdString();
}

// Every family the program registers, each found through the framework's
// own look-ups: a companion misnamed or left out would leave the family
// with a plain trace, the base view, no popover or no default settings.
TEST(MeterCompanionNames, EveryRegisteredFamilyFindsEachCompanionAndItsDefaultPreset)
{
    const QStringList names = families();
    for (const char *shipped : {"LevelMeter", "VUMeter", "BBCMeter", "NumericalMeter"})
        EXPECT_TRUE(names.contains(QLatin1String(shipped))) << shipped;
    QTemporaryDir folder;
    // No saved defaults: the settings come from the "default" preset.
    ZEPUserDefaults defaults(folder.filePath(QStringLiteral("defaults.plist")));
    WarningLog log;
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(className(MeterViewController::viewControllerForMeterClass(name)), plus(name, "ViewController"));
        const auto window = MeterWindowController::windowControllerForMeterClass(name);
        ASSERT_TRUE(window);
        EXPECT_EQ(className(window), plus(name, "WindowController"));
        const auto popover = MeterPopoverController::popoverControllerForMeterClass(name);
        ASSERT_TRUE(popover);
        EXPECT_EQ(className(popover), plus(name, "PopoverController"));

        const auto preset = MeterPopoverController::defaultSettings(name, defaults);
        ASSERT_TRUE(preset) << "no readable \"" << name.toStdString() << " Presets/default\"";
        ZEPErrorRef error;
        const auto meter = Meter::meterWithClassName(name, &error);
        ASSERT_TRUE(meter) << text(error);
        ASSERT_TRUE(meter->setProperties(*preset, &error)) << text(error);
        ASSERT_GT(meter->countOfTraces(), 0u) << "the default preset brings traces";
        for (const auto &trace : meter->traces())
            EXPECT_EQ(className(trace), plus(name, "Trace"));
        // A family needs no processor of its own; one it names must be a
        // meter processor, which the meter then takes.
        const QString processor = name + "Processor";
        EXPECT_EQ(className(meter->processor()),
                  ZEPAudioProcessorRegistry::shared().contains(processor) ? processor.toStdString() : "MeterProcessor");
    }
    EXPECT_FALSE(log.contains("has no")) << log.text().toStdString();
}

// The window each family opens. A family whose window needs only its size
// registers the size, and its "<class>WindowController" is the base.
TEST(MeterCompanionNames, EachFamilysWindowControllerGivesItsSize)
{
    struct Row
    {
        const char *meterClass;
        QSize size;
        QSizeF aspectRatio;
    };
    const Row rows[] = {
        {"LevelMeter", {410, 138}, {}},         {"VUMeter", {320, 132}, {320, 132}},
        {"BBCMeter", {320, 132}, {320, 132}},   {"NumericalMeter", {240, 160}, {}},
        {"LevelHistoryMeter", {540, 320}, {}},  {"LeqMeter", {540, 320}, {}},
        {"PowerBalanceMeter", {480, 240}, {}},  {"LUMeter", {320, 132}, {320, 132}},
        {"LUHistoryMeter", {540, 320}, {}},     {"HighEndMeter", {640, 320}, {}},
        {"LowEndMeter", {640, 320}, {}},        {"SpectrogramMeter", {640, 320}, {}},
        {"SpectrographMeter", {640, 320}, {}},  {"CorrelationMeter", {480, 240}, {}},
        {"LissajousMeter", {337, 337}, {1, 1}}, {"OscilloscopeMeter", {480, 384}, {}},
        {"WaveformMeter", {480, 240}, {}},      {"CoherenceMeter", {640, 320}, {}},
        {"ComparePhaseMeter", {640, 320}, {}},  {"CompareSpectraMeter", {640, 320}, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.meterClass);
        const auto window = MeterWindowController::windowControllerForMeterClass(QLatin1String(row.meterClass));
        ASSERT_TRUE(window);
        EXPECT_EQ(window->defaultSize(), row.size);
        EXPECT_EQ(window->aspectRatio(), row.aspectRatio);
    }
    const auto sized = MeterWindowController::windowControllerForMeterClass(QStringLiteral("LeqMeter"));
    ASSERT_TRUE(sized);
    const MeterWindowController &object = *sized;
    EXPECT_EQ(typeid(object), typeid(MeterWindowController)) << "a size needs no class of its own";
}

// A meter class whose name is new in every run of the test, so the
// once-per-run log is seen afresh.
class UnfinishedMeter : public Meter
{
public:
    QString className() const override { return name; }
    static inline QString name;
};

TEST(MeterCompanionNames, AMissingCompanionIsLoggedOnceByNameAndTheFallbackStays)
{
    static int run = 0;
    UnfinishedMeter::name = QStringLiteral("UnfinishedMeter%1").arg(++run);
    const QString name = UnfinishedMeter::name;
    QTemporaryDir folder;
    ZEPUserDefaults defaults(folder.filePath(QStringLiteral("defaults.plist")));
    WarningLog log;
    const auto meter = Meter::make<UnfinishedMeter>();
    ASSERT_TRUE(meter);
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(className(MeterViewController::viewControllerForMeterClass(name)), "MeterViewController");
        EXPECT_FALSE(MeterWindowController::windowControllerForMeterClass(name));
        EXPECT_FALSE(MeterPopoverController::popoverControllerForMeterClass(name));
        EXPECT_FALSE(MeterPopoverController::defaultSettings(name, defaults));
        ASSERT_TRUE(meter->setProperties({{"class", name}, {"traces", QVariantList{QVariantMap()}}}));
        EXPECT_EQ(className(meter->objectInTracesAtIndex(0)), "MeterTrace");
    }
    for (const QString &companion : {name + "ViewController", name + "WindowController", name + "PopoverController",
                                     name + " Presets/default", name + "Trace"})
        EXPECT_EQ(WarningLog::lines().filter(companion).size(), 1) << companion.toStdString() << "\n"
                                                                   << log.text().toStdString();
    EXPECT_FALSE(log.contains(name + "Processor")) << "a family needs no processor of its own";
}

} // namespace
