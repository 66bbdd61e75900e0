/*
 * Checks the preferences panel as a whole and its General pane. The first test covers the order of
 * the panes, switching by toolbar button and what an empty pane name opens. The second works the
 * General pane's controls and reads the defaults, then writes the defaults and reads the controls.
 * Each test makes its own panel, after the fixture has registered the starting values.
 */
#include "foundation/observation/ZEPUserDefaults.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "meters/settings/DefaultsKey.h"
#include "preferences/GeneralPreferencesPane.h"
#include "preferences/PreferencesPanel.h"
#include "support/ControlPresses.h"
#include "ui/preferences/ZEPPreferencesPaneToolbarButton.h"

#include <QComboBox>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class PreferencesPanelTest : public ::testing::Test
{
protected:
    QTemporaryDir folder;
    // Kept in the temporary folder, so a test neither reads nor changes the user's own
    // preferences.
    ZEPUserDefaults defaults{folder.filePath(QStringLiteral("Test.plist"))};

    void SetUp() override
    {
        defaults.registerDefaults({{DefaultsKey::gridBrightness, 0.21},
                                   {DefaultsKey::tipSize, QStringLiteral("medium")},
                                   {DefaultsKey::releaseChannel, QStringLiteral("stable")}});
    }
};

TEST_F(PreferencesPanelTest, OpensOnTheGeneralPaneAndSwitchesWithTheToolbar)
{
    PreferencesPanel panel(defaults, nullptr, nullptr);
    EXPECT_EQ(panel.window()->windowTitle(), QStringLiteral("Preferences"));
    QStringList made;
    for (const auto &pane : panel.panes())
        made << pane->className();
    // The panel may leave out some of the listed panes. Names it did not make are dropped from the
    // list first, so the comparison is about order alone: of A, B, C with B not made, A, C must
    // remain.
    QStringList listed = PreferencesPanel::paneNames();
    listed.removeIf([&](const QString &name) { return !made.contains(name); });
    EXPECT_EQ(made, listed) << "the panes stand in the listed order";
    EXPECT_EQ(made.first(), QStringLiteral("GeneralPreferencesPane"));
    EXPECT_EQ(panel.panes().front()->toolbarButton()->title(), QStringLiteral("General"));

    // No pane has been chosen yet, so the empty name opens the General pane. After the switch
    // below, the same call must reopen the other one.
    panel.openPane(QString());
    EXPECT_TRUE(panel.window()->isVisible());
    EXPECT_EQ(panel.currentPane(), QStringLiteral("GeneralPreferencesPane"));
    const QString other = made.last();
    QTest::mouseClick(panel.paneNamed(other)->toolbarButton(), Qt::LeftButton);
    EXPECT_EQ(panel.currentPane(), other);
    panel.window()->close();
    panel.openPane(QString());
    EXPECT_EQ(panel.currentPane(), other) << "an empty name reopens the pane that was current";
    panel.window()->close();
}

TEST_F(PreferencesPanelTest, GeneralPaneEditsAndFollowsItsDefaults)
{
    PreferencesPanel panel(defaults, nullptr, nullptr);
    auto *pane = dynamic_cast<GeneralPreferencesPane *>(panel.paneNamed(QStringLiteral("GeneralPreferencesPane")));
    ASSERT_TRUE(pane);
    // The slider counts in thousandths of the stored brightness: 0.21 shows as 210, position 500
    // stores 0.5, and 0.75 shows as 750.
    EXPECT_EQ(pane->gridBrightnessSlider()->value(), 210);
    EXPECT_EQ(pane->tipSizePopup()->currentData(), QStringLiteral("medium"));
    EXPECT_EQ(pane->releaseChannelPopup()->currentData(), QStringLiteral("stable"));

    ControlPresses::slide(pane->gridBrightnessSlider(), 500);
    EXPECT_DOUBLE_EQ(defaults.doubleForKey(DefaultsKey::gridBrightness), 0.5);
    ControlPresses::choose(pane->tipSizePopup(), QStringLiteral("large"));
    EXPECT_EQ(defaults.stringForKey(DefaultsKey::tipSize), QStringLiteral("large"));
    ControlPresses::choose(pane->releaseChannelPopup(), QStringLiteral("beta"));
    EXPECT_EQ(defaults.stringForKey(DefaultsKey::releaseChannel), QStringLiteral("beta"));

    // Changes made elsewhere show at once.
    ASSERT_TRUE(defaults.setObject(0.75, DefaultsKey::gridBrightness));
    EXPECT_EQ(pane->gridBrightnessSlider()->value(), 750);
    // A value the popup has no item for must clear the selection without being replaced, so
    // showing it may not write the key back.
    ASSERT_TRUE(defaults.setObject(QStringLiteral("huge"), DefaultsKey::tipSize));
    EXPECT_EQ(pane->tipSizePopup()->currentIndex(), -1) << "no item stands for an unknown size";
    EXPECT_EQ(defaults.stringForKey(DefaultsKey::tipSize), QStringLiteral("huge")) << "and the key stays";
    for (const QString &size : {QStringLiteral("small"), QStringLiteral("medium"), QStringLiteral("large")})
        EXPECT_GE(pane->tipSizePopup()->findData(size), 0) << "every crosshair tip size is offered";
}

} // namespace
