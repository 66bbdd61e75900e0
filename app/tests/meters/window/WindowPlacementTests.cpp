#include "application/ApplicationDelegate.h"
#include "foundation/ZEPPropertyList.h"
#include "foundation/ZEPUserDefaults.h"
#include "meters/model/Meter.h"
#include "meters/window/MeterPopoverController.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowCompanions.h"
#include "meters/window/WindowPlacement.h"
#include "ui/ZEPApplication.h"
#include "ui/ZEPCommand.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(WindowPlacement, ANewWindowGoesWhereItCoversTheLeastOfTheOthers)
{
    const QRect screen(0, 0, 1000, 800);
    const QSize size(400, 300);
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
        EXPECT_TRUE(c.screen.contains(QRect(topLeft, c.size)) || c.size.width() > c.screen.width()) << c.why;
    }
}

TEST(WindowPlacement, CoveredAreaCountsEachOtherWindow)
{
    const QList<QRect> others{{0, 0, 100, 100}, {50, 50, 100, 100}};
    EXPECT_EQ(WindowPlacement::coveredArea({0, 0, 100, 100}, others), 100 * 100 + 50 * 50);
    EXPECT_EQ(WindowPlacement::coveredArea({100, 0, 10, 10}, others), 0) << "touching is not covering";
}

namespace {

// A launch with meter windows and no stored meters, over private defaults.
class NewMeterWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MeterWindowCompanions::install();
        EXPECT_TRUE(defaults.setObject(QVariantList(), QStringLiteral("meters")));
        delegate = ApplicationDelegate::launch(*ZEPApplication::sharedApplication(), {}, defaults);
    }
    void TearDown() override
    {
        delegate.reset();
        MeterCompanions::setFactory(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    }

    // The main menu's item whose action and class are those given.
    static QAction *menuItem(const QString &action, const QString &meterClass)
    {
        for (ZEPCommand *command : ZEPApplication::sharedApplication()->commands())
            if (command->action() == action && command->representedObject().toString() == meterClass)
                return command->menuItem();
        return nullptr;
    }

    QTemporaryDir folder;
    ZEPUserDefaults defaults{folder.filePath(QStringLiteral("defaults.plist"))};
    std::unique_ptr<ApplicationDelegate> delegate;
};

} // namespace

TEST_F(NewMeterWindowTest, NewMetersFromTheMenuOpenBesideEachOther)
{
    QAction *newLevelMeter = menuItem(QStringLiteral("createMeter:"), QStringLiteral("LevelMeter"));
    ASSERT_NE(newLevelMeter, nullptr);
    for (int i = 0; i < 3; ++i)
        newLevelMeter->trigger();
    ASSERT_EQ(delegate->countOfMeters(), 3u);
    QList<QRect> frames;
    for (const auto &meter : delegate->meters()) {
        MeterWindow *window = dynamic_cast<MeterWindowCompanions *>(meter->companions())->window();
        ASSERT_TRUE(window->isVisible());
        frames.append(window->frameGeometry());
    }
    for (qsizetype i = 0; i < frames.size(); ++i)
        for (qsizetype j = i + 1; j < frames.size(); ++j)
            EXPECT_FALSE(frames[i].intersects(frames[j])) << "windows " << i << " and " << j << " overlap";
}

TEST_F(NewMeterWindowTest, RestoredWindowsKeepTheirStoredFrames)
{
    delegate.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVariantMap stored = MeterPopoverController::defaultSettings(QStringLiteral("LevelMeter"), defaults).value();
    stored.insert(QStringLiteral("frame"), QStringLiteral("{{100, 300}, {480, 182}}"));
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
    for (const auto &start : starts) {
        delegate.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(defaults.setObject(stored, QStringLiteral("meters")));
        delegate = ApplicationDelegate::launch(*ZEPApplication::sharedApplication(), start.files, defaults);
        ASSERT_EQ(delegate->countOfMeters(), 5u) << start.why;
        EXPECT_EQ(delegate->meters()[1]->companions()->frame().topLeft(), QPointF(100, 300)) << start.why;
        QList<QRect> frames;
        for (const auto &meter : delegate->meters()) {
            MeterWindow *window = dynamic_cast<MeterWindowCompanions *>(meter->companions())->window();
            ASSERT_TRUE(window->isVisible()) << start.why;
            frames.append(window->frameGeometry());
        }
        for (qsizetype i = 0; i < frames.size(); ++i)
            for (qsizetype j = i + 1; j < frames.size(); ++j)
                EXPECT_FALSE(frames[i].intersects(frames[j]))
                    << start.why << ": windows " << i << " and " << j << " overlap";
    }
}
