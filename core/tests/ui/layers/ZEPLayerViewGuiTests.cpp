#include "support/DisplayFrames.h"
#include "ui/layers/ZEPDisplayLink.h"
#include "ui/layers/ZEPGradientLayer.h"
#include "ui/layers/ZEPLayerGLRenderer.h"
#include "ui/layers/ZEPLayerView.h"
#include "ui/layers/ZEPOpenGLLayer.h"
#include "ui/layers/ZEPShapeLayer.h"
#include "ui/layers/ZEPTextLayer.h"

#include <QBackingStore>
#include <QElapsedTimer>
#include <QOpenGLFunctions_2_1>
#include <QPainter>
#include <QScreen>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// Fills far beyond its bounds: only the scissor keeps it inside.
class YellowGLLayer : public ZEPOpenGLLayer
{
protected:
    void drawGL(const QRectF &) override
    {
        gl()->glColor3f(1, 1, 0);
        gl()->glRectd(-1000, -1000, 1000, 1000);
    }
};

// Half-transparent blue, blended over what the layers below painted.
class TranslucentBlueGLLayer : public ZEPOpenGLLayer
{
protected:
    void drawGL(const QRectF &) override
    {
        blendOver();
        gl()->glColor4f(0, 0, 1, 0.5f);
        gl()->glRectd(0, 0, bounds().width(), bounds().height());
    }
};

// Draws magenta once asked to.
class MagentaLayer : public ZEPLayer
{
protected:
    void draw(QPainter &painter) override { painter.fillRect(bounds(), Qt::magenta); }
};

// Places its one sublayer at its own x offset on layout.
class PlacingLayer : public ZEPLayer
{
public:
    qreal x = 0;

protected:
    void layoutSublayers() override
    {
        for (const auto &sublayer : sublayers())
            sublayer->setFrame({x, 0, 20, 20});
    }
};

std::shared_ptr<MagentaLayer> magentaSquare()
{
    auto square = std::make_shared<MagentaLayer>();
    square->setNeedsDisplay();
    return square;
}

bool isYellow(QColor c)
{
    return c.red() > 200 && c.green() > 200 && c.blue() < 50;
}

// A 200 x 100 view, y-up: a green triangle (bottom left quarter), a red to
// blue gradient (second column), text (bottom right) and GL (top right).
class ZEPLayerViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.resize(200, 100);
        shape->setFrame({0, 0, 50, 50});
        QPainterPath triangle;
        triangle.moveTo(0, 0);
        triangle.lineTo(50, 0);
        triangle.lineTo(0, 50);
        triangle.closeSubpath();
        shape->setPath(triangle);
        shape->setFillColor(Qt::green);
        gradient->setFrame({50, 0, 50, 100});
        gradient->setColors({Qt::red, Qt::blue});
        text->setFrame({100, 0, 100, 50});
        text->setString(QStringLiteral("MMMM"));
        text->setFontSize(30);
        glLayer->setFrame({100, 50, 100, 50});
        for (const std::shared_ptr<ZEPLayer> &layer :
             {std::shared_ptr<ZEPLayer>(shape), std::shared_ptr<ZEPLayer>(gradient), std::shared_ptr<ZEPLayer>(text),
              std::shared_ptr<ZEPLayer>(glLayer)})
            view.layer()->addSublayer(layer);
        view.show();
        ASSERT_TRUE(spinMainLoopUntil([this] { return view.frameCount() > 0; }));
    }

    ZEPLayerView view;
    std::shared_ptr<ZEPShapeLayer> shape = std::make_shared<ZEPShapeLayer>();
    std::shared_ptr<ZEPGradientLayer> gradient = std::make_shared<ZEPGradientLayer>();
    std::shared_ptr<ZEPTextLayer> text = std::make_shared<ZEPTextLayer>();
    std::shared_ptr<YellowGLLayer> glLayer = std::make_shared<YellowGLLayer>();
};

TEST_F(ZEPLayerViewTest, LayersAppearWhereTheirYUpFramesPutThem)
{
    const QImage image = view.grabFramebuffer();
    ASSERT_EQ(image.size(), QSize(200, 100) * view.devicePixelRatioF());
    const qreal r = view.devicePixelRatioF();
    auto pixel = [&](int x, int y) { return image.pixelColor(int(x * r), int(y * r)); };

    EXPECT_EQ(pixel(5, 95), QColor(Qt::green)) << "the triangle's right angle is at the bottom left";
    EXPECT_EQ(pixel(45, 55), QColor(Qt::black));

    EXPECT_GT(pixel(75, 97).red(), 200) << "the gradient starts at the bottom";
    EXPECT_LT(pixel(75, 97).blue(), 55);
    EXPECT_GT(pixel(75, 2).blue(), 200);
    EXPECT_LT(pixel(75, 2).red(), 55);

    EXPECT_TRUE(isYellow(pixel(150, 25))) << "GL draws in the top right";
    EXPECT_FALSE(isYellow(pixel(150, 75))) << "the scissor keeps GL inside its layer";
    EXPECT_FALSE(isYellow(pixel(25, 25)));

    int lit = 0;
    for (int y = 50; y < 100; ++y) {
        for (int x = 100; x < 200; ++x)
            lit += pixel(x, y).lightness() > 128 ? 1 : 0;
    }
    EXPECT_GT(lit, 100) << "the text is drawn";
    EXPECT_LT(lit, 50 * 100 / 2);
}

TEST_F(ZEPLayerViewTest, PaintsOnlyWhenALayerChanged)
{
    ASSERT_TRUE(waitForDisplayFrames(view));
    const quint64 settled = view.frameCount();
    text->setString(QStringLiteral("MMMM"));
    shape->setFillColor(Qt::green);
    gradient->setPosition(gradient->position());
    ASSERT_TRUE(waitForDisplayFrames(view));
    EXPECT_EQ(view.frameCount(), settled) << "nothing changed";

    text->setString(QStringLiteral("WWWW"));
    shape->setOpacity(0.5);
    ASSERT_TRUE(spinMainLoopUntil([&] { return view.frameCount() > settled; }));
    ASSERT_TRUE(waitForDisplayFrames(view));
    EXPECT_EQ(view.frameCount(), settled + 1) << "many changes, one frame";
}

// A layer drawn anew frame after frame paints straight onto the frame; it
// must look as it does from its own image (kept while it fades): same
// place, same font size, inside its bounds.
TEST_F(ZEPLayerViewTest, ALayerPaintedOntoTheFrameLooksAsFromItsImage)
{
    const qreal r = view.devicePixelRatioF();
    const QRect textArea(QPoint(100, 50) * r, QSize(100, 50) * r);
    const auto frame = [&] { return view.grabFramebuffer().copy(textArea.adjusted(-4, -4, 4, 4)); };
    for (int i = 0; i < 3; ++i) {
        text->setNeedsDisplay();
        (void)frame();
    }
    const QImage direct = frame();
    text->setOpacity(0.999);
    const QImage fromImage = frame();
    ASSERT_EQ(direct.size(), fromImage.size());
    int lit = 0;
    int differing = 0;
    for (int y = 0; y < direct.height(); ++y) {
        for (int x = 0; x < direct.width(); ++x) {
            const QColor a = direct.pixelColor(x, y);
            const QColor b = fromImage.pixelColor(x, y);
            lit += a.lightness() > 128 ? 1 : 0;
            differing += std::abs(a.red() - b.red()) > 3 || std::abs(a.green() - b.green()) > 3
                                 || std::abs(a.blue() - b.blue()) > 3
                             ? 1
                             : 0;
        }
    }
    EXPECT_GT(lit, 100) << "the text is drawn";
    EXPECT_EQ(differing, 0);
}

// OpenGL layers draw through the context all views share, over exactly
// what the layers below them painted.
TEST_F(ZEPLayerViewTest, OpenGLBlendsOverTheLayersBelow)
{
    auto blue = std::make_shared<TranslucentBlueGLLayer>();
    blue->setFrame({0, 0, 50, 50});
    view.layer()->insertSublayer(blue, 1); // over the triangle, under the rest
    ASSERT_TRUE(spinMainLoopUntil([&] {
        const QColor c = view.grabFramebuffer().pixelColor(QPoint(5, 95) * view.devicePixelRatioF());
        return c.blue() > 100;
    }));
    const qreal r = view.devicePixelRatioF();
    const QImage image = view.grabFramebuffer();
    const QColor overGreen = image.pixelColor(int(5 * r), int(95 * r));
    EXPECT_NEAR(overGreen.green(), 128, 3) << "half the green below";
    EXPECT_NEAR(overGreen.blue(), 128, 3);
    const QColor overBlack = image.pixelColor(int(45 * r), int(55 * r));
    EXPECT_EQ(overBlack.green(), 0);
    EXPECT_NEAR(overBlack.blue(), 128, 3);
    EXPECT_TRUE(isYellow(image.pixelColor(int(150 * r), int(25 * r)))) << "a second OpenGL layer still draws";
}

// A layer laid out before it ever drew is marked already: asking it to
// draw must still bring a frame.
TEST_F(ZEPLayerViewTest, AFirstDrawingAfterLayoutBringsAFrame)
{
    auto magenta = std::make_shared<MagentaLayer>();
    view.layer()->addSublayer(magenta);
    magenta->setFrame({0, 50, 50, 50});
    ASSERT_TRUE(waitForDisplayFrames(view));
    const quint64 settled = view.frameCount();
    magenta->setNeedsDisplay();
    ASSERT_TRUE(spinMainLoopUntil([&] { return view.frameCount() > settled; }));
    const QColor c = view.grabFramebuffer().pixelColor(QPoint(25, 25) * view.devicePixelRatioF());
    EXPECT_EQ(c, QColor(Qt::magenta));
}

// A layout asked for deep in a still tree, or by a branch added with its
// layout pending, moves what the window shows.
TEST_F(ZEPLayerViewTest, ALayoutDeepInTheTreeReachesTheWindow)
{
    auto outer = std::make_shared<ZEPLayer>();
    outer->setFrame({0, 50, 100, 50});
    auto placing = std::make_shared<PlacingLayer>();
    placing->setFrame({0, 0, 100, 50});
    placing->addSublayer(magentaSquare());
    outer->addSublayer(placing);
    view.layer()->addSublayer(outer);
    const auto magentaAt = [this](int x) {
        const QImage frame = view.grabFramebuffer();
        return frame.pixelColor(QPoint(x, 40) * view.devicePixelRatioF()) == QColor(Qt::magenta);
    };
    ASSERT_TRUE(waitForDisplayFrames(view));
    EXPECT_TRUE(magentaAt(10));

    for (const qreal x : {60.0, 30.0}) {
        placing->x = x;
        placing->setNeedsLayout();
        const quint64 frames = view.frameCount();
        ASSERT_TRUE(spinMainLoopUntil([&] { return view.frameCount() > frames; }));
        EXPECT_TRUE(magentaAt(int(x) + 10)) << x;
        EXPECT_FALSE(magentaAt(int(x) == 60 ? 10 : 70)) << x;
    }

    // A branch laid out before it joins the tree.
    auto added = std::make_shared<PlacingLayer>();
    added->x = 150;
    added->setFrame({0, 0, 200, 50});
    added->addSublayer(magentaSquare());
    outer->setFrame({0, 50, 200, 50});
    outer->addSublayer(added);
    const quint64 frames = view.frameCount();
    ASSERT_TRUE(spinMainLoopUntil([&] { return view.frameCount() > frames; }));
    EXPECT_TRUE(magentaAt(160));
}

TEST_F(ZEPLayerViewTest, DisplayLinkTicksAtTheScreenRateWhileVisible)
{
    ZEPDisplayLink *link = view.displayLink();
    const double rate = ZEPDisplayLink::refreshRate(view.screen());
    int ticks = 0;
    double period = 0;
    link->setCallback([&](double framePeriod) {
        ++ticks;
        period = framePeriod;
    });
    QElapsedTimer elapsed;
    elapsed.start();
    link->start();
    ASSERT_TRUE(spinMainLoopUntil([&] { return ticks >= 10; }));
    link->stop();
    const double seconds = double(elapsed.nsecsElapsed()) / 1e9;
    EXPECT_DOUBLE_EQ(period, 1 / rate);
    // A loaded machine may drop ticks (how many is a benchmark's question);
    // the link never ticks faster than the screen.
    EXPECT_GT(ticks, 0);
    EXPECT_LE(ticks, int(rate * seconds * 1.1) + 1);

    ticks = 0;
    ASSERT_TRUE(waitForDisplayFrames(view));
    EXPECT_EQ(ticks, 0) << "stopped";

    link->start();
    view.hide();
    EXPECT_FALSE(link->isTicking());
    ZEPLayerView shown;
    shown.show();
    ASSERT_TRUE(waitForDisplayFrames(shown));
    EXPECT_EQ(ticks, 0) << "paused while hidden";
    view.show();
    EXPECT_TRUE(link->isTicking());
    EXPECT_TRUE(spinMainLoopUntil([&] { return ticks > 0; })) << "resumed when shown";
    link->stop();
}

// A view inside a window paints its frames straight into the window's own
// pixels, where it sits, with the very pixels a grab (through the canvas)
// gives: text, a translucent OpenGL layer over a gradient and all.
TEST(ZEPLayerViewInWindowTest, PaintsIntoTheWindowsPixelsWhatAGrabShows)
{
    QWidget window;
    window.resize(240, 150);
    auto *view = new ZEPLayerView(&window);
    view->setGeometry(13, 21, 200, 100);
    auto gradient = std::make_shared<ZEPGradientLayer>();
    gradient->setFrame({0, 0, 200, 100});
    gradient->setColors({Qt::red, Qt::green});
    auto text = std::make_shared<ZEPTextLayer>();
    text->setFrame({10, 10, 120, 40});
    text->setString(QStringLiteral("-12.5 dB"));
    text->setFontSize(17);
    auto blue = std::make_shared<TranslucentBlueGLLayer>();
    blue->setFrame({100, 20, 80, 70});
    for (const std::shared_ptr<ZEPLayer> &layer :
         {std::shared_ptr<ZEPLayer>(gradient), std::shared_ptr<ZEPLayer>(text), std::shared_ptr<ZEPLayer>(blue)})
        view->layer()->addSublayer(layer);
    window.show();
    ASSERT_TRUE(waitForDisplayFrames(*view));
    view->repaint();
    ASSERT_TRUE(view->paintedOnWindow()) << "a whole frame of a raster window goes to its pixels";

    QPaintDevice *device = window.backingStore()->paintDevice();
    ASSERT_EQ(device->devType(), QInternal::Image);
    const qreal r = view->devicePixelRatioF();
    const QRect inWindow(QPointF(view->pos() * r).toPoint(), QSizeF(view->size() * r).toSize());
    const QImage shown = static_cast<QImage *>(device)->copy(inWindow).convertToFormat(QImage::Format_RGB32);
    const QImage grabbed = view->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    EXPECT_FALSE(view->paintedOnWindow()) << "a grab paints through the canvas";
    ASSERT_EQ(shown.size(), grabbed.size());
    EXPECT_TRUE(shown == grabbed) << "the same pixels either way";
    EXPECT_NEAR(shown.pixelColor(QPoint(150, 50) * r).blue(), 128, 3) << "the OpenGL layer is in the window";
}

// Every read-back from OpenGL waits for the driver: OpenGL layers one
// after another share one clear and one read-back per frame, and a raster
// layer painted over OpenGL drawing between them gets that drawing first. Layers in a 200 x 100 view, bottom first.
TEST(ZEPLayerViewOpenGLCrossingTest, OpenGLLayersOneAfterAnotherCrossOnceAFrame)
{
    // Marked for drawing as a trace marks itself every frame it moves.
    const auto yellowPlot = [] {
        auto layer = std::make_shared<YellowGLLayer>();
        layer->setFrame({0, 0, 100, 100});
        layer->setNeedsDisplay();
        return std::shared_ptr<ZEPLayer>(layer);
    };
    const auto bluePlot = [] {
        auto layer = std::make_shared<TranslucentBlueGLLayer>();
        layer->setFrame({0, 0, 100, 100});
        layer->setNeedsDisplay();
        return std::shared_ptr<ZEPLayer>(layer);
    };
    const auto magenta = [](QRectF frame) {
        auto layer = std::make_shared<ZEPLayer>();
        layer->setFrame(frame);
        layer->setBackgroundColor(Qt::magenta);
        return layer;
    };
    struct Case
    {
        const char *name;
        std::function<std::vector<std::shared_ptr<ZEPLayer>>()> layers;
        quint64 clears;
        quint64 readBacks;
        QColor atTopLeft; // of the plot, y-down (10, 10)
    };
    const std::vector<Case> cases{
        {"three OpenGL layers over one plot, a raster layer beside them",
         [&] {
             return std::vector{yellowPlot(), magenta({120, 10, 50, 50}), yellowPlot(), bluePlot()};
         },
         1, 1, QColor(128, 128, 128)},
        {"a raster layer over the plot between two OpenGL layers",
         [&] {
             return std::vector{yellowPlot(), magenta({0, 0, 100, 100}), bluePlot()};
         },
         2, 2, QColor(128, 0, 255)},
        {"a raster layer over the plot after the OpenGL layers",
         [&] {
             return std::vector{yellowPlot(), bluePlot(), magenta({0, 50, 100, 50})};
         },
         1, 1, QColor(Qt::magenta)},
        {"no OpenGL layer",
         [&] {
             return std::vector{magenta({0, 0, 100, 100})};
         },
         0, 0, QColor(Qt::magenta)},
    };
    const std::shared_ptr<ZEPLayerGLRenderer> renderer = ZEPLayerGLRenderer::shared();
    ASSERT_TRUE(renderer);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZEPLayerView view;
        view.resize(200, 100);
        for (const auto &layer : c.layers())
            view.layer()->addSublayer(layer);
        view.show();
        ASSERT_TRUE(waitForDisplayFrames(view));
        const quint64 clears = renderer->clearCount();
        const quint64 readBacks = renderer->readBackCount();
        const QImage frame = view.grabFramebuffer(); // one frame
        EXPECT_EQ(renderer->clearCount() - clears, c.clears);
        EXPECT_EQ(renderer->readBackCount() - readBacks, c.readBacks);
        const QColor atTopLeft = frame.pixelColor(QPoint(10, 10) * view.devicePixelRatioF());
        EXPECT_NEAR(atTopLeft.red(), c.atTopLeft.red(), 3);
        EXPECT_NEAR(atTopLeft.green(), c.atTopLeft.green(), 3);
        EXPECT_NEAR(atTopLeft.blue(), c.atTopLeft.blue(), 3);
    }
}

// A layer that only fills its square bounds paints onto every frame in an
// opaque colour, but keeps a translucent one in its image: Qt's raster engine
// hands a translucent fill of many rows to its pooled threads and waits.
// Beside a layer that changes every frame; the pictures are the same.
TEST(ZEPLayerViewBackgroundTest, ATranslucentBackgroundIsPaintedOnceAndComposed)
{
    struct Case
    {
        const char *name;
        QColor background;
        QColor border;
        bool paintsEveryFrame;
    };
    const std::vector<Case> cases{
        {"opaque square background", QColor(30, 60, 90), QColor(Qt::transparent), true},
        {"translucent background", QColor(30, 60, 90, 128), QColor(Qt::white), false},
        {"translucent border", QColor(30, 60, 90), QColor(255, 255, 255, 100), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZEPLayerView view;
        view.resize(200, 160);
        auto panel = std::make_shared<ZEPLayer>();
        panel->setFrame({10, 10, 180, 140});
        panel->setBackgroundColor(c.background);
        panel->setBorderWidth(2);
        panel->setBorderColor(c.border);
        auto moving = std::make_shared<ZEPLayer>();
        moving->setFrame({0, 0, 5, 5});
        moving->setBackgroundColor(Qt::red);
        view.layer()->addSublayer(panel);
        view.layer()->addSublayer(moving);
        view.show();
        ASSERT_TRUE(waitForDisplayFrames(view));
        const QImage first = view.grabFramebuffer();
        const quint64 painted = panel->appearancePaintCount();
        constexpr int frames = 5;
        for (int i = 0; i < frames; ++i) {
            moving->setPosition({2.5 + i % 2, 2.5});
            (void)view.grabFramebuffer();
        }
        EXPECT_EQ(panel->appearancePaintCount() - painted, c.paintsEveryFrame ? quint64(frames) : 0U);
        const QImage last = view.grabFramebuffer();
        const QPoint inside = QPoint(100, 80) * view.devicePixelRatioF();
        const QPoint onBorder = QPoint(11, 80) * view.devicePixelRatioF();
        EXPECT_EQ(last.pixelColor(inside), first.pixelColor(inside));
        EXPECT_EQ(last.pixelColor(onBorder), first.pixelColor(onBorder));
    }
}

// OpenGL layers taller than the bands a frame goes to and from OpenGL in:
// every row of what they blend over comes back in its place.
TEST(ZEPLayerViewInWindowTest, OpenGLBlendsOverEveryRowOfATallLayer)
{
    ZEPLayerView view;
    view.resize(1200, 700);
    auto gradient = std::make_shared<ZEPGradientLayer>();
    gradient->setFrame({0, 0, 1200, 700});
    gradient->setColors({Qt::black, Qt::red});
    auto blue = std::make_shared<TranslucentBlueGLLayer>();
    blue->setFrame({7, 3, 1180, 690});
    view.layer()->addSublayer(gradient);
    view.layer()->addSublayer(blue);
    view.show();
    ASSERT_TRUE(waitForDisplayFrames(view));
    const QImage over = view.grabFramebuffer();
    blue->setHidden(true);
    const QImage below = view.grabFramebuffer();
    ASSERT_EQ(over.size(), below.size());
    const qreal r = view.devicePixelRatioF();
    const QRect blended = QRectF(7 * r, (700 - 3 - 690) * r, 1180 * r, 690 * r).toAlignedRect().adjusted(1, 1, -1, -1);
    int wrong = 0;
    for (int y = blended.top(); y <= blended.bottom(); ++y) {
        const QColor o = over.pixelColor(blended.left() + y % blended.width(), y);
        const QColor b = below.pixelColor(blended.left() + y % blended.width(), y);
        if (std::abs(o.red() - b.red() / 2) > 2 || std::abs(o.blue() - 128) > 2)
            ++wrong;
    }
    EXPECT_EQ(wrong, 0) << "rows blended over another row's pixels";
    EXPECT_EQ(over.pixelColor(QPoint(2, 350) * r), below.pixelColor(QPoint(2, 350) * r)) << "left of the layer";
}

} // namespace

// A view that changes on every display frame counts the frames a busy
// main thread let pass; one that stands still, beside it, misses nothing.
TEST(ZEPLayerViewMissedFramesTest, AChangingViewCountsTheFramesABusyMainThreadLetPass)
{
    ZEPLayerView changing;
    ZEPLayerView still;
    auto dot = std::make_shared<ZEPLayer>();
    dot->setFrame({0, 0, 5, 5});
    dot->setBackgroundColor(Qt::red);
    changing.layer()->addSublayer(dot);
    int ticks = 0;
    changing.displayLink()->setCallback([&](double) {
        ++ticks;
        dot->setPosition({2.5 + ticks % 2, 2.5});
        if (ticks == 5) {
            // Holds the main thread for about nine display frames.
            QElapsedTimer busy;
            busy.start();
            while (busy.elapsed() < 150) {}
        }
    });
    still.displayLink()->setCallback([](double) {});
    for (ZEPLayerView *view : {&changing, &still}) {
        view->resize(100, 60);
        view->show();
    }
    ASSERT_TRUE(waitForDisplayFrames(still)); // both shown and painted
    const quint64 changingBefore = changing.lateFrameCount();
    const quint64 stillBefore = still.lateFrameCount();
    changing.displayLink()->start();
    still.displayLink()->start();
    ASSERT_TRUE(spinMainLoopUntil([&] { return ticks >= 10; }));
    EXPECT_GE(changing.lateFrameCount() - changingBefore, 3u);
    EXPECT_EQ(still.lateFrameCount() - stillBefore, 0u);
}
