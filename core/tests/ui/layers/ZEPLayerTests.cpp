/*
 * Checks a tree of drawable layers from its geometry up to its pixels. The first tests work on
 * free functions that place bounds by position, anchor and transform; the next convert points,
 * hit-test and edit a small tree; the rest mostly render into images and compare pixels or count
 * draws. Layers are y-up and images y-down, so renderTree and renderFrame flip once at the root,
 * and expected pixels have to be read with that in mind. Some tests compare two renderings of one
 * scene made by different drawing paths, and fail when the paths drift apart.
 */
#include "ui/layers/ZEPLayer.h"
#include "ui/layers/ZEPLayerGeometry.h"
#include "ui/layers/ZEPShapeLayer.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

namespace {

using namespace ZEPLayerGeometry;

void expectRectNear(const QRectF &actual, const QRectF &expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

struct PlacementCase
{
    const char *why;
    QRectF bounds;
    QPointF position;
    // A fraction of the bounds: the point that lies on the position and about which the transform
    // acts. Anchor (1, 1) at position (10, 20) with a size of 100 x 50 puts the frame's origin at
    // (10 - 100, 20 - 50) = (-90, -30).
    QPointF anchor;
    QTransform transform;
    // The upright box around the transformed bounds: a 100 x 50 layer turned a quarter about (50,
    // 25) becomes 50 x 100 around the same point, so it starts at (50 - 25, 25 - 50) = (25, -25).
    QRectF frame;
};

// Frames worked out by hand on paper, y-up.
const std::vector<PlacementCase> placementCases = {
    {"centre anchor", {0, 0, 100, 50}, {50, 25}, {0.5, 0.5}, {}, {0, 0, 100, 50}},
    {"anchor at the origin", {0, 0, 100, 50}, {10, 20}, {0, 0}, {}, {10, 20, 100, 50}},
    {"anchor at the far corner", {0, 0, 100, 50}, {10, 20}, {1, 1}, {}, {-90, -30, 100, 50}},
    {"bounds origin does not move the frame", {10, 10, 100, 50}, {0, 0}, {0, 0}, {}, {0, 0, 100, 50}},
    {"quarter turn about the centre swaps the sides",
     {0, 0, 100, 50},
     {50, 25},
     {0.5, 0.5},
     quarterTurn(1),
     {25, -25, 50, 100}},
    {"quarter turn about the origin turns left", {0, 0, 100, 50}, {0, 0}, {0, 0}, quarterTurn(1), {-50, 0, 50, 100}},
    {"half turn about the origin", {0, 0, 100, 50}, {0, 0}, {0, 0}, quarterTurn(2), {-100, -50, 100, 50}},
    {"three quarter turns about the origin", {0, 0, 100, 50}, {0, 0}, {0, 0}, quarterTurn(3), {0, -100, 50, 100}},
    {"scale about the centre",
     {0, 0, 100, 50},
     {50, 25},
     {0.5, 0.5},
     QTransform::fromScale(2, 2),
     {-50, -25, 200, 100}},
    {"translation in the transform",
     {0, 0, 100, 50},
     {50, 25},
     {0.5, 0.5},
     QTransform::fromTranslate(5, 7),
     {5, 7, 100, 50}},
};

TEST(ZEPLayerGeometryTest, FrameOfPlacement)
{
    for (const auto &c : placementCases) {
        SCOPED_TRACE(c.why);
        expectRectNear(frame(c.bounds, c.position, c.anchor, c.transform), c.frame);
    }
}

// Setting a frame and reading it back gives the same frame for every
// transform a meter uses (scales and quarter turns), whatever the anchor.
TEST(ZEPLayerGeometryTest, FrameRoundTrip)
{
    const QRectF wanted(10, 20, 60, 30);
    for (const auto &c : placementCases) {
        SCOPED_TRACE(c.why);
        // Solves for the size and position and leaves the bounds' origin alone, which matters
        // because the origin belongs to the layer's own coordinates and not to its place.
        const Placement placed = placementForFrame(wanted, c.bounds, c.anchor, c.transform);
        EXPECT_EQ(placed.bounds.topLeft(), c.bounds.topLeft());
        expectRectNear(frame(placed.bounds, placed.position, c.anchor, c.transform), wanted);
    }
    const Placement turned = placementForFrame(wanted, {0, 0, 1, 1}, {0.5, 0.5}, quarterTurn(1));
    // The turn swaps the sides, so bounds of 30 x 60 are what shows as 60 x 30.
    EXPECT_EQ(turned.bounds.size(), QSizeF(30, 60));
}

TEST(ZEPLayerGeometryTest, QuarterTurns)
{
    EXPECT_EQ(quarterTurn(1).map(QPointF(1, 0)), QPointF(0, 1)) << "counter-clockwise, y-up";
    EXPECT_EQ(quarterTurn(-1), quarterTurn(3));
    // Exact equality with the identity: the matrices have to hold plain 0, 1 and -1, not the
    // near-zero remains of a sine or cosine.
    EXPECT_EQ(quarterTurn(4), QTransform());
    EXPECT_EQ(quarterTurn(6), quarterTurn(2));
    // Qt's own rotation agrees (its 90 degrees are exact too).
    EXPECT_EQ(quarterTurns(QTransform().rotate(90)), 1);
    EXPECT_EQ(quarterTurns(QTransform().rotate(180)), 2);
    EXPECT_EQ(quarterTurns(QTransform().rotate(-90)), 3);
    EXPECT_EQ(quarterTurns(QTransform()), 0);
    // -1 stands for a transform that is no pure quarter turn, a plain scale included.
    EXPECT_EQ(quarterTurns(QTransform().rotate(45)), -1);
    EXPECT_EQ(quarterTurns(QTransform::fromScale(2, 2)), -1);
}

TEST(ZEPLayerGeometryTest, FlipIsItsOwnInverseOnTheSamePlace)
{
    const QRectF rect(10, 20, 100, 50);
    const QTransform flip = flipVertically(rect);
    // The mirror line is the rectangle's own middle, y' = 20 + 70 - y, so 20 and 70 change places
    // and x stays.
    EXPECT_EQ(flip.map(QPointF(10, 20)), QPointF(10, 70));
    EXPECT_EQ(flip.mapRect(rect), rect);
    EXPECT_EQ(flip * flip, QTransform());
}

TEST(ZEPLayerGeometryTest, WholePixelsOfARectangle)
{
    const QRectF rect(10, 20, 100, 50);
    EXPECT_TRUE(coversWholePixels(rect, QTransform()));
    EXPECT_TRUE(coversWholePixels(rect, flipVertically({0, 0, 200, 151})));
    // Doubling turns 0.5, 1.5, 2 and 3 into 1, 3, 4 and 6; without it the next line finds the
    // corner between pixels.
    EXPECT_TRUE(coversWholePixels(QRectF(0.5, 1.5, 2, 3), QTransform::fromScale(2, 2)));
    EXPECT_FALSE(coversWholePixels(QRectF(0.5, 1.5, 2, 3), QTransform()));
    EXPECT_FALSE(coversWholePixels(rect, QTransform::fromTranslate(0.25, 0)));
    EXPECT_FALSE(coversWholePixels(rect.translated(1, 0), QTransform::fromScale(1.5, 1)));
    EXPECT_TRUE(coversWholePixels(rect, QTransform::fromScale(1.5, 1)));
    EXPECT_FALSE(coversWholePixels(rect, quarterTurn(1))) << "a turned rectangle is drawn as a path";
}

// A root filling a 200 x 100 view, a child placed from its corner and a
// grandchild turned a quarter inside it, plus a sibling to the right.
struct Tree
{
    std::shared_ptr<ZEPLayer> root = std::make_shared<ZEPLayer>();
    std::shared_ptr<ZEPLayer> child = std::make_shared<ZEPLayer>();
    std::shared_ptr<ZEPLayer> turned = std::make_shared<ZEPLayer>();
    std::shared_ptr<ZEPLayer> sibling = std::make_shared<ZEPLayer>();

    Tree()
    {
        root->setFrame({0, 0, 200, 100});
        // With the anchor at the corner, a position is simply where the lower left corner of the
        // unturned layer goes.
        for (const auto &layer : {child, turned, sibling})
            layer->setAnchorPoint({0, 0});
        child->setBounds({0, 0, 50, 50});
        child->setPosition({20, 10});
        turned->setBounds({0, 0, 30, 10});
        turned->setPosition({10, 10});
        // Turning left about its corner carries the 30 x 10 layer to x -10 to 0, y 0 to 30; the
        // position (10, 10) moves that to x 0 to 10, y 10 to 40 in the child.
        turned->setTransform(quarterTurn(1));
        sibling->setBounds({0, 0, 50, 50});
        sibling->setPosition({100, 0});
        root->addSublayer(child);
        child->addSublayer(turned);
        root->addSublayer(sibling);
    }
};

TEST(ZEPLayerTest, ConvertPointBetweenLayers)
{
    Tree tree;
    struct Case
    {
        const char *why;
        const ZEPLayer *from;
        const ZEPLayer *to;
        QPointF point;
        QPointF expected;
    };
    // Traced for (1, 0): the quarter turn gives (0, 1), the layer's position (10, 11) in the
    // child, the child's position (30, 21) in the root, and taking off the sibling's (100, 0)
    // leaves (-70, 21). A null layer stands for the view.
    const std::vector<Case> cases = {
        {"turned to its parent: x becomes y", tree.turned.get(), tree.child.get(), {1, 0}, {10, 11}},
        {"turned to the view", tree.turned.get(), nullptr, {1, 0}, {30, 21}},
        {"turned to a sibling of its parent", tree.turned.get(), tree.sibling.get(), {1, 0}, {-70, 21}},
        {"view to turned", nullptr, tree.turned.get(), {30, 21}, {1, 0}},
        {"root is the view here", tree.root.get(), nullptr, {7, 8}, {7, 8}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // Both directions of asking give the same point.
        const QPointF viaFrom =
            c.to ? c.to->convertPointFromLayer(c.point, c.from) : c.from->convertPointToLayer(c.point, nullptr);
        // With the view at one end only the layer at the other end can be asked, so both
        // expressions are then the same call; the case with two layers of different branches
        // compares the two methods.
        const QPointF viaTo =
            c.from ? c.from->convertPointToLayer(c.point, c.to) : c.to->convertPointFromLayer(c.point, nullptr);
        EXPECT_NEAR(viaFrom.x(), c.expected.x(), 1e-9);
        EXPECT_NEAR(viaFrom.y(), c.expected.y(), 1e-9);
        EXPECT_NEAR(viaTo.x(), c.expected.x(), 1e-9);
        EXPECT_NEAR(viaTo.y(), c.expected.y(), 1e-9);
    }
}

TEST(ZEPLayerTest, HitTestFindsTheDeepestVisibleLayerOnTop)
{
    Tree tree;
    auto over = std::make_shared<ZEPLayer>();
    over->setFrame({100, 0, 10, 10});
    tree.root->addSublayer(over);
    // The turned layer covers x 0-10, y 10-40 of the child: view x 20-30, y 20-50.
    EXPECT_EQ(tree.root->hitTest({25, 45}), tree.turned.get());
    EXPECT_EQ(tree.root->hitTest({45, 45}), tree.child.get()) << "outside the turned layer";
    EXPECT_EQ(tree.root->hitTest({105, 5}), over.get()) << "the later sublayer is on top";
    over->setHidden(true);
    EXPECT_EQ(tree.root->hitTest({105, 5}), tree.sibling.get()) << "hidden layers are passed by";
    EXPECT_EQ(tree.root->hitTest({250, 5}), nullptr);
}

TEST(ZEPLayerTest, SublayerEditing)
{
    auto root = std::make_shared<ZEPLayer>();
    auto a = std::make_shared<ZEPLayer>(), b = std::make_shared<ZEPLayer>(), c = std::make_shared<ZEPLayer>();
    root->addSublayer(a);
    root->insertSublayer(b, 0);
    root->insertSublayer(c, 99);
    EXPECT_EQ(root->sublayers(), (std::vector{b, a, c}));
    // c is already a sublayer here: it leaves the last place and takes a's, so [b, a, c] becomes
    // [b, c] without c twice.
    root->replaceSublayer(a.get(), c);
    EXPECT_EQ(root->sublayers(), (std::vector{b, c})) << "the replacement moves from its old place";
    EXPECT_EQ(a->superlayer(), nullptr);
    // b is inside root, so taking root in would make each own the other through shared pointers.
    b->addSublayer(root);
    EXPECT_EQ(root->superlayer(), nullptr) << "a cycle is refused";
    c->addSublayer(b);
    EXPECT_EQ(root->sublayers(), (std::vector{c}));
    EXPECT_EQ(b->superlayer(), c.get());
    std::weak_ptr<ZEPLayer> gone = c;
    c.reset();
    root->sublayers().front()->removeFromSuperlayer();
    EXPECT_TRUE(gone.expired()) << "the superlayer held the last reference";
    EXPECT_TRUE(root->sublayers().empty());
}

// Stands in for the view that shows a tree and is told when something in it changes.
struct CountingHost : ZEPLayerHost
{
    int changes = 0;
    void layerTreeDidChange() override { ++changes; }
};

// Draws a filled square and counts how often it is asked to.
class CountingLayer : public ZEPLayer
{
public:
    // Marks the layer from the start, so that the first render finds it waiting to be drawn.
    CountingLayer() { setNeedsDisplay(); }
    int draws = 0;

protected:
    void draw(QPainter &painter) override
    {
        ++draws;
        painter.fillRect(bounds(), Qt::red);
    }
};

// Renders a tree as the view does, into a y-down image.
QImage renderTree(ZEPLayer &root, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    const QRectF area(QPointF(0, 0), size);
    // The flip maps the layers' y-up plane onto the image: in a height of 20, a layer at y 0 to 10
    // lands on rows 10 to 19. The 1 beside it is pixels per point.
    root.render(painter, {flipVertically(area), 1, area.size()}, QTransform(), 1);
    return image;
}

TEST(ZEPLayerTest, OnlyChangesReachTheView)
{
    Tree tree;
    CountingHost host;
    tree.root->setHost(&host);
    auto detached = std::make_shared<ZEPLayer>();

    tree.turned->setTransform(quarterTurn(1));
    tree.child->setPosition({20, 10});
    tree.sibling->setHidden(false);
    tree.sibling->setOpacity(1.5); // clamped to the current 1
    // Not in the tree yet, so this reaches no host; the blue set after adding it differs from this
    // red and therefore counts.
    detached->setBackgroundColor(Qt::red);
    EXPECT_EQ(host.changes, 0) << "same values, or a layer outside the tree";

    tree.turned->setOpacity(0.5);
    EXPECT_EQ(host.changes, 1);
    tree.child->addSublayer(detached);
    detached->setBackgroundColor(Qt::blue);
    EXPECT_EQ(host.changes, 3);
    detached->removeFromSuperlayer();
    detached->setBackgroundColor(Qt::green);
    // The removal counts; the green set afterwards no longer has a way to the host.
    EXPECT_EQ(host.changes, 4);
    // host is declared after tree and so is destroyed first; unhooking it keeps the tree from
    // pointing at a dead object.
    tree.root->setHost(nullptr);
}

TEST(ZEPLayerTest, DrawingRunsOnlyWhenMarked)
{
    auto root = std::make_shared<ZEPLayer>();
    root->setFrame({0, 0, 40, 20});
    auto square = std::make_shared<CountingLayer>();
    square->setFrame({0, 0, 10, 10});
    root->addSublayer(square);

    QImage image = renderTree(*root, {40, 20});
    EXPECT_EQ(square->draws, 1);
    EXPECT_FALSE(square->needsDisplay());
    EXPECT_EQ(image.pixelColor(5, 15), QColor(Qt::red)) << "y-up: the square is at the bottom left";
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::black));

    // The anchor is in the middle, so the square now covers x 20 to 30 and y 10 to 20, rows 0 to 9
    // of the image, and the quarter turn leaves that area as it is.
    square->setPosition({25, 15});
    square->setTransform(quarterTurn(1));
    image = renderTree(*root, {40, 20});
    EXPECT_EQ(square->draws, 1) << "moving and turning reuse the image";
    EXPECT_EQ(image.pixelColor(25, 5), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(5, 15), QColor(Qt::black));

    square->setNeedsDisplay();
    EXPECT_TRUE(square->needsDisplay());
    renderTree(*root, {40, 20});
    EXPECT_EQ(square->draws, 2);
    square->setBounds({0, 0, 12, 12});
    renderTree(*root, {40, 20});
    EXPECT_EQ(square->draws, 3) << "a new size needs a new image";
}

// Bounds from a damaged document (a size of 1e308, infinity or NaN) would
// need a backing image no screen holds: nothing is drawn, nothing fails.
TEST(ZEPLayerTest, BoundsBeyondAnyScreenDrawNothing)
{
    const double infinity = std::numeric_limits<double>::infinity();
    // 1e5 x 1e5 is finite but needs 10^10 pixels, so a check for infinity and NaN alone would let
    // it through.
    for (const QRectF bounds :
         {QRectF(0, 0, 1e308, 10), QRectF(0, 0, 10, infinity), QRectF(0, 0, qQNaN(), 10), QRectF(0, 0, 1e5, 1e5)}) {
        auto root = std::make_shared<ZEPLayer>();
        root->setFrame({0, 0, 40, 20});
        auto huge = std::make_shared<CountingLayer>();
        huge->setBounds(bounds);
        root->addSublayer(huge);
        renderTree(*root, {40, 20});
        EXPECT_EQ(huge->draws, 0) << bounds.width() << " x " << bounds.height();
    }
}

TEST(ZEPLayerTest, ShapeLayerFillsItsPathAndStrokesWithDashes)
{
    auto root = std::make_shared<ZEPLayer>();
    root->setFrame({0, 0, 40, 40});
    auto shape = std::make_shared<ZEPShapeLayer>();
    shape->setFrame({0, 0, 40, 40});
    QPainterPath triangle;
    triangle.moveTo(0, 0);
    triangle.lineTo(40, 0);
    triangle.lineTo(0, 40);
    triangle.closeSubpath();
    shape->setPath(triangle);
    shape->setFillColor(Qt::green);
    root->addSublayer(shape);
    QImage image = renderTree(*root, {40, 40});
    // Row 34 is about y 5.5, and 5.5 + 5.5 is well below the slanted side x + y = 40; the other
    // point adds up to 69 and lies outside.
    EXPECT_EQ(image.pixelColor(5, 34), QColor(Qt::green)) << "the right angle is at the bottom left";
    EXPECT_EQ(image.pixelColor(34, 5), QColor(Qt::black));

    QPainterPath line;
    line.moveTo(0, 20);
    line.lineTo(40, 20);
    shape->setPath(line);
    shape->setFillColor(Qt::transparent);
    shape->setStrokeColor(Qt::white);
    shape->setLineWidth(4);
    // QPen counts dashes in line widths: handed to a pen unchanged, 10 on a width of 4 would draw
    // 40 points and close the gap tested at x 15.
    shape->setLineDashPattern({10, 10});
    image = renderTree(*root, {40, 40});
    EXPECT_EQ(image.pixelColor(5, 20), QColor(Qt::white)) << "dashes are in bounds units: 0-10 drawn";
    EXPECT_EQ(image.pixelColor(15, 20), QColor(Qt::black)) << "10-20 is a gap";
    EXPECT_EQ(image.pixelColor(25, 20), QColor(Qt::white));
}

// A frame as the view paints one: opaque, 72 dots per inch (a point of a
// font size is a pixel), y-up.
QImage renderFrame(ZEPLayer &root, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // 72 / 0.0254 m = 2834.6, rounded to 2835 dots per metre.
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    image.fill(Qt::black);
    QPainter painter(&image);
    const QRectF area(QPointF(0, 0), size);
    root.render(painter, {flipVertically(area), 1, area.size()}, QTransform(), 1);
    return image;
}

// The largest difference of any channel of any pixel.
int largestDifference(const QImage &a, const QImage &b)
{
    // Takes its extent from a, so b must be at least as large. Alpha is left out of the
    // comparison.
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max(
                {largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

// A square background on whole pixels is filled as a rectangle: the frame
// gets the very pixels its outline filled as a path gives, opaque or not,
// faded or not, at one or two pixels a point; a fractional place or a
// rounded corner is still a path.
TEST(ZEPLayerTest, ASquareBackgroundGivesThePixelsOfItsOutlineFilled)
{
    struct Case
    {
        QRectF frame;
        QColor colour;
        qreal opacity;
        qreal ratio;
        qreal cornerRadius;
    };
    // The fifth case is fractional in points but whole in pixels: at ratio 2 its frame (2.5, 1.5,
    // 9, 7.5) becomes (5, 3, 18, 15). The sixth keeps a fractional edge at ratio 1, and the
    // seventh has round corners.
    const Case cases[] = {
        {{0, 0, 40, 20}, Qt::white, 1, 1, 0},
        {{3, 4, 17, 9}, QColor(40, 200, 90, 255), 1, 1, 0},
        {{3, 4, 17, 9}, QColor(40, 200, 90, 128), 1, 1, 0},
        {{3, 4, 17, 9}, QColor(40, 200, 90, 255), 0.5, 1, 0},
        {{2.5, 1.5, 9, 7.5}, QColor(250, 20, 20, 200), 1, 2, 0},
        {{2.25, 1.5, 9.5, 7}, QColor(250, 20, 20, 255), 1, 1, 0},
        {{3, 4, 17, 9}, QColor(40, 200, 90, 255), 1, 1, 3},
    };
    const QSize points(40, 20);
    for (const Case &c : cases) {
        auto root = std::make_shared<ZEPLayer>();
        root->setFrame({QPointF(0, 0), QSizeF(points)});
        auto square = std::make_shared<ZEPLayer>();
        square->setFrame(c.frame);
        square->setBackgroundColor(c.colour);
        square->setCornerRadius(c.cornerRadius);
        square->setOpacity(c.opacity);
        root->addSublayer(square);
        const QRectF area(QPointF(0, 0), QSizeF(points));

        QImage drawn(points * int(c.ratio), QImage::Format_RGB32);
        drawn.setDevicePixelRatio(c.ratio);
        drawn.fill(Qt::black);
        {
            QPainter painter(&drawn);
            root->render(painter, {flipVertically(area), c.ratio, area.size()}, QTransform(), 1);
        }
        QImage expected(drawn.size(), QImage::Format_RGB32);
        expected.setDevicePixelRatio(c.ratio);
        expected.fill(Qt::black);
        {
            QPainter painter(&expected);
            painter.setRenderHints(QPainter::Antialiasing);
            painter.setOpacity(c.opacity);
            painter.setTransform(flipVertically(area));
            QPainterPath outline;
            outline.addRoundedRect(c.frame, c.cornerRadius, c.cornerRadius);
            painter.fillPath(outline, c.colour);
        }
        EXPECT_EQ(largestDifference(drawn, expected), 0)
            << c.frame.x() << "," << c.frame.y() << " " << c.frame.width() << "x" << c.frame.height() << " alpha "
            << c.colour.alpha() << " opacity " << c.opacity << " ratio " << c.ratio;
    }
}

// Where a picture's light lies: its centre and how much of it there is.
struct Light
{
    QPointF centre;
    double amount = 0;
};

Light lightOf(const QImage &image)
{
    Light light;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const double level = qGray(image.pixel(x, y)) / 255.0;
            light.centre += QPointF(x, y) * level;
            light.amount += level;
        }
    // A black image has no light to divide by; its centre stays (0, 0).
    if (light.amount > 0)
        light.centre /= light.amount;
    return light;
}

// A turned square background (a needle) is filled as a rectangle, with
// the raster engine's rasteriser of thick lines rather than its outline's
// path: the same needle, within a fifth of a pixel, as much of it lit.
TEST(ZEPLayerTest, ATurnedSquareBackgroundLooksAsItsOutlineFilled)
{
    const QRectF area(0, 0, 120, 90);
    const auto needleFrame = [&](double degrees, qreal cornerRadius) {
        auto root = std::make_shared<ZEPLayer>();
        root->setFrame(area);
        auto needle = std::make_shared<ZEPLayer>();
        needle->setBounds({0, 0, 2.5, 70});
        // Centred in the 120 x 90 frame; half of 70 is 35, less than the 45 to the nearest edge,
        // so none of the angles cuts the needle off and its light can be compared with its full
        // area.
        needle->setPosition({60, 45});
        needle->setTransform(QTransform().rotate(degrees));
        needle->setBackgroundColor(QColor(230, 230, 230));
        // A corner too small to see takes the outline's path.
        needle->setCornerRadius(cornerRadius);
        root->addSublayer(needle);
        QImage frame(area.size().toSize(), QImage::Format_RGB32);
        frame.fill(Qt::black);
        QPainter painter(&frame);
        root->render(painter, {flipVertically(area), 1, area.size()}, QTransform(), 1);
        return frame;
    };
    for (const double degrees : {-40.0, -7.5, 12.25, 33.0}) {
        SCOPED_TRACE(testing::Message() << degrees << " degrees");
        const Light asRectangle = lightOf(needleFrame(degrees, 0));
        const Light asOutline = lightOf(needleFrame(degrees, 1e-6));
        // Area times grey level: 2.5 x 70 x 230 / 255 is about 157.8 lit pixels.
        EXPECT_NEAR(asOutline.amount, 2.5 * 70 * 230 / 255, 3) << "the whole needle, inside the frame";
        EXPECT_NEAR(asRectangle.amount, asOutline.amount, asOutline.amount * 0.02);
        EXPECT_LT(QLineF(asRectangle.centre, asOutline.centre).length(), 0.2);
    }
}

// What changes in a scale under a needle.
struct ScaleLook
{
    qreal needleX = 59;
    QColor arcColor = Qt::white;
    qreal firstMarkDegrees = -40;
    qreal scaleDegrees = 0;
};

// A dial's scale under a needle: antialiased turned marks and an arc that
// overlap, in a layer that may be drawn into one image, and a needle above.
struct ScaleUnderNeedle
{
    // Adds the scale before the needle, so the needle is painted on top and lies outside the
    // subtree that can become one image. The arc's stroke colour is left to show(), which has to
    // run before a render.
    ScaleUnderNeedle()
    {
        root->setFrame({0, 0, 120, 60});
        scale->setFrame(root->bounds());
        root->addSublayer(scale);
        for (int i = 0; i < 5; ++i) {
            auto mark = std::make_shared<ZEPShapeLayer>();
            mark->setFrame({0, 0, 3.3, 40});
            mark->setPosition({60, 0});
            mark->setTransform(QTransform().rotate(-40 + 20 * i));
            QPainterPath bar;
            // Leaves y 25 to 40 of the mark. The position (60, 0) holds its middle, y 20, so the
            // bar turns 5 to 20 points away from that pivot.
            bar.addRect(mark->bounds().adjusted(0, 25, 0, 0));
            mark->setPath(bar);
            // Translucent, so painting a mark twice or in another order would change the pixels
            // where it meets its neighbours.
            mark->setFillColor(QColor(255, 200, 0, 200));
            scale->addSublayer(mark);
        }
        arc->setFrame({10, -40, 100, 90});
        QPainterPath ring;
        ring.addEllipse(arc->bounds().adjusted(3, 3, -3, -3));
        arc->setPath(ring);
        arc->setLineWidth(2.5);
        scale->addSublayer(arc);
        needle->setFrame({59, 0, 1.5, 55});
        needle->setBackgroundColor(Qt::red);
        root->addSublayer(needle);
    }
    // Sets each part of the look again, changed or not. A setter given its present value reports
    // no change, which is why a moved needle leaves the scale's image valid. The first sublayer is
    // a mark because the marks are added before the arc.
    void show(const ScaleLook &look)
    {
        needle->setPosition({look.needleX, 27.5});
        arc->setStrokeColor(look.arcColor);
        scale->sublayers().front()->setTransform(QTransform().rotate(look.firstMarkDegrees));
        scale->setTransform(QTransform().rotate(look.scaleDegrees));
    }
    std::shared_ptr<ZEPLayer> root = std::make_shared<ZEPLayer>();
    std::shared_ptr<ZEPLayer> scale = std::make_shared<ZEPLayer>();
    std::shared_ptr<ZEPShapeLayer> arc = std::make_shared<ZEPShapeLayer>();
    std::shared_ptr<ZEPLayer> needle = std::make_shared<ZEPLayer>();
};

// The picture of a look drawn straight onto a frame (a new tree, whose
// layers all paint onto the frame at first).
QImage drawnDirectly(const ScaleLook &look)
{
    ScaleUnderNeedle tree;
    tree.show(look);
    return renderFrame(*tree.root, {120, 60});
}

// A tree drawn into one image is drawn once while only what lies above it
// moves, again when anything in it changes, and shows the picture drawn
// straight onto the frame; turned, it is drawn straight onto the frame.
TEST(ZEPLayerTest, ATreeDrawnIntoOneImageIsDrawnOnlyWhenItChanges)
{
    ScaleUnderNeedle flat;
    flat.scale->setRasterizesTree(true);
    // Captured by reference below and changed step by step; each later picture keeps the earlier
    // changes.
    ScaleLook look;
    const auto expectTheDirectPicture = [&](const char *what) {
        flat.show(look);
        EXPECT_LE(largestDifference(renderFrame(*flat.root, {120, 60}), drawnDirectly(look)), 1)
            << what << ": the same picture, to a level's rounding";
    };
    expectTheDirectPicture("first frame");
    EXPECT_EQ(flat.scale->treeImageDrawCount(), 1u);

    for (const qreal x : {30.0, 70.5, 90.25}) {
        look.needleX = x;
        expectTheDirectPicture("the needle moved");
    }
    EXPECT_EQ(flat.scale->treeImageDrawCount(), 1u) << "only the needle above the scale moved";

    look.arcColor = Qt::green;
    expectTheDirectPicture("the arc's colour");
    EXPECT_EQ(flat.scale->treeImageDrawCount(), 2u) << "a layer in the tree changed";
    look.firstMarkDegrees = -45;
    expectTheDirectPicture("a mark turned");
    EXPECT_EQ(flat.scale->treeImageDrawCount(), 3u) << "a mark in the tree turned";

    // Kept to compare with the turned picture; the look has not changed, so this render does not
    // raise the count.
    const QImage upright = renderFrame(*flat.root, {120, 60});
    look.scaleDegrees = 3;
    flat.show(look);
    // A difference above 100 shows that the old upright image was not simply painted again.
    EXPECT_GT(largestDifference(renderFrame(*flat.root, {120, 60}), upright), 100) << "the scale turned";
    EXPECT_EQ(flat.scale->treeImageDrawCount(), 3u) << "a turned tree is drawn onto the frame";
}

} // namespace
