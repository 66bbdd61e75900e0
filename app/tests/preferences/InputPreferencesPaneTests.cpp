/*
 * Checks the input preferences pane in both directions: a control the user works writes its key to
 * the defaults, and a key or device changed elsewhere shows in the controls. Each test gets its
 * own defaults in a temporary folder, a virtual four-channel input device and an open panel that
 * owns the pane under test. Key changes are checked at once. Device changes reach the open pane
 * through the event loop, so those tests turn the loop until the popup follows.
 */
#include "devices/ZEPALSAAudioBackend.h"
#include "devices/ZEPAudioHardware.h"
#include "foundation/observation/ZEPNotificationCenter.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "meters/settings/DefaultsKey.h"
#include "preferences/InputPreferencesPane.h"
#include "preferences/PreferencesPanel.h"
#include "support/ControlPresses.h"
#include "support/EventLoopWait.h"
#include "support/PrivateALSAConfiguration.h"
#include "support/VirtualDevices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace {

class InputPreferencesPaneTest : public ::testing::Test
{
protected:
    // Members are built in this order and destroyed in reverse. The folder must exist before the
    // defaults take a path in it, and it has to outlast them.
    QTemporaryDir folder;
    ZEPUserDefaults defaults{folder.filePath(QStringLiteral("Test.plist"))};
    // The arguments are the UID, the input channels and the output channels. With four inputs and
    // no outputs, the device belongs in the input popup.
    ScopedVirtualAudioDevice interface {
        virtualDeviceConfiguration("pane-interface", 4, 0)
    };
    // Declared after the defaults and the device, so the panel goes first at destruction and never
    // outlives the defaults it was given.
    std::unique_ptr<PreferencesPanel> panel;
    // Borrowed from the panel, so it is valid only as long as the panel lives.
    InputPreferencesPane *pane = nullptr;

    void SetUp() override
    {
        // Registered before the panel is made, so the pane finds a value for each of its controls
        // when it opens. The tests below compare against these values.
        defaults.registerDefaults({{DefaultsKey::defaultInput, QStringLiteral("inputDevice")},
                                   {DefaultsKey::inputDeviceEnabled, true},
                                   {DefaultsKey::inputDeviceUID, ZEPAudioDevice::defaultInputDevice()->UID()},
                                   {DefaultsKey::networkEnabled, false},
                                   {DefaultsKey::networkNumberOfChannels, 2},
                                   {DefaultsKey::playerEnabled, true},
                                   {DefaultsKey::playerNumberOfChannels, 2}});
        panel = std::make_unique<PreferencesPanel>(defaults, nullptr, nullptr);
        panel->openPane(QStringLiteral("InputPreferencesPane"));
        pane = dynamic_cast<InputPreferencesPane *>(panel->paneNamed(QStringLiteral("InputPreferencesPane")));
        // A fatal failure here makes GoogleTest skip the test body, so the tests can use the pane
        // without checking it again.
        ASSERT_TRUE(pane);
    }
    void TearDown() override { panel->window()->close(); }

    // The UIDs stand in the items' data, in popup order; the visible titles are separate and may
    // differ from them.
    QStringList deviceUIDs() const
    {
        QStringList uids;
        for (int item = 0; item < pane->inputDevicesPopup()->count(); ++item)
            uids << pane->inputDevicesPopup()->itemData(item).toString();
        return uids;
    }

    // A UID that is not listed gives an empty string, so a comparison with an expected title fails
    // plainly instead of reading item -1.
    QString deviceTitle(const QString &uid) const
    {
        const int item = pane->inputDevicesPopup()->findData(uid);
        return item < 0 ? QString() : pane->inputDevicesPopup()->itemText(item);
    }
};

// ALSA's devices as a desktop's sound server offers them: its "default"
// (described as pipewire-alsa describes it, by one direction) and a PCM of
// its own, both recording and playing, on the null plugin.
TEST_F(InputPreferencesPaneTest, TheSoundServersDefaultIsListedByWhatItRecords)
{
    // The backend is shared by the whole process, so what this test makes it list must be undone
    // before later tests run.
    ZEPALSAAudioBackend *alsa = ZEPAudioHardware::shared().alsaBackend();
    ASSERT_TRUE(alsa);
    auto configuration = std::make_unique<PrivateALSAConfiguration>([](const PrivateALSAConfiguration &) {
        return QByteArray("pcm.!default { type null; hint { show on description "
                          "\"Default ALSA Output (currently Test Sound Server)\" } }\n"
                          "pcm.!pipewire { type null; hint { show on description \"Test Sound Server\" } }\n");
    });
    alsa->rescan();
    // A rescan keeps a device it knows: the test's go first, with a
    // configuration of no PCMs, then the machine's come back.
    const auto machineDevices = qScopeGuard([&] {
        configuration =
            std::make_unique<PrivateALSAConfiguration>([](const PrivateALSAConfiguration &) { return QByteArray(); });
        alsa->rescan();
        configuration.reset();
        alsa->rescan();
    });

    const QString defaultUID = QStringLiteral("alsa:pcm:default");
    ASSERT_TRUE(spinMainLoopUntil([&] { return deviceUIDs().contains(defaultUID); }));
    // The hint says "Default ALSA Output", but the title must say "Device", as this popup is about
    // recording. The part in parentheses stays as it was.
    EXPECT_EQ(deviceTitle(defaultUID).toStdString(), "Default ALSA Device (currently Test Sound Server)");
    EXPECT_EQ(deviceTitle(QStringLiteral("alsa:pcm:pipewire")).toStdString(), "Test Sound Server");

    // The user's next step: choosing it keeps it, shown by that title.
    ControlPresses::choose(pane->inputDevicesPopup(), defaultUID);
    EXPECT_EQ(defaults.stringForKey(DefaultsKey::inputDeviceUID), defaultUID);
    EXPECT_EQ(pane->inputDevicesPopup()->currentText().toStdString(),
              "Default ALSA Device (currently Test Sound Server)");
}

// Goes through the controls in three steps: first they show the registered defaults, then each one
// worked writes its key, and last two keys written directly show in their controls.
TEST_F(InputPreferencesPaneTest, ControlsShowAndWriteTheSourceDefaults)
{
    EXPECT_EQ(pane->defaultInputButton()->currentData(), QStringLiteral("inputDevice"));
    EXPECT_TRUE(pane->inputDeviceEnabledButton()->isChecked());
    EXPECT_FALSE(pane->networkEnabledButton()->isChecked());
    EXPECT_FALSE(pane->networkConfigureButton()->isEnabled());
    EXPECT_EQ(pane->networkFormatPopup()->currentData().toLongLong(), 2);
    EXPECT_EQ(pane->playerFormatPopup()->currentData().toLongLong(), 2);
    EXPECT_EQ(pane->inputDevicesPopup()->currentData(), ZEPAudioDevice::defaultInputDevice()->UID());
    EXPECT_FALSE(pane->inputDeviceConfigureButton()->isEnabled()) << "virtual devices name no configuration program";

    ControlPresses::choose(pane->defaultInputButton(), QStringLiteral("player"));
    EXPECT_EQ(defaults.stringForKey(DefaultsKey::defaultInput), QStringLiteral("player"));
    ControlPresses::press(pane->inputDeviceEnabledButton());
    EXPECT_FALSE(defaults.boolForKey(DefaultsKey::inputDeviceEnabled));
    ControlPresses::press(pane->networkEnabledButton());
    EXPECT_TRUE(defaults.boolForKey(DefaultsKey::networkEnabled));
    EXPECT_TRUE(pane->networkConfigureButton()->isEnabled()) << "the network settings open with the source on";
    ControlPresses::choose(pane->networkFormatPopup(), QVariant::fromValue(qint64(8)));
    EXPECT_EQ(defaults.integerForKey(DefaultsKey::networkNumberOfChannels), 8);
    ControlPresses::press(pane->playerEnabledButton());
    EXPECT_FALSE(defaults.boolForKey(DefaultsKey::playerEnabled));
    ControlPresses::choose(pane->playerFormatPopup(), QVariant::fromValue(qint64(1)));
    EXPECT_EQ(defaults.integerForKey(DefaultsKey::playerNumberOfChannels), 1);
    ControlPresses::choose(pane->inputDevicesPopup(), QStringLiteral("pane-interface"));
    EXPECT_EQ(defaults.stringForKey(DefaultsKey::inputDeviceUID), QStringLiteral("pane-interface"));

    // Written elsewhere, shown here.
    ASSERT_TRUE(defaults.setObject(false, DefaultsKey::networkEnabled));
    EXPECT_FALSE(pane->networkEnabledButton()->isChecked());
    EXPECT_FALSE(pane->networkConfigureButton()->isEnabled());
    ASSERT_TRUE(defaults.setObject(QStringLiteral("network"), DefaultsKey::defaultInput));
    EXPECT_EQ(pane->defaultInputButton()->currentData(), QStringLiteral("network"));
}

TEST_F(InputPreferencesPaneTest, AnUnpluggedDeviceShowsAsTheDefaultAndKeepsItsKey)
{
    {
        // The inner scope is the plug: the device disappears when this object is destroyed at the
        // closing brace.
        ScopedVirtualAudioDevice plugged(virtualDeviceConfiguration("pane-unplugged", 2, 0));
        // Refreshes the popup directly, so the new device can be chosen on the next line without
        // waiting for the event loop.
        pane->update();
        ControlPresses::choose(pane->inputDevicesPopup(), QStringLiteral("pane-unplugged"));
        ASSERT_EQ(defaults.stringForKey(DefaultsKey::inputDeviceUID), QStringLiteral("pane-unplugged"));
    }
    ASSERT_TRUE(spinMainLoopUntil([&] { return !deviceUIDs().contains(QStringLiteral("pane-unplugged")); }))
        << "the open pane follows the unplugging";
    // The popup falls back to the default device while the key still names the absent one. Showing
    // the fallback must not write it, or the user's choice would be lost by unplugging.
    EXPECT_EQ(pane->inputDevicesPopup()->currentData(), ZEPAudioDevice::defaultInputDevice()->UID());
    EXPECT_EQ(defaults.stringForKey(DefaultsKey::inputDeviceUID), QStringLiteral("pane-unplugged"));
}

TEST_F(InputPreferencesPaneTest, ABurstOfDeviceChangesRefreshesTheOpenPaneOnce)
{
    ScopedVirtualAudioDevice first(virtualDeviceConfiguration("pane-first", 2, 0));
    ScopedVirtualAudioDevice second(virtualDeviceConfiguration("pane-second", 2, 0));
    // Plugging in the two devices refreshes the pane as well. Waiting for the second one and then
    // for the posted events keeps those refreshes out of the count below.
    ASSERT_TRUE(spinMainLoopUntil([&] { return deviceUIDs().contains(QStringLiteral("pane-second")); }));
    waitForPostedEvents();

    int rebuilds = 0;
    // Refilling the popup removes its old rows first, so each removal stands for one rebuild.
    QObject::connect(pane->inputDevicesPopup()->model(), &QAbstractItemModel::rowsAboutToBeRemoved,
                     [&] { ++rebuilds; });
    // Posts from another thread and is joined before the main loop turns again, so all five
    // changes are waiting together. Five posts must then give one rebuild, not five.
    std::thread listener([] {
        for (int change = 0; change < 5; ++change)
            ZEPNotificationCenter::defaultCenter().post(QStringLiteral("ZEPAudioDeviceDevicesChanged"));
    });
    listener.join();
    ASSERT_TRUE(spinMainLoopUntil([&] { return rebuilds > 0; }));
    // Lets any further refresh that is still queued happen before the count is compared, as the
    // wait above ends at the first one.
    waitForPostedEvents();
    EXPECT_EQ(rebuilds, 1);
}

} // namespace
