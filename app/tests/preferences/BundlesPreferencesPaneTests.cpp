/*
 * Checks the bundles pane against a virtual audio device that the fixture creates and selects, so
 * the tests need no real hardware. Clicks and key presses go in through the pane, and the results
 * are read from the shared bundle list, filtered by device UID. Destroying the device in the
 * middle of a test stands for unplugging it.
 */
#include "foundation/observation/ZEPUserDefaults.h"
#include "meters/settings/ApplicationLists.h"
#include "meters/settings/Bundle.h"
#include "preferences/BundlesPreferencesPane.h"
#include "preferences/PreferencesPanel.h"
#include "support/ControlPresses.h"
#include "support/EventLoopWait.h"
#include "support/PreferencesPaneFixture.h"
#include "support/VirtualDevices.h"

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class BundlesPreferencesPaneTest : public PreferencesPaneFixture<BundlesPreferencesPane>
{
protected:
    // A member initialiser runs before SetUp, so the device exists by the time the pane is opened
    // and its name chosen. The 4 is the channel count the channel table is checked for. Held by
    // pointer so that a test can end the device early.
    std::unique_ptr<ScopedVirtualAudioDevice> device =
        std::make_unique<ScopedVirtualAudioDevice>(virtualDeviceConfiguration("pane-bundles", 4, 0));

    void SetUp() override
    {
        open(QStringLiteral("BundlesPreferencesPane"));
        ControlPresses::choose(pane->devicesPopup(), QStringLiteral("pane-bundles"));
    }

    // Keeps the order of the shared list, so the front entry matches row 0 of the bundles table
    // and the back one is the newest.
    std::vector<std::shared_ptr<Bundle>> bundlesOf(const QString &uid) const
    {
        std::vector<std::shared_ptr<Bundle>> found;
        for (const auto &bundle : lists.bundles())
            if (bundle->deviceUID() == uid)
                found.push_back(bundle);
        return found;
    }
    // Ticks or unticks a channel row with the space bar.
    void toggleChannel(int row) const
    {
        QListWidget *channels = pane->channelsTable();
        // The key press acts on the current row, so focus and row are set before it is sent.
        channels->setFocus();
        channels->setCurrentRow(row);
        QTest::keyClick(channels, Qt::Key_Space);
    }
};

TEST_F(BundlesPreferencesPaneTest, ShowsTheChosenDevicesBundlesAndChannels)
{
    const auto own = bundlesOf(QStringLiteral("pane-bundles"));
    ASSERT_FALSE(own.empty()) << "the lists give a present device its bundles";
    EXPECT_EQ(pane->currentDeviceUID(), QStringLiteral("pane-bundles"));
    EXPECT_EQ(pane->bundlesTable()->count(), int(own.size()));
    EXPECT_EQ(pane->bundlesTable()->currentRow(), 0);
    EXPECT_EQ(pane->currentBundle(), own.front());
    EXPECT_EQ(pane->channelsTable()->count(), 4);
    EXPECT_FALSE(bundlesOf(QStringLiteral("network")).empty()) << "listed elsewhere, never here";
}

TEST_F(BundlesPreferencesPaneTest, AddingTickingAndRemovingEditTheSharedList)
{
    // Down to one bundle first, so the remove button's rule shows.
    while (bundlesOf(QStringLiteral("pane-bundles")).size() > 1)
        QTest::mouseClick(pane->removeButton(), Qt::LeftButton);
    EXPECT_FALSE(pane->removeButton()->isEnabled()) << "a device keeps its last bundle";
    // Kept to show below that adding leaves the selection where it was.
    const auto first = bundlesOf(QStringLiteral("pane-bundles")).front();

    QTest::mouseClick(pane->addButton(), Qt::LeftButton);
    const auto own = bundlesOf(QStringLiteral("pane-bundles"));
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(own.back()->name(), QStringLiteral("New Bundle"));
    EXPECT_TRUE(own.back()->channelIndexes().isEmpty());
    EXPECT_TRUE(pane->removeButton()->isEnabled());
    EXPECT_EQ(pane->currentBundle(), first) << "the first bundle stays selected";

    // The new bundle is not selected by adding it, so without this the tick would land on the
    // first bundle.
    pane->bundlesTable()->setCurrentRow(1);
    toggleChannel(2);
    EXPECT_EQ(own.back()->channelIndexes(), QList<quint64>{2}) << "channel 3 is index 2";
    toggleChannel(2);
    EXPECT_TRUE(own.back()->channelIndexes().isEmpty());

    // Selected again right before the removal, so that the click takes the second bundle whatever
    // the toggles did to the selection.
    pane->bundlesTable()->setCurrentRow(1);
    QTest::mouseClick(pane->removeButton(), Qt::LeftButton);
    EXPECT_EQ(bundlesOf(QStringLiteral("pane-bundles")).size(), 1u);
    EXPECT_EQ(pane->bundlesTable()->count(), 1);
}

TEST_F(BundlesPreferencesPaneTest, UnpluggingTheShownDeviceShowsTheFirstRemainingOne)
{
    device.reset();
    // The removal reaches the pane through the event loop, so the loop has to run until the shown
    // device changes. A fatal check, since the comparisons below mean nothing before that.
    ASSERT_TRUE(spinMainLoopUntil([&] { return pane->currentDeviceUID() != QStringLiteral("pane-bundles"); }));
    // The popup keeps the device UID as item data, apart from the text it shows.
    EXPECT_EQ(pane->currentDeviceUID(), pane->devicesPopup()->itemData(0).toString());
    EXPECT_EQ(pane->devicesPopup()->currentIndex(), 0);
}

} // namespace
