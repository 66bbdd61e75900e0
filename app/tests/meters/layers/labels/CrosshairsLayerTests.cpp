/*
 * Sends hand-made mouse and key events to a crosshairs layer, first alone in a small view and then
 * inside real meter windows, and checks the tracked point, the readouts shown and the pixels
 * drawn. The echo delegate turns positions into text, so the labels tell which coordinates reached
 * a readout. A press starts tracking, drags and modifier changes then steer it, and a release
 * hides lines and readouts again. The tip size is kept in user defaults that outlive a single
 * test, so the fixture removes it afterwards.
 */
#include "support/LayerTestSupport.h"

#include "foundation/observation/ZEPUserDefaults.h"
#include "meters/layers/labels/CrosshairsLayer.h"
#include "meters/layers/labels/CrosshairsLayerDelegate.h"
#include "meters/layers/labels/CrosshairsPopoverViewController.h"
#include "meters/window/MeterViewController.h"
#include "meters/window/MeterWindow.h"
#include "support/NewMeterWindowFixture.h"
#include "ui/layers/ZEPLayerView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Readouts that show the positions they were asked for.
class EchoDelegate : public CrosshairsLayerDelegate
{
public:
    QString stringForXUnits() const override { return QStringLiteral("s"); }
    QString stringForYUnits() const override { return QStringLiteral("dB"); }
    QString stringForXPosition(double x) const override { return QStringLiteral("x%1").arg(x); }
    QString stringForYPosition(double y) const override { return QStringLiteral("y%1").arg(y); }
    QString stringForDeltaX1Position(double x1, double x2) const override
    {
        // The sign gives away the argument order: current position first, base second. A drag from
        // x 50 to x 200 reads dx150, and swapped arguments would read dx-150.
        return QStringLiteral("dx%1").arg(x1 - x2);
    }
    QString stringForDeltaY1Position(double y1, double y2) const override
    {
        return QStringLiteral("dy%1").arg(y1 - y2);
    }
};

// Crosshairs over the whole of a 200 x 100 view.
class CrosshairsLayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.resize(200, 100);
        view.layer()->setFrame({0, 0, 200, 100});
        // The layer covers the view exactly, so x is the same in both and only y is flipped:
        // widget y 30 is layer y 100 - 30 = 70.
        layer->setFrame({0, 0, 200, 100});
        layer->setView(&view);
        layer->setCrosshairsDelegate(&delegate);
        view.layer()->addSublayer(layer);
    }
    // A tip size left behind would decide which readout later tests get.
    void TearDown() override { ZEPUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("tipSize")); }

    // A mouse event at a widget point (y-down).
    static QMouseEvent mouse(QEvent::Type type, QPointF at, Qt::KeyboardModifiers modifiers = {})
    {
        // The point serves as both local and global position, and the left button is reported as
        // held for every event type, the release included.
        return QMouseEvent(type, at, at, Qt::LeftButton, Qt::LeftButton, modifiers);
    }
    static QString texts(const CrosshairsPopoverViewController *popover)
    {
        // Value and unit of the first line, then of the second, as in "x50 s y70 dB".
        return QStringList{popover->line1ValueLabel()->text(), popover->line1UnitLabel()->text(),
                           popover->line2ValueLabel()->text(), popover->line2UnitLabel()->text()}
            .join(' ');
    }

    ZEPLayerView view;
    EchoDelegate delegate;
    std::shared_ptr<CrosshairsLayer> layer = std::make_shared<CrosshairsLayer>();
};

} // namespace

TEST(CrosshairsLayerGeometry, LinesFallOnPixelCentresAndStayInside)
{
    const QRectF bounds(0, 0, 200, 100);
    // Points are truncated to whole numbers, not to the pixel grid: at width 0.5, 10.7 becomes 10
    // + 0.25 = 10.25, not 10.5 + 0.25. At the far edge one line width comes off first: 200 - 0.5 +
    // 0.25 = 199.75.
    struct Case
    {
        QPointF point;
        float lineWidth;
        qreal x, y;
        const char *why;
    } cases[] = {{{10.7, 20.2}, 1, 10.5, 20.5, "truncated plus half a pixel"},
                 {{10.7, 20.2}, 0.5f, 10.25, 20.25, "at contents scale 2 a pixel is half a point"},
                 {{200, 100}, 1, 199.5, 99.5, "the far edges move in by one pixel"},
                 {{200, 100}, 0.5f, 199.75, 99.75, "by one pixel of the scale"},
                 {{0, 0}, 1, 0.5, 0.5, "the near edges stay"}};
    for (const Case &c : cases) {
        const auto lines = CrosshairsLayer::linesThrough(c.point, bounds, c.lineWidth);
        // The expected values are all multiples of a quarter, which binary floating point holds
        // exactly, so plain equality is enough.
        EXPECT_EQ(lines.vertical.x1(), c.x) << c.why;
        EXPECT_EQ(lines.vertical.x2(), c.x) << c.why;
        EXPECT_EQ(lines.horizontal.y1(), c.y) << c.why;
        // Both ends are shifted by half a line width, so at width 1 the line runs from 0.5 to
        // 200.5 and keeps its length of 200.
        EXPECT_EQ(lines.horizontal.p1().x(), c.lineWidth / 2) << "lines span the bounds";
        EXPECT_EQ(lines.horizontal.p2().x(), 200 + c.lineWidth / 2);
        EXPECT_EQ(lines.vertical.p2().y(), 100 + c.lineWidth / 2);
    }
}

TEST_F(CrosshairsLayerTest, PressDragWithOptionAndRelease)
{
    EXPECT_TRUE(layer->isHidden()) << "idle";
    EXPECT_EQ(layer->crosshairsDelegate(), &delegate);
    layer->mouseDown(mouse(QEvent::MouseButtonPress, {50, 30}));
    EXPECT_FALSE(layer->isHidden());
    EXPECT_EQ(layer->currentPoint(), QPointF(50, 70)) << "y-up layer coordinates";
    // This pointer is used until after the release, which relies on mouseUp hiding the readout and
    // not destroying it.
    auto *current = layer->currentPointPopover();
    ASSERT_TRUE(current);
    EXPECT_TRUE(current->isVisible());
    EXPECT_TRUE(current->windowFlags() & Qt::ToolTip);
    // Key events go to the window that has the focus, so a readout that took it would draw off the
    // modifier changes the crosshairs follow.
    EXPECT_TRUE(current->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_EQ(texts(current), QStringLiteral("x50 s y70 dB"));

    layer->mouseDragged(mouse(QEvent::MouseMove, {50, 30}, Qt::AltModifier));
    EXPECT_FALSE(layer->showDelta()) << "no delta before the pointer moved";

    // When Alt is looked at here the point is still the pressed one, (50, 70), so there is nothing
    // to measure. The next drag starts from (60, 60) and turns the delta on.
    layer->mouseDragged(mouse(QEvent::MouseMove, {60, 40}, Qt::AltModifier));
    EXPECT_FALSE(layer->showDelta()) << "the option state is taken before the point moves";
    // Widget (250, -20) is layer (250, 120), past both far edges. After clamping, the delta is 200
    // - 50 = 150 by 100 - 70 = 30, counted from the clamped point and not from the pointer.
    layer->mouseDragged(mouse(QEvent::MouseMove, {250, -20}, Qt::AltModifier));
    EXPECT_TRUE(layer->showDelta());
    EXPECT_EQ(layer->currentPoint(), QPointF(200, 100)) << "clamped to the layer";
    EXPECT_EQ(layer->basePoint(), QPointF(50, 70)) << "the point the delta counts from";
    EXPECT_EQ(texts(current), QStringLiteral("dx150 s dy30 dB"));
    ASSERT_TRUE(layer->basePointPopover());
    EXPECT_TRUE(layer->basePointPopover()->isVisible());
    EXPECT_EQ(texts(layer->basePointPopover()), QStringLiteral("x50 s y70 dB"));

    // No mouse event follows the key release, so this call has to rewrite the current readout and
    // hide the base one by itself.
    layer->flagsChanged(QKeyEvent(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier));
    EXPECT_FALSE(layer->showDelta());
    EXPECT_FALSE(layer->basePointPopover()->isVisible());
    EXPECT_EQ(texts(current), QStringLiteral("x200 s y100 dB")) << "back to absolute readouts";

    layer->mouseUp(mouse(QEvent::MouseButtonRelease, {250, -20}));
    EXPECT_TRUE(layer->isHidden());
    EXPECT_FALSE(current->isVisible());
    layer->flagsChanged(QKeyEvent(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier));
    EXPECT_FALSE(layer->showDelta()) << "modifier changes are ignored while idle";
}

TEST_F(CrosshairsLayerTest, ATipSizeChangeRebuildsTheReadouts)
{
    // No tip size has been set in this test yet, and the readout expected then is the medium one.
    layer->mouseDown(mouse(QEvent::MouseButtonPress, {10, 10}));
    EXPECT_EQ(layer->currentPointPopover()->nibName(), QStringLiteral("CrosshairsPopoverViewController-medium"));
    layer->mouseUp(mouse(QEvent::MouseButtonRelease, {10, 10}));

    EXPECT_TRUE(ZEPUserDefaults::standardUserDefaults().setObject(QStringLiteral("large"), QStringLiteral("tipSize")));
    EXPECT_FALSE(layer->currentPointPopover()) << "released at once";
    layer->mouseDown(mouse(QEvent::MouseButtonPress, {10, 10}));
    EXPECT_EQ(layer->currentPointPopover()->nibName(), QStringLiteral("CrosshairsPopoverViewController-large"));
    // Only the number is kept, because the next size change releases this readout. For the same
    // reason the popover is fetched again after each press.
    const qreal large = layer->currentPointPopover()->font().pointSizeF();
    layer->mouseUp(mouse(QEvent::MouseButtonRelease, {10, 10}));

    // The size selects a nib by name, so a value that is no known size has to fall back and not
    // become part of that name.
    EXPECT_TRUE(
        ZEPUserDefaults::standardUserDefaults().setObject(QStringLiteral("../../x"), QStringLiteral("tipSize")));
    layer->mouseDown(mouse(QEvent::MouseButtonPress, {10, 10}));
    EXPECT_EQ(CrosshairsPopoverViewController::tipSizeForNibName(layer->currentPointPopover()->nibName()),
              QStringLiteral("medium"))
        << "an unknown size builds the medium readout";
    EXPECT_LT(layer->currentPointPopover()->font().pointSizeF(), large);
    layer->mouseUp(mouse(QEvent::MouseButtonRelease, {10, 10}));
}

TEST_F(CrosshairsLayerTest, AnEdgeCrosshairIsDrawnOnePixelInside)
{
    view.show();
    // Waiting for a first frame makes sure the view is drawing before its frames are counted.
    ASSERT_TRUE(spinMainLoopUntil([this] { return view.frameCount() > 0; }));
    layer->mouseDown(mouse(QEvent::MouseButtonPress, {50, 50}));
    layer->mouseDragged(mouse(QEvent::MouseMove, {400, -50}));
    ASSERT_EQ(layer->currentPoint(), QPointF(200, 100));
    // The count is taken after the drag, so the frame waited for already has the clamped lines and
    // the grabbed image cannot be an older one.
    const quint64 frames = view.frameCount();
    ASSERT_TRUE(spinMainLoopUntil([&] { return view.frameCount() > frames; }));
    const QImage image = view.grabFramebuffer();
    const qreal ratio = view.devicePixelRatioF();
    // Takes view points, y-down, and scales them because the grabbed image is measured in device
    // pixels.
    auto pixel = [&](int x, int y) { return image.pixelColor(int(x * ratio), int(y * ratio)); };
    // Limits instead of one exact colour leave room for some blending at the line.
    auto isCyan = [](QColor c) { return c.green() > 200 && c.blue() > 200 && c.red() < 120; };
    EXPECT_TRUE(isCyan(pixel(199, 50))) << "the vertical line in the last column";
    // The layer's y 100 is the top of the view, which is row 0 of the image.
    EXPECT_TRUE(isCyan(pixel(100, 0))) << "the horizontal line in the top row";
    // The centre lies on neither line, so cyan here would mean that more than the lines was
    // painted.
    EXPECT_FALSE(isCyan(pixel(100, 50)));
    layer->mouseUp(mouse(QEvent::MouseButtonRelease, {400, -50}));
}

namespace {

using CrosshairsInMeterWindows = NewMeterWindowFixture;

// Every crosshairs layer under a layer, depth first.
void collectCrosshairs(const ZEPLayer &layer, std::vector<const CrosshairsLayer *> &found)
{
    // A match does not end the walk: its own sublayers are searched as well, so the count of one
    // expected below covers the whole tree.
    if (const auto *crosshairs = dynamic_cast<const CrosshairsLayer *>(&layer))
        found.push_back(crosshairs);
    for (const auto &sublayer : layer.sublayers())
        collectCrosshairs(*sublayer, found);
}

bool anyReadoutShown()
{
    // Readouts are windows of their own and not children of the meter's view, so the application's
    // list is searched. It covers the readouts of every open meter.
    for (QWidget *window : QApplication::topLevelWidgets())
        if (dynamic_cast<CrosshairsPopoverViewController *>(window) && window->isVisible())
            return true;
    return false;
}

} // namespace

// A right click opens the window's menu and never the crosshairs, so once
// the menu is dismissed and the pointer has left nothing stays behind; the
// left button still tracks.
TEST_F(CrosshairsInMeterWindows, AMenuFromARightClickLeavesNoCrosshairsBehind)
{
    for (const QString meterClass : {"SpectrographMeter", "CoherenceMeter", "CorrelationMeter"}) {
        const std::string why = meterClass.toStdString();
        QAction *item = menuItem(QStringLiteral("createMeter:"), meterClass);
        ASSERT_NE(item, nullptr) << why;
        item->trigger();
        // The loop closes no window, so meters pile up and the one just created is the last.
        auto *companions = dynamic_cast<MeterWindowCompanions *>(delegate->meters().back()->companions());
        auto *view = dynamic_cast<ZEPLayerView *>(companions->viewController()->view());
        ASSERT_NE(view, nullptr) << why;
        ASSERT_TRUE(spinMainLoopUntil([view] { return view->isVisible() && view->frameCount() > 0; })) << why;
        std::vector<const CrosshairsLayer *> crosshairs;
        collectCrosshairs(*view->layer(), crosshairs);
        ASSERT_EQ(crosshairs.size(), 1U) << why;
        const QPoint centre = view->rect().center();

        QTest::mousePress(view, Qt::RightButton, {}, centre);
        // QTest delivers only the press to the widget. The menu request that a windowing system
        // would add is sent by hand.
        QContextMenuEvent request(QContextMenuEvent::Mouse, centre, view->mapToGlobal(centre));
        QCoreApplication::sendEvent(view, &request);
        QMenu *menu = ZEPApplication::sharedApplication()->mainMenu();
        ASSERT_TRUE(spinMainLoopUntil([menu] { return menu->isVisible(); })) << why;
        // The release goes to the menu (which ignores a release whose press
        // it did not see), so no button stays down for later tests.
        QTest::mouseRelease(menu, Qt::RightButton, {}, menu->mapFromGlobal(view->mapToGlobal(centre)));
        menu->hide(); // dismissed
        // The real pointer takes no part in this, so the view is told of the leave directly.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(view, &leave);
        EXPECT_TRUE(crosshairs[0]->isHidden()) << why;
        EXPECT_FALSE(anyReadoutShown()) << why;

        // The same layer must still react to the left button; otherwise the checks above would
        // also pass for crosshairs that never show at all.
        QTest::mousePress(view, Qt::LeftButton, {}, centre);
        EXPECT_FALSE(crosshairs[0]->isHidden()) << why;
        EXPECT_TRUE(anyReadoutShown()) << why;
        QTest::mouseRelease(view, Qt::LeftButton, {}, centre);
        EXPECT_TRUE(crosshairs[0]->isHidden()) << why;
        EXPECT_FALSE(anyReadoutShown()) << why;
    }
}
