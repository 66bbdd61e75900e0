/*
 * Checks where meter windows and popovers are placed, first as plain rectangle arithmetic and then
 * on real windows. The arithmetic tests run tables of frames through the placement functions and
 * compare the resulting position or area. The window tests make meters from the menu or launch the
 * application on stored ones, then compare the frames of the windows. A relaunch needs a fixed
 * order: drop the delegate, flush deferred deletions, write the defaults, then launch.
 */
#include "application/ApplicationDelegate.h"
#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "meters/model/Meter.h"
#include "meters/window/MeterPopoverController.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowCompanions.h"
#include "meters/window/WindowPlacement.h"
#include "support/NewMeterWindowFixture.h"
#include "ui/application/ZEPApplication.h"
#include "ui/commands/ZEPCommand.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Free places are preferred, and among equal ones the expected result is the topmost, then the
// leftmost. With a 600 x 800 window at the left, a 500 wide one cannot clear it on a 1000 wide
// screen: at x = 500 it still covers 100 x 300, the least possible.
TEST(WindowPlacement, ANewWindowGoesWhereItCoversTheLeastOfTheOthers)
{
    const QRect screen(0, 0, 1000, 800);
    const QSize size(400, 300);
    // Rectangles are x, y, width, height. In the third case 484 is the other window's right edge,
    // 4 + 480, while y is 0 and not its 4.
    const struct
    {
        const char *why;
        QRect screen;
        QList<QRect> others;
        QSize size;
        QPoint topLeft;
    } cases[] = {
        {"an empty screen: its top left", screen, {}, size, {0, 0}},
        {"beside the first window", screen, {{0, 0, 400, 300}}, size, {400, 0}},
        {"a window where new ones start is no place for the next", screen, {{4, 4, 480, 182}}, {480, 182}, {484, 0}},
        {"the top row full: the next row", screen, {{0, 0, 500, 300}, {500, 0, 500, 300}}, size, {0, 300}},
        {"no free place: the least covered one", screen, {{0, 0, 600, 800}}, {500, 300}, {500, 0}},
        {"one window over the whole screen covers all places alike", screen, {{0, 0, 1000, 800}}, size, {0, 0}},
        {"larger than the screen: its top left", screen, {{0, 0, 400, 300}}, {1200, 900}, {0, 0}},
        {"windows of another screen do not count", {1000, 0, 800, 600}, {{0, 0, 1000, 800}}, size, {1000, 0}},
        {"a gap between two windows that it fits", screen, {{0, 0, 300, 800}, {700, 0, 300, 800}}, size, {300, 0}},
    };
    for (const auto &c : cases) {
        const QPoint topLeft = WindowPlacement::topLeftCoveringLeast(c.size, c.screen, c.others);
        EXPECT_EQ(topLeft, c.topLeft) << c.why;
        // The whole window must lie on the screen, except where it is wider than the screen and
        // cannot.
        EXPECT_TRUE(c.screen.contains(QRect(topLeft, c.size)) || c.size.width() > c.screen.width()) << c.why;
    }
}

// Here the present position counts too: a window stays if it covers nothing, and otherwise takes
// the nearest of the best places. Grown over a neighbour that ends at x = 450, the window at 400
// moves 50 to the right rather than 300 down.
TEST(WindowPlacement, AWindowThatChangedSizeMovesOnlyAsFarAsItMust)
{
    const QRect screen(0, 0, 1000, 800);
    // In the last case the window at (100, 100) covers 400 x 600 + 200 x 300 = 300,000. At (400,
    // 200), the furthest it can go right and down, it covers 100 x 600 + 500 x 200 = 160,000.
    const struct
    {
        const char *why;
        QRect frame;
        QList<QRect> others;
        QPoint topLeft;
    } cases[] = {
        {"covering nothing: it stays", {300, 200, 160, 400}, {{0, 0, 300, 200}}, {300, 200}},
        {"turned over its neighbour below: beside it instead", {20, 20, 160, 542}, {{20, 200, 520, 160}}, {540, 20}},
        {"grown over a neighbour: the nearest free place", {400, 0, 200, 300}, {{0, 0, 450, 300}}, {450, 0}},
        {"grown past the screen's bottom: back onto it", {0, 600, 400, 300}, {}, {0, 500}},
        {"no free place: the least covered one nearest it",
         {100, 100, 600, 600},
         {{0, 0, 500, 800}, {500, 0, 500, 400}},
         {400, 200}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WindowPlacement::topLeftCoveringLeastNear(c.frame, screen, c.others), c.topLeft) << c.why;
}

// The right side is tried first, then the left, with the popover's top at the owner's top unless
// the screen's bottom forces it up: 400 high on an 800 high screen, it can start no lower than y =
// 400.
TEST(WindowPlacement, APopoverOpensBesideItsWindowsTitleBar)
{
    const QRect screen(0, 0, 1000, 800);
    const QSize size(300, 400);
    // With windows on both sides, the right place would cover 300 x 400 = 120,000 and the left one
    // 300 x 100 = 30,000, so the left wins although it is not free.
    const struct
    {
        const char *why;
        QRect owner;
        QList<QRect> others;
        QRect frame;
    } cases[] = {
        {"room on the right: there, level with the title bar", {100, 100, 400, 160}, {}, {500, 100, 300, 400}},
        {"no room on the right: the left", {650, 100, 300, 160}, {}, {350, 100, 300, 400}},
        {"a window on the right: the free left", {400, 100, 300, 160}, {{700, 0, 300, 800}}, {100, 100, 300, 400}},
        {"windows on both sides: the side covering less",
         {400, 100, 300, 160},
         {{0, 0, 400, 200}, {700, 0, 300, 800}},
         {100, 100, 300, 400}},
        {"near the bottom: raised only as far as it must", {100, 600, 400, 160}, {}, {500, 400, 300, 400}},
        {"a window as wide as the screen: the right slid onto it", {0, 100, 1000, 160}, {}, {700, 100, 300, 400}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WindowPlacement::popoverFrameBeside(c.owner, size, screen, c.others), c.frame) << c.why;
}

TEST(WindowPlacement, CoveredAreaCountsEachOtherWindow)
{
    // The two windows overlap each other from 50 to 100 both ways. That square counts once for
    // each of them, so the sum is 12,500, more than the 10,000 of the asked rectangle itself.
    const QList<QRect> others{{0, 0, 100, 100}, {50, 50, 100, 100}};
    EXPECT_EQ(WindowPlacement::coveredArea({0, 0, 100, 100}, others), 100 * 100 + 50 * 50);
    EXPECT_EQ(WindowPlacement::coveredArea({100, 0, 10, 10}, others), 0) << "touching is not covering";
}

using NewMeterWindowTest = NewMeterWindowFixture;

TEST_F(NewMeterWindowTest, NewMetersFromTheMenuOpenBesideEachOther)
{
    QAction *newLevelMeter = menuItem(QStringLiteral("createMeter:"), QStringLiteral("LevelMeter"));
    ASSERT_NE(newLevelMeter, nullptr);
    for (int i = 0; i < 3; ++i)
        newLevelMeter->trigger();
    // Stops here on a wrong count, so that the comparison below cannot pass on too few windows.
    ASSERT_EQ(delegate->countOfMeters(), 3u);
    QList<QRect> frames;
    for (const auto &meter : delegate->meters()) {
        MeterWindow *window = dynamic_cast<MeterWindowCompanions *>(meter->companions())->window();
        ASSERT_TRUE(window->isVisible());
        // The frame geometry includes the title bar and borders, so these may not overlap either.
        frames.append(window->frameGeometry());
    }
    // Starting j after i compares each pair once and no window with itself.
    for (qsizetype i = 0; i < frames.size(); ++i)
        for (qsizetype j = i + 1; j < frames.size(); ++j)
            EXPECT_FALSE(frames[i].intersects(frames[j])) << "windows " << i << " and " << j << " overlap";
}

TEST_F(NewMeterWindowTest, RestoredWindowsKeepTheirStoredFrames)
{
    delegate.reset();
    // deleteLater acts only when its event is delivered, and no event loop runs between these
    // lines; this delivers it, so objects left by the old delegate are gone before the next
    // launch.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVariantMap stored = MeterPopoverController::defaultSettings(QStringLiteral("LevelMeter"), defaults).value();
    stored.insert(QStringLiteral("frame"), QStringLiteral("{{100, 300}, {480, 182}}"));
    // The same meter twice, with the same frame: a placement that avoided covering would have to
    // move one of them.
    EXPECT_TRUE(defaults.setObject(QVariantList{stored, stored}, QStringLiteral("meters")));
    delegate = ApplicationDelegate::launch(*ZEPApplication::sharedApplication(), {}, defaults);
    ASSERT_EQ(delegate->countOfMeters(), 2u);
    const QRectF first = delegate->meters()[0]->companions()->frame();
    EXPECT_EQ(first, delegate->meters()[1]->companions()->frame()) << "a stored set is shown as it was stored";
    EXPECT_EQ(first.x(), 100);
}

// Meters stored without frames (a set written by hand or by another
// program) open as new windows do, beside each other and beside those that
// keep their stored frames, whether restored at start or opened from a set.
TEST_F(NewMeterWindowTest, MetersWithoutFramesArePlacedAsNewWindowsAre)
{
    // The one meter with a frame stands second in the list, so meters without one come both before
    // and after it.
    QVariantMap framed = MeterPopoverController::defaultSettings(QStringLiteral("LevelMeter"), defaults).value();
    framed.insert(QStringLiteral("frame"), QStringLiteral("{{100, 300}, {480, 182}}"));
    // A level meter fits its window to its bars, which stores no frame.
    const QVariantList stored{QVariantMap{{"class", "LevelMeter"}}, framed, QVariantMap{{"class", "VUMeter"}},
                              QVariantMap{{"class", "BBCMeter"}}, QVariantMap{{"class", "NumericalMeter"}}};
    const QString set = folder.filePath(QStringLiteral("frameless.2.set"));
    ASSERT_TRUE(ZEPPropertyList::writeFile(QVariantMap{{"version", 1}, {"meters", stored}}, set,
                                           ZEPPropertyList::Format::Binary));
    const struct
    {
        const char *why;
        QStringList files;
    } starts[] = {{"restored at start", {}}, {"a set named on the command line", {set}}};
    // Both rounds store the same meters in the defaults; the second also names them in a set file.
    // Five meters are expected each time, so the set's must not be added to the stored ones.
    for (const auto &start : starts) {
        delegate.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Written anew in each round, so the second does not depend on what the first left in the
        // defaults.
        EXPECT_TRUE(defaults.setObject(stored, QStringLiteral("meters")));
        delegate = ApplicationDelegate::launch(*ZEPApplication::sharedApplication(), start.files, defaults);
        ASSERT_EQ(delegate->countOfMeters(), 5u) << start.why;
        // The framed meter keeps its place even though the others are placed around it.
        EXPECT_EQ(delegate->meters()[1]->companions()->frame().topLeft(), QPointF(100, 300)) << start.why;
        QList<QRect> frames;
        for (const auto &meter : delegate->meters()) {
            MeterWindow *window = dynamic_cast<MeterWindowCompanions *>(meter->companions())->window();
            ASSERT_TRUE(window->isVisible()) << start.why;
            frames.append(window->frameGeometry());
        }
        // All ten pairs are compared, the framed window's included.
        for (qsizetype i = 0; i < frames.size(); ++i)
            for (qsizetype j = i + 1; j < frames.size(); ++j)
                EXPECT_FALSE(frames[i].intersects(frames[j]))
                    << start.why << ": windows " << i << " and " << j << " overlap";
    }
}
