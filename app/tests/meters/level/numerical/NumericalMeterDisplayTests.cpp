/*
 * Runs a numerical level meter from sample blocks to what the user sees, then runs the popover
 * that edits it. Blocks go to a trace's analyze(), the trace keeps a level or a count, and the
 * trace's row layer turns that into text and colour when it is updated, either directly or through
 * the view controller's paced refresh. The fixture sets up the meter and its window companions
 * first, because the helpers that reach windows, layers and rows start from the meter. Popover
 * tests add their traces before opening the controller, then check that edits travel from control
 * to trace and back. Expected values come from hand-worked geometry and decibels, from sox, and
 * from property lists written by Python.
 */
#include "meters/level/numerical/NumericalMeter.h"
#include "meters/level/numerical/NumericalMeterPopoverController.h"
#include "meters/level/numerical/NumericalMeterTrace.h"
#include "meters/level/numerical/NumericalMeterTraceLayer.h"
#include "meters/level/numerical/NumericalMeterViewController.h"
#include "meters/model/MeterCompanions.h"
#include "meters/settings/ApplicationLists.h"
#include "meters/settings/Ballistic.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/Gradient.h"
#include "meters/settings/GradientsPopUpButton.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowCompanions.h"
#include "meters/window/MeterWindowContentView.h"
#include "meters/window/MeterWindowController.h"
#include "meters/window/MeterWindowTitlebar.h"
#include "meters/window/MeterWindowTitlebarButton.h"

#include "support/LayerTestSupport.h"
#include "support/MonoBlock.h"
#include "support/SoxTestSupport.h"

#include "audio/ZEPAudioBufferList.h"
#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "ui/layers/ZEPTextLayer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "support/ControlPresses.h"
#include "support/MonoBundleFixture.h"
#include "support/TestTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Frames per second given to the traces the fixture makes. At this rate the usual 480-frame block
// lasts 10 ms.
constexpr double displayRate = 48000;

// One cycle takes 48 frames, so 480 frames hold ten whole cycles and the RMS comes to 1/√2, or
// -3.01 dB, with no error from a cut-off cycle. Frame 12 falls on sin(π/2), so the peak is a
// sample of 1.0 and not a value between two samples.
std::vector<float> fullScaleSine(quint64 frames)
{
    std::vector<float> samples(frames);
    for (quint64 f = 0; f < frames; ++f)
        samples[f] = float(std::sin(2 * std::numbers::pi * double(f) / 48));
    return samples;
}

// A numerical meter with its window (not shown), over the factory lists
// in private defaults, measuring channel 0 of the blocks it is given.
class NumericalMeterDisplayTest : public MonoBundleFixture
{
protected:
    void SetUp() override
    {
        MonoBundleFixture::SetUp();
        // Comes before the meter is made, since companions() below casts the meter's companions to
        // the window kind and dereferences the result without a check.
        MeterWindowCompanions::install();
        ZEPErrorRef error;
        // The meter is looked up by its class name, as a string. The pointer is null if the lookup
        // fails or gives another class, and the error text is added to the failure message only
        // when there is one.
        meter = std::dynamic_pointer_cast<NumericalMeter>(
            Meter::meterWithClassName(QStringLiteral("NumericalMeter"), &error));
        ASSERT_TRUE(meter) << (error ? error->description().toStdString() : std::string());
    }
    void TearDown() override
    {
        // The meter goes first, then the companions factory is cleared so that it does not reach
        // the next test. Qt objects released with deleteLater() wait for an event loop, which a
        // plain test does not run, so their deletion events are delivered by hand at the end.
        meter.reset();
        MeterCompanions::setFactory(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Makes a trace on channel data from the mono bundle and appends it, so traces keep the order
    // of the calls. The trace is initialised before it joins the meter, and maxFrames has to cover
    // the longest block a test will analyse: 4800 is ample for 480-frame blocks, while the sox
    // test passes 24000. The check is an EXPECT because an ASSERT cannot be used in a function
    // that returns a value.
    std::shared_ptr<NumericalMeterTrace> addTrace(const char *name, const char *measurement, double size = 0.3,
                                                  quint64 maxFrames = 4800)
    {
        auto trace = MeterTrace::trace<NumericalMeterTrace>();
        trace->setName(QString::fromLatin1(name));
        trace->setBundle(mono);
        trace->setMeasurement(QString::fromLatin1(measurement));
        // With the "none" ballistic a reading drops with the next quieter block, which lets tests
        // compare it with the block just analysed.
        trace->setBallistic(lists.ballisticForIdentifier(QStringLiteral("none")));
        trace->setSize(size);
        EXPECT_TRUE(trace->initializeForSampleRate(displayRate, maxFrames));
        meter->insertObject(trace, meter->countOfTraces());
        return trace;
    }

    MeterWindowCompanions &companions() const { return *dynamic_cast<MeterWindowCompanions *>(meter->companions()); }
    NumericalMeterViewController &viewController() const
    {
        return *dynamic_cast<NumericalMeterViewController *>(companions().viewController());
    }
    ZEPLayer &root() const { return *companions().window()->contentView()->layer(); }
    // The trace must be in the meter at the time of the call: layerForTrace() gives null for a
    // removed trace, and this dereferences the result.
    NumericalMeterTraceLayer &row(const std::shared_ptr<NumericalMeterTrace> &trace) const
    {
        return *viewController().layerForTrace(trace.get());
    }
    // Lays the column out in a root layer of the given size.
    void layOut(double width, double height) const
    {
        root().setFrame(QRectF(0, 0, width, height));
        // Marking the root first makes the pass run even if the size is the one it already had,
        // and layoutIfNeeded() then does the work at once instead of on a later frame.
        root().setNeedsLayout();
        root().layoutIfNeeded();
    }
    // Stands for one display frame at 60 Hz. A single call need not change any text, because the
    // controller rewrites the numbers on only some of its frames; tests that want the text at once
    // call update() on the row instead.
    void refresh() const { viewController().updateWithDuration(1.0 / 60); }

    std::shared_ptr<NumericalMeter> meter;
};

} // namespace

// Both controllers carry the meter's class name with a suffix, so this shows that the companions
// picked the numerical kind and not some general one.
TEST_F(NumericalMeterDisplayTest, MeterFindsItsWindowAndViewControllers)
{
    EXPECT_EQ(companions().windowController()->className(), QStringLiteral("NumericalMeterWindowController"));
    EXPECT_EQ(companions().windowController()->defaultSize(), QSize(240, 160));
    EXPECT_TRUE(companions().windowController()->aspectRatio().isEmpty());
    EXPECT_EQ(viewController().className(), QStringLiteral("NumericalMeterViewController"));
}

// Rows are laid out top down: 16 points above the first, E = round(size ×
// 120) + 20 points per row, 16 between rows, 16 more for each divider.
TEST_F(NumericalMeterDisplayTest, ColumnLayoutFollowsSizesAndDividers)
{
    auto a = addTrace("A", "peak", 0.3); // E 56
    auto b = addTrace("B", "rms", 0.5); // E 80
    auto c = addTrace("C", "clips", 0.104); // E 32 (12.48 rounds down)
    layOut(240, 400);
    struct Expected
    {
        const char *why;
        std::shared_ptr<NumericalMeterTrace> trace;
        QRectF frame;
    };
    // Layer y runs upwards from the bottom, so rows are counted down from 400: A at 400 - 16 - 56
    // = 328, B at 328 - 16 - 80 = 232, and C at 232 - 16 - 32 = 184.
    for (const Expected &row :
         {Expected{"first row below the top gap", a, {0, 328, 240, 56}}, Expected{"second row", b, {0, 232, 240, 80}},
          Expected{"third row", c, {0, 184, 240, 32}}})
        EXPECT_EQ(this->row(row.trace).frame(), row.frame) << row.why;
    EXPECT_TRUE(row(a).upperDividerLayer()->isHidden());

    // A divider above B moves B and C down by 16 points; the window stays.
    const QRectF window = companions().frame();
    b->setHasDividerAbove(true);
    c->setHasDividerBelow(true);
    // No setNeedsLayout() here, unlike in layOut(): the divider setters themselves must have
    // marked the layout as stale, or the old frames would remain.
    root().layoutIfNeeded();
    EXPECT_EQ(row(a).frame(), QRectF(0, 328, 240, 56)) << "rows above the divider stay";
    EXPECT_FALSE(row(b).upperDividerLayer()->isHidden());
    // The divider sits 16 points below A's lower edge, 328 - 16 = 312, and is inset by 14 points
    // on both sides, 240 - 28 = 212. B's top edge then lies another 16 points down at 296, which
    // puts its origin at 296 - 80 = 216.
    EXPECT_EQ(row(b).upperDividerLayer()->frame(), QRectF(14, 312, 212, 1));
    EXPECT_EQ(row(b).frame(), QRectF(0, 216, 240, 80));
    EXPECT_EQ(row(c).frame(), QRectF(0, 168, 240, 32));
    // A divider below the last row hangs 16 points under it, 168 - 16 = 152, and moves no row.
    EXPECT_EQ(row(c).lowerDividerLayer()->frame(), QRectF(14, 152, 212, 1));
    EXPECT_EQ(companions().frame(), window) << "the window grows only when properties are applied";

    // Hidden traces keep their place; the row's texts split its height.
    c->setHidden(true);
    b->setSize(0.3);
    root().layoutIfNeeded();
    // B now takes 56 points, so its origin is 296 - 56 = 240, and C follows at 240 - 16 - 32 =
    // 192. C has a frame although it is hidden, so showing it again would not shift the others.
    EXPECT_EQ(row(c).frame(), QRectF(0, 192, 240, 32));
    // The two shares add up to 1.05, so the title's box ends 2.8 points above the 56-point row,
    // inside the gap over it. Both font sizes equal the height of their box.
    EXPECT_EQ(row(a).titleLayer()->frame(), QRectF(0, 0.83 * 56, 240, 0.22 * 56));
    EXPECT_DOUBLE_EQ(row(a).titleLayer()->fontSize(), 0.22 * 56);
    EXPECT_EQ(row(a).valueLayer()->frame(), QRectF(0, 0, 240, 0.83 * 56));
    EXPECT_DOUBLE_EQ(row(a).valueLayer()->fontSize(), 0.83 * 56);
}

TEST_F(NumericalMeterDisplayTest, RowsFollowInsertionRemovalAndStoredTraces)
{
    auto a = addTrace("A", "peak");
    auto b = addTrace("B", "peak");
    ASSERT_EQ(viewController().traceLayers().size(), 2u);
    // Kept as a pointer so that the row's place in the layer tree can be checked: the row and its
    // dividers are siblings under the root, not parent and children.
    NumericalMeterTraceLayer *rowOfA = &row(a);
    EXPECT_EQ(rowOfA->superlayer(), &root());
    EXPECT_EQ(rowOfA->upperDividerLayer()->superlayer(), &root()) << "dividers belong to the view's layer";

    meter->removeObjectFromTracesAtIndex(0);
    ASSERT_EQ(viewController().traceLayers().size(), 1u);
    // The test still holds a, so the pointer is valid to look up even though the meter has let the
    // trace go.
    EXPECT_EQ(viewController().layerForTrace(a.get()), nullptr);
    EXPECT_EQ(root().sublayers().size(), 3u) << "B's row and its two dividers";

    // Stored properties replace the traces instead of adding to them: B is gone and three remain,
    // not four. Three sublayers per trace then make nine under the root.
    ASSERT_TRUE(meter->setProperties({{"class", "NumericalMeter"},
                                      {"traces", QVariantList{QVariantMap{{"name", "x"}}, QVariantMap{{"name", "y"}},
                                                              QVariantMap{{"name", "z"}}}}}));
    ASSERT_EQ(viewController().traceLayers().size(), 3u);
    EXPECT_EQ(root().sublayers().size(), 9u);
    // The name is shown in capitals, and a stored trace that gives no measurement still gets a
    // decibel title.
    EXPECT_EQ(viewController().traceLayers()[2]->titleLayer()->string(), QStringLiteral("Z • dB"));
}

// Frame 0 refreshes, then every sixth: ten times a second at 60 Hz.
TEST_F(NumericalMeterDisplayTest, NumbersChangeOnEverySixthFrameFromTheFirst)
{
    auto trace = addTrace("Level", "peak");
    trace->analyze(*blockOf(std::vector<float>(480, 0.5f)));
    ZEPTextLayer &number = *row(trace).valueLayer();
    std::vector<quint64> refreshed;
    for (quint64 frame = 0; frame < 60; ++frame) {
        // A new level before each frame: the text shows it only when refreshed.
        const float level = 1.0f / float(frame + 1);
        // The level falls from 1 to 1/60, and frames six apart differ by at least 0.1 dB, so a
        // refresh shows up as a changed string. The "none" ballistic matters here, as a held peak
        // would hide the fall.
        trace->analyze(*blockOf(std::vector<float>(480, level)));
        const QString before = number.string();
        refresh();
        if (number.string() != before || frame == 0)
            refreshed.push_back(frame);
    }
    EXPECT_EQ(refreshed, (std::vector<quint64>{0, 6, 12, 18, 24, 30, 36, 42, 48, 54}));
    // The counter advances on every call, not only on the ten that rewrite the text.
    EXPECT_EQ(viewController().updateCounter(), 60u);
    // 20·log10(1/55) is -34.81. The five quieter levels analysed after frame 54 have not reached
    // the text.
    EXPECT_EQ(number.string(), QStringLiteral("-34.8")) << "frame 54 saw 1/55";
}

// Titles and numbers by measurement and fractional digits.
TEST_F(NumericalMeterDisplayTest, TitlesAndNumbers)
{
    struct Case
    {
        const char *why;
        const char *measurement;
        quint64 digits;
        std::vector<float> samples;
        const char *title;
        const char *number;
    };
    // The numbers follow from the samples: 0.5 is -6.0206 dB, shown as -6 or -6.021 by its digits,
    // and a sine's crest factor is √2. The clip row gives 478 of 480 because the first two samples
    // of a run are not counted, and it shows no decimals although two digits are set.
    const std::vector<Case> cases = {
        {"RMS of a full-scale sine", "rms", 1, fullScaleSine(480), "LEFT • dB", "-3.0"},
        {"peak with no digits", "peak", 0, std::vector<float>(480, 0.5f), "LEFT • dB", "-6"},
        {"three digits", "peak", 3, std::vector<float>(480, 0.5f), "LEFT • dB", "-6.021"},
        {"AES17 of a full-scale sine: no minus sign on zero", "aes17", 1, fullScaleSine(480), "LEFT • dB", "0.0"},
        {"silence", "average", 1, std::vector<float>(480, 0.0f), "LEFT • dB", "-∞"},
        {"crest factor of a sine, no dB", "crestFactor", 2, fullScaleSine(480), "LEFT", "1.41"},
        {"form factor of a square", "formFactor", 1, std::vector<float>(480, 0.5f), "LEFT", "1.0"},
        {"clip count with %lu", "clips", 2, std::vector<float>(480, 1.5f), "LEFT", "478"},
    };
    for (const Case &c : cases) {
        auto trace = addTrace("Left", c.measurement);
        trace->setFractionalDigits(c.digits);
        trace->analyze(*blockOf(c.samples));
        // Updating the row itself writes the text now, without waiting for the controller's sixth
        // frame.
        row(trace).update();
        EXPECT_EQ(row(trace).titleLayer()->string(), QString::fromUtf8(c.title)) << c.why;
        EXPECT_EQ(row(trace).valueLayer()->string(), QString::fromUtf8(c.number)) << c.why;
        // Index 0 is this case's trace, since every pass leaves the meter empty for the next.
        meter->removeObjectFromTracesAtIndex(0);
    }
}

// A level falling into silence through its ballistic reads as decibels
// down to the quietest level shown, then "-∞": it decays on for minutes
// towards the smallest float there is, which read "-887.5".
TEST_F(NumericalMeterDisplayTest, LevelsDecayingIntoSilenceEndAtMinusInfinity)
{
    // The floor is held as a linear level and turned into decibels here. The step named below is
    // 2^-24, which gives -144.49 dB and lies within the tolerance.
    const double floorDecibels = 20 * std::log10(double(NumericalMeterTraceLayer::quietestLevel));
    EXPECT_NEAR(floorDecibels, -144.5, 0.05) << "the smallest step of 24-bit audio";
    for (const char *ballistic : {"VU", "digital", "DIN"}) {
        auto trace = addTrace("Left", "rms");
        trace->setBallistic(lists.ballisticForIdentifier(QString::fromLatin1(ballistic)));
        ASSERT_TRUE(trace->ballistic()) << ballistic;
        // Gives the ballistic a level to fall from before the silence begins.
        trace->analyze(*blockOf(fullScaleSine(480)));
        const auto silence = blockOf(std::vector<float>(480, 0.0f));
        NumericalMeterTraceLayer &layer = row(trace);
        QString shown;
        // Collects the lowest number the text ever showed. The infinity text is left out because
        // it is not a reading in decibels.
        double quietestNumber = 0;
        for (int block = 0; block < 6000; ++block) { // a minute of 10 ms blocks
            trace->analyze(*silence);
            layer.update();
            shown = layer.valueLayer()->string();
            if (shown != QStringLiteral("-∞"))
                quietestNumber = std::min(quietestNumber, shown.toDouble());
        }
        EXPECT_EQ(shown, QStringLiteral("-∞")) << ballistic;
        // The text has one decimal, so a level just above the floor may read -144.5 while the
        // floor is -144.494; the 0.05 allows for that rounding.
        EXPECT_GE(quietestNumber, floorDecibels - 0.05) << ballistic << ": no number below the floor";
        // Guards against a row that jumps to infinity early: the text must have passed through
        // numbers below -100 on its way down.
        EXPECT_LT(quietestNumber, -100) << ballistic << ": the fall was shown";
        meter->removeObjectFromTracesAtIndex(0);
    }
}

TEST_F(NumericalMeterDisplayTest, TitleAndFormatFollowTheTrace)
{
    auto trace = addTrace("left", "peak");
    trace->analyze(*blockOf(std::vector<float>(480, 0.5f)));
    NumericalMeterTraceLayer &layer = row(trace);
    layer.update();
    EXPECT_EQ(layer.valueLayer()->string(), QStringLiteral("-6.0"));
    trace->setFractionalDigits(2);
    // New digits reach the number with the next update, while the name and measurement changes
    // further down alter the title without one.
    layer.update();
    EXPECT_EQ(layer.valueLayer()->string(), QStringLiteral("-6.02"));
    trace->setName(QStringLiteral("Mid"));
    EXPECT_EQ(layer.titleLayer()->string(), QStringLiteral("MID • dB"));
    // This measurement is a count of samples, so the title loses its decibel unit.
    trace->setMeasurement(QStringLiteral("maximumClipRun"));
    EXPECT_EQ(layer.titleLayer()->string(), QStringLiteral("MID"));
    // Two digits are still set. -0.004 rounds to zero and must drop its sign, while -0.006 rounds
    // to -0.01 and keeps it.
    EXPECT_EQ(layer.formattedNumber(-0.004), QStringLiteral("0.00")) << "no negative zero";
    EXPECT_EQ(layer.formattedNumber(-0.006), QStringLiteral("-0.01"));
}

// The number's colour: the gradient at the level, or at count / maximum (at most 1).
TEST_F(NumericalMeterDisplayTest, NumberColourFollowsTheGradient)
{
    auto gradient = lists.gradientForIdentifier(QStringLiteral("default"));
    ASSERT_TRUE(gradient);
    auto clips = addTrace("Clips", "clips");
    clips->setGradient(gradient);
    // With a run length of one, isolated samples count. The six loud samples lie ten frames apart
    // and would never form a longer run.
    clips->setSamplesForClip(1);
    std::vector<float> six(480, 0.0f);
    for (int i = 0; i < 6; ++i)
        six[std::size_t(i * 10)] = 1.5f;
    clips->analyze(*blockOf(six));
    row(clips).update();
    EXPECT_EQ(row(clips).valueLayer()->string(), QStringLiteral("6"));
    EXPECT_EQ(row(clips).valueLayer()->foregroundColor(), gradient->colorForLevel(0.5f)) << "6 of 12";
    // Counts add up over blocks: 6 + 14 = 20. Against a maximum of 12 that is 1.67, which is held
    // to 1 before the gradient is read.
    clips->analyze(*blockOf(std::vector<float>(14, 1.5f)));
    row(clips).update();
    EXPECT_EQ(row(clips).valueLayer()->string(), QStringLiteral("20"));
    EXPECT_EQ(row(clips).valueLayer()->foregroundColor(), gradient->colorForLevel(1.0f)) << "beyond the maximum";

    // A maximum of zero must give the gradient's top colour for the count of 20 instead of a
    // quotient by zero.
    clips->setMaximum(0);
    row(clips).update();
    EXPECT_EQ(row(clips).valueLayer()->foregroundColor(), gradient->colorForLevel(1.0f)) << "no maximum: no division";

    auto level = addTrace("Level", "peak");
    level->setGradient(gradient);
    level->analyze(*blockOf(std::vector<float>(480, 0.25f)));
    row(level).update();
    // For a level the gradient is read at the linear value 0.25, not at its -12 dB.
    EXPECT_EQ(row(level).valueLayer()->foregroundColor(), gradient->colorForLevel(0.25f));
    // The title keeps its own grey whatever gradient the trace has.
    EXPECT_EQ(row(level).titleLayer()->foregroundColor(), QColor::fromRgbF(0.54f, 0.54f, 0.54f));
}

// sox makes the signals and measures them; the readouts must agree with
// its peak level, RMS level and crest factor.
TEST_F(NumericalMeterDisplayTest, ReadoutsAgreeWithSoxStats)
{
    QTemporaryDir files;
    // The trailing underscore keeps the name clear of Qt's signals macro.
    const std::vector<QStringList> signals_ = {
        {"synth", "0.5", "sine", "997", "vol", "-6dB"},
        {"synth", "0.5", "triangle", "440", "vol", "-2dB"},
        {"synth", "0.5", "square", "100", "vol", "-10dB"},
        {"synth", "0.5", "pinknoise", "vol", "-12dB"},
    };
    // Half a second at 48000 frames per second. It also serves as the traces' maxFrames, since a
    // whole file is analysed as one block.
    constexpr quint64 frames = 24000;
    for (const QStringList &effects : signals_) {
        const QString file = files.filePath(effects[2] + QStringLiteral(".wav"));
        // The -R option makes sox's random numbers repeatable, which matters for the pink noise.
        // -n means no input file, and the options before the file name ask for mono 32-bit float,
        // so no integer rounding enters the samples.
        QStringList arguments{QStringLiteral("-R"),
                              QStringLiteral("-n"),
                              QStringLiteral("-r"),
                              QStringLiteral("48000"),
                              QStringLiteral("-c"),
                              QStringLiteral("1"),
                              QStringLiteral("-e"),
                              QStringLiteral("floating-point"),
                              QStringLiteral("-b"),
                              QStringLiteral("32"),
                              file};
        // The effects have to follow the output file on sox's command line, hence the order of the
        // sum.
        ASSERT_EQ(TestTool::status(QStringLiteral("/usr/bin/sox"), arguments + effects), 0);
        const std::vector<float> samples = soxtest::soxSamples(file);
        ASSERT_EQ(samples.size(), frames);

        auto peak = addTrace("Peak", "peak", 0.3, frames);
        auto rms = addTrace("RMS", "rms", 0.3, frames);
        auto crest = addTrace("Crest", "crestFactor", 0.3, frames);
        for (const auto &trace : {peak, rms, crest}) {
            trace->setFractionalDigits(3);
            trace->analyze(*blockOf(samples));
        }
        // One frame in every framesPerUpdate rewrites the text, so a run of that many calls holds
        // one such frame wherever the counter stood after the previous signal.
        for (quint64 frame = 0; frame < NumericalMeterViewController::framesPerUpdate; ++frame)
            refresh();
        // Reads the number back from the text, so the comparison covers the formatting as well as
        // the measurement. Its tolerance is sox's 0.005 plus 0.0005 for three decimals, 0.0055 in
        // all, just under the 0.0056 used.
        const auto shown = [&](const std::shared_ptr<NumericalMeterTrace> &trace) {
            return row(trace).valueLayer()->string().toDouble();
        };
        // sox prints two digits: half a step of each, and the readout's half step.
        EXPECT_NEAR(shown(peak), soxtest::soxStat(file, QStringLiteral("Pk lev dB")), 0.0056)
            << effects[2].toStdString();
        EXPECT_NEAR(shown(rms), soxtest::soxStat(file, QStringLiteral("RMS lev dB")), 0.0056)
            << effects[2].toStdString();
        EXPECT_NEAR(shown(crest), soxtest::soxStat(file, QStringLiteral("Crest factor")), 0.0056)
            << effects[2].toStdString();
        meter->removeTracesAtIndexes({0, 1, 2});
    }
}

// A shown window: the numbers are drawn in the gradient's colour and the
// dividers in grey where the layout puts them.
TEST_F(NumericalMeterDisplayTest, GrabbedFrameShowsNumberAndDivider)
{
    auto trace = addTrace("Peak", "peak", 0.5);
    const auto gradient = lists.gradientForIdentifier(QStringLiteral("default"));
    trace->setGradient(gradient);
    const QColor colour = gradient->colorForLevel(0.5f);
    trace->setHasDividerBelow(true);
    trace->analyze(*blockOf(std::vector<float>(480, 0.5f)));
    MeterWindowContentView &view = *companions().window()->contentView();
    companions().window()->show();
    // A painted frame alone is not enough, because the text changes only on refresh frames; the
    // wait ends once both have happened.
    ASSERT_TRUE(
        spinMainLoopUntil([&] { return view.frameCount() > 0 && row(trace).valueLayer()->string() == "-6.0"; }));
    // One more frame that surely holds the final text: a still display
    // draws again only when asked.
    const quint64 painted = view.frameCount();
    view.update();
    ASSERT_TRUE(spinMainLoopUntil([&] { return view.frameCount() > painted; }));

    const QImage image = view.grabFramebuffer();
    // The grabbed image is in device pixels while layer frames are in view points, so positions
    // are multiplied by this ratio.
    const qreal ratio = view.devicePixelRatioF();
    // Layers count y upwards and the image counts it downwards, so an image row is the height
    // minus the layer's y. The divider is one point high, and a further half point off lands the
    // sample on its middle.
    const double height = view.height();
    const QRectF number = row(trace).frame();
    const QRectF divider = row(trace).lowerDividerLayer()->frame();
    // round(0.5 × 120) + 20 = 80, the row's height in view points.
    EXPECT_EQ(number.height(), 80);
    // NOLINTNEXTLINE(bugprone-integer-division): the middle column in whole view pixels
    const QColor line = image.pixelColor(int(view.width() / 2 * ratio), int((height - divider.y() - 0.5) * ratio));
    EXPECT_NEAR(line.red(), 82, 3) << "grey divider";
    EXPECT_NEAR(line.green(), 82, 3);
    // Each channel may be off by less than 8. Smoothed glyph edges blend with the background and
    // mostly miss that, so the test asks for a fair number of matching pixels and not for an exact
    // area.
    int coloured = 0;
    // bottom() of a QRectF is y plus height. In upward layer coordinates that is the row's upper
    // edge on screen, so the scan starts there and runs down to top().
    for (int y = int((height - number.bottom()) * ratio); y < int((height - number.top()) * ratio); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            coloured += std::abs(pixel.red() - colour.red()) < 8 && std::abs(pixel.green() - colour.green()) < 8
                        && std::abs(pixel.blue() - colour.blue()) < 8;
        }
    EXPECT_GT(coloured, 50) << "the number is drawn in the gradient's colour at -6 dB";
    companions().window()->hide();
}

// The title bar's clear button, pressed as a user presses it, forgets the
// meter's readings: the clip count and the level it held.
TEST_F(NumericalMeterDisplayTest, TitlebarClearButtonClearsTheReadings)
{
    auto clips = addTrace("Clips", "clips");
    auto peak = addTrace("Peak", "peak");
    for (const auto &trace : {clips, peak})
        trace->analyze(*blockOf(std::vector<float>(10, 1.5f)));
    // Ten loud samples in a row count as eight, because a run counts from its third sample.
    ASSERT_EQ(clips->count(), 8u);
    ASSERT_GT(peak->floatValue(), 0.5f);
    MeterWindow &window = *companions().window();
    // The button counts as visible only while its window is shown, and the click is meant for a
    // visible button.
    window.show();
    MeterWindowTitlebarButton *clear = window.titlebar()->clearButton();
    ASSERT_TRUE(clear->isVisible());
    QTest::mouseClick(clear, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clips->count(), 0u);
    // Written as "not above zero" so that it holds for zero, for a negative value and also for a
    // reading that is not a number.
    EXPECT_FALSE(peak->floatValue() > 0.0f) << "the held peak is forgotten";
    window.hide();
}

namespace {

// The popover's controller over the meter, its view loaded (not shown).
class NumericalMeterPopoverTest : public NumericalMeterDisplayTest
{
protected:
    // Called by each test instead of SetUp(), so that traces can be added first and the controller
    // opens on them. The meter is set before the view is loaded, and the view then belongs to the
    // test's unique_ptr.
    void open()
    {
        controller = std::make_shared<NumericalMeterPopoverController>();
        controller->setMeter(meter.get());
        controller->loadView();
        view.reset(controller->view());
    }
    // Taken down from the outside in: the view, then its controller, then the meter, to which the
    // controller was given a plain pointer.
    void TearDown() override
    {
        view.reset();
        controller.reset();
        NumericalMeterDisplayTest::TearDown();
    }
    // Finds a control by object name and type; a base class such as QWidget also matches. A
    // missing control fails the test and gives null, which the callers dereference.
    template <class Control>
    Control *control(const char *name) const
    {
        auto *found = view->findChild<Control *>(QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    QStringList traceNames() const
    {
        QStringList names;
        for (const auto &trace : meter->traces())
            names.append(trace->name());
        return names;
    }
    // Reads the names through the table's model, as the view would show them, so it can differ
    // from traceNames() if the table misses a change of the meter.
    QStringList tableNames() const
    {
        QStringList names;
        QAbstractItemModel *model = controller->table()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            names.append(model->index(row, 0).data().toString());
        return names;
    }
    static void choose(QComboBox *popup, const QVariant &object) { ControlPresses::choose(popup, object); }
    static void type(QLineEdit *field, const QString &text) { ControlPresses::type(field, text); }

    std::shared_ptr<NumericalMeterPopoverController> controller;
    std::unique_ptr<QWidget> view;
};

// A property list written by python3's plistlib, as another program would.
QByteArray pythonPlist(const QString &expression, const char *format)
{
    // The expression is pasted into the script as Python source, and the format is the name of a
    // plistlib constant such as FMT_XML or FMT_BINARY. The script writes to sys.stdout.buffer
    // because a binary list is bytes, not text.
    QProcess python;
    TestTool::start(
        python, QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import plistlib, sys; sys.stdout.buffer.write(plistlib.dumps(%1, fmt=plistlib.%2))")
             .arg(expression, QString::fromLatin1(format))});
    // Waits at most 20 seconds and returns whatever was written by then, so a failed run gives
    // empty or partial data.
    python.waitForFinished(20000);
    return python.readAllStandardOutput();
}

} // namespace

TEST_F(NumericalMeterPopoverTest, AMeterWithoutTracesHasNoCurrentTrace)
{
    meter->setName(QStringLiteral("Numbers"));
    open();
    EXPECT_EQ(controller->currentTrace(), nullptr);
    EXPECT_FALSE(control<QComboBox>("traceMeasurementPopup")->isEnabled());
    EXPECT_FALSE(control<QPushButton>("removeTraceButton")->isEnabled());
    EXPECT_FALSE(control<QWidget>("traceBundlePopup")->isEnabled());
    // Adding stays possible without a current trace, as it is the way to get the first one.
    EXPECT_TRUE(control<QPushButton>("addTraceButton")->isEnabled());
    EXPECT_EQ(control<QLineEdit>("nameText")->text(), QStringLiteral("Numbers"));
    EXPECT_EQ(controller->table()->model()->rowCount(), 0);

    type(control<QLineEdit>("nameText"), QStringLiteral("Levels"));
    EXPECT_EQ(meter->name(), QStringLiteral("Levels"));
    // The other direction: a name set on the meter while the popover is open must appear in the
    // field.
    meter->setName(QStringLiteral("Back"));
    EXPECT_EQ(control<QLineEdit>("nameText")->text(), QStringLiteral("Back"));
}

TEST_F(NumericalMeterPopoverTest, AddingAndRemovingTraces)
{
    auto first = addTrace("A", "peak");
    open();
    EXPECT_EQ(controller->currentTrace(), first.get()) << "the first trace on opening";
    EXPECT_EQ(controller->table()->selectionModel()->selectedRows().value(0).row(), 0);

    control<QPushButton>("addTraceButton")->click();
    ASSERT_EQ(meter->countOfTraces(), 2u);
    EXPECT_EQ(meter->traces()[1]->name(), QStringLiteral("Trace"));
    EXPECT_EQ(controller->currentTrace(), meter->traces()[1].get()) << "a new trace becomes current";
    EXPECT_EQ(tableNames(), (QStringList{"A", "Trace"}));
    EXPECT_EQ(controller->table()->selectionModel()->selectedRows().value(0).row(), 1);
    EXPECT_NE(viewController().layerForTrace(meter->traces()[1].get()), nullptr) << "and gets a row on screen";

    // Removes the current trace, the one just added. No neighbour takes its place, so the trace
    // controls go dead and the table has no selection until a row is picked.
    control<QPushButton>("removeTraceButton")->click();
    EXPECT_EQ(traceNames(), QStringList{"A"});
    EXPECT_EQ(controller->currentTrace(), nullptr);
    EXPECT_FALSE(control<QComboBox>("traceCombinePopup")->isEnabled());
    EXPECT_FALSE(control<QPushButton>("traceClearButton")->isEnabled());
    EXPECT_TRUE(controller->table()->selectionModel()->selectedRows().isEmpty());

    controller->table()->selectRow(0);
    EXPECT_EQ(controller->currentTrace(), first.get()) << "selecting a row makes its trace current";
    EXPECT_TRUE(control<QComboBox>("traceCombinePopup")->isEnabled());
    // Does what editing the cell in the table does; the change must land in the trace's name.
    controller->table()->model()->setData(controller->table()->model()->index(0, 0), QStringLiteral("Renamed"));
    EXPECT_EQ(first->name(), QStringLiteral("Renamed"));
    first->setName(QStringLiteral("Again"));
    EXPECT_EQ(tableNames(), QStringList{"Again"});
}

// Each of the numerical meter's own controls writes its key of the current
// trace, and a change of the key shows in the control (what every level
// family shares is pressed in LevelFamilyPopoverTests).
TEST_F(NumericalMeterPopoverTest, ControlsAndTraceAgreeBothWays)
{
    auto trace = addTrace("A", "peak");
    open();
    auto *measurement = control<QComboBox>("traceMeasurementPopup");
    EXPECT_EQ(measurement->currentData().toString(), QStringLiteral("peak")) << "shown on opening";

    // An edit made through a control and the test of what the trace should hold afterwards. Both
    // are stored as functions, so nothing is pressed until the loop runs.
    struct Case
    {
        const char *why;
        std::function<void()> edit;
        std::function<bool()> modelHasIt;
    };
    // The edits run in this order on one trace and build up, so later ones act with the crest
    // factor measurement and the changed clip settings in place. The slider works in hundredths:
    // 45 must give a size of 0.45.
    const std::vector<Case> edits = {
        {"measurement", [&] { choose(measurement, QStringLiteral("crestFactor")); },
         [&] { return trace->measurement() == QLatin1String("crestFactor"); }},
        {"samples for a clip", [&] { type(control<QLineEdit>("traceSamplesForClipText"), QStringLiteral("7")); },
         [&] { return trace->samplesForClip() == 7; }},
        {"comparator", [&] { choose(control<QComboBox>("traceClipComparatorPopup"), QStringLiteral("atOrOver")); },
         [&] { return trace->clipComparator() == QLatin1String("atOrOver"); }},
        {"threshold", [&] { type(control<QLineEdit>("traceClipThresholdText"), QStringLiteral("-0.1")); },
         [&] { return trace->clipThreshold() == -0.1f; }},
        {"maximum", [&] { type(control<QLineEdit>("traceMaximumText"), QStringLiteral("30")); },
         [&] { return trace->maximum() == 30; }},
        {"size", [&] { ControlPresses::slide(control<QSlider>("traceSizeSlider"), 45); },
         [&] { return std::abs(trace->size() - 0.45) < 1e-6; }},
        {"fractional digits",
         [&] { choose(control<QComboBox>("traceFractionalDigitsPopup"), QVariant::fromValue(quint64(3))); },
         [&] { return trace->fractionalDigits() == 3; }},
        {"divider above", [&] { ControlPresses::press(control<QCheckBox>("traceDividerAboveButton")); },
         [&] { return trace->hasDividerAbove(); }},
    };
    for (const Case &c : edits) {
        c.edit();
        EXPECT_TRUE(c.modelHasIt()) << c.why;
    }

    // The model's changes reach the controls.
    trace->setMeasurement(QStringLiteral("clips"));
    EXPECT_EQ(measurement->currentData().toString(), QStringLiteral("clips"));
    trace->setSize(0.8);
    EXPECT_EQ(control<QSlider>("traceSizeSlider")->value(), 80);
    // Compared exactly, unlike the slider edit above with its 1e-6, so even a small change from a
    // trip through the slider would show.
    EXPECT_EQ(trace->size(), 0.8) << "showing the size does not write it back";
    trace->setHasDividerBelow(true);
    EXPECT_TRUE(control<QCheckBox>("traceDividerBelowButton")->isChecked());
    trace->setFractionalDigits(0);
    EXPECT_EQ(control<QComboBox>("traceFractionalDigitsPopup")->currentText(), QStringLiteral("0"));
    trace->setClipThreshold(-3);
    // A whole threshold is shown without decimals.
    EXPECT_EQ(control<QLineEdit>("traceClipThresholdText")->text(), QStringLiteral("-3"));
}

TEST_F(NumericalMeterPopoverTest, ChangingTheMeasurementOrClearingResetsTheCount)
{
    auto trace = addTrace("A", "clips");
    open();
    trace->analyze(*blockOf(std::vector<float>(10, 1.5f)));
    EXPECT_EQ(trace->count(), 8u);
    control<QPushButton>("traceClearButton")->click();
    EXPECT_EQ(trace->count(), 0u);
    // Fills the count again after the clear, so that the change of measurement has something to
    // reset.
    trace->analyze(*blockOf(std::vector<float>(10, 1.5f)));
    choose(control<QComboBox>("traceMeasurementPopup"), QStringLiteral("clipIncidents"));
    EXPECT_EQ(trace->count(), 0u);
}

// Dragging a row between others moves its trace; drops on a row, of other
// types or naming no row of this meter are refused.
TEST_F(NumericalMeterPopoverTest, DraggingRowsReordersTraces)
{
    auto a = addTrace("A", "peak");
    auto b = addTrace("B", "peak");
    auto c = addTrace("C", "peak");
    open();
    QAbstractItemModel *model = controller->table()->model();
    const QString type = NumericalMeterPopoverController::rowMoveType();
    // The model offers its private row type alone, so drags of plain text or other data do not
    // match it.
    ASSERT_EQ(model->mimeTypes(), QStringList{type});

    std::unique_ptr<QMimeData> drag(model->mimeData({model->index(0, 0)}));
    ASSERT_TRUE(drag);
    // The dragged data is a property list dictionary holding the row number and not the trace
    // itself, which is why the drop has to check it.
    EXPECT_EQ(ZEPPropertyList::read(drag->data(type)).toMap().value("index").toLongLong(), 0);
    // In Qt a row and column of -1 with a valid parent mean a drop on that item, while a row
    // number with an invalid parent means the gap before that row.
    EXPECT_FALSE(model->canDropMimeData(drag.get(), Qt::MoveAction, -1, -1, model->index(2, 0))) << "onto a row";
    EXPECT_TRUE(model->canDropMimeData(drag.get(), Qt::MoveAction, 3, 0, QModelIndex()));
    // Row 3 is counted before A is taken out: A leaves index 0, the others move up, and it ends at
    // index 2.
    ASSERT_TRUE(model->dropMimeData(drag.get(), Qt::MoveAction, 3, 0, QModelIndex())) << "below the third row";
    EXPECT_EQ(traceNames(), (QStringList{"B", "C", "A"}));
    EXPECT_EQ(tableNames(), (QStringList{"B", "C", "A"}));
    EXPECT_EQ(controller->currentTrace(), a.get()) << "the moved trace stays current";

    // The column follows the new order.
    layOut(240, 400);
    // Larger y is higher on screen, so B must now be on top and A at the bottom.
    EXPECT_GT(row(b).frame().y(), row(c).frame().y());
    EXPECT_GT(row(c).frame().y(), row(a).frame().y());

    // Dragged rows from another program: the index must name one of ours.
    struct Drop
    {
        const char *why;
        QByteArray data;
        int row;
        bool accepted;
        QStringList order;
    };
    // Each case starts from the order the one before it left. From B, C, A, moving index 2 to the
    // top gives A, B, C; the four refused drops leave that alone; moving index 1 to row -1, Qt's
    // value for a drop on the empty area, puts B last.
    const std::vector<Drop> drops = {
        {"binary list, third row to the top", pythonPlist("{'index': 2}", "FMT_BINARY"), 0, true, {"A", "B", "C"}},
        {"index beyond the rows", pythonPlist("{'index': 7}", "FMT_XML"), 0, false, {"A", "B", "C"}},
        {"negative index", pythonPlist("{'index': -1}", "FMT_XML"), 0, false, {"A", "B", "C"}},
        {"no dictionary", pythonPlist("[2]", "FMT_XML"), 0, false, {"A", "B", "C"}},
        {"not a property list", QByteArray("index=1"), 0, false, {"A", "B", "C"}},
        {"drop below the last row", pythonPlist("{'index': 1}", "FMT_XML"), -1, true, {"A", "C", "B"}},
    };
    for (const Drop &drop : drops) {
        QMimeData data;
        data.setData(type, drop.data);
        // Asked both before and during the drop: the two answers must agree, and a refused drop
        // must not touch the order.
        EXPECT_EQ(model->canDropMimeData(&data, Qt::MoveAction, drop.row, 0, QModelIndex()), drop.accepted) << drop.why;
        EXPECT_EQ(model->dropMimeData(&data, Qt::MoveAction, drop.row, 0, QModelIndex()), drop.accepted) << drop.why;
        EXPECT_EQ(traceNames(), drop.order) << drop.why;
    }

    QMimeData other;
    other.setText(QStringLiteral("B"));
    EXPECT_FALSE(model->canDropMimeData(&other, Qt::MoveAction, 0, 0, QModelIndex()));
    // The controller's own handler reports success for data without a row, so the result alone
    // does not tell whether anything moved; the order is checked as well.
    EXPECT_TRUE(controller->tableViewAcceptDrop(other, 0, false)) << "nothing to move is no failure";
    EXPECT_EQ(traceNames(), (QStringList{"A", "C", "B"}));
}

// Uses no fixture: the meter is made directly and reads its preset from the program's Qt
// resources, without windows or companions being installed here.
TEST(NumericalMeterPreset, DefaultPresetGivesNumericalTraces)
{
    const QVariant preset = ZEPPropertyList::readFile(QStringLiteral(":/app/NumericalMeter Presets/default.plist"));
    // Checked before toMap(), which turns any other kind of value into an empty map and would hide
    // an unreadable preset.
    ASSERT_TRUE(ZEPPlist::isDictionary(preset));
    auto meter = Meter::make<NumericalMeter>();
    ASSERT_TRUE(meter->setProperties(preset.toMap()));
    ASSERT_GE(meter->countOfTraces(), 1u);
    for (const auto &trace : meter->traces())
        EXPECT_EQ(trace->className(), QStringLiteral("NumericalMeterTrace"));
    EXPECT_EQ(std::dynamic_pointer_cast<NumericalMeterTrace>(meter->traces()[0])->measurement(),
              QStringLiteral("peak"));
}
