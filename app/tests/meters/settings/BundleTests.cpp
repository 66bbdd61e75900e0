/*
 * Checks how a bundle of audio channels is stored and edited, and how a saved descriptor is turned
 * back into a bundle. The first two tests drive one bundle through its property map, its channel
 * edits and a reader's snapshot. The last builds named bundles with a shared helper, derives
 * descriptors from some of them, then resolves a table of descriptors against a full list and a
 * narrower candidate list.
 */
#include "meters/settings/Bundle.h"
#include "meters/settings/BundleDescriptor.h"

#include <gtest/gtest.h>

TEST(Bundle, StoredForm)
{
    auto bundle = Bundle::bundle();
    // A new bundle stores just its identifier and an empty channel list; unset values such as the
    // name have no key.
    EXPECT_EQ(bundle->properties(),
              (QVariantMap{{"identifier", bundle->identifier()}, {"channelIndexes", QVariantList{}}}));
    EXPECT_FALSE(Bundle::bundle()->identifier() == bundle->identifier());

    bundle->setProperties({{"name", "Front"}});
    EXPECT_EQ(bundle->name(), QStringLiteral("Front"));
    // Restoring cleans the list: the duplicate 1, the text and the negative number are dropped and
    // the rest is sorted, giving 1, 3.
    bundle->setProperties({{"channelIndexes", QVariantList{3, 1, 1, "x", -2}}, {"deviceUID", 7}});
    EXPECT_EQ(bundle->channelIndexes(), (QList<quint64>{1, 3}));
    EXPECT_TRUE(bundle->deviceUID().isNull()) << "a wrong type is ignored";
    EXPECT_EQ(bundle->properties().value("channelIndexes").toList(), (QVariantList{1ull, 3ull}));
    // Having channels is not enough to make a bundle available.
    EXPECT_FALSE(bundle->isAvailable());
}

TEST(Bundle, ChannelEditsAnnounceAndPublish)
{
    auto bundle = Bundle::bundle();
    int changes = 0;
    bundle->addObserver(QStringLiteral("channelIndexes"), [&](const ZEPObservedChange &) { ++changes; });
    bundle->addChannelIndex(4);
    bundle->addChannelIndex(2);
    bundle->addChannelIndex(4);
    EXPECT_EQ(changes, 3) << "adding a channel already there still announces";
    // Must be taken before the removal below, since the test compares this older snapshot with the
    // edited bundle.
    auto reading = bundle->readChannelIndexes();
    EXPECT_EQ(reading.value(), (Bundle::ChannelIndexes{2, 4}));
    bundle->removeChannelIndex(2);
    EXPECT_EQ(reading.value(), (Bundle::ChannelIndexes{2, 4})) << "a reader keeps its snapshot";
    EXPECT_EQ(bundle->channelIndexes(), (QList<quint64>{4}));
    bundle->removeAllIndexes();
    // Three adds, one removal and one clearing make 5.
    EXPECT_EQ(changes, 5);
    bundle->setProperties({{"channelIndexes", QVariantList{1}}});
    EXPECT_EQ(changes, 5) << "restoring is not an edit";
}

namespace {

std::shared_ptr<Bundle> made(const char *identifier, std::initializer_list<quint64> channels)
{
    auto bundle = Bundle::bundle();
    bundle->setIdentifier(QString::fromLatin1(identifier));
    for (quint64 c : channels)
        bundle->addChannelIndex(c);
    return bundle;
}

} // namespace

TEST(BundleDescriptor, DescriptorsAndResolution)
{
    auto input1 = made("in_1", {0});
    auto input12 = made("in_1_2", {0, 1});
    auto input16 = made("in_1_6", {0, 1, 2, 3, 4, 5});
    auto netLeft = made("network_left", {8});
    auto netRight = made("network_right", {9});
    auto netStereo = made("network_stereo", {8, 9});
    auto netCenter = made("network_center", {10});
    // The player after a 3-channel input device: its left is channel 3.
    auto playerLeft = made("player_left", {3});
    auto playerRight = made("player_right", {4});
    // Left and right go by parity relative to this offset: 3 - 3 = 0 is even, so left, and 4 - 3 =
    // 1 is odd, so right. Counted from zero, channel 3 would be odd.
    for (const auto &bundle : {playerLeft, playerRight})
        bundle->setFirstSourceChannel(3);
    // Identifiers are looked up here, while descriptions are matched against the candidates, so
    // network_right is found even when the candidates are inputs alone.
    const BundleDescriptor::Bundles all{input1,    input12,   input16,    netLeft,    netRight,
                                        netStereo, netCenter, playerLeft, playerRight};
    // Order matters, as the first match wins: left and mono both give netLeft although input1
    // would fit too.
    const BundleDescriptor::Bundles networkFirst{netLeft, netRight, netStereo, netCenter, input1, input12, input16};
    // No lone odd channel here, so right resolves to null.
    const BundleDescriptor::Bundles inputOnly{input1, input12, input16};
    const BundleDescriptor::Bundles playerFirst{playerLeft, playerRight, input1, input12, input16};

    EXPECT_EQ(BundleDescriptor::descriptorForBundle(netRight.get()).value("description"), QStringLiteral("right"));
    EXPECT_EQ(BundleDescriptor::descriptorForBundle(playerLeft.get()).value("description"), QStringLiteral("left"));
    EXPECT_EQ(BundleDescriptor::descriptorForBundle(playerRight.get()).value("description"), QStringLiteral("right"));
    EXPECT_EQ(BundleDescriptor::descriptorForBundle(input12.get()).value("description"), QStringLiteral("stereo"));
    // Six channels fit none of left, right or stereo, so the key is left out.
    EXPECT_FALSE(BundleDescriptor::descriptorForBundle(input16.get()).contains("description"));
    EXPECT_EQ(BundleDescriptor::descriptorForBundle(nullptr), QVariantMap());

    struct Case
    {
        const char *why;
        QVariantMap descriptor;
        // Held by reference, so the lists above must outlive the table.
        const BundleDescriptor::Bundles &candidates;
        std::shared_ptr<Bundle> expected;
    } cases[] = {
        {"identifier wins", {{"identifier", "network_right"}, {"description", "left"}}, inputOnly, netRight},
        {"left of the default network source", {{"description", "left"}}, networkFirst, netLeft},
        {"deleted bundle falls back to stereo",
         {{"identifier", "gone"}, {"description", "stereo"}},
         inputOnly,
         input12},
        {"mono takes the first one-channel", {{"description", "mono"}}, networkFirst, netLeft},
        {"right is an odd channel", {{"description", "right"}}, inputOnly, nullptr},
        {"left counts within its source", {{"description", "left"}}, playerFirst, playerLeft},
        {"right counts within its source", {{"description", "right"}}, playerFirst, playerRight},
        {"substring of an identifier", {{"description", "center"}}, networkFirst, netCenter},
        {"substring not among candidates", {{"description", "center"}}, inputOnly, nullptr},
        {"nothing to go by", {{"identifier", "gone"}}, networkFirst, nullptr},
        {"wrong types", {{"identifier", 3}, {"description", QVariantList{}}}, networkFirst, nullptr},
    };
    // Compares pointers, so the very same bundle must come back, or null when nothing matches.
    for (const auto &c : cases)
        EXPECT_EQ(BundleDescriptor::bundleForDescriptor(c.descriptor, all, c.candidates), c.expected) << c.why;
}
