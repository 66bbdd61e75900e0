/*
 * Checks a meter dial from its arithmetic up to its painted pixels. Pure geometry and the reading
 * of layout data are tested on their own. A fixture then assembles a dial on a view's root layer,
 * with a delegate that turns values into angles and picks the layout. Its tests follow one path: a
 * trace goes into the meter, the dial adds a shadow and needle pair, and an update turns the pair
 * to the trace's value. Sizes are fractions of the dial's width, and y points up, so grabbed
 * images are read with y flipped.
 */
#include "support/LayerTestSupport.h"

#include "support/AllocationCounter.h"

#include "meters/layers/dial/ArcLayer.h"
#include "meters/layers/dial/ArcLayerLayer.h"
#include "meters/layers/dial/ArcTickLayer.h"
#include "meters/layers/dial/DialAssembly.h"
#include "meters/layers/dial/DialGeometry.h"
#include "meters/layers/dial/DialLayout.h"
#include "meters/layers/dial/NeedleLayer.h"
#include "meters/layers/labels/LabelsLayer.h"
#include "ui/layers/ZEPLayerGeometry.h"
#include "ui/layers/ZEPLayerView.h"
#include "ui/layers/ZEPTextLayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace layertest;

namespace {

constexpr double pi = std::numbers::pi;

// Where a point of a placed layer lands in its superlayer.
QPointF placed(const DialGeometry::Placement &placement, QPointF point)
{
    // The anchor {0.5, 0.5} puts the middle of the bounds on the position, and the transform acts
    // about that middle. The point passed in is in the layer's own coordinates.
    return ZEPLayerGeometry::toSuperlayer(placement.bounds, placement.position, {0.5, 0.5}, placement.transform)
        .map(point);
}

// Angles run counterclockwise from the positive x axis with y up, so pi / 2 is the top of the dial
// and pi its left side.
QPointF onCircle(QPointF center, double radius, double radians)
{
    return center + radius * QPointF(std::cos(radians), std::sin(radians));
}

// A failure is reported at the lines in this helper rather than at the caller, so the why text is
// what tells one check from another. The tolerance only absorbs rounding in the sines and cosines.
void expectNear(QPointF actual, QPointF expected, const char *why)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9) << why;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9) << why;
}

// A dial whose values are angles: the law clamps to 30-150 degrees, the
// way the meters' laws clamp to their scales.
class AngleDial : public DialAssemblyDelegate
{
public:
    QString dialLayoutName() const override { return layoutName; }
    double radiansForValue(double value) const override
    {
        // NaN has to be caught first: std::clamp compares with less-than, which is false for NaN,
        // so it would hand the NaN back as the angle.
        return std::isnan(value) ? pi / 6 : std::clamp(value, pi / 6, 5 * pi / 6);
    }
    double dialValueForTraceValue(const MeterTrace &, float value) const override { return value; }
    // A trace named "lamp" stands for one the meter shows without a needle.
    bool traceGetsNeedle(const MeterTrace &trace) const override { return trace.name() != "lamp"; }
    QString dialTitle() const override { return QStringLiteral("VU"); }

    // Tests that want a dial without arcs change this before they call build().
    QString layoutName = QStringLiteral("VUMeterArcLayouts");
};

} // namespace

TEST(DialGeometry, TicksAndNeedlesPointAtTheirAngles)
{
    const double width = 300;
    const QPointF center = DialGeometry::center({0, 0, width, 120});
    EXPECT_EQ(center, QPointF(150, -66)) << "0.22 W below the middle of the bottom edge";
    for (const double radians : {0.0, pi / 4, pi / 2, 2.0, 3 * pi / 4, pi}) {
        const auto tick = DialGeometry::tick(width, center, 0.01, 0.08, radians);
        // In y-up layer coordinates QRectF's bottom() is the larger y, so it is the outer end of
        // the tick. With W = 300 and a length of 0.08 W = 24 that end lies at radius (300 + 24) /
        // 2 = 162.
        const QPointF outerEnd(tick.bounds.center().x(), tick.bounds.bottom());
        expectNear(placed(tick, outerEnd), onCircle(center, (width + 0.08 * width) / 2, radians),
                   "the tick's top edge lies at radius (W + length) / 2");
        // top() is the smaller y, hence the mark's inner end, at radius 150. The mark therefore
        // runs outwards from the centre line of the arcs.
        const QRectF mark = DialGeometry::tickMark(tick.bounds, width, 0.08);
        expectNear(placed(tick, QPointF(mark.center().x(), mark.top())), onCircle(center, width / 2, radians),
                   "the mark starts on the arcs' centre line");

        // The needle's bounds are 330 long and centred on the dial's centre, so the tip is half of
        // that away: 165, or 0.55 W.
        const auto needle = DialGeometry::needle(width, 150, radians, false);
        expectNear(placed(needle, QPointF(needle.bounds.center().x(), needle.bounds.bottom())),
                   onCircle(center, 0.55 * width, radians), "the needle reaches 0.05 W beyond the arcs");
        const auto shadow = DialGeometry::needle(width, 150, radians, true);
        EXPECT_EQ(shadow.position, needle.position - QPointF(0, 3)) << "the shadow is 0.01 W lower";
        EXPECT_EQ(needle.bounds, QRectF(0, 0, 2.1, 330));
    }
    // The stroke is 0.02 x 300 = 6 wide and straddles the circle, so the frame grows by half of
    // it, 3, on each side.
    EXPECT_EQ(DialGeometry::arcStrokeFrame({0, 0, 300, 300}, 0.02), QRectF(-3, -3, 306, 306));
    const auto title = DialGeometry::title({0, 0, 300, 120}, 20);
    EXPECT_EQ(title.bounds, QRectF(0, 0, 300, 20));
    EXPECT_EQ(title.position, QPointF(150, 39));
}

TEST(DialGeometry, ArcsRunClockwiseFromStartToEnd)
{
    const QPointF center(0, 0);
    struct Case
    {
        // The middle angle tells the two ways round apart, which the end points alone can't. From
        // pi / 4 clockwise to 3 pi / 4 is a sweep of 270 degrees, and half of it, 135, leads from
        // 45 to -90 degrees.
        double start, end, middle;
        const char *why;
    } cases[] = {{3 * pi / 4, pi / 4, pi / 2, "over the top, left to right"},
                 {pi / 4, 3 * pi / 4, -pi / 2, "clockwise the long way round, through the bottom"},
                 {0.1, -0.1, 0, "across zero"}};
    for (const Case &c : cases) {
        const QPainterPath path = DialGeometry::clockwiseArc(center, 10, c.start, c.end);
        ASSERT_FALSE(path.isEmpty()) << c.why;
        for (const auto &[percent, angle] : {std::pair{0.0, c.start}, {0.5, c.middle}, {1.0, c.end}}) {
            const QPointF point = path.pointAtPercent(percent);
            // Qt draws arcs as cubic curves: close, not exact.
            EXPECT_NEAR(point.x(), 10 * std::cos(angle), 1e-2) << c.why << " at " << percent;
            EXPECT_NEAR(point.y(), 10 * std::sin(angle), 1e-2) << c.why << " at " << percent;
        }
    }
    // Equal start and end angles give no arc at all, not a full circle.
    EXPECT_TRUE(DialGeometry::clockwiseArc(center, 10, 1, 1).isEmpty());
}

TEST(DialLayout, UntrustedEntriesAreSkippedZeroedOrClamped)
{
    EXPECT_TRUE(DialLayout::arcsFromPropertyList(QVariantMap()).empty()) << "not an array";
    EXPECT_TRUE(DialLayout::arcsFromResource(QStringLiteral("NoSuchLayout")).empty());
    // A name that holds a path gives no arcs, just as an unknown name does.
    EXPECT_TRUE(DialLayout::arcsFromResource(QStringLiteral("../strings/Meter")).empty());

    // One tick with several kinds of bad input: scalars above 1, below 0 and NaN, and a number
    // where text belongs. The good value and subtitle must survive beside them.
    const QVariantMap tick{{"value", 2.5}, {"widthScalar", 7},  {"lengthScalar", -1},
                           {"title", 3},   {"subtitle", "sub"}, {"titleScalar", qQNaN()}};
    const QVariantMap arc{{"widthScalar", "wide"},
                          {"startValue", qint64(-20)},
                          {"endValue", qInf()},
                          {"color", QVariantMap{{"red", 2.0}, {"green", 0.5}, {"blue", "x"}, {"alpha", 1}}},
                          {"ticks", QVariantList{tick, "not a tick", 4}}};
    // Entries that aren't maps are dropped, while an empty map still counts as an arc with default
    // fields. Three entries therefore give two arcs.
    const auto arcs = DialLayout::arcsFromPropertyList(QVariantList{arc, "not an arc", QVariantMap()});
    ASSERT_EQ(arcs.size(), 2u);
    EXPECT_EQ(arcs[0].widthScalar, 0) << "a mistyped number reads as 0";
    EXPECT_EQ(arcs[0].startValue, -20) << "integers are numbers";
    EXPECT_EQ(arcs[0].endValue, 0) << "an infinite value reads as 0";
    EXPECT_EQ(arcs[0].color, QColor::fromRgbF(1, 0.5f, 0, 1)) << "components clamped to 0-1";
    ASSERT_EQ(arcs[0].ticks.size(), 1u);
    const DialLayout::Tick &read = arcs[0].ticks[0];
    EXPECT_EQ(read.value, 2.5);
    EXPECT_EQ(read.widthScalar, 1);
    EXPECT_EQ(read.lengthScalar, 0);
    EXPECT_EQ(read.titleScalar, 0);
    EXPECT_TRUE(read.title.isEmpty()) << "a number is no title";
    EXPECT_EQ(read.subtitle, QStringLiteral("sub"));
    EXPECT_TRUE(arcs[1].ticks.empty()) << "an arc without ticks draws only its stroke";
    EXPECT_EQ(arcs[1].color.alpha(), 0);

    // Both lists are far longer than the limits and must be cut to them, so the size of the input
    // doesn't decide how many layers a dial gets.
    const auto many =
        DialLayout::arcsFromPropertyList(QVariantList(1000, QVariantMap{{"ticks", QVariantList(1000, tick)}}));
    EXPECT_EQ(qsizetype(many.size()), DialLayout::maximumArcs);
    EXPECT_EQ(qsizetype(many[0].ticks.size()), DialLayout::maximumTicksPerArc);
}

TEST(DialLayout, ShippedLayoutsCoverTheirScales)
{
    const auto vu = DialLayout::arcsFromResource(QStringLiteral("VUMeterArcLayouts"));
    ASSERT_EQ(vu.size(), 2u);
    EXPECT_EQ(vu.front().startValue, -20);
    EXPECT_EQ(vu.back().endValue, 3);
    // Joining the titles checks their order, their spelling and that none is missing or doubled in
    // a single comparison.
    QStringList vuTitles;
    for (const auto &arc : vu)
        for (const auto &tick : arc.ticks) {
            EXPECT_GE(tick.value, -20.74);
            EXPECT_LE(tick.value, 3.0465);
            if (!tick.title.isEmpty())
                vuTitles << tick.title;
        }
    EXPECT_EQ(vuTitles.join(' '), QStringLiteral("-20 -10 -7 -5 -3 -2 -1 0 +1 +2 +3"));

    const auto bbc = DialLayout::arcsFromResource(QStringLiteral("BBCMeterArcLayouts"));
    ASSERT_FALSE(bbc.empty());
    QStringList marks, ebu;
    for (const auto &arc : bbc)
        for (const auto &tick : arc.ticks) {
            EXPECT_GE(tick.value, -34);
            EXPECT_LE(tick.value, -3.3);
            if (!tick.title.isEmpty()) {
                marks << tick.title;
                // BBC marks: 4 dB apart, 6 dB between 1 and 2; 4 at -18 dBFS.
                const int mark = tick.title.toInt();
                // Mark 1 stands apart because of the wider first step: 1 is at -32 and 2 at -26,
                // then 4 is at -26 + 8 = -18 and 7 at -6.
                EXPECT_EQ(tick.value, mark == 1 ? -32 : -26 + 4 * (mark - 2)) << "mark " << mark;
            }
            if (!tick.subtitle.isEmpty()) {
                ebu << tick.subtitle;
                // The subtitle was appended just above, so size() - 1 is its index. TEST is the
                // fourth, index 3: -30 + 12 = -18, the same level as BBC mark 4.
                EXPECT_EQ(tick.value, -30 + 4 * (ebu.size() - 1)) << "EBU marks 4 dB apart, TEST at -18";
            }
        }
    EXPECT_EQ(marks.join(' '), QStringLiteral("1 2 3 4 5 6 7"));
    EXPECT_EQ(ebu.join(' '), QStringLiteral("-12 -8 -4 TEST +4 +8 +12"));
}

namespace {

// A dial assembled on a 300 x 120 view's root layer.
class DialAssemblyTest : public ::testing::Test
{
protected:
    // Layers aren't created here, so a test can still choose another layout before it calls
    // build().
    void SetUp() override
    {
        meter = Meter::make<LabelledMeter>();
        ASSERT_TRUE(meter);
        view.resize(300, 120);
        dial.setMeter(meter.get());
    }
    // The root layer needs its frame before the dial is laid out, since sizes and positions follow
    // from its width. The last call carries the layout on into the sublayers, such as an arc's
    // stroke layer.
    void build()
    {
        view.layer()->setFrame({0, 0, 300, 120});
        dial.createLayers(view.layer(), 1);
        dial.layoutSublayersOfLayer(*view.layer());
        view.layer()->layoutIfNeeded();
    }
    // The dial lets go of the meter here because the meter is declared last and so is destroyed
    // first. A test may already have called destroyLayers(), so calling it twice has to work.
    void TearDown() override
    {
        dial.destroyLayers();
        dial.setMeter(nullptr);
    }
    // Appends a red trace through the meter, which is how the dial learns of it: needles appear
    // without a further call. Value and gradient are set first, so the trace is complete when the
    // dial sees it.
    std::shared_ptr<GradientTrace> addTrace(const QString &name, float value)
    {
        auto trace = std::make_shared<GradientTrace>(name);
        trace->setValue(value);
        trace->setGradient(solidGradient(Qt::red));
        meter->insertObject(trace, meter->countOfTraces());
        return trace;
    }
    const std::vector<std::shared_ptr<ZEPLayer>> &rootLayers() const { return view.layer()->sublayers(); }

    ZEPLayerView view;
    // Must stay declared before the dial, which is constructed with it and is destroyed before it.
    AngleDial law;
    DialAssembly dial{law};
    std::shared_ptr<LabelledMeter> meter;
};

} // namespace

TEST_F(DialAssemblyTest, BuildsTicksArcsTitleLabelsThenNeedlePairs)
{
    build();
    ASSERT_EQ(dial.arcs().size(), 2u);
    const auto &firstArc = dial.arcs()[0];
    const std::size_t ticks = firstArc->countOfTicks();
    ASSERT_GT(ticks, 0u);
    // The scale (ticks, arcs, title) stands in one layer drawn into an
    // image, under the labels and the needles.
    ASSERT_EQ(rootLayers().front(), dial.scaleLayer());
    EXPECT_TRUE(dial.scaleLayer()->rasterizesTree());
    EXPECT_EQ(dial.scaleLayer()->frame(), view.layer()->bounds());
    const auto &scaleLayers = dial.scaleLayer()->sublayers();
    // The ticks take indices 0 to ticks - 1, so index ticks is the arc itself.
    EXPECT_EQ(scaleLayers.at(ticks).get(), firstArc.get()) << "an arc follows its ticks";
    EXPECT_EQ(firstArc->objectInTicksAtIndex(0)->arc(), firstArc.get());
    EXPECT_EQ(firstArc->startRadians(), pi / 6) << "the law clamps -20 to its end";
    EXPECT_EQ(rootLayers().back().get(), dial.labelsLayer().get());
    EXPECT_EQ(scaleLayers.back().get(), dial.titleLayer().get());
    EXPECT_EQ(dial.titleLayer()->string(), QStringLiteral("VU"));
    EXPECT_EQ(dial.titleLayer()->position(), QPointF(150, 39));
    EXPECT_EQ(firstArc->bounds(), QRectF(0, 0, 300, 300));
    EXPECT_EQ(firstArc->position(), QPointF(150, -66));
    EXPECT_EQ(firstArc->strokeLayer()->frame(),
              DialGeometry::arcStrokeFrame({0, 0, 300, 300}, firstArc->widthScalar()));

    auto lamp = addTrace(QStringLiteral("lamp"), 1);
    EXPECT_TRUE(dial.needles().empty()) << "the meter chooses which traces get needles";
    auto left = addTrace(QStringLiteral("L"), 1);
    // Needles come in pairs, the shadow at the even index and the needle after it. The needle is
    // thus drawn over its own shadow.
    ASSERT_EQ(dial.needles().size(), 2u);
    EXPECT_TRUE(dial.needles()[0]->isShadow());
    EXPECT_FALSE(dial.needles()[1]->isShadow());
    EXPECT_EQ(dial.needles()[0]->backgroundColor(), QColor::fromRgbF(0, 0, 0, 0.6f));
    EXPECT_EQ(rootLayers().back().get(), dial.needles()[1].get()) << "needles on top";

    left->setHidden(true);
    EXPECT_TRUE(dial.needles()[0]->isHidden() && dial.needles()[1]->isHidden());
    left->setHidden(false);
    EXPECT_FALSE(dial.needles()[0]->isHidden() || dial.needles()[1]->isHidden());

    auto hidden = std::make_shared<GradientTrace>(QStringLiteral("H"));
    hidden->setHidden(true);
    meter->insertObject(hidden, meter->countOfTraces());
    ASSERT_EQ(dial.needles().size(), 4u);
    EXPECT_TRUE(dial.needles()[2]->isHidden() && dial.needles()[3]->isHidden()) << "hidden when inserted";
    // The traces now stand as lamp 0, L 1 and H 2, so this takes the hidden one out again and
    // leaves L's pair.
    meter->removeObjectFromTracesAtIndex(2);

    auto right = addTrace(QStringLiteral("R"), 1);
    // Removes L, not the trace just added. R's pair must remain although it was created later.
    meter->removeObjectFromTracesAtIndex(1);
    ASSERT_EQ(dial.needles().size(), 2u);
    EXPECT_EQ(dial.needles()[0]->trace(), right);
    // Only the test's own pointer is left, so neither the meter nor a needle or its shadow still
    // holds the trace.
    EXPECT_EQ(left.use_count(), 1) << "removed needles let their trace go";
    // L goes back in before R in the meter's order, yet its needles come last: the stacking
    // follows the time of insertion, not the trace index.
    meter->insertObject(left, 1);
    EXPECT_EQ(dial.needles().back()->trace(), left) << "a re-inserted trace gets a new pair on top";

    dial.destroyLayers();
    EXPECT_TRUE(rootLayers().empty());
    EXPECT_TRUE(dial.needles().empty() && dial.arcs().empty());
    EXPECT_EQ(right.use_count(), 2) << "only the meter and this test hold it";
}

TEST_F(DialAssemblyTest, ResizingScalesTheDialAboutACentreBelowTheView)
{
    build();
    const auto tick = dial.arcs()[0]->objectInTicksAtIndex(0);
    // A copy, taken because the tick object itself is the same one after the resize.
    const QRectF small = tick->bounds();
    const qreal titleSize = dial.titleLayer()->fontSize();
    view.layer()->setFrame({0, 0, 600, 240});
    dial.layoutSublayersOfLayer(*view.layer());
    view.layer()->layoutIfNeeded();
    EXPECT_EQ(tick->bounds().size(), small.size() * 2);
    // The tick's position is the dial's centre, (600 / 2, -0.22 x 600), below the view's bottom
    // edge. Width and height double together here, but the centre depends on the width.
    EXPECT_EQ(tick->position(), QPointF(300, -132));
    EXPECT_EQ(dial.titleLayer()->fontSize(), titleSize * 2);
    EXPECT_EQ(tick->label()->fontSize(), 600 * tick->labelScalar());
    EXPECT_EQ(dial.labelsLayer()->frame(), QRectF(0, 0, 600, 240));
}

TEST_F(DialAssemblyTest, AStillDialAllocatesNothingPerFrame)
{
    law.layoutName = QStringLiteral("NoSuchLayout");
    build();
    EXPECT_TRUE(dial.arcs().empty()) << "a missing layout gives a dial without arcs";
    EXPECT_TRUE(dial.titleLayer() && dial.labelsLayer());
    auto trace = addTrace(QStringLiteral("L"), 1.0f);
    // The first update colours and turns the needle, and it runs before the counter exists. Only
    // the ten repeats with an unchanged value are held to zero allocations.
    dial.updateWithDuration(1.0 / 60);
    EXPECT_EQ(dial.needles()[1]->backgroundColor().rgb(), QColor(Qt::red).rgb());
    const QTransform turned = dial.needles()[1]->transform();
    {
        AllocationCounter counter;
        for (int frame = 0; frame < 10; ++frame)
            dial.updateWithDuration(1.0 / 60);
        EXPECT_EQ(counter.count(), 0u);
    }
    EXPECT_EQ(dial.needles()[1]->transform(), turned);
}

// A needle turns when its tip would move by more than an eighth of a point
// (a change one can see, antialiasing included) and its angle by more than
// a steady tone's ripple (a five-hundredth of a radian: 0.33 point at this
// dial's tip), and stays put for less: a steady level paints no frame.
// Once turned, it stands at the value.
TEST_F(DialAssemblyTest, ANeedleTurnsOnlyWhenItsTipMovesByMoreThanCanBeSeen)
{
    law.layoutName = QStringLiteral("NoSuchLayout");
    build();
    auto trace = addTrace(QStringLiteral("L"), 1.0f);
    dial.updateWithDuration(1.0 / 60);
    const NeedleLayer &needle = *dial.needles()[1];
    // Hides the helper of the same name within this test. It takes a float because trace values
    // are floats; the expected transform must come from the same rounded angle to compare equal.
    const auto placed = [](float radians) { return DialGeometry::needle(300, 150, double(radians), false).transform; };
    ASSERT_EQ(needle.transform(), placed(1.0f));
    const double pointsPerRadian = DialGeometry::needleTipRadius(300);
    struct Case
    {
        // Both limits have to be passed. At a tip radius of 165, a move of 0.3 exceeds an eighth
        // of a point but is only 0.0018 radian, so the needle stays; 0.4 is 0.0024 radian and
        // turns it.
        double tipMove; // points, from where the needle was drawn
        bool turns;
    } cases[] = {{0.1, false}, {-0.12, false}, {0.3, false}, {0.4, true}, {0.5, true}, {-0.5, true}, {0.05, false}};
    for (const Case &c : cases) {
        // Each case starts from the angle last drawn, not from the last value set. Small moves
        // that were held back therefore don't add up from one case to the next.
        const float drawn = float(needle.drawnRadians());
        const auto value = float(double(drawn) + c.tipMove / pointsPerRadian);
        trace->setValue(value);
        dial.updateWithDuration(1.0 / 60);
        EXPECT_EQ(needle.transform(), placed(c.turns ? value : drawn)) << "the tip moved by " << c.tipMove;
    }
}

TEST_F(DialAssemblyTest, AGrabbedFrameShowsTheNeedleAtTheValue)
{
    // Without arcs and ticks, nothing of the scale can colour the pixels probed below.
    law.layoutName = QStringLiteral("NoSuchLayout");
    build();
    auto trace = addTrace(QStringLiteral("L"), float(2 * pi / 3));
    view.show();
    dial.updateWithDuration(1.0 / 60);
    ASSERT_TRUE(spinMainLoopUntil([this] { return view.frameCount() > 0; }));

    const qreal ratio = view.devicePixelRatioF();
    const QPointF center(150, -66);
    auto pixelAt = [&](const QImage &image, double radians) {
        // Radius 150 lies short of the needle's tip at 165. At 120 degrees this is about (75, 64),
        // which is 56 down from the top in the image, before scaling to device pixels.
        const QPointF point = onCircle(center, 0.5 * 300, radians); // y-up view point
        return image.pixelColor(int(point.x() * ratio), int((120 - point.y()) * ratio));
    };
    auto isRed = [](QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; };

    QImage image = view.grabFramebuffer();
    EXPECT_TRUE(isRed(pixelAt(image, 2 * pi / 3))) << "the needle points at 120 degrees";
    EXPECT_FALSE(isRed(pixelAt(image, pi / 3)));

    trace->setValue(float(pi / 3));
    dial.updateWithDuration(1.0 / 60);
    // Read before the event loop runs again, so the wait below ends only with a frame painted
    // after this point.
    const quint64 frames = view.frameCount();
    ASSERT_TRUE(spinMainLoopUntil([&] { return view.frameCount() > frames; }));
    image = view.grabFramebuffer();
    EXPECT_TRUE(isRed(pixelAt(image, pi / 3))) << "a new value turns the needle";
    EXPECT_FALSE(isRed(pixelAt(image, 2 * pi / 3)));

    trace->setValue(100);
    dial.updateWithDuration(1.0 / 60);
    // The count in frames is still the earlier one, so one more frame is needed than in the wait
    // before.
    ASSERT_TRUE(spinMainLoopUntil([&] { return view.frameCount() > frames + 1; }));
    EXPECT_TRUE(isRed(pixelAt(view.grabFramebuffer(), 5 * pi / 6))) << "beyond the scale: pinned at the end";
}

TEST(ArcLayer, AGrabbedFrameShowsTheStrokeOverTheTop)
{
    ZEPLayerView view;
    view.resize(200, 200);
    auto arc = std::make_shared<ArcLayer>();
    // The stroke is 0.1 x 160 = 16 wide around radius 80. Probes at radius 80 hit its middle, away
    // from the antialiased edges, so the colour can be compared exactly.
    arc->setWidthScalar(0.1);
    arc->setStartRadians(3 * pi / 4);
    arc->setEndRadians(pi / 4);
    arc->setColor(Qt::green);
    arc->setBounds({0, 0, 160, 160});
    arc->setPosition({100, 100});
    view.layer()->addSublayer(arc);
    view.show();
    ASSERT_TRUE(spinMainLoopUntil([&] { return view.frameCount() > 0; }));
    const QImage image = view.grabFramebuffer();
    const qreal ratio = view.devicePixelRatioF();
    auto at = [&](double radians) {
        const QPointF point = onCircle({100, 100}, 80, radians);
        return image.pixelColor(int(point.x() * ratio), int((200 - point.y()) * ratio));
    };
    EXPECT_EQ(at(pi / 2), QColor(Qt::green)) << "the top is inside the clockwise arc";
    // At about 2.27 radians this is just short of the start at 3 pi / 4, about 2.36, so the arc
    // must reach nearly to its end.
    EXPECT_EQ(at(pi / 2 + 0.7), QColor(Qt::green));
    EXPECT_NE(at(-pi / 2), QColor(Qt::green)) << "the bottom is outside";
    EXPECT_NE(at(pi), QColor(Qt::green));
}

namespace {

// A VU-like law: -20 at 135 degrees to +3 at 45 degrees, linear between.
class LinearVUDial : public AngleDial
{
public:
    double radiansForValue(double value) const override
    {
        // The scale spans 23 units over a quarter turn, and larger values give smaller angles. For
        // 0 this is 135 - 20 / 23 x 90, about 56.7 degrees. Values off the scale are pinned to its
        // ends.
        return 3 * pi / 4 - (std::clamp(value, -20.0, 3.0) + 20) / 23 * (pi / 2);
    }
};

} // namespace

TEST(DialAssembly, TheShippedVULayoutDrawsItsArcsWhereTheLawPutsThem)
{
    ZEPLayerView view;
    view.resize(600, 250);
    view.layer()->setFrame({0, 0, 600, 250});
    LinearVUDial law;
    // No meter is set, so the frame holds the scale without needles that could cover a probed
    // point.
    DialAssembly dial(law);
    dial.createLayers(view.layer(), 1);
    dial.layoutSublayersOfLayer(*view.layer());
    view.show();
    ASSERT_TRUE(spinMainLoopUntil([&] { return view.frameCount() > 0; }));

    const QImage image = view.grabFramebuffer();
    const qreal ratio = view.devicePixelRatioF();
    // A point just inside the arcs' centre line, clear of the tick marks.
    auto atAngle = [&](double radians) {
        // The tick marks start at radius 300 and run outwards, so two points inside that radius
        // meets the stroke alone.
        const QPointF point = onCircle({300, -132}, 300 - 2, radians);
        return image.pixelColor(int(point.x() * ratio), int((250 - point.y()) * ratio));
    };
    auto at = [&](double value) { return atAngle(law.radiansForValue(value)); };
    // 1.5 lies at about 51 degrees, between 0 and the end at 45, and -10.5 at about 98 degrees.
    // Each is well inside its own arc.
    EXPECT_GT(at(1.5).red(), 180) << "red beyond 0 VU";
    EXPECT_LT(at(1.5).green(), 80);
    EXPECT_GT(at(-10.5).green(), 180) << "light below 0 VU";
    EXPECT_GT(at(-10.5).red(), 180);
    // 0.1 radian, nearly 6 degrees, past either end of the scale is far enough to miss the
    // stroke's edge.
    EXPECT_LT(atAngle(3 * pi / 4 + 0.1).lightness(), 40) << "nothing beyond the scale";
    EXPECT_LT(atAngle(pi / 4 - 0.1).lightness(), 40);
    dial.destroyLayers();
}

// A tick taken off its arc no longer names it; an index beyond the ticks
// changes nothing.
TEST(ArcLayer, TicksLeaveTheirArc)
{
    auto arc = std::make_shared<ArcLayer>();
    auto first = std::make_shared<ArcTickLayer>();
    auto second = std::make_shared<ArcTickLayer>();
    arc->insertObject(first, 0);
    arc->insertObject(second, 1);
    arc->removeObjectFromTicksAtIndex(5);
    EXPECT_EQ(arc->countOfTicks(), 2u);
    // The test's own pointer keeps the tick alive after removal, so its link to the arc can still
    // be read. The second tick moves down to index 0 and keeps its link.
    arc->removeObjectFromTicksAtIndex(0);
    EXPECT_EQ(first->arc(), nullptr);
    ASSERT_EQ(arc->countOfTicks(), 1u);
    EXPECT_EQ(arc->objectInTicksAtIndex(0), second);
    EXPECT_EQ(second->arc(), arc.get());
}
