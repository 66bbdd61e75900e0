/*
 * Exercises the window side of a meter: its companions (window, title bar, view controller,
 * settings popover), their geometry, drawing, buttons and teardown, and the loading and saving of
 * settings. Small test classes registered by name take the place of a real family and record the
 * calls they get. Meters live in a list shared through MeterList, and since that list owns them,
 * dropping a meter from it is what ends its window. Window deletion and removal after a close are
 * deferred, so tests spin the event loop or flush deferred deletes before checking. The last tests
 * use the application's registered kinds, its main menu and the real screen.
 */
#include "devices/ZEPAudioHardware.h"
#include "devices/ZEPVirtualAudioBackend.h"
#include "meters/model/Meter.h"
#include "meters/model/MeterList.h"
#include "meters/window/MeterPopoverController.h"
#include "meters/window/MeterViewController.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowCompanions.h"
#include "meters/window/MeterWindowContentView.h"
#include "meters/window/MeterWindowController.h"
#include "meters/window/MeterWindowTitlebar.h"
#include "meters/window/MeterWindowTitlebarButton.h"
#include "meters/window/WindowButtonsView.h"

#include "support/DisplayFrames.h"
#include "support/EventLoopWait.h"
#include "support/HostileFiles.h"
#include "support/NewMeterWindowFixture.h"

#include "foundation/data/ZEPDictionaryExtension.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "foundation/system/ZEPRegularFile.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "ui/controls/ZEPPopover.h"
#include "ui/layers/ZEPDisplayLink.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

// Counts clear() calls, so a test can tell whose traces a clear command reached.
class WindowTestMeterTrace : public MeterTrace
{
    METER_TRACE_CLASS(WindowTestMeterTrace)

public:
    void clear() override { ++clears; }
    int clears = 0;
};

class WindowTestMeter : public Meter
{
    METER_CLASS(WindowTestMeter)
};

// A family without a window controller.
class WindowlessTestMeter : public Meter
{
    METER_CLASS(WindowlessTestMeter)
};

// Found through its name: the meter's class name with "WindowController" added. The view and
// popover controllers below follow the same pattern.
class WindowTestMeterWindowController : public MeterWindowController
{
    METER_WINDOW_CONTROLLER_CLASS(WindowTestMeterWindowController)
};

// Records what the display loop asks of it.
class WindowTestMeterViewController : public MeterViewController
{
    METER_VIEW_CONTROLLER_CLASS(WindowTestMeterViewController)

public:
    // Counted per object, since the test reads it while the controller is alive.
    void createLayers() override { ++layersCreated; }
    void destroyLayers() override
    {
        // Recorded in static members because the controller is gone by the time the test can look.
        ++layersDestroyed;
        stillHadMeter = meter() != nullptr;
        // The class the meter answers as: the base's name once the derived
        // meter's destructor has run.
        meterClassAtTeardown = meter() ? meter()->className() : QString();
    }
    void updateWithDuration(double duration) override { durations.push_back(duration); }
    void updateContentsScale() override { ++contentsScaleUpdates; }

    int layersCreated = 0;
    // Shared by all controllers of this class and raised by every test that destroys a meter, so a
    // test must reset it before counting.
    static inline int layersDestroyed = 0;
    static inline bool stillHadMeter = false;
    static inline QString meterClassAtTeardown;
    int contentsScaleUpdates = 0;
    // One entry for each display update, in seconds.
    std::vector<double> durations;
};

class WindowTestMeterPopoverController : public MeterPopoverController
{
    METER_POPOVER_CONTROLLER_CLASS(WindowTestMeterPopoverController)
};

// Registration makes the classes reachable by name; the windowless meter is registered without a
// window controller on purpose, to provoke the error for that case.
REGISTER_METER(WindowTestMeter)
REGISTER_METER(WindowlessTestMeter)
REGISTER_METER_TRACE(WindowTestMeterTrace)
REGISTER_METER_WINDOW_CONTROLLER(WindowTestMeterWindowController)
REGISTER_METER_VIEW_CONTROLLER(WindowTestMeterViewController)
REGISTER_METER_POPOVER_CONTROLLER(WindowTestMeterPopoverController)

// The application's meter list, as a plain vector.
class TestMeterList : public MeterList
{
public:
    quint64 countOfMeters() const override { return meters.size(); }
    qint64 indexOfObjectInMeters(const Meter *meter) const override
    {
        // A linear search by address; -1 tells that the meter is not in the list.
        for (std::size_t i = 0; i < meters.size(); ++i)
            if (meters[i].get() == meter)
                return qint64(i);
        return -1;
    }
    void insertObject(const std::shared_ptr<Meter> &meter, quint64 index) override
    {
        // The index must lie between 0 and the current count; the count itself appends.
        meters.insert(meters.begin() + qsizetype(index), meter);
    }
    void removeObjectFromMetersAtIndex(quint64 index) override { meters.erase(meters.begin() + qsizetype(index)); }

    // Owns the meters: a test that wants one destroyed has to drop it here as well as in its own
    // variable.
    std::vector<std::shared_ptr<Meter>> meters;
};

// Carries out every pending deleteLater() at once. Such deletions otherwise wait for the event
// loop, and a check that a window is gone would come too early.
void deleteLaterObjects()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Delivers the event synchronously, so its effect can be checked on the next line. The point is in
// the widget's own coordinates and may lie outside it, which is how a drag off a button is played.
void sendMouse(QWidget *widget, QEvent::Type type, QPoint point)
{
    // On a release the left button is no longer among those held; on a press or a move it is.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, point, widget->mapToGlobal(point), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Meters made in these tests get windows, and live in a list of their own.
class MeterWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before the first meter is made, as the companions are what give a meter its
        // window.
        MeterWindowCompanions::install();
        MeterList::setShared(&list);
    }
    void TearDown() override
    {
        // The panel runner and the resource root are static, so a test's settings would otherwise
        // carry over into the next one.
        MeterPopoverController::setPanelRunner(nullptr);
        MeterPopoverController::setResourceRoot(QStringLiteral(":/app"));
        // Destroying the meters queues their windows for deletion, so this has to come before
        // deleteLaterObjects(), and before the list and the factory are taken away.
        list.meters.clear();
        MeterList::setShared(nullptr);
        MeterCompanions::setFactory(nullptr);
        deleteLaterObjects();
        // Errors presented to the user wait as queued calls to the
        // application; their modal alerts would stop later tests.
        QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    }

    // The meter is held twice afterwards, by the list and by the caller; both must let go before
    // it is destroyed.
    std::shared_ptr<Meter> makeMeter()
    {
        ZEPErrorRef error;
        auto meter = Meter::meterWithClassName(QStringLiteral("WindowTestMeter"), &error);
        EXPECT_TRUE(meter) << (error ? error->description().toStdString() : std::string());
        list.meters.push_back(meter);
        return meter;
    }
    // The cast is dereferenced unchecked, so this and the helpers below hold only for meters that
    // have a window. The references they return last no longer than the meter.
    static MeterWindowCompanions &companions(const std::shared_ptr<Meter> &meter)
    {
        return *dynamic_cast<MeterWindowCompanions *>(meter->companions());
    }
    static MeterWindow &window(const std::shared_ptr<Meter> &meter) { return *companions(meter).window(); }
    static WindowTestMeterViewController &viewController(const std::shared_ptr<Meter> &meter)
    {
        return *dynamic_cast<WindowTestMeterViewController *>(companions(meter).viewController());
    }
    static MeterWindowTitlebar &titlebar(const std::shared_ptr<Meter> &meter) { return *window(meter).titlebar(); }

    TestMeterList list;
};

TEST_F(MeterWindowTest, MeterGetsItsCompanionsByClassName)
{
    auto meter = makeMeter();
    ASSERT_TRUE(meter);
    EXPECT_EQ(companions(meter).windowController()->className(), QStringLiteral("WindowTestMeterWindowController"));
    EXPECT_EQ(viewController(meter).layersCreated, 1) << "createLayers once, right after setView";
    EXPECT_EQ(viewController(meter).view(), window(meter).contentView());
    EXPECT_EQ(window(meter).size(), QSize(480, 160 + MeterWindow::titleBarHeight)) << "the default content size";
    EXPECT_EQ(titlebar(meter).titleLabel()->text(), meter->name());
    EXPECT_EQ(window(meter).windowTitle(), meter->name()) << "the window manager and the Windows menu list it";
    EXPECT_TRUE(window(meter).representedURL().isEmpty()) << "a meter window stands for no document";
    EXPECT_TRUE(window(meter).windowFilePath().isEmpty());
    EXPECT_EQ(window(meter).contextMenuPolicy(), Qt::CustomContextMenu) << "the main menu on a right click";

    // A kind that is registered but has no window controller yields null together with an error
    // code, not a meter without a window.
    ZEPErrorRef error;
    EXPECT_FALSE(Meter::meterWithClassName(QStringLiteral("WindowlessTestMeter"), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), MeterError::NoWindowController) << "a family without a window controller cannot be made";

    // The meter's destruction tears the window side down: layers first,
    // while the controller still has its meter; the window once back in
    // the event loop.
    QPointer<MeterViewController> controller(&viewController(meter));
    // A QPointer turns null when its object is deleted, which makes the moment of deletion
    // visible: the controller goes with the meter, the window only with the deferred deletes.
    QPointer<MeterWindow> gone(&window(meter));
    WindowTestMeterViewController::layersDestroyed = 0;
    list.meters.clear();
    meter.reset();
    EXPECT_EQ(WindowTestMeterViewController::layersDestroyed, 1);
    EXPECT_TRUE(WindowTestMeterViewController::stillHadMeter);
    EXPECT_EQ(WindowTestMeterViewController::meterClassAtTeardown, QStringLiteral("WindowTestMeter"))
        << "the companions go while the derived meter is whole";
    EXPECT_FALSE(controller);
    deleteLaterObjects();
    EXPECT_FALSE(gone);

    // The same for a meter made by its type.
    WindowTestMeterViewController::meterClassAtTeardown.clear();
    // The temporary pointer dies at the end of this statement, so the teardown has already run
    // when the next line reads the recorded name.
    EXPECT_TRUE(Meter::make<WindowTestMeter>());
    EXPECT_EQ(WindowTestMeterViewController::meterClassAtTeardown, QStringLiteral("WindowTestMeter"));
    deleteLaterObjects();
}

TEST_F(MeterWindowTest, DisplayLinkDrivesUpdatesWithTheScreensFramePeriod)
{
    auto meter = makeMeter();
    window(meter).show();
    auto &controller = viewController(meter);
    // Five updates are awaited so that the check below covers several frames, not just the first.
    ASSERT_TRUE(spinMainLoopUntil([&] { return controller.durations.size() >= 5; }));
    // The period is the inverse of the refresh rate: 60 Hz gives 1/60 s, about 16.7 ms.
    const double period = 1 / ZEPDisplayLink::refreshRate(window(meter).windowHandle()->screen());
    for (double duration : controller.durations)
        EXPECT_DOUBLE_EQ(duration, period) << "the nominal frame period, however late the frame";

    // A screen change reaches the family once.
    QWindow *handle = window(meter).windowHandle();
    // The signal is emitted by hand with the same screen, which stands for a move to another one
    // without needing a second display.
    emit handle->screenChanged(handle->screen());
    EXPECT_EQ(controller.contentsScaleUpdates, 1);

    // A second view replaces the first: only its link runs.
    MeterWindowContentView other;
    other.show();
    // The new view is already shown, so its link can start at once.
    controller.setView(&other);
    EXPECT_FALSE(window(meter).contentView()->displayLink()->isRunning());
    EXPECT_TRUE(other.displayLink()->isRunning());
    emit handle->screenChanged(handle->screen());
    EXPECT_EQ(controller.contentsScaleUpdates, 1) << "the old window's screen no longer matters";

    // Without a view no update arrives any more.
    controller.setView(nullptr);
    EXPECT_FALSE(other.displayLink()->isRunning());
    // The count is taken after the view was removed; waiting for further frames gives a stray
    // update time to arrive and be noticed.
    const std::size_t count = controller.durations.size();
    ASSERT_TRUE(waitForDisplayFrames(other));
    EXPECT_EQ(controller.durations.size(), count);
}

TEST_F(MeterWindowTest, HidingTheTitleBarKeepsTheBottomEdge)
{
    auto meter = makeMeter();
    MeterWindow &w = window(meter);
    // 182 is 160 of content plus a title bar of 22.
    w.resize(480, 182);
    w.show();
    ASSERT_TRUE(spinMainLoopUntil([&] { return w.isVisible(); }));
    // Read only once the window is visible, because showing it may still change its place.
    const QRect before = w.geometry();

    w.setTitleBarHidden(true);
    // The content keeps its 160 and the window loses 22 at the top, so the bottom edge stays where
    // it was and the top moves down.
    EXPECT_EQ(w.geometry().height(), 182 - MeterWindow::titleBarHeight);
    EXPECT_EQ(w.geometry().bottom(), before.bottom());
    EXPECT_EQ(w.geometry().left(), before.left());
    EXPECT_EQ(w.contentView()->geometry(), QRect(0, 0, 480, 182 - MeterWindow::titleBarHeight));
    EXPECT_TRUE(titlebar(meter).isHidden());
    EXPECT_TRUE(meter->properties().value("isTitleBarHidden").toBool());

    // A second call with the same flag must not take the height of the title bar off again.
    w.setTitleBarHidden(true);
    EXPECT_EQ(w.geometry().height(), 182 - MeterWindow::titleBarHeight) << "setting the same flag changes nothing";

    w.setTitleBarHidden(false);
    // Showing the bar again gives the 22 back at the top, so the round trip ends at exactly the
    // starting frame.
    EXPECT_EQ(w.geometry(), before);
    EXPECT_EQ(w.contentView()->geometry(), QRect(0, MeterWindow::titleBarHeight, 480, 160));

    // A hidden window only stores the flag.
    w.hide();
    // The title bar is hidden here too, but the frame stays as it was: the size is adjusted only
    // for a visible window.
    w.setTitleBarHidden(true);
    EXPECT_EQ(w.geometry(), before);
    EXPECT_TRUE(titlebar(meter).isHidden());
}

TEST(MeterWindow, MinimumSizeFollowsTheAspectRatio)
{
    // The width floor is 160 and a valid ratio decides the height: 160 * 132 / 320 = 66, and 160
    // for a square. Without a usable ratio the height floor is 46; a zero height counts as no
    // ratio, which also avoids a division by zero.
    const struct
    {
        const char *why;
        QSizeF ratio;
        QSize minimum;
    } cases[] = {
        {"no aspect ratio", QSizeF(), QSize(160, 46)},
        {"320:132", QSizeF(320, 132), QSize(160, 66)},
        {"square", QSizeF(1, 1), QSize(160, 160)},
        {"a zero height is none", QSizeF(1, 0), QSize(160, 46)},
    };
    for (const auto &c : cases) {
        MeterWindow window;
        window.setContentAspectRatio(c.ratio);
        EXPECT_EQ(window.minimumSize(), c.minimum) << c.why;
    }
    MeterWindow window;
    window.setContentAspectRatio(QSizeF(2, 1));
    // At 2:1 a width of 400 gives 200 of content, to which the title bar is added; the requested
    // height of 50 plays no part.
    EXPECT_EQ(window.constrainedSize(QSize(400, 50)), QSize(400, 200 + MeterWindow::titleBarHeight))
        << "the width decides the content's height";
    // The width is first raised to 160, and the height then follows from it.
    EXPECT_EQ(window.constrainedSize(QSize(10, 10)), QSize(160, 80 + MeterWindow::titleBarHeight));
}

TEST(MeterWindow, StoredFramesAreClampedToTheScreen)
{
    const QRect available(0, 0, 1000, 800);
    const QSize minimum(160, 46);
    // The size is limited first, between the minimum and the screen, and the position after it. A
    // frame at x 5000 and 300 wide ends at 1000 - 300 = 700; one too big for the screen first
    // shrinks to it and can then only sit at 0, 0.
    const struct
    {
        const char *why;
        QRect frame;
        QRect expected;
    } cases[] = {
        {"inside stays", QRect(100, 100, 300, 200), QRect(100, 100, 300, 200)},
        {"off to the right comes back", QRect(5000, 100, 300, 200), QRect(700, 100, 300, 200)},
        {"above the top comes down", QRect(10, -500, 300, 200), QRect(10, 0, 300, 200)},
        {"too small grows to the minimum", QRect(10, 10, 1, 1), QRect(10, 10, 160, 46)},
        {"too big shrinks to the screen", QRect(10, 10, 90000, 90000), QRect(0, 0, 1000, 800)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MeterWindow::clampedFrame(c.frame, minimum, available), c.expected) << c.why;

    // Stored frames count y up from the primary screen's bottom edge.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect qtRect(20, 30, 300, 200);
    const QRectF stored = MeterWindow::screenRectFromQtRect(qtRect);
    // The lower edge in Qt's terms is 30 + 200 = 230 down from the top, so the stored y is the
    // screen height less 230, for example 850 on a screen 1080 high.
    EXPECT_EQ(stored, QRectF(20, screen.height() - 230, 300, 200));
    EXPECT_EQ(MeterWindow::qtRectFromScreenRect(stored), qtRect);
    // A NaN or an enormous coordinate must give an empty rectangle, as converting such values to
    // int has no defined result in C++.
    EXPECT_EQ(MeterWindow::qtRectFromScreenRect(QRectF(qQNaN(), 1e300, -5, 10)).width(), 0) << "no NaN geometry";
}

TEST_F(MeterWindowTest, RestoredFrameLandsOnTheScreen)
{
    auto meter = makeMeter();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The frame is stored as text, origin then size. Since y counts up, 90000 lies far above the
    // screen and -90000 far to its left; the size is within limits and is kept.
    ASSERT_TRUE(meter->setProperties({{"class", "WindowTestMeter"}, {"frame", "{{-90000, 90000}, {300, 150}}"}}));
    EXPECT_TRUE(available.contains(window(meter).geometry())) << "a frame from a bigger desktop comes back";
    EXPECT_EQ(window(meter).size(), QSize(300, 150));
}

TEST_F(MeterWindowTest, PauseButtonSwapsWithResumeAndRetitlesTheMenu)
{
    auto meter = makeMeter();
    window(meter).show();
    MeterWindowTitlebar &bar = titlebar(meter);
    EXPECT_FALSE(bar.pauseButton()->isHidden());
    EXPECT_TRUE(bar.unpauseButton()->isHidden());

    // The button acts on the release, so both events are needed.
    sendMouse(bar.pauseButton(), QEvent::MouseButtonPress, {5, 5});
    sendMouse(bar.pauseButton(), QEvent::MouseButtonRelease, {5, 5});
    EXPECT_FALSE(meter->isRunning());
    EXPECT_TRUE(bar.pauseButton()->isHidden());
    EXPECT_FALSE(bar.unpauseButton()->isHidden());

    // The controller picks the title by the item's object name, so a bare QAction with that name
    // is enough; no real menu is involved.
    QAction item;
    item.setObjectName(QStringLiteral("togglePause"));
    EXPECT_TRUE(companions(meter).windowController()->validateMenuItem(&item));
    // The title names what the item would do next: resume while the meter is paused, hide while
    // the title bar is shown.
    EXPECT_EQ(item.text(), QStringLiteral("Resume Meter"));
    item.setObjectName(QStringLiteral("toggleTitleBar"));
    companions(meter).windowController()->validateMenuItem(&item);
    EXPECT_EQ(item.text(), QStringLiteral("Hide Title Bar"));

    meter->setName(QStringLiteral("Renamed"));
    EXPECT_EQ(bar.titleLabel()->text(), QStringLiteral("Renamed"));
}

// Every button of the title bar says what it does when the mouse rests
// on it, in any meter window, active or not.
TEST_F(MeterWindowTest, TitlebarButtonsSayWhatTheyDo)
{
    auto meter = makeMeter();
    window(meter).show();
    // Tool tips need a window that is really on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window(meter)));
    MeterWindowTitlebar &bar = titlebar(meter);
    WindowButtonsView *group = bar.windowButtons();
    // The pause and resume buttons take each other's place, so each row also says in which running
    // state its button is visible.
    const struct
    {
        const char *why;
        QWidget *button;
        bool paused;
        const char *tip;
    } cases[] = {
        {"settings", bar.popoverButton(), false, "Settings"},
        {"pause", bar.pauseButton(), false, "Pause Meter"},
        {"resume, shown while paused", bar.unpauseButton(), true, "Resume Meter"},
        {"clear", bar.clearButton(), false, "Clear Meter Readings"},
        {"close", group->closeButton(), false, "Close Window"},
        {"minimise", group->minimizeButton(), false, "Minimize"},
        {"zoom", group->zoomButton(), false, "Zoom"},
    };
    EXPECT_TRUE(window(meter).testAttribute(Qt::WA_AlwaysShowToolTips)) << "meter windows are rarely active";
    for (const auto &c : cases) {
        meter->setRunning(!c.paused);
        ASSERT_TRUE(c.button->isVisible()) << c.why;
        // The tip of the button before is hidden and waited out, otherwise the check could see
        // that one instead of this button's own.
        QToolTip::hideText();
        ASSERT_TRUE(spinMainLoopUntil([] { return !QToolTip::isVisible(); })) << c.why;
        // What the pointer resting on the button makes Qt send, which Qt
        // does outside the active window only where this is set. The real
        // pointer is shared by every test program on the display, so the
        // test does not move it.
        QHelpEvent rest(QEvent::ToolTip, {5, 5}, c.button->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(c.button, &rest);
        const QString tip = QString::fromUtf8(c.tip);
        // Both visibility and text are awaited, so a tip that appears with the wrong words fails
        // as well.
        EXPECT_TRUE(spinMainLoopUntil([&] { return QToolTip::isVisible() && QToolTip::text() == tip; }))
            << c.why << ": " << QToolTip::text().toStdString();
    }
    QToolTip::hideText();
}

namespace {

// A button of the title bar as drawn there, in the title bar's pixels.
QImage drawnButton(MeterWindowTitlebar &bar, const QWidget *button)
{
    // The button's rectangle is mapped into the title bar and the bar is grabbed, so the picture
    // includes whatever the bar draws behind the button. On a display with a pixel ratio of 2 it
    // has twice the button's width and height in pixels.
    const QRect frame(button->mapTo(&bar, QPoint(0, 0)), button->size());
    return bar.grab(frame).toImage();
}

// Where a glyph has ink: pixels at least `contrast` lighter than the
// background sampled at `ground`.
std::vector<QPointF> inkOf(const QImage &image, QPointF ground, int contrast, qreal ratio)
{
    // The ground is given in logical units and scaled to a pixel: at a ratio of 2, the point 0.5,
    // 0.5 is pixel 1, 1.
    const int background = qGray(image.pixel(int(ground.x() * ratio), int(ground.y() * ratio)));
    std::vector<QPointF> ink;
    // Pixel centres are converted back to logical units, for example pixel 3 at a ratio of 2 to
    // 1.75, so callers can compare them whatever the display. Pixels darker than the background
    // give a negative difference and never count.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) - background >= contrast)
                ink.push_back(QPointF(x + 0.5, y + 0.5) / ratio);
    return ink;
}

// False for an empty list, so a caller must check separately that there is any ink at all.
bool inkIn(const std::vector<QPointF> &ink, const QRectF &area)
{
    return std::any_of(ink.begin(), ink.end(), [&](QPointF point) { return area.contains(point); });
}

} // namespace

// Read back from the drawn title bar: the clear button's glyph is no
// cross (nothing at its middle, where the strokes of a cross meet, and
// little on its diagonals), and the window buttons show their marks at
// rest, the window active or not: a cross to close, a bar to minimise,
// a plus to zoom, the close button in red.
TEST_F(MeterWindowTest, TitlebarGlyphsSayWhatTheyDoAtRest)
{
    auto meter = makeMeter();
    MeterWindow &w = window(meter);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    MeterWindowTitlebar &bar = titlebar(meter);
    const qreal ratio = bar.devicePixelRatioF();

    const QImage clear = drawnButton(bar, bar.clearButton());
    // The corner of the button serves as background; the glyph must be at least 50 grey levels
    // lighter.
    const std::vector<QPointF> glyph = inkOf(clear, {0.5, 0.5}, 50, ratio);
    // Without this an empty picture would pass the checks below, which ask only where ink is
    // absent or rare.
    ASSERT_GE(glyph.size(), 8u) << "the clear button draws a glyph";
    const QPointF middle(clear.width() / ratio / 2, clear.height() / ratio / 2);
    EXPECT_FALSE(inkIn(glyph, QRectF(middle - QPointF(1, 1), QSizeF(2, 2)))) << "nothing where a cross's strokes meet";
    // A point counts as diagonal when its horizontal and vertical distances from the middle differ
    // by less than one: (3, 2.5) does, (3, 0) does not.
    const auto onDiagonal = [&](QPointF point) {
        const QPointF d = point - middle;
        return std::abs(std::abs(d.x()) - std::abs(d.y())) < 1;
    };
    const auto diagonal = std::count_if(glyph.begin(), glyph.end(), onDiagonal);
    EXPECT_LT(double(diagonal), 0.5 * double(glyph.size())) << "the glyph does not lie on the two diagonals";

    WindowButtonsView *group = bar.windowButtons();
    // For each button, which of the three stroke directions its mark must have and, just as
    // firmly, which it must not have.
    const struct
    {
        const char *kind;
        WindowButton *button;
        bool cross, bar, post; // ink on the diagonals, the horizontal arms, the vertical arms
    } buttons[] = {
        {"close", group->closeButton(), true, false, false},
        {"minimise", group->minimizeButton(), false, true, false},
        {"zoom", group->zoomButton(), false, true, true},
    };
    for (const QString state : {"normal", "inactive"}) {
        for (const auto &b : buttons) {
            const std::string why = std::string(b.kind) + " " + state.toStdString();
            // The state is set by hand, so the drawing does not depend on whether the window
            // happens to be active.
            b.button->setState(state);
            const QImage drawn = drawnButton(bar, b.button);
            const QPointF ground(2, 6); // inside the disc, beside every mark
            const QColor disc = drawn.pixelColor(int(ground.x() * ratio), int(ground.y() * ratio));
            // How much darker than the disc each pixel is, summed where
            // each mark's strokes run, away from the middle they share.
            double cross = 0, across = 0, upright = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x) {
                    // Darkness is relative to the disc: on a disc of grey 200 a pixel of 50 counts
                    // 0.75. Pixels lighter than the disc count 0 rather than less, so highlights
                    // cannot cancel ink.
                    const double dark = std::max(0.0, 1 - qGray(drawn.pixel(x, y)) / double(qGray(disc.rgb())));
                    // Distances are taken from the point (6, 6), treated as the middle of the
                    // mark.
                    const QPointF d = QPointF(x + 0.5, y + 0.5) / ratio - QPointF(6, 6);
                    const double ax = std::abs(d.x()), ay = std::abs(d.y());
                    // Nearer than 1 to the middle all strokes overlap and tell nothing apart;
                    // farther than 3 lies outside the part that is measured.
                    if (std::max(ax, ay) < 1 || std::max(ax, ay) > 3)
                        continue;
                    // A pixel at (2, 2) from the middle counts as diagonal only, one at (2, 0.2)
                    // as horizontal only. Close to the inner edge one can count twice, as (1.2,
                    // 0.5) does, so the limits below leave room for some overlap.
                    cross += std::abs(ax - ay) < 0.75 ? dark : 0;
                    across += ay < 0.75 ? dark : 0;
                    upright += ax < 0.75 ? dark : 0;
                }
            const double ink = cross + across + upright;
            // The ink is summed over pixels, so the limit grows with the square of the pixel
            // ratio. It also keeps the divisions below away from zero.
            ASSERT_GT(ink, 1.5 * ratio * ratio) << why << ": a mark at rest";
            // The shares do not depend on how strong the mark is drawn. An even plus puts about
            // half its ink in each arm direction and passes 0.3 twice; a share between 0.2 and 0.3
            // fails whichever way it was expected.
            for (const auto &[has, share, stroke] :
                 {std::tuple{b.cross, cross / ink, "diagonals"}, std::tuple{b.bar, across / ink, "horizontal arms"},
                  std::tuple{b.post, upright / ink, "vertical arms"}}) {
                if (has) {
                    EXPECT_GT(share, 0.3) << why << ": ink on the " << stroke;
                } else {
                    EXPECT_LT(share, 0.2) << why << ": ink on the " << stroke;
                }
            }
            if (b.button == group->closeButton()) {
                // The margin of 40 keeps a greyish disc from passing as red.
                EXPECT_GT(disc.red(), disc.green() + 40) << why << ": red";
                EXPECT_GT(disc.red(), disc.blue() + 40) << why << ": red";
            }
        }
    }
}

// The close button, pressed and released over it, closes the window and
// with it the meter.
TEST_F(MeterWindowTest, CloseButtonClosesTheWindow)
{
    auto meter = makeMeter();
    QPointer<MeterWindow> w(&window(meter));
    w->show();
    WindowButton *close = titlebar(meter).windowButtons()->closeButton();
    // From here on only the list holds the meter, so its removal from the list destroys it. The
    // button had to be fetched first, through the meter.
    meter.reset();
    sendMouse(close, QEvent::MouseButtonPress, {5, 5});
    sendMouse(close, QEvent::MouseButtonRelease, {5, 5});
    // The removal happens some time after the release, so the event loop has to run.
    ASSERT_TRUE(spinMainLoopUntil([&] { return list.meters.empty(); })) << "the meter went with its window";
    deleteLaterObjects();
    EXPECT_FALSE(w);
}

// The name lies between the window buttons and the others, centred over
// the window where it has room and shortened only where even the room
// between the buttons is too small.
TEST_F(MeterWindowTest, TitleNeverRunsUnderAButton)
{
    auto meter = makeMeter();
    MeterWindow &w = window(meter);
    w.show();
    MeterWindowTitlebar &bar = titlebar(meter);
    const QString longName = QStringLiteral("Left and Right Peak Levels");
    // Two widths crossed with a short and a long name; only the long name in the narrowest window
    // may be shortened.
    const struct
    {
        const char *why;
        int width;
        QString name;
        bool whole;
    } cases[] = {
        {"a wide window", 480, QStringLiteral("Level"), true},
        {"the narrowest window: a standing level meter's", MeterWindow::defaultMinimumSize.width(),
         QStringLiteral("Level"), true},
        {"a long name in a wide window", 480, longName, true},
        {"a long name in the narrowest window", MeterWindow::defaultMinimumSize.width(), longName, false},
    };
    for (const auto &c : cases) {
        meter->setName(c.name);
        w.resize(c.width, 150);
        // Confirms that the window really took the width; a minimum size could have held it wider,
        // and the row would then test something else.
        ASSERT_EQ(bar.width(), c.width) << c.why;
        const QLabel &title = *bar.titleLabel();
        const QRect frame = title.geometry();
        EXPECT_GT(frame.left(), bar.windowButtons()->geometry().right()) << c.why;
        EXPECT_LT(frame.right(), bar.popoverButton()->geometry().left()) << c.why;
        // The label must be at least as wide as the text it shows, or the end would be cut off
        // without an ellipsis.
        EXPECT_GE(frame.width(), QFontMetrics(title.font()).horizontalAdvance(title.text())) << c.why;
        // Checked both ways: a name that fits must not be shortened, and one that does not must
        // be.
        EXPECT_EQ(title.text() == c.name, c.whole) << c.why << ": " << title.text().toStdString();
        if (!c.whole) {
            EXPECT_TRUE(title.text().endsWith(QStringLiteral("…"))) << c.why;
        }
        // Centring is asked only of the wide window; in the narrow one the buttons may push the
        // name aside. One pixel is allowed for rounding.
        if (c.width == 480) {
            EXPECT_LE(std::abs(frame.center().x() - c.width / 2), 1) << c.why << ": centred";
        }
    }
}

// Pressing the settings button opens the popover beside the title bar,
// level with it, never over its own window and away from a neighbour.
TEST_F(MeterWindowTest, SettingsOpenBesideTheTitleBarAwayFromOtherWindows)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    auto meter = makeMeter();
    MeterWindow &w = window(meter);
    QWidget neighbour(nullptr, Qt::Window | Qt::FramelessWindowHint);
    // The neighbours touch the window exactly: its right edge is at 700 + 480 = 1180, where one
    // begins, and the other ends at 700, where the window begins. The side next to the neighbour
    // therefore has no room left.
    const struct
    {
        const char *why;
        QRect window;
        QRect neighbour;
        bool onTheRight;
    } cases[] = {
        {"room on the right", {100, 100, 480, 182}, {}, true},
        {"at the screen's right edge", {screen.right() + 1 - 480, 100, 480, 182}, {}, false},
        {"a window on the right", {700, 100, 480, 182}, {1180, 60, 500, 700}, false},
        {"a window on the left", {700, 100, 480, 182}, {0, 60, 700, 700}, true},
    };
    for (const auto &c : cases) {
        w.setGeometry(c.window);
        w.show();
        // Rows without a neighbour carry an empty rectangle, and the neighbour is hidden for them.
        neighbour.setGeometry(c.neighbour);
        neighbour.setVisible(!c.neighbour.isNull());
        MeterWindowTitlebarButton *button = titlebar(meter).popoverButton();
        sendMouse(button, QEvent::MouseButtonPress, {5, 5});
        sendMouse(button, QEvent::MouseButtonRelease, {5, 5});
        ZEPPopover *popover = titlebar(meter).popover();
        ASSERT_TRUE(popover && popover->isVisible()) << c.why;
        const QRect frame = popover->frameGeometry();
        const QRect own = w.frameGeometry();
        EXPECT_EQ(frame.top(), own.top()) << c.why << ": level with the title bar";
        EXPECT_FALSE(frame.intersects(own)) << c.why;
        // Comparing the left edges is enough to tell the side, because the two frames were just
        // shown not to overlap.
        EXPECT_EQ(frame.left() > own.left(), c.onTheRight) << c.why;
        if (neighbour.isVisible()) {
            EXPECT_FALSE(frame.intersects(neighbour.frameGeometry())) << c.why;
        }
        EXPECT_TRUE(screen.contains(frame)) << c.why;
        // Each row must start with the popover closed, so that the next click opens and places it
        // anew.
        popover->hide();
    }
}

TEST_F(MeterWindowTest, TitlebarButtonActsOnlyWhenReleasedInside)
{
    auto meter = makeMeter();
    window(meter).show();
    // The drag lists the moves between press and release; (40, 40) lies outside the button and (4,
    // 4) inside it.
    const struct
    {
        const char *why;
        std::vector<QPoint> drag;
        int actions;
    } cases[] = {
        {"press and release inside", {}, 1},
        {"dragged out and released outside", {{40, 40}}, 0},
        {"dragged out and back in", {{40, 40}, {4, 4}}, 1},
    };
    for (const auto &c : cases) {
        auto *button = titlebar(meter).clearButton();
        int actions = 0;
        // Replaces the button's own action with a counter, so the test sees the button's behaviour
        // alone.
        button->setAction([&](ImageStateButton *) { ++actions; });
        sendMouse(button, QEvent::MouseButtonPress, {5, 5});
        EXPECT_EQ(button->state(), QStringLiteral("selected"));
        // The release happens where the drag ended, or at the pressed point when there was no
        // drag.
        QPoint last(5, 5);
        for (QPoint point : c.drag) {
            sendMouse(button, QEvent::MouseMove, point);
            last = point;
        }
        sendMouse(button, QEvent::MouseButtonRelease, last);
        EXPECT_EQ(actions, c.actions) << c.why;
        EXPECT_EQ(button->state(), QStringLiteral("normal")) << c.why;
        // Tracking must end with every release, also one outside, or later moves would still be
        // taken as part of the drag.
        EXPECT_FALSE(button->isTracking()) << c.why;
    }
}

TEST_F(MeterWindowTest, WindowButtonReleasedOutsideLeavesAllNormal)
{
    auto meter = makeMeter();
    WindowButtonsView *group = titlebar(meter).windowButtons();
    WindowButton *close = group->closeButton();
    sendMouse(close, QEvent::MouseButtonPress, {5, 5});
    EXPECT_EQ(close->state(), QStringLiteral("selected"));
    // Straight below the button, at a height that lies outside it.
    sendMouse(close, QEvent::MouseMove, {8, 30});
    EXPECT_EQ(close->state(), QStringLiteral("hover")) << "the tracked button shows hover outside itself";
    sendMouse(close, QEvent::MouseButtonRelease, {8, 30});
    // All the buttons of the group are checked, not just the pressed one.
    for (WindowButton *button : {group->closeButton(), group->minimizeButton(), group->zoomButton()})
        EXPECT_EQ(button->state(), QStringLiteral("normal")) << "even though the window is not active";
    // The group remembers the button being pressed; a leftover pointer would make it treat later
    // moves as part of this press.
    EXPECT_EQ(group->trackingWindowButton(), nullptr);
    EXPECT_EQ(list.meters.size(), 1u) << "nothing was closed";
}

TEST_F(MeterWindowTest, ClosingRemovesTheMeterAfterTheCloseHandling)
{
    auto meter = makeMeter();
    QPointer<MeterWindow> w(&window(meter));
    w->show();
    // Leaves the list as the only owner, so that closing can really destroy the meter and its
    // window.
    meter.reset();
    w->close();
    // The close only queues the removal: dropping the last reference at this point would tear the
    // window down while its close handling is still running.
    EXPECT_EQ(list.meters.size(), 1u) << "not inside the window's own close handling";
    ASSERT_TRUE(spinMainLoopUntil([&] { return list.meters.empty(); }));
    deleteLaterObjects();
    EXPECT_FALSE(w);
}

TEST_F(MeterWindowTest, DuplicateAndClear)
{
    auto meter = makeMeter();
    // Two named traces and a name of its own give the copy something to be compared by.
    ASSERT_TRUE(
        meter->setProperties({{"class", "WindowTestMeter"},
                              {"name", "Original"},
                              {"traces", QVariantList{QVariantMap{{"name", "L"}}, QVariantMap{{"name", "R"}}}}}));
    window(meter).show();
    companions(meter).windowController()->duplicateMeter();
    ASSERT_EQ(list.meters.size(), 2u);
    // The copy stands directly after its original in the list.
    auto copy = list.meters[1];
    EXPECT_EQ(copy->name(), QStringLiteral("Original"));
    EXPECT_EQ(copy->countOfTraces(), 2u);
    EXPECT_TRUE(window(copy).isVisible());
    // Moved right and down by one title bar height, which leaves the original's title bar in view.
    EXPECT_EQ(window(copy).pos(),
              window(meter).pos() + QPoint(MeterWindow::titleBarHeight, MeterWindow::titleBarHeight))
        << "cascaded from the original";

    // Shows that the copy has traces of its own: clearing the original raises the counters there
    // and leaves the copy's at 0.
    companions(meter).windowController()->clear();
    for (const auto &trace : meter->traces())
        EXPECT_EQ(std::dynamic_pointer_cast<WindowTestMeterTrace>(trace)->clears, 1);
    for (const auto &trace : copy->traces())
        EXPECT_EQ(std::dynamic_pointer_cast<WindowTestMeterTrace>(trace)->clears, 0);
}

// The settings popover, with the file panels replaced by a chosen answer.
class MeterPopoverTest : public MeterWindowTest
{
protected:
    void SetUp() override
    {
        // The base must be set up first: makeMeter() needs both the companions and the shared
        // list.
        MeterWindowTest::SetUp();
        meter = makeMeter();
        window(meter).show();
        // The runner records what was asked and calls back at once with the prepared answer, so
        // save() and load() are finished when they return and no modal panel can block the test.
        MeterPopoverController::setPanelRunner([this](MeterPopoverController::PanelKind kind, const QString &title,
                                                      const QString &name, QWidget *,
                                                      const std::function<void(const QUrl &)> &done) {
            panels.push_back({kind, title, name});
            done(answer);
        });
        // The popover controller is fetched only after the popover has been presented.
        titlebar(meter).presentPopover(titlebar(meter).popoverButton());
        controller = titlebar(meter).popoverController();
        ASSERT_TRUE(controller);
    }

    QString path(const QString &name) const { return directory.filePath(name); }

    // Runs python3's plistlib (a writer we did not write).
    static void python(const QString &script)
    {
        QProcess process;
        // The arguments are passed as a list, without a shell, so the script needs no shell
        // quoting. The paths put into it are quoted in Python's way with single quotes.
        process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script});
        // An ASSERT leaves only this function: the calling test is marked failed but carries on.
        ASSERT_TRUE(process.waitForFinished(20000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }

    // One request for a file panel, as the controller made it.
    struct Panel
    {
        MeterPopoverController::PanelKind kind;
        QString title;
        QString name;
    };
    std::shared_ptr<Meter> meter;
    MeterPopoverController *controller = nullptr;
    // Removed from the disk together with the fixture, and with it every file the tests write.
    QTemporaryDir directory;
    // What the next panel returns; an empty URL stands for a cancelled panel.
    QUrl answer;
    std::vector<Panel> panels;
};

TEST_F(MeterPopoverTest, OpensNextToItsButtonAndClosesOnlyWhenTold)
{
    ZEPPopover *popover = titlebar(meter).popover();
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isVisible());
    EXPECT_EQ(popover->positioningView(), titlebar(meter).popoverButton());
    window(meter).activateWindow();
    EXPECT_TRUE(popover->isVisible()) << "clicking elsewhere does not close it";

    // Sent straight to the popover's view, so this checks the handling of the key and not who has
    // the focus; another test covers that.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(controller->view(), &escape);
    EXPECT_FALSE(popover->isVisible());

    titlebar(meter).presentPopover(titlebar(meter).popoverButton());
    EXPECT_EQ(titlebar(meter).popover(), popover) << "made once, shown again";
    // Closing also takes the meter away from the controller, while the popover and its controller
    // themselves remain.
    titlebar(meter).closePopover();
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(controller->meter(), nullptr);
}

// Opened by its button, the popover takes the keys at once: Escape typed
// right away closes it (and no key goes to the meter window below), each
// time it opens.
TEST_F(MeterWindowTest, PopoverOpenedByItsButtonTakesTheKeysSoEscapeClosesIt)
{
    auto meter = makeMeter();
    window(meter).show();
    window(meter).activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window(meter)));
    // The second round matters because the popover already exists then and is only shown again,
    // which is another path to the focus.
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        QTest::mouseClick(titlebar(meter).popoverButton(), Qt::LeftButton, {}, QPoint(5, 5));
        ZEPPopover *popover = titlebar(meter).popover();
        ASSERT_TRUE(popover);
        ASSERT_TRUE(popover->isVisible());
        // The focus changes through the window system and so arrives later. Being an ancestor of
        // the focused widget is enough, since the keys may go to any control inside the popover.
        ASSERT_TRUE(spinMainLoopUntil([&] {
            const QWidget *focused = QApplication::focusWidget();
            return focused && popover->isAncestorOf(focused);
        })) << "the keys still go to "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_FALSE(popover->isVisible());
        // Hands the activation back to the meter window, so the second round starts with the focus
        // outside the popover again.
        window(meter).activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window(meter)));
    }
}

TEST_F(MeterPopoverTest, DocumentRoundTripsThroughSaveAndLoad)
{
    ASSERT_TRUE(meter->setProperties(
        {{"class", "WindowTestMeter"}, {"name", "Saved"}, {"traces", QVariantList{QVariantMap{{"name", "L"}}}}}));
    // The same URL answers both the save panel and the load panel that follows.
    answer = QUrl::fromLocalFile(path("levels.2.meter"));
    controller->save();
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].kind, MeterPopoverController::PanelKind::Save);
    EXPECT_EQ(panels[0].name, QStringLiteral("Saved")) << "the file name starts as the meter's name";
    EXPECT_TRUE(panels[0].title.startsWith(QStringLiteral("Save "))) << panels[0].title.toStdString();

    QFile saved(answer.toLocalFile());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // These eight bytes open every binary property list of this version.
    EXPECT_EQ(saved.read(8), QByteArray("bplist00")) << "a binary property list";
    // Python reads the file back independently and checks single keys, including a title bar flag
    // that must be a real boolean; a mistake made alike by the writer and the reader here would
    // otherwise go unseen.
    python(QStringLiteral("import plistlib; d = plistlib.load(open('%1', 'rb')); "
                          "assert d['class'] == 'WindowTestMeter' and d['name'] == 'Saved' "
                          "and d['traces'][0]['name'] == 'L' and d['isTitleBarHidden'] is False, d")
               .arg(answer.toLocalFile()));

    // Without a change in between, the load could do nothing and the name would still match.
    meter->setName(QStringLiteral("Changed"));
    controller->load();
    EXPECT_EQ(meter->name(), QStringLiteral("Saved"));

    // The same settings in XML, written by plistlib, load too.
    python(QStringLiteral("import plistlib; plistlib.dump({'class': 'WindowTestMeter', 'name': 'From XML', "
                          "'isTitleBarHidden': True}, open('%1', 'wb'), fmt=plistlib.FMT_XML)")
               .arg(path("xml.2.meter")));
    answer = QUrl::fromLocalFile(path("xml.2.meter"));
    controller->load();
    EXPECT_EQ(meter->name(), QStringLiteral("From XML"));
    EXPECT_TRUE(window(meter).isTitleBarHidden());

    // A cancelled panel changes nothing.
    answer = QUrl();
    // The whole property map is compared, so a change to any stored setting is caught, not just
    // one to the name.
    const QVariantMap before = meter->properties();
    controller->load();
    controller->save();
    EXPECT_EQ(meter->properties(), before);
}

TEST_F(MeterPopoverTest, UntrustedDocumentsChangeNothing)
{
    const QString bad = path("bad.2.meter");
    // One document has no recognisable form at all; the other starts with the right eight bytes
    // and ends three bytes later, so it passes a look at the header and fails only further in.
    const struct
    {
        const char *why;
        QByteArray bytes;
    } cases[] = {
        {"not a property list", "garbage"},
        {"a truncated binary list", QByteArray("bplist00\xd1\x01\x02", 11)},
    };
    // A marker: as long as the meter is called this, no document has been applied to it.
    meter->setName(QStringLiteral("Kept"));
    for (const auto &c : cases) {
        QFile file(bad);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        // The bytes must be flushed to the disk before the controller opens the file by its path.
        file.close();
        ZEPErrorRef error;
        EXPECT_FALSE(controller->loadFromURL(QUrl::fromLocalFile(bad), &error)) << c.why;
        EXPECT_TRUE(error) << c.why;
        EXPECT_EQ(meter->name(), QStringLiteral("Kept")) << c.why;
    }
    // Another meter's document is refused by the meter.
    python(QStringLiteral("import plistlib; plistlib.dump({'class': 'VUMeter', 'name': 'Other'}, open('%1', 'wb'))")
               .arg(bad));
    ZEPErrorRef error;
    EXPECT_FALSE(controller->loadFromURL(QUrl::fromLocalFile(bad), &error));
    ASSERT_TRUE(error);
    // This document is a well-formed list, so the refusal comes from the class name inside it.
    EXPECT_EQ(error->code(), MeterError::PropertiesOfAnotherClass);
    EXPECT_EQ(meter->name(), QStringLiteral("Kept"));

    // Chosen in the open panel: a FIFO, a link to /dev/zero and a file over
    // the limit are refused at once.
    const HostileFiles hostile(directory.path(), QStringLiteral("hostile"), ZEPDictionaryExtension::MaximumFileSize,
                               QStringLiteral(".2.meter"));
    ASSERT_TRUE(hostile.made());
    for (const HostileFiles::Case &hostileCase : hostile.cases()) {
        SCOPED_TRACE(hostileCase.what);
        answer = QUrl::fromLocalFile(hostileCase.path);
        // Opening a FIFO in the plain way blocks until somebody opens the other end, so a load
        // that did so would hang here.
        HostileFiles::Guard guard(hostile.fifos());
        controller->load();
        EXPECT_FALSE(guard.released());
        EXPECT_EQ(meter->name(), QStringLiteral("Kept"));
        ZEPErrorRef refused;
        // load() gives no error back to the caller, so the same file is loaded again by its URL to
        // see the code.
        EXPECT_FALSE(controller->loadFromURL(answer, &refused));
        ASSERT_TRUE(refused);
        // Only the case named "large" is an ordinary file, refused for its size; the others are
        // refused for what kind of file they are.
        EXPECT_EQ(refused->code(), QByteArray(hostileCase.what) == "large" ? ZEPRegularFile::TooLargeError
                                                                           : ZEPRegularFile::NotARegularFileError);
    }
}

TEST_F(MeterPopoverTest, PresetsAndDefaults)
{
    // A presets folder made by plistlib: "default" and two more.
    ASSERT_TRUE(QDir(directory.path()).mkpath(QStringLiteral("WindowTestMeter Presets")));
    // Every preset's name contains its file name, so the meter's name later tells which file was
    // loaded.
    python(QStringLiteral("import plistlib\n"
                          "for n in ['default', 'Loud', 'Quiet']:\n"
                          "    plistlib.dump({'class': 'WindowTestMeter', 'name': 'preset ' + n}, "
                          "open('%1/WindowTestMeter Presets/' + n + '.plist', 'wb'))")
               .arg(directory.path()));
    MeterPopoverController::setResourceRoot(directory.path());
    // Setting the same view again rebuilds the presets menu, this time from the new resource root.
    controller->setView(controller->view());

    const QList<QAction *> items = controller->presetsPopup()->menu()->actions();
    // Capitals sort before small letters, so "default" comes last, after "Loud" and "Quiet".
    ASSERT_EQ(items.size(), 4) << "the title, then three presets";
    EXPECT_EQ(items[1]->text(), QStringLiteral("WindowTestMeter_preset_Loud")) << "keys without a translation";
    EXPECT_EQ(items[2]->text(), QStringLiteral("WindowTestMeter_preset_Quiet"));
    EXPECT_EQ(items[3]->text(), QStringLiteral("WindowTestMeter_preset_default"));

    controller->loadFactoryPreset(items[2]);
    EXPECT_EQ(meter->name(), QStringLiteral("preset Quiet"));

    auto &defaults = ZEPUserDefaults::standardUserDefaults();
    const QString key = MeterPopoverController::defaultSettingsKey(QStringLiteral("WindowTestMeter"));
    EXPECT_EQ(key, QStringLiteral("WindowTestMeter_defaultSettings"));
    // A default left in the user defaults would hide the fall-back to the factory preset that the
    // next step checks.
    defaults.removeObjectForKey(key);
    controller->revertToDefault();
    EXPECT_EQ(meter->name(), QStringLiteral("preset default")) << "no stored default: the factory one";

    meter->setName(QStringLiteral("Mine"));
    // A stored default now takes precedence over the factory one, which is still there.
    controller->saveAsDefault();
    meter->setName(QStringLiteral("Changed"));
    controller->revertToDefault();
    EXPECT_EQ(meter->name(), QStringLiteral("Mine"));
    // The user defaults outlast the test, so the key is taken out again.
    defaults.removeObjectForKey(key);
}

} // namespace

// ---- texts ----

namespace {

// The kinds this test program registers for its own fixtures; they bring
// no texts of their own.
const QStringList fixtureKinds{"DelegateTestMeter", "ProbeMeter", "WindowTestMeter", "WindowlessTestMeter"};

// A key the tables lack shows as itself ("VUMeter_title"), alone or inside
// a text made from several: words joined by underscores.
bool isKey(const QString &text)
{
    // Takes a letter first, then at least two parts joined by single underscores: "VUMeter_title"
    // matches, "Level" and "VU Meter" do not. Percent, at and dollar signs are allowed in later
    // parts, so a key with a format placeholder is recognised. Built once, as the function runs
    // for every word.
    static const QRegularExpression key(QStringLiteral("^[A-Za-z][A-Za-z0-9]*(_[A-Za-z0-9%@$]+)+$"));
    return key.match(text).hasMatch();
}

// Goes through the top level of the model only; rows nested under others are not visited.
void addItemTexts(const QAbstractItemModel &model, QStringList &texts)
{
    for (int column = 0; column < model.columnCount(); ++column) {
        texts.append(model.headerData(column, Qt::Horizontal).toString());
        for (int row = 0; row < model.rowCount(); ++row)
            texts.append(model.data(model.index(row, column)).toString());
    }
}

void addMenuTexts(const QMenu *menu, QStringList &texts)
{
    // An item without a submenu arrives here as null, which ends the recursion.
    if (!menu)
        return;
    for (const QAction *item : menu->actions()) {
        texts.append(item->text());
        addMenuTexts(item->menu(), texts);
    }
}

// Every text the user can read in the widget and below it: titles, tool
// tips, labels, buttons and their menus, fields, pop-up items, pages and
// table cells.
QStringList readableTexts(QWidget &root)
{
    QStringList texts;
    // findChildren goes through all levels but leaves out the root itself, so that is added by
    // hand.
    QList<QWidget *> widgets = root.findChildren<QWidget *>();
    widgets.prepend(&root);
    for (QWidget *widget : widgets) {
        texts << widget->windowTitle() << widget->toolTip();
        // These tests are deliberately not exclusive: a push button is also an abstract button and
        // gives its own text in one step and its menu's texts in another.
        if (auto *label = qobject_cast<QLabel *>(widget))
            texts.append(label->text());
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            texts.append(button->text());
        if (auto *button = qobject_cast<QPushButton *>(widget))
            addMenuTexts(button->menu(), texts);
        if (auto *button = qobject_cast<QToolButton *>(widget))
            addMenuTexts(button->menu(), texts);
        if (auto *field = qobject_cast<QLineEdit *>(widget))
            texts << field->text() << field->placeholderText();
        if (auto *popUp = qobject_cast<QComboBox *>(widget))
            for (int i = 0; i < popUp->count(); ++i)
                texts.append(popUp->itemText(i));
        if (auto *box = qobject_cast<QGroupBox *>(widget))
            texts.append(box->title());
        if (auto *pages = qobject_cast<QTabWidget *>(widget))
            for (int i = 0; i < pages->count(); ++i)
                texts.append(pages->tabText(i));
        if (auto *table = qobject_cast<QAbstractItemView *>(widget); table && table->model())
            addItemTexts(*table->model(), texts);
    }
    return texts;
}

QStringList keysAmong(const QStringList &texts)
{
    // Texts are split at white space, so a key is found inside a sentence too: "Save
    // VUMeter_title" yields "VUMeter_title". Each key is listed once however often it shows.
    QStringList keys;
    for (const QString &text : texts)
        for (const QString &word : text.split(QRegularExpression(QStringLiteral("\\s+"))))
            if (isKey(word) && !keys.contains(word))
                keys.append(word);
    return keys;
}

} // namespace

// Every meter kind the program registers, stored with only its class, then
// given its factory default through the presets menu: its title, its
// window, its settings popover and its save panel show texts of the
// tables, never a key they lack.
TEST_F(MeterWindowTest, EveryMeterKindShowsTextsOfTheTables)
{
    // The runner keeps the title and answers with an empty URL, so saving stops there and no file
    // is written.
    QString panelTitle;
    MeterPopoverController::setPanelRunner([&panelTitle](MeterPopoverController::PanelKind, const QString &title,
                                                         const QString &, QWidget *,
                                                         const std::function<void(const QUrl &)> &done) {
        panelTitle = title;
        done(QUrl());
    });
    QStringList kinds = MeterRegistry::shared().classNames();
    for (const QString &fixture : fixtureKinds)
        kinds.removeAll(fixture);
    // Guards against an empty registry, with which the loop below would pass without checking
    // anything.
    ASSERT_TRUE(kinds.contains(QStringLiteral("VUMeter")));
    for (const QString &kind : kinds) {
        SCOPED_TRACE(kind.toStdString());
        auto meter = Meter::meterWithClassName(kind);
        ASSERT_TRUE(meter);
        list.meters.push_back(meter);
        ASSERT_TRUE(meter->setProperties({{"class", kind}}));
        // With only the class stored, the name is the kind's own title.
        EXPECT_FALSE(isKey(meter->name())) << meter->name().toStdString();

        window(meter).show();
        QTest::mouseClick(titlebar(meter).popoverButton(), Qt::LeftButton, {}, QPoint(5, 5));
        // Read after the click, so texts that change when the popover opens are covered.
        QStringList texts = readableTexts(window(meter));
        if (MeterPopoverController *controller = titlebar(meter).popoverController()) {
            // The default preset is recognised by its file name, not by its title, which is one of
            // the things under test. It is applied before the popover's texts are read, so they
            // show the meter with that preset.
            for (QAction *preset : controller->presetsPopup()->menu()->actions())
                if (preset->data().toUrl().path().endsWith(QStringLiteral("/default.plist")))
                    preset->trigger();
            texts += readableTexts(*controller->view());
            const QString saveText = ZEPLocalizedString(QStringLiteral("MeterPopoverController_save"));
            // The save button is found by its translated text. Were it not found, no panel would
            // open and the check for an empty title below would fail.
            for (QPushButton *button : controller->view()->findChildren<QPushButton *>())
                if (button->text() == saveText)
                    button->click();
            ASSERT_FALSE(panelTitle.isEmpty());
            texts.append(panelTitle);
            // Emptied so that the next kind cannot pass on the title of this one.
            panelTitle.clear();
        }
        // Compared as one joined text, so a failure prints the very keys that showed.
        EXPECT_EQ(keysAmong(texts).join(QStringLiteral(", ")).toStdString(), "");
        titlebar(meter).closePopover();
        window(meter).hide();
    }
}

namespace {

using MeterWindowContextMenu = NewMeterWindowFixture;

// The item of the main menu whose action is the one given.
QAction *mainMenuItemOf(const QString &action)
{
    // Gives the first command with that action, or null when there is none; callers check before
    // use.
    for (ZEPCommand *command : ZEPApplication::sharedApplication()->commands())
        if (command->action() == action)
            return command->menuItem();
    return nullptr;
}

} // namespace

// File > Close from a meter window's right-click menu closes that window,
// also while another window is the active one.
TEST_F(MeterWindowContextMenu, FileCloseClosesTheWindowTheMenuWasOpenedOn)
{
    QAction *newMeter = menuItem(QStringLiteral("createMeter:"), QStringLiteral("SpectrographMeter"));
    ASSERT_NE(newMeter, nullptr);
    newMeter->trigger();
    // The new meter is the last in the delegate's list, so its window is the one the menu item has
    // just opened.
    MeterWindow *window = dynamic_cast<MeterWindowCompanions *>(delegate->meters().back()->companions())->window();
    ASSERT_TRUE(window && window->isVisible());
    QWidget other;
    other.setWindowTitle(QStringLiteral("Other"));
    other.show();
    other.activateWindow();
    // The wait matters: only with the other window truly active does the test tell "close the
    // active window" from "close the window the menu belongs to".
    ASSERT_TRUE(spinMainLoopUntil([&] { return QApplication::activeWindow() == &other; }));

    QAction *close = mainMenuItemOf(QStringLiteral("performClose:"));
    ASSERT_TRUE(close);
    QMenu *menu = ZEPApplication::sharedApplication()->mainMenu();
    QMenu *fileMenu = nullptr;
    // The File menu is found by what it contains, so neither its place nor its title is assumed.
    for (QAction *item : menu->actions())
        if (item->menu() && item->menu()->actions().contains(close))
            fileMenu = item->menu();
    ASSERT_TRUE(fileMenu);
    const QPoint at = window->rect().center();
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, window->mapToGlobal(at));
    // Sending the event to the window itself tells the application which window the menu was
    // opened on.
    QCoreApplication::sendEvent(window, &request);
    ASSERT_TRUE(spinMainLoopUntil([menu] { return menu->isVisible(); }));
    // The menu is worked by keys, as a user would, so that opening the submenu also brings its
    // items up to date before Close is chosen.
    menu->setActiveAction(fileMenu->menuAction());
    QTest::keyClick(menu, Qt::Key_Right); // File opens
    ASSERT_TRUE(spinMainLoopUntil([fileMenu] { return fileMenu->isVisible(); }));
    EXPECT_TRUE(close->isEnabled()) << "Close is offered";
    fileMenu->setActiveAction(close);
    QTest::keyClick(fileMenu, Qt::Key_Return);
    ASSERT_TRUE(spinMainLoopUntil([window] { return !window->isVisible(); })) << "the menu's window closed";
    EXPECT_TRUE(other.isVisible()) << "the active one stays";
}

// The right-click menu over the moving part of a meter that paints every
// frame (the analyser enlarged to the screen, on pink noise) stands on the
// screen as the menu paints itself, however many frames the meter paints
// under it: the screen's pixels where the menu lies are the menu's own.
TEST_F(MeterWindowContextMenu, TheMenuOverAMovingMeterShowsOnTheScreen)
{
    ZEPAudioHardware &hardware = ZEPAudioHardware::shared();
    ZEPAudioObjectID input = 0;
    ASSERT_TRUE(hardware.virtualBackend() && hardware.defaultInputDevice(input) == kZEPAudioHardwareNoError);
    ZEPVirtualAudioBackend &devices = *hardware.virtualBackend();
    // A sine would give a curve that stands nearly still; noise makes it differ from frame to
    // frame.
    ASSERT_TRUE(devices.setSignal(input, ZEPVirtualAudioSignal::Kind::Pink));
    // Runs on every way out of the test, a failed ASSERT included, so later tests find the sine
    // again.
    const auto restoreSine = qScopeGuard([&] { (void)devices.setSignal(input, ZEPVirtualAudioSignal::Kind::Sine); });

    QAction *newMeter = menuItem(QStringLiteral("createMeter:"), QStringLiteral("SpectrographMeter"));
    ASSERT_NE(newMeter, nullptr);
    newMeter->trigger();
    MeterWindow *window = dynamic_cast<MeterWindowCompanions *>(delegate->meters().back()->companions())->window();
    ASSERT_TRUE(window && window->isVisible());
    QScreen &screen = *window->screen();
    // Covering the whole screen makes sure that the menu, wherever it opens, lies over the meter.
    window->setGeometry(screen.geometry());
    ZEPLayerView &view = *window->contentView();
    // Counts from the moment of the call, so each call waits for that many new frames. The result
    // is false when they do not come in time.
    const auto paintsFrames = [&view](quint64 frames) {
        const quint64 from = view.frameCount();
        return spinMainLoopUntil([&] { return view.frameCount() >= from + frames; });
    };
    // Window 0 stands for the whole screen, so this reads what is really displayed, overlapping
    // windows included. One common format without alpha lets pixels be compared as plain numbers.
    const auto screenPixels = [&screen](QRect area) {
        return screen.grabWindow(0, area.x(), area.y(), area.width(), area.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };

    // A point of the screen where the curve moves.
    const QRect shownView(view.mapToGlobal(QPoint(0, 0)), view.size());
    // The first frames are let pass so that the comparison starts from a running curve and not
    // from an empty view.
    ASSERT_TRUE(paintsFrames(5));
    const QImage before = screenPixels(shownView);
    ASSERT_TRUE(paintsFrames(5)) << "the analyser moves on the noise";
    const QImage after = screenPixels(shownView);
    // The negative x means "not found yet" and stops both loops at the first hit. Only the middle
    // half in each direction is searched, which leaves room for the menu around the point.
    QPoint moving(-1, -1);
    for (int y = shownView.height() / 4; y < shownView.height() * 3 / 4 && moving.x() < 0; ++y)
        for (int x = shownView.width() / 4; x < shownView.width() * 3 / 4 && moving.x() < 0; ++x)
            if (before.pixel(x, y) != after.pixel(x, y))
                moving = QPoint(x, y);
    ASSERT_GE(moving.x(), 0) << "the curve moves in the middle of the screen";

    // The menu opens a little above and left of it, over it.
    QMenu *menu = ZEPApplication::sharedApplication()->mainMenu();
    // A menu opens with its corner at the pointer, so starting 20 pixels up and to the left puts
    // the moving point inside it.
    const QPoint at = window->mapFromGlobal(shownView.topLeft() + moving - QPoint(20, 20));
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, window->mapToGlobal(at));
    QCoreApplication::sendEvent(window, &request);
    ASSERT_TRUE(spinMainLoopUntil([menu] { return menu->isVisible(); }));
    // An open menu would stay up after a failed ASSERT and get in the way of later tests.
    const auto closeMenu = qScopeGuard([menu] { menu->hide(); });
    // If the menu had been shifted away from the curve, the comparison below would show nothing
    // about painting underneath.
    ASSERT_TRUE(menu->geometry().contains(shownView.topLeft() + moving)) << "the menu lies over the moving curve";
    ASSERT_TRUE(paintsFrames(20)) << "the meter paints under the menu";

    // The menu painted afresh into an image of its own serves as the reference, independent of
    // what the screen shows.
    const QImage own = menu->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage shown = screenPixels(menu->geometry());
    // The loops use one size for both images, so the sizes must agree before any pixel is read.
    ASSERT_EQ(shown.size(), own.size());
    // Every pixel has to match; even a single one painted over by the meter fails the test.
    qint64 differing = 0;
    for (int y = 0; y < own.height(); ++y)
        for (int x = 0; x < own.width(); ++x)
            differing += own.pixel(x, y) != shown.pixel(x, y);
    EXPECT_EQ(differing, 0) << "of " << own.width() * own.height() << " pixels of the menu on the screen";
}
