/*
 * Checks the output preferences pane: which device it shows, and the routing matrix that ties the
 * stream's 48 channels to that device's outputs. Each test opens the panel on a stored device UID,
 * edits through the popup and the matrix, then reads the routing back from the defaults, where
 * each device has a key of its own. Two virtual devices, of 2 and 60 outputs, stand on either side
 * of the 48 channels.
 */
#include "foundation/observation/ZEPUserDefaults.h"
#include "graph/ZEPChannelRouter.h"
#include "meters/settings/DefaultsKey.h"
#include "preferences/OutputPreferencesPane.h"
#include "preferences/PreferencesPanel.h"
#include "stream/Stream.h"
#include "support/ControlPresses.h"
#include "support/VirtualDevices.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class OutputPreferencesPaneTest : public ::testing::Test
{
protected:
    QTemporaryDir folder;
    ZEPUserDefaults defaults{folder.filePath(QStringLiteral("Test.plist"))};
    ScopedVirtualAudioDevice stereo{virtualDeviceConfiguration("pane-stereo", 0, 2)};
    ScopedVirtualAudioDevice wide{virtualDeviceConfiguration("pane-wide", 0, 60)};
    std::unique_ptr<PreferencesPanel> panel;
    OutputPreferencesPane *pane = nullptr;

    // The UID is stored before the panel is made, so the pane comes up already on that device.
    // Tests call this themselves because each starts from a different one.
    void open(const QString &outputUID)
    {
        ASSERT_TRUE(defaults.setObject(outputUID, DefaultsKey::outputDeviceUID));
        panel = std::make_unique<PreferencesPanel>(defaults, nullptr, nullptr);
        panel->openPane(QStringLiteral("OutputPreferencesPane"));
        pane = dynamic_cast<OutputPreferencesPane *>(panel->paneNamed(QStringLiteral("OutputPreferencesPane")));
        ASSERT_TRUE(pane);
    }
    void TearDown() override
    {
        // The panel is made in open(), not in SetUp(), so it is null if a test ends before that.
        if (panel)
            panel->window()->close();
    }

    // The key is derived from the device. A device without a stored routing gives an empty map,
    // which does not equal an identity routing with ties.
    QVariantMap storedRouter(const ScopedVirtualAudioDevice &device) const
    {
        return defaults.dictionaryForKey(Stream::outputRouterKey(*device.device())).value_or(QVariantMap());
    }
    static QVariantMap identity(quint64 ties) { return Stream::identityRouterProperties(ties); }

    // Toggles a cell of the matrix with the space bar, as the user does.
    void toggle(int row, int column) const
    {
        QTableView *table = pane->routerTable();
        // A key press goes to the table's current cell, so focus and current index must be set
        // before the space bar is sent.
        table->setFocus();
        table->setCurrentIndex(table->model()->index(row, column));
        QTest::keyClick(table, Qt::Key_Space);
    }
};

// Opening on a device and choosing one in the popup must both store the identity routing, without
// any edit by the user. The ties are limited by the smaller side: 48 for 60 outputs, 2 for 2
// outputs.
TEST_F(OutputPreferencesPaneTest, ADeviceChosenForTheFirstTimeGetsAndStoresItsIdentityRouting)
{
    open(QStringLiteral("pane-wide"));
    EXPECT_EQ(storedRouter(wide), identity(48)) << "at most 48 ties, though 60 outputs";
    EXPECT_EQ(pane->routerTable()->model()->columnCount(), 60);

    ControlPresses::choose(pane->outputDevicesPopup(), QStringLiteral("pane-stereo"));
    EXPECT_EQ(defaults.stringForKey(DefaultsKey::outputDeviceUID), QStringLiteral("pane-stereo"));
    EXPECT_EQ(storedRouter(stereo), identity(2));
    const QAbstractItemModel *matrix = pane->routerTable()->model();
    ASSERT_EQ(matrix->columnCount(), 2);
    ASSERT_EQ(matrix->rowCount(), 48);
    EXPECT_EQ(matrix->headerData(0, Qt::Horizontal).toString(), QStringLiteral("1"));
    EXPECT_EQ(matrix->headerData(1, Qt::Horizontal).toString(), QStringLiteral("2"));
    EXPECT_EQ(matrix->headerData(0, Qt::Vertical).toString(), QStringLiteral("Channel 1:"));
    EXPECT_EQ(matrix->headerData(47, Qt::Vertical).toString(), QStringLiteral("Channel 48:"));
    // Row 1, column 1 lies on the diagonal, where the identity routing has its ties.
    EXPECT_EQ(matrix->index(1, 1).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    EXPECT_FALSE(pane->configureButton()->isEnabled());
}

TEST_F(OutputPreferencesPaneTest, EachDeviceKeepsItsOwnEditedRouting)
{
    open(QStringLiteral("pane-stereo"));
    // The identity gives (0, 0) and (1, 1), and this adds (0, 1), which makes three ties. The two
    // toggles of (0, 0) further down go to two ties and back to three.
    toggle(0, 1);
    auto router = ZEPAudioRouter::routerWithProperties(storedRouter(stereo));
    EXPECT_TRUE(router->isInputChannel(0, 1)) << "mono to both sides";
    toggle(0, 0);
    toggle(0, 0);
    EXPECT_EQ(ZEPAudioRouter::routerWithProperties(storedRouter(stereo))->ties().size(), 3u)
        << "unticking and ticking again stores the same ties, none twice";

    ControlPresses::choose(pane->outputDevicesPopup(), QStringLiteral("pane-wide"));
    EXPECT_EQ(storedRouter(wide), identity(48));
    // Off the diagonal, so this tie cannot come from the identity routing and proves that the edit
    // itself was stored.
    toggle(5, 40);
    ControlPresses::choose(pane->outputDevicesPopup(), QStringLiteral("pane-stereo"));
    EXPECT_EQ(pane->routerTable()->model()->index(0, 1).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked)
        << "the stereo device's routing comes back";
    EXPECT_TRUE(ZEPAudioRouter::routerWithProperties(storedRouter(wide))->isInputChannel(5, 40));
    // Still three ties: neither editing the wide device nor coming back to this one changed the
    // stereo routing.
    EXPECT_EQ(ZEPAudioRouter::routerWithProperties(storedRouter(stereo))->ties().size(), 3u);
}

// With no device to show, the pane must leave the defaults alone: no routing is written for any
// device present, and the stored UID keeps naming the absent one.
TEST_F(OutputPreferencesPaneTest, AMissingStoredDeviceShowsNothingAndStoresNothing)
{
    open(QStringLiteral("pane-unplugged"));
    EXPECT_EQ(pane->outputDevicesPopup()->currentIndex(), -1);
    EXPECT_EQ(pane->routerTable()->model()->columnCount(), 0);
    EXPECT_FALSE(pane->configureButton()->isEnabled());
    EXPECT_FALSE(defaults.objectForKey(DefaultsKey::outputDeviceRouterPrefix + QStringLiteral("0")).isValid());
    for (const ZEPAudioDeviceRef &device : ZEPAudioDevice::outputDevices())
        EXPECT_FALSE(defaults.objectForKey(Stream::outputRouterKey(*device)).isValid()) << "no routing stored";
    EXPECT_EQ(defaults.stringForKey(DefaultsKey::outputDeviceUID), QStringLiteral("pane-unplugged"));
}

} // namespace
