/*
 * Checks a map that turns input values into output values along a curve through control points,
 * for the types "segmented", "logarithmic", "quadratic" and "cubic". Points get into a map in two
 * ways, which the tests keep apart: restored from stored properties they stay exactly as read,
 * while a point moved inside a map is placed by the rules of the map's type. The curve tests
 * therefore restore their points and can use positions that moving would not allow. Curve values
 * are compared with hand-computed numbers and with a Python script; further tests cover edits,
 * type changes, the stored form and reading from a second thread.
 */
#include "graph/ZEPValueMap.h"
#include "support/TestTool.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <thread>

namespace {

struct Point
{
    double x;
    double y;
};

// A map of that type holding exactly these points (restored, so unplaced).
std::shared_ptr<ZEPValueMap> mapWith(const QString &type, const std::vector<Point> &points)
{
    // The map starts with the default points of its type; setProperties() replaces them and,
    // finding no type among the properties, keeps the type.
    auto map = ZEPValueMap::mapWithType(type);
    QVariantList texts;
    for (const Point &point : points)
        texts.append(ZEPStringFromPoint({point.x, point.y}));
    map->setProperties({{QStringLiteral("controlPoints"), texts}});
    return map;
}

std::vector<Point> pointsOf(const ZEPValueMap &map)
{
    std::vector<Point> points;
    for (const auto &point : map.controlPoints())
        points.push_back({point->x(), point->y()});
    return points;
}

void expectPoints(const ZEPValueMap &map, const std::vector<Point> &expected)
{
    const std::vector<Point> points = pointsOf(map);
    // Guards the indexing below. It leaves this helper only, so the calling test goes on after a
    // failure.
    ASSERT_EQ(points.size(), expected.size());
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_DOUBLE_EQ(points[i].x, expected[i].x) << "point " << i;
        EXPECT_DOUBLE_EQ(points[i].y, expected[i].y) << "point " << i;
    }
}

// The curves of the four types, whatever the map's own type.
float curveOutput(const ZEPValueMap &map, const QString &type, float input)
{
    if (type == QLatin1String("segmented"))
        return map.segmentedOutputValueForInputValue(input);
    if (type == QLatin1String("logarithmic"))
        return map.logarithmicOutputValueForInputValue(input);
    if (type == QLatin1String("quadratic"))
        return map.quadraticOutputValueForInputValue(input);
    // Any name other than the three above ends up here, so a new type would silently be tested as
    // cubic.
    return map.cubicOutputValueForInputValue(input);
}

} // namespace

// --- Curves ------------------------------------------------------------------

TEST(ZEPValueMap, NewMapIsTheSegmentedDiagonal)
{
    ZEPValueMap map;
    EXPECT_EQ(map.type(), QStringLiteral("segmented"));
    expectPoints(map, {{0, 0}, {1, 1}});
    // Between (0, 0) and (1, 1) the output equals the input.
    EXPECT_FLOAT_EQ(map.outputValueForInputValue(0.25f), 0.25f);
    EXPECT_EQ(ZEPValueMap::types(), (QStringList{"segmented", "logarithmic", "quadratic", "cubic"}));
}

TEST(ZEPValueMap, CurvesGiveTheirKnownValues)
{
    const float third = 1.0f / 3.0f;
    const float twoThirds = 2.0f / 3.0f;
    struct Case
    {
        const char *why;
        const char *type;
        std::vector<Point> points;
        float input;
        double expected;
        // A tolerance of 0 demands the exact value.
        double tolerance;
    };
    // Segmented at 0.25 lies halfway to (0.5, 0.8), hence 0.4. The logarithmic cases fit a power
    // of the input with exponent 10^(2x - 1) for the middle point's x: 0.75 gives the root of 10,
    // 0.25 its inverse and 0.5 gives 1. For the quadratic case, x = 0.25 means 0.5t + 0.5t² =
    // 0.25, so t is about 0.36603, and y equals t for these points.
    const Case cases[] = {
        {"segmented before the first point", "segmented", {{0.2, 0.3}, {1, 1}}, 0.1f, 0.3f, 0},
        {"segmented beyond the last point", "segmented", {{0.2, 0.3}, {1, 1}}, 1.5f, 1.0, 0},
        {"segmented between inner points", "segmented", {{0, 0}, {0.5, 0.8}, {1, 1}}, 0.25f, 0.4, 1e-7},
        {"logarithmic bent low",
         "logarithmic",
         {{0, 0}, {0.75, 0.25}, {1, 1}},
         0.5f,
         std::pow(0.5, std::sqrt(10.0)),
         1e-6},
        {"logarithmic bent high",
         "logarithmic",
         {{0, 0}, {0.25, 0.75}, {1, 1}},
         0.5f,
         std::pow(0.5, 1 / std::sqrt(10.0)),
         1e-6},
        {"logarithmic straight", "logarithmic", {{0, 0}, {0.5, 0.5}, {1, 1}}, 0.3f, 0.3f, 1e-7},
        {"quadratic", "quadratic", {{0, 0}, {0.25, 0.5}, {1, 1}}, 0.25f, 0.36602540378443865, 1e-6},
        {"default quadratic", "quadratic", {{0, 0}, {0.5, 0.5}, {1, 1}}, 0.7f, 0.7f, 1e-6},
        {"default cubic", "cubic", {{0, 0}, {third, third}, {twoThirds, twoThirds}, {1, 1}}, 0.6f, 0.6f, 1e-6},
        {"cubic with inner points on one x",
         "cubic",
         {{0, 0}, {0.25, 0.1}, {0.25, 1}, {1, 1}},
         0.5f,
         0.8024033875848571,
         1e-6},
    };
    for (const Case &c : cases) {
        auto map = mapWith(QString::fromLatin1(c.type), c.points);
        EXPECT_NEAR(map->outputValueForInputValue(c.input), c.expected, c.tolerance) << c.why;
    }
}

TEST(ZEPValueMap, UnknownTypeReturnsTheInput)
{
    auto map = ZEPValueMap::mapWithType(QStringLiteral("linear"));
    // An unknown type still gets three points, but they have no influence on the output.
    EXPECT_EQ(map->countOfControlPoints(), 3u);
    EXPECT_EQ(map->outputValueForInputValue(0.37f), 0.37f);
    // The input is also returned unchanged when it lies beyond 1.
    EXPECT_EQ(map->outputValueForInputValue(4.0f), 4.0f);
}

namespace {

// Portable uniform numbers in 0...1 (the standard distributions differ
// between libraries).
class UnitRandom
{
public:
    // The engine's largest value is the divisor itself, so 1 can occur as well as 0.
    double next() { return static_cast<double>(engine_()) / 4294967295.0; }

private:
    // The seed is fixed and the standard defines this engine's sequence, so the cases are the same
    // on every run and platform.
    std::mt19937 engine_{20240611};
};

struct ReferenceCase
{
    QString type;
    std::vector<Point> points;
};

std::vector<ReferenceCase> referenceCases()
{
    UnitRandom random;
    std::vector<ReferenceCase> cases;
    for (int i = 0; i < 12; ++i) {
        // Elements in braces are evaluated from left to right, so the order of the draws is fixed.
        // An additional draw anywhere shifts all numbers after it.
        std::vector<double> xs{random.next(), random.next(), random.next(), random.next()};
        // Segments need their points in ascending x; the heights are drawn afterwards and stay
        // random.
        std::sort(xs.begin(), xs.end());
        std::vector<Point> segmented;
        segmented.reserve(xs.size());
        for (double x : xs)
            segmented.push_back({x, random.next()});
        cases.push_back({"segmented", segmented});
        cases.push_back({"logarithmic", {{0, random.next()}, {random.next(), 0}, {1, random.next()}}});
        cases.push_back({"quadratic", {{0, random.next()}, {random.next(), random.next()}, {1, random.next()}}});
        cases.push_back(
            {"cubic",
             {{0, random.next()}, {random.next(), random.next()}, {random.next(), random.next()}, {1, random.next()}}});
    }
    // Inner cubic points a third apart make the curve's x a quadratic (a
    // division by zero in the closed form); near a third it loses precision.
    const double third = 1.0 / 3.0;
    // The factor of t³ in x is 1 - 3(x2 - x1) when the ends are at 0 and 1. It vanishes at a
    // distance of a third, and an offset of 1e-5 leaves -3e-5, so these cases approach the limit
    // from both sides.
    for (double offset : {0.0, 1e-5, -1e-6, 1e-7, 1e-9, -1e-12})
        cases.push_back({"cubic", {{0, 0}, {0.25, 0.1}, {0.25 + third + offset, 0.9}, {1, 1}}});
    cases.push_back({"cubic", {{0, 0.2}, {0, 0.9}, {1, 0.1}, {1, 0.7}}});
    // Here x is 4t³ - 6t² + 3t, whose slope 3(2t - 1)² drops to 0 at t = 0.5: the curve is
    // vertical there without turning back.
    cases.push_back({"cubic", {{0, 0}, {1, 0.3}, {0, 0.6}, {1, 1}}});
    // The factor of t² in x is 1 - 2 · 0.5000000000000001, about -2.2e-16: almost a straight line
    // in t, but not quite 0.
    cases.push_back({"quadratic", {{0, 1}, {0.5000000000000001, 0}, {1, 0.5}}});
    cases.push_back({"quadratic", {{0, 0}, {0, 1}, {1, 0}}});
    cases.push_back({"quadratic", {{0, 0}, {1, 1}, {1, 0}}});
    cases.push_back({"logarithmic", {{0, 1}, {0, 0}, {1, 0}}});
    cases.push_back({"logarithmic", {{0, 0}, {1, 0}, {1, 1}}});
    return cases;
}

// Runs the reference script on the cases; one array of outputs per case.
QJsonArray referenceOutputs(const std::vector<ReferenceCase> &cases, const std::vector<float> &inputs)
{
    QJsonArray request;
    for (const ReferenceCase &c : cases) {
        QJsonArray points;
        for (const Point &point : c.points)
            points.append(QJsonArray{point.x, point.y});
        QJsonArray xs;
        // Widening a float to double is exact, so the script computes with the same input as the
        // map.
        for (float input : inputs)
            xs.append(static_cast<double>(input));
        request.append(QJsonObject{{"type", c.type}, {"points", points}, {"inputs", xs}});
    }
    QProcess python;
    TestTool::start(python, QStringLiteral("/usr/bin/python3"),
                    {TestTool::scriptPath(QStringLiteral("value_map_reference.py"))});
    python.write(QJsonDocument(request).toJson(QJsonDocument::Compact));
    // Closes the script's standard input, so that reading up to its end can finish; otherwise both
    // sides could wait for each other.
    python.closeWriteChannel();
    // On a timeout or a failing script the result is empty, and the caller's size check then ends
    // the test.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        ADD_FAILURE() << python.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

} // namespace

// numpy's interpolation and polynomial roots, against the closed forms.
TEST(ZEPValueMap, CurvesMatchAnIndependentReference)
{
    std::vector<float> inputs;
    // Multiples of 1/32 are exact in a float. With the two values close to the ends this makes 35
    // inputs per case.
    for (int i = 0; i <= 32; ++i)
        inputs.push_back(static_cast<float>(i) / 32.0f);
    inputs.push_back(0.001f);
    inputs.push_back(0.999f);
    const std::vector<ReferenceCase> cases = referenceCases();
    const QJsonArray expected = referenceOutputs(cases, inputs);
    ASSERT_EQ(expected.size(), static_cast<qsizetype>(cases.size()));
    for (size_t c = 0; c < cases.size(); ++c) {
        auto map = mapWith(cases[c].type, cases[c].points);
        const QJsonArray outputs = expected[static_cast<qsizetype>(c)].toArray();
        for (size_t i = 0; i < inputs.size(); ++i) {
            const QJsonValue reference = outputs[static_cast<qsizetype>(i)];
            if (reference.isNull())
                continue; // the curve crosses this x twice
            EXPECT_NEAR(map->outputValueForInputValue(inputs[i]), reference.toDouble(), 2e-6)
                << "case " << c << " (" << cases[c].type.toStdString() << ") at " << inputs[i];
        }
    }
}

// Points restored from a document are not placed: every curve must still
// give finite outputs from them.
TEST(ZEPValueMap, DegeneratePointsGiveFiniteOutputs)
{
    const double third = 1.0 / 3.0;
    // Differences between points of this size overflow to infinity, which easily becomes NaN in
    // later steps.
    const double huge = std::numeric_limits<double>::max();
    const std::vector<std::vector<Point>> pointSets = {
        {},
        {{0.5, 0.5}},
        {{0.3, 0.2}, {0.3, 0.9}},
        {{0.5, 0}, {0.5, 1}, {0.5, 1}},
        {{0.5, 0}, {1e-300, 1}, {0.5 + 1e-300, 1}},
        {{0, 0}, {2, 0.5}, {1, 1}},
        {{0, 0}, {-3, 7}, {1, 1}},
        {{0, 0}, {0.25, 0.1}, {0.25 + third, 0.9}, {1, 1}},
        {{0, 0}, {third, third}, {2 * third, 2 * third}, {1, 1}},
        {{1, 0}, {0, 1}, {1, 0}, {0, 1}},
        {{0.4, 0.4}, {0.4, 0.4}, {0.4, 0.4}, {0.4, 0.4}},
        {{-huge, huge}, {huge, -huge}, {huge, huge}, {-huge, -huge}},
        {{0.9, 0.1}, {0.1, 0.9}, {0.5, 0.5}, {0.2, 0.3}, {0.99999999, 1}},
    };
    // The type decides the map's own curve, but all four curves are tried on every set, so a curve
    // also meets fewer or more points than its type has.
    for (const QString &type : ZEPValueMap::types()) {
        for (size_t s = 0; s < pointSets.size(); ++s) {
            auto map = mapWith(type, pointSets[s]);
            // The inputs run from -4/1024 to 1028/1024 in steps of 1/1024, a little past both
            // ends.
            for (int i = -4; i <= 1028; ++i) {
                const float input = static_cast<float>(i) / 1024.0f;
                for (const QString &curve : ZEPValueMap::types())
                    ASSERT_TRUE(std::isfinite(curveOutput(*map, curve, input)))
                        << "map " << type.toStdString() << " set " << s << " curve " << curve.toStdString() << " at "
                        << input;
            }
        }
    }
}

TEST(ZEPValueMap, BezierThatLostItsCubicTermFollowsItsQuadratic)
{
    // Inner points exactly a third apart used to give 12.2 for every input.
    auto map = mapWith("cubic", {{0, 0}, {0.25, 0.1}, {0.25 + 1.0 / 3.0, 0.9}, {1, 1}});
    EXPECT_NEAR(map->outputValueForInputValue(0.1f), 0.06977973787296257, 1e-6);
    // Without the cubic term x is 0.25t² + 0.75t. For x = 0.5 this gives t of about 0.5616, and
    // the heights 0, 0.1, 0.9 and 1 blend to about 0.5828 there.
    EXPECT_NEAR(map->outputValueForInputValue(0.5f), 0.5827698058910322, 1e-6);
    EXPECT_NEAR(map->outputValueForInputValue(0.9f), 0.9624680490666859, 1e-6);
}

TEST(ZEPValueMap, CurveWithTooFewPointsIsItsStraightSegments)
{
    auto map = mapWith("cubic", {{0, 0.2}, {1, 0.6}});
    // Two points are too few for a cubic, so the line between them counts: halfway from 0.2 to 0.6
    // is 0.4.
    EXPECT_NEAR(map->outputValueForInputValue(0.5f), 0.4, 1e-7);
    map = mapWith("logarithmic", {{0, 0.2}});
    // A single point gives its height for the input, and without points, as below, the input comes
    // back.
    EXPECT_FLOAT_EQ(map->outputValueForInputValue(0.5f), 0.2f);
    map = mapWith("quadratic", {});
    EXPECT_FLOAT_EQ(map->outputValueForInputValue(0.5f), 0.5f);
}

// --- Points and placement ----------------------------------------------------

TEST(ZEPValueMap, PlacementRulesKeepPointsWhereTheTypeAllows)
{
    struct Case
    {
        const char *why;
        const char *type;
        std::vector<Point> points;
        int index;
        Point dragTo;
        // What the point holds after the move, which differs from dragTo wherever a rule steps in.
        Point stored;
    };
    // The end points of a segmented map slide along two edges, and the diagonal chooses the edge:
    // (0.3, 0.5) lies above it, so the first point keeps its y and goes to x 0, while (0.5, 0.3)
    // keeps its x and goes to y 0. After that the neighbour's x is the limit, which turns 0.5 into
    // 0.4. The logarithmic middle ignores the given y: x 0.25 makes it 1 - 0.25 = 0.75.
    const Case cases[] = {
        {"segmented first, above the diagonal: onto the left edge",
         "segmented",
         {{0, 0}, {1, 1}},
         0,
         {0.3, 0.5},
         {0, 0.5}},
        {"segmented first, below the diagonal: onto the bottom",
         "segmented",
         {{0, 0}, {1, 1}},
         0,
         {0.5, 0.3},
         {0.5, 0}},
        {"segmented first, not past the next point",
         "segmented",
         {{0, 0}, {0.4, 0.5}, {1, 1}},
         0,
         {0.5, 0.3},
         {0.4, 0}},
        {"segmented last, below the diagonal: onto the right edge",
         "segmented",
         {{0, 0}, {1, 1}},
         1,
         {0.7, 0.2},
         {1, 0.2}},
        {"segmented last, above the diagonal: onto the top", "segmented", {{0, 0}, {1, 1}}, 1, {0.2, 0.7}, {0.2, 1}},
        {"segmented last, not before the previous point",
         "segmented",
         {{0, 0}, {0.6, 0.5}, {1, 1}},
         2,
         {0.2, 0.7},
         {0.6, 1}},
        {"segmented inner, between its neighbours",
         "segmented",
         {{0, 0}, {0.3, 0.5}, {0.6, 0.5}, {1, 1}},
         1,
         {0.9, 1.4},
         {0.6, 1}},
        {"logarithmic middle mirrors its x", "logarithmic", {{0, 0}, {0.5, 0.5}, {1, 1}}, 1, {0.25, 0.9}, {0.25, 0.75}},
        {"logarithmic first stays at x 0", "logarithmic", {{0, 0}, {0.5, 0.5}, {1, 1}}, 0, {0.4, 0.3}, {0, 0.3}},
        {"logarithmic last stays at x 1", "logarithmic", {{0, 0}, {0.5, 0.5}, {1, 1}}, 2, {0.4, -2}, {1, 0}},
        {"quadratic middle is free in the square", "quadratic", {{0, 0}, {0.5, 0.5}, {1, 1}}, 1, {0.9, 1.7}, {0.9, 1}},
        {"quadratic last stays at x 1", "quadratic", {{0, 0}, {0.5, 0.5}, {1, 1}}, 2, {0.2, 0.4}, {1, 0.4}},
        {"cubic inner points may pass each other",
         "cubic",
         {{0, 0}, {0.3, 0.3}, {0.6, 0.6}, {1, 1}},
         1,
         {0.8, 0.1},
         {0.8, 0.1}},
        {"cubic first not past any other", "cubic", {{0, 0}, {0.3, 0.3}, {0.2, 0.6}, {1, 1}}, 0, {0.5, 0.1}, {0.2, 0}},
        {"cubic last not before any other", "cubic", {{0, 0}, {0.7, 0.3}, {0.2, 0.6}, {1, 1}}, 3, {0.1, 0.5}, {0.7, 1}},
        {"other type names store the raw point", "linear", {{0, 0}, {0.5, 0.5}, {1, 1}}, 1, {1.5, -2}, {1.5, -2}},
    };
    for (const Case &c : cases) {
        auto map = mapWith(QString::fromLatin1(c.type), c.points);
        // The starting points were restored and not placed, so this move is the one step that
        // applies the rules.
        map->objectInControlPointsAtIndex(c.index)->setPoint({c.dragTo.x, c.dragTo.y});
        const QPointF stored = map->objectInControlPointsAtIndex(c.index)->point();
        EXPECT_DOUBLE_EQ(stored.x(), c.stored.x) << c.why;
        EXPECT_DOUBLE_EQ(stored.y(), c.stored.y) << c.why;
    }
}

TEST(ZEPValueMap, PointOutsideAMapStoresWhatItIsGiven)
{
    auto map = mapWith("segmented", {{0, 0}, {1, 1}});
    auto first = map->objectInControlPointsAtIndex(0);
    // The local shared pointer keeps the point alive after the map has let go of it.
    map->removeObjectFromControlPointsAtIndex(0);
    EXPECT_EQ(first->map(), nullptr);
    first->setPoint({0.3, 1.5});
    // Neither the square nor an edge limits a point without a map: y stays at 1.5.
    EXPECT_EQ(first->point(), QPointF(0.3, 1.5));

    // Back in a map, its next drag follows the map's rules again.
    map->insertObject(first, 0);
    EXPECT_EQ(first->map(), map.get());
    EXPECT_EQ(map->indexOfObjectInControlPoints(first.get()), 0);
    EXPECT_EQ(map->controlPointsAtIndexes({0, 1}),
              (std::vector<std::shared_ptr<ZEPValueMapControlPoint>>{first, map->objectInControlPointsAtIndex(1)}));
    // A change of y alone is placed too. As the first segmented point, with 0.6 above the
    // diagonal, it goes to the left edge, so its x changes to 0.
    first->setY(0.6);
    EXPECT_EQ(first->point(), QPointF(0, 0.6));
}

TEST(ZEPValueMap, EditsChangeTheCurve)
{
    ZEPValueMap map;
    // The line now ends at (1, 0.5), so an input of 0.5 gives 0.25.
    map.objectInControlPointsAtIndex(1)->setY(0.5);
    EXPECT_FLOAT_EQ(map.outputValueForInputValue(0.5f), 0.25f);

    auto middle = std::make_shared<ZEPValueMapControlPoint>();
    middle->setPoint({0.5, 0.0});
    map.insertObject(middle, 1);
    // Three quarters lies halfway between (0.5, 0) and (1, 0.5), hence 0.25. Removing the middle
    // point below brings the straight line back.
    EXPECT_FLOAT_EQ(map.outputValueForInputValue(0.75f), 0.25f);
    map.removeControlPointsAtIndexes({1});
    EXPECT_FLOAT_EQ(map.outputValueForInputValue(0.5f), 0.25f);
}

TEST(ZEPValueMap, TypeChangeKeepsTheEndHeights)
{
    ZEPValueMap map;
    map.objectInControlPointsAtIndex(0)->setPoint({0, 0.2});
    map.objectInControlPointsAtIndex(1)->setPoint({1, 0.6});
    // The end points keep their heights and the two inner points are laid on the line between
    // them, at a third and two thirds.
    map.setType(QStringLiteral("cubic"));
    // The thirds are taken in single precision, as the map's are; thirds in double would differ by
    // about 1e-8, too much for expectPoints().
    const float third = 1.0f / 3.0f;
    const float twoThirds = 2.0f / 3.0f;
    expectPoints(map,
                 {{0, 0.2}, {third, double(third) * 0.4 + 0.2}, {twoThirds, double(twoThirds) * 0.4 + 0.2}, {1, 0.6}});
    EXPECT_NEAR(map.objectInControlPointsAtIndex(1)->y(), 0.2 + 0.4 / 3, 1e-7);

    // The same type again changes nothing.
    map.objectInControlPointsAtIndex(1)->setPoint({0.2, 0.9});
    // Laying the points out again would lose the point just moved to (0.2, 0.9).
    map.setType(QStringLiteral("cubic"));
    EXPECT_EQ(map.objectInControlPointsAtIndex(1)->point(), QPointF(0.2, 0.9));
}

TEST(ZEPValueMap, ResetLaysThePointsOnTheDiagonal)
{
    auto map = mapWith("cubic", {{0, 0.5}, {0.9, 0.1}, {0.1, 0.8}, {1, 0.2}});
    map->reset();
    expectPoints(*map, {{0, 0}, {1.0f / 3.0f, 1.0f / 3.0f}, {2.0f / 3.0f, 2.0f / 3.0f}, {1, 1}});

    auto single = mapWith("segmented", {{0.4, 0.7}});
    single->reset();
    // The number of points is kept: a single point goes to the start of the diagonal and no second
    // one is added.
    expectPoints(*single, {{0, 0}});
}

TEST(ZEPValueMap, DestroyedMapReleasesItsPoints)
{
    std::shared_ptr<ZEPValueMapControlPoint> kept;
    {
        ZEPValueMap map;
        // Shares ownership of the last point, so it outlives the map at the end of this block.
        kept = map.lastControlPoint();
        EXPECT_EQ(kept->map(), &map);
    }
    // A point refers back to its map; if that were not cleared, the move below would ask a
    // destroyed map for its rules.
    EXPECT_EQ(kept->map(), nullptr);
    kept->setPoint({2, 2});
    EXPECT_EQ(kept->point(), QPointF(2, 2));
}

// --- Stored form -------------------------------------------------------------

TEST(ZEPValueMap, StoredFormRoundTripsExactly)
{
    auto map = ZEPValueMap::mapWithType(QStringLiteral("cubic"));
    map->objectInControlPointsAtIndex(2)->setPoint({0.1, 0.123456789012345});
    const QVariantMap stored = map->properties();
    EXPECT_EQ(stored.value("type").toString(), QStringLiteral("cubic"));
    const QVariantList texts = stored.value("controlPoints").toList();
    ASSERT_EQ(texts.size(), 4);
    EXPECT_EQ(texts[0].toString(), QStringLiteral("{0, 0}"));
    // The text carries enough digits to give back the same double, without a tail such as
    // 0.1000000000000000055.
    EXPECT_EQ(texts[2].toString(), QStringLiteral("{0.1, 0.123456789012345}"));
    EXPECT_EQ(texts[3].toString(), QStringLiteral("{1, 1}"));

    ZEPValueMap restored;
    restored.setProperties(stored);
    EXPECT_EQ(restored.type(), QStringLiteral("cubic"));
    expectPoints(restored, pointsOf(*map));

    auto copied = map->copy();
    EXPECT_EQ(copied->properties(), stored);
    // The copy has points of its own, since a point belongs to one map and a shared one would
    // change both curves.
    EXPECT_NE(copied->objectInControlPointsAtIndex(0), map->objectInControlPointsAtIndex(0));
}

TEST(ZEPValueMap, RestoredPointsAreStoredAsRead)
{
    ZEPValueMap map;
    // Moving the first point to (0.2, 0.9) would have put it on the left edge; restored, it keeps
    // its x.
    map.setProperties({{"controlPoints", QVariantList{"{0.2, 0.9}", "{0.5, 0.1}", "{0.7, 0.3}"}}});
    EXPECT_EQ(map.type(), QStringLiteral("segmented"));
    expectPoints(map, {{0.2, 0.9}, {0.5, 0.1}, {0.7, 0.3}});
    EXPECT_FLOAT_EQ(map.outputValueForInputValue(0.1f), 0.9f);

    // Only what is present is read.
    map.setProperties({{"type", "quadratic"}});
    // Changing the type alone keeps the end heights 0.9 and 0.3, moves the ends to x 0 and 1 and
    // replaces the middle point by one halfway between them, at height 0.6.
    expectPoints(map, {{0, 0.9}, {0.5, 0.6}, {1, 0.3}});
    map.setProperties({});
    EXPECT_EQ(map.type(), QStringLiteral("quadratic"));
}

TEST(ZEPValueMap, PointTextsAreReadLeniently)
{
    const struct
    {
        // A missing number reads as 0, as do one that overflows and one that is no number;
        // anything after the second number is ignored.
        const char *text;
        QPointF point;
    } cases[] = {
        {"{0.5, 0.25}", {0.5, 0.25}}, {"{1,2}", {1, 2}},     {"  { -0.5 ,\t+1e-3 } ", {-0.5, 0.001}},
        {"{.5, 5.}", {0.5, 5}},       {"{0.5}", {0.5, 0}},   {"no numbers", {0, 0}},
        {"{1e999, nan}", {0, 0}},     {"{2, 3, 4}", {2, 3}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZEPPointFromString(QString::fromLatin1(c.text)), c.point) << c.text;
}

TEST(ZEPValueMap, StoredFormOfOtherTypesIsSkipped)
{
    ZEPValueMap map;
    // A number is not taken as a type, so the map stays segmented. Within the list the two entries
    // that are not texts are passed over, leaving two points and not four.
    map.setProperties({{"type", 7}, {"controlPoints", QVariantList{"{0, 0.5}", 3, QVariantMap{}, "{1, 0.5}"}}});
    EXPECT_EQ(map.type(), QStringLiteral("segmented"));
    expectPoints(map, {{0, 0.5}, {1, 0.5}});
    // A text in place of the list is no list of one point; the points stay as they were.
    map.setProperties({{"controlPoints", "{0, 1}"}});
    expectPoints(map, {{0, 0.5}, {1, 0.5}});
}

// The render thread reads while the main thread edits; every read must see
// some whole curve.
TEST(ZEPValueMap, ReadsDuringEditsSeeWholeCurves)
{
    ZEPValueMap map(QStringLiteral("cubic"));
    std::atomic<bool> editing{true};
    std::atomic<int> badReads{0};
    std::thread reader([&] {
        while (editing.load()) {
            const float output = map.outputValueForInputValue(0.5f);
            // Written as a negation so that NaN, for which both comparisons are false, counts as a
            // bad read too.
            if (!(output >= 0.0f && output <= 1.0f))
                badReads.fetch_add(1);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        // The heights step through 0, 1/6 and so on up to 1. Index 1 exists in both types used
        // here: the last point of the segmented map and an inner one of the cubic map. With all
        // points inside the unit square, any whole curve stays within 0 and 1.
        map.objectInControlPointsAtIndex(1)->setY((i % 7) / 6.0);
        // Every hundredth step switches the type, which also changes the number of points between
        // two and four while the reader runs.
        if (i % 100 == 0)
            map.setType(i % 200 == 0 ? QStringLiteral("segmented") : QStringLiteral("cubic"));
    }
    editing.store(false);
    // The reader uses the map and the counters by reference, so it has to end before they are
    // checked and destroyed.
    reader.join();
    EXPECT_EQ(badReads.load(), 0);
}
