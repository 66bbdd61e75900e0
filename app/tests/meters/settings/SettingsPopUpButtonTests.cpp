/*
 * Checks the pop-up menus that offer bundles, ballistics and gradients. The fixture fills a
 * private set of lists and user defaults, a test builds a button over them, and then changes the
 * lists or the defaults and reads the menu again without rebuilding the button. The menu must
 * follow those changes while the chosen value stays tied to its object and not to its row. The
 * expected menus are plain string lists in which a dash stands for a separator.
 */
#include "foundation/observation/ZEPUserDefaults.h"
#include "meters/settings/ApplicationLists.h"
#include "meters/settings/Ballistic.h"
#include "meters/settings/BallisticsPopUpButton.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/Gradient.h"
#include "meters/settings/GradientsPopUpButton.h"
#include "support/VirtualDevices.h"

#include <QStandardItemModel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

const QString separator = QStringLiteral("-");

// QComboBox has no call that tells separators apart. It marks them with this text under the
// accessible description role, and its own delegate looks for the same mark.
bool isSeparator(const QComboBox &button, int index)
{
    return button.itemData(index, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
}

// Lists over a private defaults file: the network and player bundles and
// three input bundles, two of device "A" (1 and 2 channels), one of "B".
class SettingsPopUpButtonTest : public ::testing::Test
{
protected:
    // The order of these members matters: the defaults need the folder's path and the lists need
    // the defaults. They are destroyed in reverse, so the folder goes last.
    QTemporaryDir folder;
    ZEPUserDefaults defaults{folder.filePath(QStringLiteral("defaults.plist"))};
    ApplicationLists lists{defaults};
    std::shared_ptr<Bundle> mono = inputBundle("A mono", "A", {0});
    std::shared_ptr<Bundle> stereo = inputBundle("A stereo", "A", {0, 1});
    std::shared_ptr<Bundle> other = inputBundle("B mono", "B", {0});

    // The network and player bundles enter the list before the input bundles, yet the menus below
    // show the input section first. The order of the sections therefore doesn't come from the
    // list.
    void SetUp() override
    {
        for (const QVariant &entry : ApplicationLists::defaultBundles()) {
            auto bundle = Bundle::bundle();
            bundle->setProperties(entry.toMap());
            append(bundle);
        }
        for (const auto &bundle : {mono, stereo, other})
            append(bundle);
        useSources(true, true, true, 2);
    }

    void append(const std::shared_ptr<Bundle> &bundle) { lists.insertObject(bundle, lists.countOfBundles()); }

    static std::shared_ptr<Bundle> inputBundle(const char *name, const char *device, const QList<quint64> &channels)
    {
        auto bundle = Bundle::bundle();
        bundle->setName(QString::fromLatin1(name));
        bundle->setDeviceUID(QString::fromLatin1(device));
        for (quint64 channel : channels)
            bundle->addChannelIndex(channel);
        return bundle;
    }

    // The selected input device is set back to "A" on each call, so a test that wants another
    // device must write its UID afterwards. The network and the player share one channel count,
    // and with 2 their surround entries stay out of the menu.
    void useSources(bool inputDevice, bool network, bool player, qint64 channels)
    {
        EXPECT_TRUE(defaults.setObject(inputDevice, QStringLiteral("inputDeviceEnabled")));
        EXPECT_TRUE(defaults.setObject(network, QStringLiteral("networkEnabled")));
        EXPECT_TRUE(defaults.setObject(player, QStringLiteral("playerEnabled")));
        EXPECT_TRUE(defaults.setObject(QStringLiteral("A"), QStringLiteral("inputDeviceUID")));
        EXPECT_TRUE(defaults.setObject(channels, QStringLiteral("networkNumberOfChannels")));
        EXPECT_TRUE(defaults.setObject(channels, QStringLiteral("playerNumberOfChannels")));
    }

    // The menu as source bundles' identifiers and input bundles' names, "-" for separators.
    static QStringList menu(const BundlesPopUpButton &button)
    {
        QStringList items;
        for (int i = 0; i < button.count(); ++i) {
            const auto bundle = button.itemData(i).value<std::shared_ptr<Bundle>>();
            // Separators carry no bundle, so this test has to come before the pointer is
            // dereferenced.
            if (isSeparator(button, i))
                items.append(separator);
            else
                items.append(isInputBundle(*bundle) ? bundle->name() : bundle->identifier());
        }
        return items;
    }

    // Only the fixture's devices "A" and "B" count as inputs. A bundle of any other device would
    // be listed by its identifier.
    static bool isInputBundle(const Bundle &bundle)
    {
        return bundle.deviceUID() == QLatin1String("A") || bundle.deviceUID() == QLatin1String("B");
    }

    // Reads the text that the user sees, so it also serves items that hold no bundle, such as
    // averaging times.
    static QStringList titles(const QComboBox &button)
    {
        QStringList items;
        for (int i = 0; i < button.count(); ++i)
            items.append(isSeparator(button, i) ? separator : button.itemText(i));
        return items;
    }

    // Qt emits activated only when the user picks an item, not when code sets the index. The
    // signal is sent by hand to reach whatever the button does on a real choice.
    static void choose(QComboBox &button, int index)
    {
        button.setCurrentIndex(index);
        emit button.activated(index);
    }

    static std::shared_ptr<Ballistic> customBallistic(const QString &identifier)
    {
        auto ballistic = Ballistic::ballistic();
        ballistic->setIdentifier(identifier);
        ballistic->setCustom(true);
        return ballistic;
    }

    static std::shared_ptr<Gradient> customGradient(const QString &identifier)
    {
        auto gradient = Gradient::gradient();
        gradient->setIdentifier(identifier);
        gradient->setCustom(true);
        return gradient;
    }
};

// The suffixes stand in the order that the menu is expected to have. Without surround only left,
// right and stereo remain, as in "network_left", "network_right" and "network_stereo".
QStringList sourceItems(const char *source, bool surround)
{
    QStringList items;
    for (const char *suffix :
         {"left", "right", "center", "leftSurround", "rightSurround", "sub", "stereo", "surround"}) {
        const QString name = QString::fromLatin1(suffix);
        const bool surroundOnly =
            name != QLatin1String("left") && name != QLatin1String("right") && name != QLatin1String("stereo");
        if (surround || !surroundOnly)
            items.append(QString::fromLatin1(source) + QLatin1Char('_') + name);
    }
    return items;
}

} // namespace

TEST_F(SettingsPopUpButtonTest, BundlesMenuSectionsAndSeparatorsFollowTheSources)
{
    const QStringList input{QStringLiteral("A mono"), QStringLiteral("A stereo")};
    const QStringList network = sourceItems("network", false);
    const QStringList player = sourceItems("player", false);
    // A separator follows the input section when another section comes after it. Network and
    // player are divided only when the input section is shown too; on their own they run together.
    // With no source enabled the menu is empty.
    struct Case
    {
        bool inputDevice, network, player;
        QStringList expected;
    } cases[] = {
        {true, true, true, input + QStringList{separator} + network + QStringList{separator} + player},
        {false, true, true, network + player},
        {true, false, false, input},
        {true, false, true, input + QStringList{separator} + player},
        {false, false, true, player},
        {false, false, false, {}},
    };
    for (const Case &c : cases) {
        // The sources are set before the button exists, so each case tests the menu as first
        // built. Later changes have a test of their own.
        useSources(c.inputDevice, c.network, c.player, 2);
        BundlesPopUpButton button(&lists, defaults);
        EXPECT_EQ(menu(button), c.expected) << c.inputDevice << c.network << c.player;
    }
}

// The input device's items are titled after the device ("Desk Channel
// 1"), so they read as its own beside the player's and the network's;
// the bundles keep their names.
TEST_F(SettingsPopUpButtonTest, InputDeviceItemsCarryTheDevicesTitle)
{
    const ScopedVirtualAudioDevice desk{virtualDeviceConfiguration("Desk", 2, 0)};
    EXPECT_TRUE(defaults.setObject(QStringLiteral("Desk"), QStringLiteral("inputDeviceUID")));
    // The test adds no bundles for "Desk" itself. Validating against the present devices has to
    // supply them, so the virtual device must exist by then. Two channels give three bundles: each
    // channel alone and the pair.
    lists.validateBundlesForAudioDevices();
    BundlesPopUpButton button(&lists, defaults);
    EXPECT_EQ(titles(button).mid(0, 5),
              (QStringList{QStringLiteral("Desk Channel 1"), QStringLiteral("Desk Channel 2"),
                           QStringLiteral("Desk Channels 1+2"), separator, QStringLiteral("Network L")}));
    const auto first = button.itemData(0).value<std::shared_ptr<Bundle>>();
    ASSERT_TRUE(first);
    // The device's title is put in front for display only. If it were written into the name, it
    // would end up in the stored bundle as well.
    EXPECT_EQ(first->name(), QStringLiteral("Channel 1"));
}

TEST_F(SettingsPopUpButtonTest, BundlesMenuListsSurroundEntriesAndAllowedChannelCountsOnly)
{
    useSources(true, true, false, 6);
    BundlesPopUpButton button(&lists, defaults);
    EXPECT_EQ(menu(button), (QStringList{QStringLiteral("A mono"), QStringLiteral("A stereo"), separator}
                             + sourceItems("network", true)));
    // No filter is set at first, which lets every channel count through.
    EXPECT_FALSE(button.allowedChannels());

    // The filter applies to all sections: of device "A" only the stereo bundle has two channels,
    // and of the network only its stereo entry.
    button.setAllowedChannels(QList<quint64>{2});
    EXPECT_EQ(menu(button), (QStringList{QStringLiteral("A stereo"), separator, QStringLiteral("network_stereo")}));
    button.setAllowedChannels(QList<quint64>{1, 6});
    EXPECT_EQ(menu(button).last(), QStringLiteral("network_surround"));
    EXPECT_FALSE(menu(button).contains(QStringLiteral("network_stereo")));
}

TEST_F(SettingsPopUpButtonTest, BundlesMenuFollowsTheSettingsAndTheListKeepingItsValue)
{
    BundlesPopUpButton button(&lists, defaults);
    const auto playerStereo = lists.bundleForIdentifier(QStringLiteral("player_stereo"));
    button.setValue(playerStereo);
    EXPECT_EQ(button.value(), playerStereo);

    // Dropping the network items moves the player's entries up, so the selection must be found
    // again by its bundle. Keeping the old index would select something else.
    EXPECT_TRUE(defaults.setObject(false, QStringLiteral("networkEnabled")));
    EXPECT_FALSE(menu(button).contains(QStringLiteral("network_left")));
    EXPECT_EQ(button.value(), playerStereo);

    // The new bundle goes to the end of the list, behind the player's, but must appear in the
    // input section as its third item.
    auto added = inputBundle("A second", "A", {1});
    append(added);
    EXPECT_EQ(menu(button).mid(0, 3),
              (QStringList{QStringLiteral("A mono"), QStringLiteral("A stereo"), QStringLiteral("A second")}));
    added->setName(QStringLiteral("A right"));
    EXPECT_EQ(button.itemText(2), QStringLiteral("A right"));
    // The index is looked up by the object itself, as the list holds more bundles than the menu
    // shows and the two orders differ.
    lists.removeObjectFromBundlesAtIndex(quint64(lists.indexOfObjectInBundles(added.get())));
    EXPECT_FALSE(menu(button).contains(QStringLiteral("A right")));
    EXPECT_EQ(button.value(), playerStereo);

    button.setValue(nullptr);
    EXPECT_EQ(button.currentIndex(), -1);
    EXPECT_FALSE(button.value());
}

TEST_F(SettingsPopUpButtonTest, UnlistedBundleShowsAsPlaceholderUntilARealItemIsChosen)
{
    BundlesPopUpButton button(&lists, defaults);
    button.setValue(mono);
    // Ten rows: two of "A", a separator, three network items, a separator and three player items.
    const int count = button.count();

    EXPECT_TRUE(defaults.setObject(QStringLiteral("B"), QStringLiteral("inputDeviceUID")));
    // With "B" the menu proper has nine rows, and the placeholder and its separator make eleven,
    // one more than before.
    ASSERT_EQ(button.count(), count + 1); // B has one bundle, A two; plus placeholder and separator
    EXPECT_EQ(button.currentIndex(), 0);
    EXPECT_EQ(button.value(), mono);
    EXPECT_EQ(button.itemText(0), QStringLiteral("A mono"));
    // The placeholder only shows the current value and can't be picked again, so it is disabled.
    // The cast relies on the button keeping QComboBox's default model.
    EXPECT_FALSE(static_cast<QStandardItemModel *>(button.model())->item(0)->isEnabled());
    EXPECT_TRUE(isSeparator(button, 1));
    EXPECT_EQ(menu(button).mid(2, 2), (QStringList{QStringLiteral("B mono"), separator}));

    // A second unlisted value replaces the placeholder rather than stacking another.
    button.setValue(stereo);
    EXPECT_EQ(titles(button).mid(0, 3), (QStringList{QStringLiteral("A stereo"), separator, QStringLiteral("B mono")}));

    // Row 2 is "B mono", after the placeholder and its separator. Choosing it removes both, which
    // leaves nine rows, one fewer than at the start.
    choose(button, 2);
    EXPECT_EQ(button.value(), other);
    EXPECT_EQ(menu(button).first(), QStringLiteral("B mono"));
    EXPECT_EQ(button.count(), count - 1);
}

TEST_F(SettingsPopUpButtonTest, BallisticsMenuTitlesFollowTheListAndEndWithAveragingChoices)
{
    // Neither path exists in the fresh folder. The next checks expect the inserted ballistic to be
    // the only one listed.
    lists.load(folder.filePath(QStringLiteral("none")), folder.filePath(QStringLiteral("none")));
    auto rule = customBallistic(QStringLiteral("My Rule"));
    lists.insertObject(rule, 0);
    BallisticsPopUpButton button(&lists, defaults);
    EXPECT_EQ(titles(button), QStringList{QStringLiteral("My Rule")});

    button.setIncludeAverages(true);
    EXPECT_TRUE(button.includeAverages());
    EXPECT_EQ(titles(button), (QStringList{QStringLiteral("My Rule"), separator, QStringLiteral("Average 1 s"),
                                           QStringLiteral("Average 3 s"), QStringLiteral("Average 5 s"),
                                           QStringLiteral("Average 10 s"), QStringLiteral("Average Infinite")}));
    // The rule is row 0 and the separator row 1, so the averaging times start at row 2. The finite
    // times are stored as double but the infinite one as float, and the type is checked along with
    // the value.
    const QVariant seconds[] = {1.0, 3.0, 5.0, 10.0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(button.itemData(i + 2).typeId(), QMetaType::Double);
        EXPECT_EQ(button.itemData(i + 2), seconds[i]);
    }
    const QVariant infinite = button.itemData(6);
    EXPECT_EQ(infinite.typeId(), QMetaType::Float);
    EXPECT_TRUE(std::isinf(infinite.toFloat()) && infinite.toFloat() > 0);

    button.setValue(5.0);
    EXPECT_EQ(button.currentIndex(), 4);
    button.setValue(QVariant::fromValue(rule));
    EXPECT_EQ(button.value().value<std::shared_ptr<Ballistic>>(), rule);
    // A ballistic that isn't in the list clears the selection. Unlike the bundles menu, this one
    // shows no placeholder for it.
    button.setValue(QVariant::fromValue(customBallistic(QStringLiteral("Elsewhere"))));
    EXPECT_EQ(button.currentIndex(), -1);
    EXPECT_FALSE(button.value().isValid());

    // An insertion at the end of the list must land above the separator and not after the
    // averaging times.
    auto added = customBallistic(QStringLiteral("Slow"));
    lists.insertObject(added, 1);
    EXPECT_EQ(titles(button).mid(0, 3), (QStringList{QStringLiteral("My Rule"), QStringLiteral("Slow"), separator}));
    added->setIdentifier(QStringLiteral("Slower"));
    EXPECT_EQ(button.itemText(1), QStringLiteral("Slower"));
    lists.removeObjectFromBallisticsAtIndex(0);
    EXPECT_EQ(titles(button).first(), QStringLiteral("Slower"));
}

TEST_F(SettingsPopUpButtonTest, GradientsMenuFollowsTheListAndSelectsByGradient)
{
    auto hot = customGradient(QStringLiteral("Hot"));
    lists.insertObject(hot, 0);
    GradientsPopUpButton button(&lists, defaults);
    EXPECT_EQ(titles(button), QStringList{QStringLiteral("Hot")});

    auto cold = customGradient(QStringLiteral("Cold"));
    lists.insertObject(cold, 1);
    EXPECT_EQ(titles(button), (QStringList{QStringLiteral("Hot"), QStringLiteral("Cold")}));
    button.setValue(cold);
    EXPECT_EQ(button.value(), cold);
    // The title changes but the gradient stays the same object, so the item is renamed in place of
    // being listed anew.
    cold->setIdentifier(QStringLiteral("Ice"));
    EXPECT_EQ(titles(button), (QStringList{QStringLiteral("Hot"), QStringLiteral("Ice")}));
    // The test still holds the removed gradient, so it remains a valid object. Setting it as the
    // value must nevertheless select nothing, because the list no longer has it.
    lists.removeObjectFromGradientsAtIndex(0);
    EXPECT_EQ(titles(button), QStringList{QStringLiteral("Ice")});
    button.setValue(hot);
    EXPECT_FALSE(button.value());
}

TEST_F(SettingsPopUpButtonTest, InterfaceFileConstructorsUseTheInstalledLists)
{
    auto hot = customGradient(QStringLiteral("Hot"));
    lists.insertObject(hot, 0);
    // The constructors without arguments take the shared lists, so installing must come before the
    // buttons are made.
    lists.install();
    GradientsPopUpButton gradients;
    BundlesPopUpButton bundles;
    BallisticsPopUpButton ballistics;
    // The shared provider is cleared before the fixture's lists are destroyed, so later tests
    // don't find a dangling one. The buttons are read only afterwards, which shows that they took
    // hold of the lists when they were made.
    MeterSettingsProvider::setShared(nullptr);
    EXPECT_EQ(titles(gradients), QStringList{QStringLiteral("Hot")});
    EXPECT_EQ(ballistics.count(), 0);
}
