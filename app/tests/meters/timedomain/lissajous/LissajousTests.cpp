#include "audio/ZEPAudioBufferList.h"
#include "meters/measure/DisplayChannels.h"
#include "meters/settings/Bundle.h"
#include "meters/timedomain/lissajous/LissajousFigure.h"
#include "meters/timedomain/lissajous/LissajousMeter.h"
#include "meters/timedomain/lissajous/LissajousMeterTrace.h"
#include "meters/timedomain/lissajous/LissajousMeterTraceLayer.h"

#include "support/AllocationCounter.h"
#include "support/GoniometerPicture.h"
#include "support/MeterWindowOf.h"
#include "support/MonoBundleFixture.h"
#include "support/SoxTestSupport.h"
#include "support/Watchdog.h"
#include "support/WindowRedraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

using LissajousFigure::Mode;
constexpr double pi = std::numbers::pi;

// The farthest any point of the figure lies from the centre.
double farthestRadius(const LissajousMeterTraceLayer::Figure &figure)
{
    double radius = 0;
    for (const QPointF &point : figure.points)
        radius = std::max(radius, std::hypot(point.x(), point.y()));
    return radius;
}

// A display holding the pair (x, y) in every frame.
std::unique_ptr<DisplayChannels> steadyPair(float x, float y)
{
    auto display = std::make_unique<DisplayChannels>(2, 512);
    const std::vector<float> xs(512, x), ys(512, y);
    display->write(0, xs.data(), xs.size());
    display->write(1, ys.data(), ys.size());
    display->setFrames(512);
    return display;
}

// A goniometer trace reading X from channel 0 and Y from channel 1.
class LissajousTraceTest : public MonoBundleFixture
{
protected:
    void SetUp() override
    {
        MonoBundleFixture::SetUp();
        right->addChannelIndex(1);
        right->setAvailable(true);
        trace->setChannelXBundle(mono);
        trace->setChannelYBundle(right);
        ASSERT_TRUE(trace->initializeForSampleRate(48000, 512));
    }

    // Feeds sox's stereo signal (the remix gives Y from X) in blocks of 512.
    void feed(const QStringList &channels)
    {
        const std::vector<float> stereo = soxtest::soxGenerated(
            QStringList{"-r", "48000", "-c", "2", "-t", "f32", "-", "synth", "0.1", "sine", "440", "remix"} + channels);
        auto block = ZEPAudioBufferList::create(2, 512);
        for (std::size_t first = 0; first + 1024 <= stereo.size(); first += 1024) {
            for (quint64 i = 0; i < 512; ++i) {
                block->channel(0)[i] = stereo[first + 2 * i];
                block->channel(1)[i] = stereo[first + 2 * i + 1];
            }
            trace->analyze(*block);
        }
    }

    std::vector<float> channel(quint64 index) const
    {
        std::vector<float> samples;
        trace->display().copyChannel(index, samples);
        return samples;
    }

    std::shared_ptr<Bundle> right = Bundle::bundle();
    std::shared_ptr<LissajousMeterTrace> trace = MeterTrace::trace<LissajousMeterTrace>();
};

// A goniometer in its real window, its trace reading X from channel 0 and
// Y from channel 1.
class LissajousWindowTest : public MonoBundleFixture
{
protected:
    void SetUp() override
    {
        MonoBundleFixture::SetUp();
        right->addChannelIndex(1);
        right->setAvailable(true);
        ASSERT_TRUE(meter);
        trace->setChannelXBundle(mono);
        trace->setChannelYBundle(right);
        meter->insertObject(trace, 0);
        ASSERT_TRUE(meter->initializeForSampleRate(48000, 512));
        ASSERT_TRUE(window.show());
    }

    // A block of a tone, Y at `y` times X (half unless told), starting at
    // the phase given.
    void feed(double phase, float y = 0.5f)
    {
        auto block = ZEPAudioBufferList::create(2, 512);
        for (quint64 i = 0; i < 512; ++i) {
            block->channel(0)[i] = float(0.8 * std::sin(phase + double(i) * 0.05));
            block->channel(1)[i] = y * block->channel(0)[i];
        }
        meter->analyze(*block);
    }

    // Blocks of a tone at 48 kHz of `peak` on X, Y 60 degrees ahead, going
    // on from the frames fed before; enough for the span.
    void feedTone(double frequency, double peak)
    {
        auto block = ZEPAudioBufferList::create(2, 512);
        for (int blocks = 0; blocks < 6; ++blocks) {
            for (quint64 i = 0; i < 512; ++i, ++toneFrames_) {
                const double phase = 2 * pi * frequency * double(toneFrames_) / 48000;
                block->channel(0)[i] = float(peak * std::sin(phase));
                block->channel(1)[i] = float(peak * std::sin(phase + pi / 3));
            }
            meter->analyze(*block);
        }
    }

    // Blocks of a 997 Hz tone at 48 kHz of `peak` on X, Y `degrees`
    // ahead, each side with its own dither of a 16-bit sample (as sox
    // writes a stereo file), going on from the frames fed before; enough
    // for the span.
    void feedDitheredTone(double peak, double degrees)
    {
        constexpr double leastStep = 1.0 / 32768;
        // Triangular dither of a step either way: two uniform halves.
        std::uniform_real_distribution<double> half(-0.5, 0.5);
        const auto dithered = [&](double sample) {
            return float(std::round(sample / leastStep + half(dither_) + half(dither_)) * leastStep);
        };
        auto block = ZEPAudioBufferList::create(2, 512);
        for (int blocks = 0; blocks < 6; ++blocks) {
            for (quint64 i = 0; i < 512; ++i, ++toneFrames_) {
                const double phase = 2 * pi * 997 * double(toneFrames_) / 48000;
                block->channel(0)[i] = dithered(peak * std::sin(phase));
                block->channel(1)[i] = dithered(peak * std::sin(phase + pi * degrees / 180));
            }
            meter->analyze(*block);
        }
    }

    std::shared_ptr<Bundle> right = Bundle::bundle();
    std::shared_ptr<LissajousMeterTrace> trace = MeterTrace::trace<LissajousMeterTrace>();
    quint64 toneFrames_ = 0;
    std::minstd_rand dither_{97};
    windowredraw::ShownMeterWindow<LissajousMeter> window{QStringLiteral("LissajousMeter")};
    LissajousMeter *meter = window.meter();
};

} // namespace

TEST(LissajousFigure, StereographPointsOfWorkedPairs)
{
    const struct
    {
        float x, y;
        double angle;
        double radius;
        const char *why;
    } rows[] = {
        {0.5f, 0.5f, pi / 2, std::pow(0.5, 0.3), "mono stands upright"},
        {0.5f, -0.5f, 0, std::pow(0.5, 0.3), "equal and opposite lies flat"},
        {0.5f, 0, 3 * pi / 4, std::pow(0.25, 0.3), "X alone"},
        {0, -0.5f, pi / 4, std::pow(0.25, 0.3), "Y alone"},
        {-0.5f, -0.25f, 2.5 * pi / 4, std::pow(0.375, 0.3), "same sign, X larger: q = 2.5"},
        {0, 0, 0, 0, "silence"},
    };
    for (const auto &row : rows) {
        const LissajousFigure::Polar polar = LissajousFigure::stereographPoint(row.x, row.y);
        EXPECT_NEAR(polar.angle, row.angle, 1e-6) << row.why;
        EXPECT_NEAR(polar.radius, row.radius, 1e-6) << row.why;
    }
}

// The vector figure is the xy figure turned by 45 degrees: full-scale mono
// lies as far out as in xy, and one side alone on the full-scale circle.
TEST(LissajousFigure, FullScaleMonoInVectorModeLiesAtTheXYRadius)
{
    for (const auto &[x, y, why] :
         {std::tuple{1.0f, 1.0f, "mono"}, std::tuple{1.0f, 0.0f, "left only"},
          std::tuple{0.0f, -1.0f, "right only, inverted"}, std::tuple{0.7f, -0.7f, "out of phase"}}) {
        const auto display = steadyPair(x, y);
        const auto xy = LissajousMeterTraceLayer::figure(*display, Mode::XY, true, 0, false);
        const auto vector = LissajousMeterTraceLayer::figure(*display, Mode::Vector, true, 0, false);
        EXPECT_NEAR(farthestRadius(vector), farthestRadius(xy), 1e-6) << why;
    }
    const QPointF mono = LissajousFigure::point(Mode::Vector, 1, 1, 1);
    EXPECT_NEAR(mono.x(), 0, 1e-9) << "mono stands upright";
    EXPECT_NEAR(LissajousFigure::point(Mode::Vector, 1, -1, 1).y(), 0, 1e-9) << "out of phase lies across";
    EXPECT_NEAR(std::hypot(LissajousFigure::point(Mode::Vector, 1, 0, 1).x(),
                           LissajousFigure::point(Mode::Vector, 1, 0, 1).y()),
                1.0, 1e-6)
        << "one side at full scale is on the full-scale circle";
}

TEST(LissajousFigure, AutozoomFitsTheBlockAndDrawsNothingForSilence)
{
    EXPECT_FLOAT_EQ(LissajousFigure::scaleFactor(Mode::XY, 0, true, 0.3f, 0.4f, 0), 2.0f);
    EXPECT_FLOAT_EQ(LissajousFigure::scaleFactor(Mode::Vector, 0, true, 0.3f, 0.4f, 0), 2.0f)
        << "the vector figure keeps the xy figure's size";
    EXPECT_FLOAT_EQ(LissajousFigure::scaleFactor(Mode::Stereograph, 0, true, 0, 0, 0.5f), 2.0f);
    EXPECT_FLOAT_EQ(LissajousFigure::scaleFactor(Mode::XY, 1, false, 0, 0, 0), 8.0f);
    const auto silence = steadyPair(0, 0);
    for (Mode mode : {Mode::XY, Mode::Vector, Mode::Stereograph, Mode::InvertedStereograph}) {
        const auto figure = LissajousMeterTraceLayer::figure(*silence, mode, true, 0, true);
        EXPECT_TRUE(figure.points.empty() && figure.spokes.empty()) << int(mode);
    }
    // A stereograph display holds angles and radii: mono at full radius.
    const auto stereograph =
        LissajousMeterTraceLayer::figure(*steadyPair(float(pi / 2), 1), Mode::Stereograph, true, 0, false);
    ASSERT_FALSE(stereograph.spokes.empty());
    EXPECT_NEAR(stereograph.spokes.front().p2().x(), 0, 1e-6) << "mono draws upright spokes";
    EXPECT_NEAR(stereograph.spokes.front().p2().y(), 1, 1e-6);
}

// Level circles at full scale and every 6 dB below; a zoom from a document,
// however large, leaves a handful of circles, never an endless loop.
TEST(LissajousFigure, GridCirclesFollowTheZoomAndStayFew)
{
    EXPECT_EQ(LissajousFigure::gridCircleScales(0, false), (std::vector<double>{1, 0.5, 0.25, 0.125}));
    EXPECT_EQ(LissajousFigure::gridCircleScales(1, false).size(), 7u);
    EXPECT_EQ(LissajousFigure::gridCircleScales(1, false).front(), 8.0);
    EXPECT_EQ(LissajousFigure::gridCircleScales(5, true), (std::vector<double>{1, 0.5, 0.25, 0.125}));
    Watchdog watchdog(std::chrono::seconds(20), "grid circles of hostile zooms");
    for (double zoom : {1e300, std::numeric_limits<double>::infinity(), -1e300, std::nan("")})
        EXPECT_LE(LissajousFigure::gridCircleScales(zoom, false).size(), 13u) << zoom;
}

// sox's stereo sines: in phase, one channel inverted, and one side alone.
TEST_F(LissajousTraceTest, StereographAnglesOfInPhaseAntiPhaseAndOneSidedSignals)
{
    trace->setMode(QStringLiteral("stereograph"));
    const struct
    {
        QStringList remix;
        double angle;
        double tolerance;
        const char *why;
    } rows[] = {
        {{"1", "1"}, pi / 2, 1e-6, "in phase"},
        {{"1", "1v-1"}, 0, 1e-3, "anti-phase lies at 0 or pi"},
        {{"1", "0"}, 3 * pi / 4, 1e-6, "X alone"},
        {{"0", "1"}, pi / 4, 1e-6, "Y alone"},
    };
    for (const auto &row : rows) {
        trace->clear();
        feed(row.remix);
        const std::vector<float> angles = channel(0);
        const std::vector<float> radii = channel(1);
        ASSERT_EQ(angles.size(), trace->spanFrames());
        for (std::size_t i = 0; i < angles.size(); ++i) {
            if (radii[i] < 0.1f)
                continue; // near the zero crossings the angle says little
            const double angle = double(angles[i]);
            const double off = row.angle == 0 ? std::min(angle, pi - angle) : std::fabs(angle - row.angle);
            ASSERT_LE(off, row.tolerance) << row.why << " at frame " << i;
        }
    }
}

TEST_F(LissajousTraceTest, XYAndVectorModesShowTheBlocksThemselves)
{
    trace->setMode(QStringLiteral("vector"));
    feed({"1", "1v-0.5"});
    const std::vector<float> x = channel(0), y = channel(1);
    ASSERT_EQ(x.size(), trace->spanFrames());
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(y[i], -0.5f * x[i], 1e-4f) << i;
}

// The goniometer rounds its delay to the nearest frame, as every
// two-signal meter does: with the same sox tone on both sides, the
// delayed Y block is the X block that many frames later.
TEST_F(LissajousTraceTest, TheDelayIsRoundedToTheNearestFrame)
{
    const struct
    {
        double frames;
        std::size_t lag;
    } rows[] = {{48.4, 48}, {48.5, 49}, {48.6, 49}, {0.5, 1}};
    trace->setMode(QStringLiteral("xy"));
    for (const auto &row : rows) {
        trace->setDelayChannelX(false);
        trace->setDelayTime(row.frames / 48000);
        feed({"1", "1"});
        const std::vector<float> x = channel(0), y = channel(1);
        ASSERT_EQ(x.size(), trace->spanFrames());
        for (std::size_t i = row.lag; i < x.size(); ++i)
            ASSERT_EQ(y[i], x[i - row.lag]) << row.frames << " frames, sample " << i;
    }
}

// The display shows the newest span of frames in the order they came, a
// period of 20 Hz and a frame more at every rate, however the ring wraps;
// a clear empties it, and it fills block by block.
TEST_F(LissajousTraceTest, TheDisplayShowsTheNewestPeriodOfTwentyHertzInOrder)
{
    const struct
    {
        double rate;
        quint64 span;
    } rows[] = {{44100, 2206}, {48000, 2401}, {96000, 4801}};
    auto block = ZEPAudioBufferList::create(2, 512);
    for (const auto &row : rows) {
        ASSERT_TRUE(trace->initializeForSampleRate(row.rate, 512));
        EXPECT_EQ(trace->spanFrames(), row.span) << row.rate;
        // X counts the frames fed; Y is X negated.
        float count = 0;
        const auto feedBlocks = [&](int blocks) {
            for (int b = 0; b < blocks; ++b) {
                for (quint64 i = 0; i < 512; ++i, ++count) {
                    block->channel(0)[i] = count;
                    block->channel(1)[i] = -count;
                }
                trace->analyze(*block);
            }
        };
        feedBlocks(2);
        EXPECT_EQ(channel(0).size(), 1024u) << row.rate << ": the blocks so far";
        feedBlocks(23); // the ring wraps several times
        const std::vector<float> x = channel(0), y = channel(1);
        ASSERT_EQ(x.size(), row.span) << row.rate;
        for (std::size_t i = 0; i < x.size(); ++i) {
            ASSERT_EQ(x[i], count - float(row.span - i)) << row.rate << " Hz, frame " << i;
            ASSERT_EQ(y[i], -x[i]) << row.rate << " Hz, frame " << i;
        }
        trace->clear();
        EXPECT_TRUE(channel(0).empty()) << row.rate << ": cleared";
    }
}

TEST_F(LissajousTraceTest, AnalysingAllocatesNothing)
{
    trace->setMode(QStringLiteral("stereograph"));
    auto block = ZEPAudioBufferList::create(2, 1024);
    trace->analyze(*block);
    AllocationCounter counter;
    for (int i = 0; i < 10; ++i)
        trace->analyze(*block);
    EXPECT_EQ(counter.count(), 0u);
}

TEST(LissajousMeterStore, OlderKeysGiveTheCurrentSettings)
{
    const struct
    {
        QVariant displayMode;
        QString mode;
    } rows[] = {{0, "xy"}, {1, "vector"}, {2, "stereograph"}, {3, "invertedStereograph"}, {4, ""}, {-1, ""}};
    for (const auto &row : rows) {
        auto meter = Meter::make<LissajousMeter>();
        const QVariantMap stored{{"class", "LissajousMeter"},
                                 {"Display Mode", row.displayMode},
                                 {"traces", QVariantList{QVariantMap{}, QVariantMap{}}},
                                 {"autozoom", true},
                                 {"showLabels", true},
                                 {"textSize", 10}};
        ASSERT_TRUE(meter->setProperties(stored));
        ASSERT_EQ(meter->countOfTraces(), 2u);
        for (const auto &trace : meter->traces())
            EXPECT_EQ(dynamic_cast<LissajousMeterTrace &>(*trace).mode(), row.mode) << row.displayMode.toInt();
        EXPECT_TRUE(meter->isAutozoomEnabled());
        EXPECT_EQ(meter->labelSize(), "medium");
    }
    auto trace = MeterTrace::trace<LissajousMeterTrace>();
    trace->setProperties({{"Type", 1}});
    EXPECT_EQ(trace->style(), "dots");
    trace->setProperties({{"Type", 2}});
    EXPECT_EQ(trace->style(), "dots") << "type 2 means nothing";
    trace->setMode(QStringLiteral("invertedStereograph"));
    trace->setColor(QColor::fromRgbF(1, 0.5f, 0, 0.5f));
    auto copy = MeterTrace::trace<LissajousMeterTrace>();
    copy->setProperties(trace->properties());
    EXPECT_EQ(copy->mode(), "invertedStereograph");
    EXPECT_EQ(copy->style(), "dots");
    EXPECT_EQ(copy->color(), trace->color());
}

TEST(LissajousMeterStore, HostileDocumentsNeitherHangNorCrash)
{
    const double inf = std::numeric_limits<double>::infinity();
    const QVariantMap rows[] = {
        {{"zoom", 1e300}},
        {{"zoom", -inf}, {"autozoomEnabled", "yes"}},
        {{"zoom", std::nan("")}, {"Display Mode", 1e30}},
        {{"traces", QVariantList{QVariantMap{{"delayTime", 1e300},
                                             {"Delay Time", -inf},
                                             {"Channel X", -7},
                                             {"Delay Channels", QByteArray("\x04\x0bstreamtyped", 13)}}}}},
    };
    for (const QVariantMap &row : rows) {
        Watchdog watchdog(std::chrono::seconds(30), "a hostile goniometer document");
        auto meter = Meter::make<LissajousMeter>();
        QVariantMap stored = row;
        stored.insert(QStringLiteral("class"), QStringLiteral("LissajousMeter"));
        (void)meter->setProperties(stored); // refusing the document is as good as reading it
        EXPECT_LE(meter->zoom(), LissajousFigure::maximumZoom);
        (void)LissajousFigure::gridCircleScales(meter->zoom(), meter->isAutozoomEnabled());
        if (meter->countOfTraces() == 0)
            meter->insertObject(MeterTrace::trace<LissajousMeterTrace>(), 0);
        ASSERT_TRUE(meter->initializeForSampleRate(48000, 1024));
        auto block = ZEPAudioBufferList::create(2, 1024);
        for (int i = 0; i < 10; ++i)
            meter->analyze(*block);
        const auto &trace = dynamic_cast<LissajousMeterTrace &>(*meter->objectInTracesAtIndex(0));
        EXPECT_LE(trace.delayTime(), TwoSignalTrace::maximumDelayTime);
        (void)LissajousMeterTraceLayer::figure(trace.display(), trace.parsedMode(), true, meter->zoom(),
                                               meter->isAutozoomEnabled());
    }
}

// A goniometer whose figure stands still (a paused input, the same block
// again, or the same tone's next block, which draws the figure from
// another phase) paints no frame however often the display asks; a new
// figure and every setting that changes it paint one.
TEST_F(LissajousWindowTest, AStillFigurePaintsNothingAndEveryChangePaints)
{
    using windowredraw::updatePaints;
    feed(0);
    EXPECT_TRUE(updatePaints(*meter)) << "the first figure";
    feed(0);
    for (int frame = 0; frame < 5; ++frame)
        EXPECT_FALSE(updatePaints(*meter)) << "the same figure, frame " << frame;
    feed(1);
    EXPECT_FALSE(updatePaints(*meter)) << "the same figure from another phase";
    windowredraw::expectEachChangePaintsOnce(
        *meter,
        {
            {"a block of a new figure", [&] { feed(1, 0.25f); }},
            {"the colour", [&] { trace->setColor(QColor(250, 10, 10)); }},
            {"the style", [&] { trace->setStyle(QStringLiteral("dots")); }},
            {"the mode",
             [&] {
                 trace->setMode(trace->mode() == QLatin1String("xy") ? QStringLiteral("vector") : QStringLiteral("xy"));
             }},
            {"autozoom", [&] { meter->setAutozoomEnabled(!meter->isAutozoomEnabled()); }},
            {"the zoom", [&] { meter->setZoom(meter->zoom() * 2); }},
            {"hiding the trace", [&] { trace->setHidden(true); }},
        });
}

// The default set's goniometer ("vector", lines) on a stereo tone, Y 60
// degrees ahead of X: its window shows the tone's ellipse whole, as one
// closed line (no point of it without a lit pixel beside it) and nothing
// off it, from 20 Hz (a period of 2,400 samples, steps of a twentieth of
// a pixel) to 5 kHz, in about the same pixels as at 997 Hz (at 5 kHz,
// 9.6 samples a period, the lines between them lie up to a pixel
// inside the ellipse, each phase's apart: a fifth more); as dots
// too, closed where the tone's samples lie closer than a pixel; down to
// -60 dBFS, a figure within a pixel, a dot at the centre. The same tone
// going on (the span from another phase) paints no frame.
TEST_F(LissajousWindowTest, AToneDrawsItsWholeEllipseAtEveryFrequencyAndLevel)
{
    namespace picture = goniometerpicture;
    trace->setMode(QStringLiteral("vector"));
    const struct
    {
        double frequency;
        double decibels;
        const char *style;
        bool closed;
    } rows[] = {
        {997, -20, "lines", true}, {20, -20, "lines", true},   {50, -20, "lines", true}, {5000, -20, "lines", true},
        {20, -40, "lines", true},  {5000, -40, "lines", true}, {20, -20, "dots", true},  {50, -20, "dots", true},
        {997, -20, "dots", true},  {5000, -20, "dots", false}, {20, -60, "lines", true}, {5000, -60, "lines", true},
        {20, -60, "dots", true},   {5000, -60, "dots", true},
    };
    std::size_t linesAt997 = 0;
    for (const auto &row : rows) {
        const std::string what =
            std::to_string(int(row.frequency)) + " Hz at " + std::to_string(int(row.decibels)) + " dBFS, " + row.style;
        trace->setStyle(QLatin1String(row.style));
        const double peak = std::pow(10, row.decibels / 20);
        feedTone(row.frequency, peak);
        (void)windowredraw::updatePaints(*meter);
        const QImage frame = picture::grab(*meter);
        const QRectF square = picture::figureSquare(*meter, frame);
        ASSERT_FALSE(square.isEmpty()) << what;
        const std::vector<QPoint> lit = picture::litPixels(frame);
        const auto ellipse = picture::Ellipse::ofVectorTone(square, peak, 60);
        if (lit.empty()) {
            ADD_FAILURE() << what << ": nothing drawn";
            continue;
        }
        double farthest = 0;
        for (const QPoint &pixel : lit)
            farthest = std::max(farthest, ellipse.distance(pixel));
        EXPECT_LE(farthest, 2.0) << what << ": a pixel lit off the ellipse";
        if (row.closed) {
            EXPECT_EQ(picture::unlitPointsOf(ellipse, lit), 0) << what << ": a gap in the ellipse";
        }
        if (row.decibels == -20 && row.style == std::string("lines")) {
            if (row.frequency == 997)
                linesAt997 = lit.size();
            EXPECT_GE(double(lit.size()), 0.8 * double(linesAt997)) << what << ": lit pixels, against " << linesAt997;
            EXPECT_LE(double(lit.size()), 1.4 * double(linesAt997)) << what << ": lit pixels, against " << linesAt997;
        }
        feedTone(row.frequency, peak);
        EXPECT_FALSE(windowredraw::updatePaints(*meter)) << what << ": the same tone going on";
    }
}

// The default set's goniometer ("vector", lines) on a dithered 997 Hz
// tone, Y a quarter period ahead: its period is no whole number of
// samples, so each span draws the ellipse with lines between samples of
// other phases, which lie inside the curve by up to a tenth of a pixel in
// a large window, and cross other pixels beside the same ones. Once drawn
// it paints nothing while the tone goes on, in the window as it opens and
// restored at larger stored frames (at an odd width too); a level 1 dB up
// or down paints, and so does a narrower ellipse (Y 60 degrees ahead).
TEST_F(LissajousWindowTest, ASteadyEllipsePaintsNothingAndALevelChangePaintsAtEverySize)
{
    trace->setMode(QStringLiteral("vector"));
    const QSize sizes[] = {{}, {500, 500}, {1200, 900}, {501, 501}};
    const double peak = 0.1;
    for (const QSize &size : sizes) {
        const std::string what = size.isEmpty() ? std::string("the window as it opens")
                                                : std::to_string(size.width()) + " x " + std::to_string(size.height());
        if (!size.isEmpty()) {
            ASSERT_TRUE(restoreWindowAt(*meter, size)) << what;
        }
        feedDitheredTone(peak, 90);
        (void)windowredraw::updatePaints(*meter);
        for (int span = 0; span < 8; ++span) {
            feedDitheredTone(peak, 90);
            EXPECT_FALSE(windowredraw::updatePaints(*meter)) << what << ": the same tone going on, span " << span;
        }
        const double decibel = std::pow(10, 1.0 / 20);
        feedDitheredTone(peak * decibel, 90);
        EXPECT_TRUE(windowredraw::updatePaints(*meter)) << what << ": 1 dB up";
        feedDitheredTone(peak, 90);
        EXPECT_TRUE(windowredraw::updatePaints(*meter)) << what << ": 1 dB down again";
        feedDitheredTone(peak, 60);
        EXPECT_TRUE(windowredraw::updatePaints(*meter)) << what << ": Y 60 degrees ahead";
    }
}
