/*
 * Checks the application-wide lists of ballistics, gradients and bundles: what load() puts into
 * them, what goes back to the user defaults, and how look-ups choose an entry. Factory entries and
 * the user's stored ones are merged on loading; from then on, the lists follow their entries and
 * write changes back. Most tests prepare the defaults first, then load, then compare the lists
 * with what is stored. Bundles also depend on the audio devices present and on the enabled
 * sources, so virtual devices and switches must be in place before load().
 */
#include "meters/settings/ApplicationLists.h"
#include "meters/settings/Ballistic.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/Gradient.h"
#include "meters/settings/GradientStop.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "support/ListAnnouncements.h"
#include "support/VirtualDevices.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace {

// Lists over a private defaults file.
class ApplicationListsTest : public ::testing::Test
{
protected:
    // Must be declared before defaults, whose path it supplies. Members are destroyed in reverse,
    // so the folder outlives the defaults that use it.
    QTemporaryDir folder;
    ZEPUserDefaults defaults{folder.filePath(QStringLiteral("defaults.plist"))};

    // A key without an array reads as an empty list, so tests can check the size without testing
    // for absence first.
    QVariantList stored(const QString &key) const { return defaults.arrayForKey(key).value_or(QVariantList()); }

    static QStringList identifiers(const ApplicationLists::Bundles &bundles)
    {
        QStringList list;
        for (const auto &bundle : bundles)
            list.append(bundle->identifier());
        return list;
    }

    static std::shared_ptr<Ballistic> customBallistic(const QString &identifier)
    {
        auto ballistic = Ballistic::ballistic();
        ballistic->setIdentifier(identifier);
        // The custom flag marks an entry as the user's, and only such entries are written to the
        // defaults.
        ballistic->setCustom(true);
        return ballistic;
    }

    static QVariantMap descriptor(const char *identifier, const char *description)
    {
        return {{QStringLiteral("identifier"), QString::fromLatin1(identifier)},
                {QStringLiteral("description"), QString::fromLatin1(description)}};
    }

    // Registers the network/player bundles, with channels as the stream
    // would give them, and the sources' switches.
    void useSources(bool inputDevice, bool network, bool player, const char *defaultInput)
    {
        // Registered values are fallbacks: a test can still override one with setObject, as the
        // one with the absent input does.
        defaults.registerDefaults({{QStringLiteral("inputDeviceEnabled"), inputDevice},
                                   {QStringLiteral("networkEnabled"), network},
                                   {QStringLiteral("playerEnabled"), player},
                                   {QStringLiteral("defaultInput"), QString::fromLatin1(defaultInput)},
                                   {QStringLiteral("inputDeviceUID"), QStringLiteral("virtual:input")}});
        QVariantList bundles = ApplicationLists::defaultBundles();
        // One entry for each of the eight bundles of a source, in the order of defaultBundles().
        // The order matters: entry 3, network_leftSurround, gets channel 4.
        const QList<QList<int>> channels{{0}, {1}, {2}, {4}, {5}, {3}, {0, 1}, {0, 1, 2, 3, 4, 5}};
        for (qsizetype i = 0; i < bundles.size(); ++i) {
            QVariantMap entry = bundles[i].toMap();
            QVariantList indexes;
            // The first eight bundles belong to the network and the next eight to the player,
            // whose channels start at 6. So entry 15, player_surround, takes the last row, 0 to 5,
            // and gets channels 6 to 11.
            for (int channel : channels[i % 8])
                indexes.append(channel + (i >= 8 ? 6 : 0));
            entry.insert(QStringLiteral("channelIndexes"), indexes);
            bundles[i] = entry;
        }
        defaults.registerDefaults({{QStringLiteral("bundles"), bundles}});
    }
};

// A row of the lists' announcement table: one of the three lists of
// ApplicationLists, each entry made by `make`.
template <class Entry>
AnnouncingList applicationList(const std::shared_ptr<ApplicationLists> &lists, const QString &key,
                               std::shared_ptr<Entry> (*make)(), void (ApplicationLists::*remove)(quint64))
{
    // The callbacks capture a raw pointer, so they rely on the owner passed as the first member to
    // keep the lists alive.
    return {lists, key,
            [lists = lists.get(), make](quint64 index) {
                std::shared_ptr<Entry> entry = make();
                lists->insertObject(entry, index);
                // Only the address is returned, to be compared with the announced element. The
                // entry itself lives on in the list that it was inserted into.
                return static_cast<const void *>(entry.get());
            },
            [lists = lists.get(), remove](quint64 index) { (lists->*remove)(index); }, announcedAddress<Entry>};
}

// Stops go where their level puts them: each new one lies below the last.
AnnouncingList gradientStops()
{
    auto gradient = Gradient::gradient();
    // The level belongs to the callback and is halved at each call: 0.5, 0.25, 0.125. Stops are
    // ordered by rising level, so each new one lands at index 0, the only index that the callback
    // can honour.
    return {gradient, Gradient::Key::stops,
            [gradient = gradient.get(), level = 1.0](quint64 index) mutable {
                EXPECT_EQ(index, 0u) << "stops are inserted by level";
                auto stop = GradientStop::gradientStop();
                stop->setLevel(level /= 2);
                gradient->addStopsObject(stop);
                return static_cast<const void *>(stop.get());
            },
            [gradient = gradient.get()](quint64 index) {
                // Gradients remove a stop by its address, so the index is translated first; at()
                // throws if the index lies beyond the stops.
                gradient->removeStopsObject(gradient->stops().at(std::size_t(index)).get());
            },
            announcedAddress<GradientStop>};
}

} // namespace

TEST_F(ApplicationListsTest, ListsAnnounceInsertionsAndRemovalsWithIndexesAndEntries)
{
    const auto lists = std::make_shared<ApplicationLists>(defaults);
    const struct
    {
        const char *name;
        AnnouncingList list;
    } rows[] = {
        {"ballistics", applicationList(lists, ApplicationLists::Key::ballistics, &Ballistic::ballistic,
                                       &ApplicationLists::removeObjectFromBallisticsAtIndex)},
        {"gradients", applicationList(lists, ApplicationLists::Key::gradients, &Gradient::gradient,
                                      &ApplicationLists::removeObjectFromGradientsAtIndex)},
        {"bundles", applicationList(lists, ApplicationLists::Key::bundles, &Bundle::bundle,
                                    &ApplicationLists::removeObjectFromBundlesAtIndex)},
        {"a gradient's stops", gradientStops()},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        expectListAnnouncesIndexesAndElements(row.list);
    }
}

// The ballistics are stored under the older, capitalised key only, the gradients under both keys.
// That covers the fallback to the older key as well as its being ignored.
TEST_F(ApplicationListsTest, FactoryEntriesPrecedeTheUsersAndOnlyTheUsersAreStored)
{
    EXPECT_TRUE(defaults.setObject(QVariantList{QVariantMap{{QStringLiteral("identifier"), QStringLiteral("Mine")}}},
                                   QStringLiteral("Ballistics")));
    EXPECT_TRUE(defaults.setObject(QVariantList{QVariantMap{{QStringLiteral("identifier"), QStringLiteral("Hot")}}},
                                   QStringLiteral("gradients")));
    EXPECT_TRUE(defaults.setObject(QVariantList{QVariantMap{{QStringLiteral("identifier"), QStringLiteral("Old")}}},
                                   QStringLiteral("Gradients")));
    ApplicationLists lists(defaults);
    lists.load();

    for (const char *identifier : {"digital", "VU", "BBCEBU"})
        ASSERT_TRUE(lists.ballisticForIdentifier(QString::fromLatin1(identifier))) << identifier;
    for (const char *identifier : {"default", "green", "white", "optoPeakTight", "excitement"})
        ASSERT_TRUE(lists.gradientForIdentifier(QString::fromLatin1(identifier))) << identifier;
    EXPECT_EQ(lists.ballisticForIdentifier(QStringLiteral("vu")), lists.ballisticForIdentifier(QStringLiteral("VU")))
        << "older documents name the VU ballistic by its legacy identifier";

    // The older key is read while the current one is absent, never once it has a value.
    const auto last = lists.objectInBallisticsAtIndex(lists.countOfBallistics() - 1);
    EXPECT_EQ(last->identifier(), QStringLiteral("Mine"));
    // The stored entry holds nothing but an identifier, so it is loading from the defaults that
    // marks it as custom.
    EXPECT_TRUE(last->isCustom());
    EXPECT_TRUE(lists.gradientForIdentifier(QStringLiteral("Hot")));
    EXPECT_FALSE(lists.gradientForIdentifier(QStringLiteral("Old")));

    lists.updateCustomBallistics();
    // Saved under the current key although it was read from the older one, and without the factory
    // entries that come before it in the list.
    ASSERT_EQ(stored(QStringLiteral("ballistics")).size(), 1);
    EXPECT_EQ(stored(QStringLiteral("ballistics"))[0].toMap().value(QStringLiteral("identifier")),
              QStringLiteral("Mine"));
}

TEST_F(ApplicationListsTest, MissingFactoryFilesGiveEmptyFactoryLists)
{
    ApplicationLists lists(defaults);
    // Neither path exists. Loading goes on without factory entries instead of failing.
    lists.load(folder.filePath(QStringLiteral("none")), folder.filePath(QStringLiteral("none")));
    EXPECT_EQ(lists.countOfBallistics(), 0u);
    EXPECT_EQ(lists.countOfGradients(), 0u);
}

// The factory ballistics follow the standards they are named after.
TEST(FactoryBallistics, VUAndPPMTimingAgainstTheirStandards)
{
    QTemporaryDir folder;
    ZEPUserDefaults defaults(folder.filePath(QStringLiteral("d.plist")));
    ApplicationLists lists(defaults);
    lists.load();
    // Static, so that the clock can read it without a capture. The test moves time forward by
    // hand, so the readings do not depend on how fast it runs.
    static double now = 0;
    const auto clock = []() noexcept { return now; };
    const double block = 512.0 / 48000.0;

    // IEC 60268-17: a step reaches 99 % of its reading in 300 ms.
    auto vu = lists.ballisticForIdentifier(QStringLiteral("VU"));
    vu->setClock(clock);
    double peakTime = 0;
    float shown = 0;
    // The small margin keeps rounding in the repeated additions from adding a 31st step of 10 ms.
    for (double t = 0; t < 0.3 - 1e-9; t += 0.3 / 30)
        shown = vu->valueForOldValue(shown, 1.0f, 0.3 / 30, peakTime);
    EXPECT_NEAR(shown, 0.99f, 1e-4);

    // ... and falls to 1 % in 300 ms.
    for (int i = 0; i < 30; ++i) {
        now += 0.01;
        shown = vu->valueForOldValue(shown, 0.0f, 0.01, peakTime);
    }
    // The fall starts from the 0.99 reached above, and 1 % of that is 0.0099.
    EXPECT_NEAR(shown, 0.0099f, 1e-4);

    // IEC 60268-10: integration time 10 ms (type II) and 5 ms (type I). A
    // step held that long, as one block, comes close to its level: the rise
    // amounts are set for tone bursts risen sample by sample, which climb
    // only on the sine's crests (the needle tests read those bursts).
    for (const auto &[identifier, burst, reading] :
         {std::tuple{"BBCEBU", 0.010, -0.0873}, std::tuple{"DIN", 0.005, -0.2210}}) {
        auto ballistic = lists.ballisticForIdentifier(QString::fromLatin1(identifier));
        ballistic->setClock(clock);
        peakTime = 0;
        // As fractions of the step, -0.0873 dB is about 0.99 and -0.2210 dB about 0.975.
        EXPECT_NEAR(20 * std::log10(ballistic->valueForOldValue(0, 1, burst, peakTime)), reading, 0.01) << identifier;
    }

    // IEC 60268-10 type II: falls 24 dB in 2.8 s.
    auto ppm = lists.ballisticForIdentifier(QStringLiteral("BBCEBU"));
    ppm->setClock(clock);
    shown = 1.0f;
    peakTime = -1;
    // 2.8 s are 262.5 blocks, which is not a whole number. The interval passed below is therefore
    // 2.8 / blocks, so that the steps add up to 2.8 s whichever way this rounds.
    const int blocks = int(std::lround(2.8 / block));
    for (int i = 0; i < blocks; ++i) {
        now += block;
        shown = ppm->valueForOldValue(shown, 0.0f, 2.8 / blocks, peakTime);
    }
    // -24 dB is a level of about 0.063.
    EXPECT_NEAR(20 * std::log10(shown), -24.0, 0.01);
}

TEST_F(ApplicationListsTest, CustomEntriesAreStoredAtEveryChangeWithUniqueIdentifiers)
{
    ApplicationLists lists(defaults);
    lists.load();
    // The user's entries start at this index, so it converts between places in the list and places
    // in the stored array, which leaves out the factory entries.
    const quint64 factory = lists.countOfBallistics();

    lists.insertObject(customBallistic(QStringLiteral("New Ballistic")), lists.countOfBallistics());
    lists.insertObject(customBallistic(QStringLiteral("New Ballistic")), lists.countOfBallistics());
    lists.insertObject(customBallistic(QStringLiteral("VU")), lists.countOfBallistics());
    // The first of two equal names keeps it and the next gets " 2". "VU" is taken by a factory
    // entry, so the user's becomes "VU 2" at once.
    EXPECT_EQ(lists.objectInBallisticsAtIndex(factory + 1)->identifier(), QStringLiteral("New Ballistic 2"));
    EXPECT_EQ(lists.objectInBallisticsAtIndex(factory + 2)->identifier(), QStringLiteral("VU 2"));
    ASSERT_EQ(stored(QStringLiteral("ballistics")).size(), 3);

    // A rename onto a taken identifier gains the next free number.
    lists.objectInBallisticsAtIndex(factory + 2)->setIdentifier(QStringLiteral("New Ballistic"));
    // The entry was renamed directly, without a call to the lists: they observe it and correct the
    // identifier. "New Ballistic" and "New Ballistic 2" are taken, so 3 is the next free number.
    EXPECT_EQ(lists.objectInBallisticsAtIndex(factory + 2)->identifier(), QStringLiteral("New Ballistic 3"));
    lists.objectInBallisticsAtIndex(factory)->setFallTime(1.5);
    const QVariantList ballistics = stored(QStringLiteral("ballistics"));
    EXPECT_EQ(ballistics[2].toMap().value(QStringLiteral("identifier")), QStringLiteral("New Ballistic 3"));
    EXPECT_EQ(ballistics[0].toMap().value(QStringLiteral("fallTime")).toDouble(), 1.5);

    // A removed entry is no longer stored nor followed.
    auto removed = lists.objectInBallisticsAtIndex(factory);
    lists.removeObjectFromBallisticsAtIndex(factory);
    removed->setFallTime(9);
    EXPECT_EQ(stored(QStringLiteral("ballistics")).size(), 2);

    // Gradients: stop edits and stops added later are followed.
    auto gradient = Gradient::gradient();
    gradient->setIdentifier(QStringLiteral("green"));
    gradient->setCustom(true);
    lists.insertObject(gradient, lists.countOfGradients());
    EXPECT_EQ(gradient->identifier(), QStringLiteral("green 2"));
    auto stop = GradientStop::gradientStop();
    // Added after the gradient joined the list, so the lists must start to follow the stop now for
    // its red value to reach the defaults.
    gradient->addStopsObject(stop);
    stop->setRed(0.25);
    const QVariantList gradients = stored(QStringLiteral("gradients"));
    ASSERT_EQ(gradients.size(), 1);
    const QVariantList stops = gradients[0].toMap().value(QStringLiteral("stops")).toList();
    ASSERT_EQ(stops.size(), 1);
    EXPECT_EQ(stops[0].toMap().value(QStringLiteral("red")).toDouble(), 0.25);
    gradient->removeStopsObject(stop.get());
    stop->setRed(0.75);
    // Removing the stop is itself stored. The later change of its red value brings nothing back.
    EXPECT_TRUE(stored(QStringLiteral("gradients"))[0].toMap().value(QStringLiteral("stops")).toList().isEmpty());
}

TEST_F(ApplicationListsTest, StoredBundlesGainTheSurroundBundlesOnce)
{
    QVariantList old;
    // Rebuilds an older stored list: the five network bundles for centre, surrounds and sub are
    // left out. The network keeps left, right and stereo and the player all eight, which makes 11.
    // "network_leftSurround" does not end in "left", so it is dropped as intended.
    for (const QVariant &entry : ApplicationLists::defaultBundles()) {
        const QString identifier = entry.toMap().value(QStringLiteral("identifier")).toString();
        if (!identifier.contains(QStringLiteral("network_")) || identifier.endsWith(QStringLiteral("left"))
            || identifier.endsWith(QStringLiteral("right")) || identifier.endsWith(QStringLiteral("stereo")))
            old.append(entry);
    }
    ASSERT_EQ(old.size(), 11);
    EXPECT_TRUE(defaults.setObject(old, QStringLiteral("bundles")));
    {
        ApplicationLists lists(defaults);
        lists.load();
        // The missing bundles are appended after the 11 stored ones, at 11 to 15, so the places of
        // the stored ones do not change.
        EXPECT_EQ(identifiers(lists.bundles()).mid(11, 5),
                  QStringList({"network_center", "network_leftSurround", "network_rightSurround", "network_sub",
                               "network_surround"}));
        const QVariantList written = stored(QStringLiteral("bundles"));
        // Compared with the list's own count and not with 16, because loading also makes bundles
        // for the input devices it finds.
        EXPECT_EQ(written.size(), qsizetype(lists.countOfBundles()));
        lists.bundleForIdentifier(QStringLiteral("network_sub"))->setName(QStringLiteral("LFE"));
        // 11 + 3 = 14 is the place of network_sub among the bundles that were added.
        EXPECT_EQ(stored(QStringLiteral("bundles"))[14].toMap().value(QStringLiteral("name")), QStringLiteral("LFE"));
    }
    ApplicationLists again(defaults);
    again.load();
    EXPECT_EQ(identifiers(again.bundles()).count(QStringLiteral("network_center")), 1);
}

TEST_F(ApplicationListsTest, DefaultSourceBundlesHoldExactlyNameDeviceAndIdentifier)
{
    const QVariantList bundles = ApplicationLists::defaultBundles();
    ASSERT_EQ(bundles.size(), 16);
    // The maps must match exactly, so an added key such as "channelIndexes" would fail here;
    // useSources fills that one in for the tests that need it.
    EXPECT_EQ(bundles[3].toMap(),
              QVariantMap({{"identifier", "network_leftSurround"}, {"name", "Network Ls"}, {"deviceUID", "network"}}));
    EXPECT_EQ(bundles[15].toMap(),
              QVariantMap({{"identifier", "player_surround"}, {"name", "Player Surround"}, {"deviceUID", "player"}}));
}

TEST_F(ApplicationListsTest, InputDevicesGetDefaultBundlesOnce)
{
    ScopedVirtualAudioDevice eight(virtualDeviceConfiguration("test:eight", 8, 0));
    ScopedVirtualAudioDevice mono(virtualDeviceConfiguration("test:mono", 1, 0));
    ApplicationLists lists(defaults);
    lists.load();
    // Filters by device, because the machine running the tests may have input devices of its own,
    // with bundles in the same list.
    const auto ofDevice = [&](const char *uid) {
        ApplicationLists::Bundles found;
        for (const auto &bundle : lists.bundles())
            if (bundle->deviceUID() == QLatin1String(uid))
                found.push_back(bundle);
        return found;
    };
    const auto eightBundles = ofDevice("test:eight");
    // Eight inputs give two single channels, a stereo pair and a surround set of the first six,
    // not one bundle per channel. One input gives a single bundle, and two give three. Names count
    // from 1, channel indexes from 0.
    ASSERT_EQ(eightBundles.size(), 4u);
    EXPECT_EQ(eightBundles[0]->name(), QStringLiteral("Channel 1"));
    EXPECT_EQ(eightBundles[1]->channelIndexes(), QList<quint64>({1}));
    EXPECT_EQ(eightBundles[2]->channelIndexes(), QList<quint64>({0, 1}));
    EXPECT_EQ(eightBundles[3]->channelIndexes(), QList<quint64>({0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(ofDevice("test:mono").size(), 1u);
    EXPECT_EQ(stored(QStringLiteral("bundles")).size(), qsizetype(lists.countOfBundles()));

    // A device change adds bundles only for the new device; gone devices keep theirs.
    const quint64 before = lists.countOfBundles();
    {
        ScopedVirtualAudioDevice stereo(virtualDeviceConfiguration("test:stereo", 2, 0));
        // Called while the stereo device exists and again after it has gone. The second call
        // neither adds nor removes, so the total stays at three more than before.
        lists.validateBundlesForAudioDevices();
    }
    lists.validateBundlesForAudioDevices();
    EXPECT_EQ(lists.countOfBundles(), before + 3);
    EXPECT_EQ(ofDevice("test:stereo").size(), 3u);
}

// The stored input is absent at the start (a JACK server not running):
// the default set's traces, which name their bundles by shape, must still
// take the input's channels, not the player's, and keep them once the
// device comes; the device then gets no second set of bundles.
TEST_F(ApplicationListsTest, AnAbsentStoredInputGetsAStereoDevicesBundlesThatTheShapesFind)
{
    useSources(true, false, true, "inputDevice");
    // Overrides the input registered by useSources. The assertion after it makes sure that no such
    // device is present, or the test would show nothing.
    ASSERT_TRUE(defaults.setObject(QStringLiteral("test:absent"), QStringLiteral("inputDeviceUID")));
    ASSERT_FALSE(ZEPAudioDevice::deviceWithUID(QStringLiteral("test:absent")));
    ApplicationLists lists(defaults);
    lists.load();
    // Reads the list anew at each call, so the same check serves before and after the device
    // appears.
    const auto ofAbsent = [&] {
        std::vector<QList<quint64>> channels;
        for (const auto &bundle : lists.bundles())
            if (bundle->deviceUID() == QStringLiteral("test:absent"))
                channels.push_back(bundle->channelIndexes());
        return channels;
    };
    EXPECT_EQ(ofAbsent(), (std::vector<QList<quint64>>{{0}, {1}, {0, 1}}));
    for (const char *description : {"left", "right", "stereo", "mono"}) {
        const auto found = lists.bundleForBundleDescriptor({{"description", description}});
        ASSERT_TRUE(found) << description;
        EXPECT_EQ(found->deviceUID(), QStringLiteral("test:absent")) << description << ": not the player's";
    }
    EXPECT_EQ(stored(QStringLiteral("bundles")).size(), qsizetype(lists.countOfBundles())) << "stored at once";

    // Has the same UID and two inputs, so its default bundles would be the very three that already
    // exist.
    ScopedVirtualAudioDevice comes(virtualDeviceConfiguration("test:absent", 2, 0));
    lists.validateBundlesForAudioDevices();
    EXPECT_EQ(ofAbsent().size(), 3u) << "the device that comes keeps the bundles made for it";
    ApplicationLists again(defaults);
    again.load();
    EXPECT_EQ(again.countOfBundles(), lists.countOfBundles()) << "and the next start makes none";
}

TEST_F(ApplicationListsTest, DescriptorsFindTheirBundleOrAFallbackOfTheEnabledSources)
{
    useSources(true, true, false, "network");
    ApplicationLists lists(defaults);
    lists.load();
    const auto find = [&](const QVariantMap &descriptor) {
        auto bundle = lists.bundleForBundleDescriptor(descriptor);
        return bundle ? bundle->identifier() : QStringLiteral("none");
    };
    // With two sources enabled, the default input decides between them, here the network. "mono"
    // has no bundle of its own and falls back to the left channel.
    EXPECT_EQ(find({{"description", "left"}}), QStringLiteral("network_left"));
    EXPECT_EQ(find({{"description", "mono"}}), QStringLiteral("network_left"));
    EXPECT_EQ(find(descriptor("deleted", "stereo")), QStringLiteral("network_stereo"));
    // A matching identifier wins over a description that disagrees, and it is found although the
    // player is switched off. Only the search by description is limited to the enabled sources.
    EXPECT_EQ(find(descriptor("player_sub", "stereo")), QStringLiteral("player_sub")) << "identifier first";
    EXPECT_EQ(find(descriptor("deleted", "center")), QStringLiteral("network_center"));
    // Without a description there is nothing to fall back on once the identifier is unknown.
    EXPECT_EQ(find({{"identifier", "deleted"}}), QStringLiteral("none"));
    EXPECT_FALSE(lists.bundleForInputChannels({1, 2}));
    EXPECT_FALSE(lists.bundleForInputChannelSet(QByteArray("streamtyped")));
    EXPECT_EQ(lists.bundleForLegacyChannelIndex(1094464325)->identifier(), QStringLiteral("network_right"));
    EXPECT_EQ(lists.bundleForLegacyChannelIndex(1161573185)->identifier(), QStringLiteral("network_left"));
    // Only known legacy numbers find a bundle. Any other number gives null, not a default.
    EXPECT_FALSE(lists.bundleForLegacyChannelIndex(7));

    // The descriptor written for a bundle finds it again.
    auto stereo = lists.bundleForIdentifier(QStringLiteral("network_stereo"));
    const QVariantMap written = ApplicationLists::bundleDescriptorForBundle(stereo.get());
    EXPECT_EQ(written.value(QStringLiteral("description")), QStringLiteral("stereo"));
    // Finds the very same object, not just an equal one. The descriptor also carries the shape,
    // for the day when the identifier is gone.
    EXPECT_EQ(lists.bundleForBundleDescriptor(written), stereo);
    EXPECT_TRUE(ApplicationLists::bundleDescriptorForBundle(nullptr).isEmpty());
}

TEST_F(ApplicationListsTest, OnlyTheInputDeviceEnabledFindsNoCentre)
{
    useSources(true, false, false, "inputDevice");
    ApplicationLists lists(defaults);
    lists.load();
    // network_center is in the list, but its source is off, and the input device has no centre.
    // The result is null, not some other channel.
    EXPECT_FALSE(lists.bundleForBundleDescriptor(descriptor("deleted", "center")));
    auto left = lists.bundleForBundleDescriptor({{"description", "left"}});
    ASSERT_TRUE(left);
    EXPECT_EQ(left->deviceUID(), QStringLiteral("virtual:input"));
}

TEST_F(ApplicationListsTest, InstalledListsServeTheTracesLookUps)
{
    {
        ApplicationLists lists(defaults);
        lists.load();
        lists.install();
        ASSERT_EQ(MeterSettingsProvider::shared(), &lists);
        EXPECT_EQ(MeterSettingsProvider::shared()->ballisticForIdentifier(QStringLiteral("digital")),
                  lists.objectInBallisticsAtIndex(0));
    }
    EXPECT_EQ(MeterSettingsProvider::shared(), nullptr) << "destroyed lists uninstall themselves";
}
