/*
 * Checks the table of channel layouts and the small value types it is built from. The loading test
 * compares the shared manager with the bundled property list as an independent parser reads it;
 * later tests look layouts up by channel count or by abbreviations. The manager is a single
 * instance and keeps the layouts it makes up, so tests in one process see each other's additions
 * and none may rely on an exact number of layouts. The last test builds its own sets and
 * descriptions and leaves the manager alone.
 */
#include "audio/ZEPAudioChannelSet.h"
#include "foundation/text/ZEPLocalizedString.h"

#include "support/TestTool.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QStringList abbreviationsOf(const ZEPAudioChannelSet &set)
{
    QStringList abbreviations;
    for (const auto &description : set.enumeratorOfDescriptions())
        abbreviations.append(description.abbreviation());
    return abbreviations;
}

} // namespace

TEST(ZEPAudioChannelManager, IsOneInstance)
{
    EXPECT_EQ(&ZEPAudioChannelManager::manager(), &ZEPAudioChannelManager::manager());
}

// The resource as Python's plistlib reads it: every layout is loaded, in
// order, with its channels' texts looked up in the strings table.
TEST(ZEPAudioChannelManager, LoadsEveryLayoutOfTheResource)
{
    // The external parser needs a real file path, so the compiled-in resource is first copied to
    // disk.
    QTemporaryDir directory;
    const QString copy = directory.filePath(QStringLiteral("sets.plist"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(":/core/ZEPAudioChannelSets.plist"), copy));
    const QJsonValue value = TestTool::plistTool({QStringLiteral("dump"), copy})["value"];
    ASSERT_TRUE(value.isArray());
    const QJsonArray resource = value.toArray();
    const auto &sets = ZEPAudioChannelManager::manager().sets();
    // At least, not exactly: made-up layouts such as the one for 11 channels may already be in the
    // list. The loop below compares by index, so the resource's layouts must come first and in
    // file order.
    ASSERT_GE(sets.size(), resource.size());
    for (qsizetype i = 0; i < resource.size(); ++i) {
        const QJsonObject entry = resource[i].toObject();
        SCOPED_TRACE(entry["identifier"].toString().toStdString());
        EXPECT_EQ(sets[i]->identifier(), entry["identifier"].toString());
        EXPECT_EQ(sets[i]->name(), ZEPLocalizedString(entry["name"].toString()));
        // The resource stores a key as the name; a result equal to that key would mean that no
        // text was found for it.
        EXPECT_NE(sets[i]->name(), entry["name"].toString()) << "the name's text is in the table";
        ASSERT_EQ(sets[i]->countOfDescriptions(), quint64(entry["descriptions"].toArray().size()));
        for (const auto &description : sets[i]->enumeratorOfDescriptions())
            EXPECT_FALSE(description.abbreviation().contains(QLatin1Char('_'))) << "abbreviation text missing";
    }
}

TEST(ZEPAudioChannelManager, FindsLayoutsByCountAndAbbreviations)
{
    auto &manager = ZEPAudioChannelManager::manager();
    EXPECT_EQ(abbreviationsOf(*manager.setForNumberOfChannels(2)), QStringList({"L", "R"}));
    EXPECT_EQ(manager.setForNumberOfChannels(6)->identifier(), QStringLiteral("5.1"));
    EXPECT_EQ(abbreviationsOf(*manager.setForNumberOfChannels(6)), QStringList({"L", "R", "C", "LFE", "Ls", "Rs"}));

    struct Case
    {
        QStringList abbreviations;
        const char *identifier; // null: no layout
        const char *why;
    } cases[] = {
        {{"R", "l"}, "stereo", "order and case do not matter"},
        {{"L", "L", "R"}, "stereo", "repeats collapse"},
        {{"lfe", "L", "R", "C", "Ls", "Rs"}, "5.1", "six channels"},
        {{"L", "X"}, nullptr, "an unknown channel"},
        {{}, nullptr, "no channels"},
    };
    for (const Case &c : cases) {
        const auto set = manager.setForChannelAbbreviations(c.abbreviations);
        // A null identifier becomes a null QString, so a lookup without a result compares equal to
        // it and the same line covers both outcomes.
        EXPECT_EQ(set ? set->identifier() : QString(), QString::fromLatin1(c.identifier)) << c.why;
    }
}

TEST(ZEPAudioChannelManager, MakesUpNumberedLayoutsOnce)
{
    auto &manager = ZEPAudioChannelManager::manager();
    // No layout of the resource may have 11 channels, or the generated identifier and names below
    // would not appear.
    const auto set = manager.setForNumberOfChannels(11);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->identifier(), QStringLiteral("11_channel"));
    EXPECT_EQ(set->name(), QStringLiteral("11 Channels"));
    EXPECT_EQ(set->objectInDescriptionsAtIndex(2).name(), QStringLiteral("Channel 3"));
    EXPECT_EQ(abbreviationsOf(*set).mid(0, 3), QStringList({"1", "2", "3"}));
    EXPECT_EQ(manager.setForNumberOfChannels(11), set) << "kept for later calls";
    // The generated layout is also found by its abbreviations, here in reverse order. The shared
    // pointers are compared, so an equal copy would not pass.
    EXPECT_EQ(manager.setForChannelAbbreviations({"11", "10", "9", "8", "7", "6", "5", "4", "3", "2", "1"}), set);
    // Zero channels still gives a set, an empty one, while an absurdly large count gives null;
    // callers must check for null before use.
    EXPECT_EQ(manager.setForNumberOfChannels(0)->countOfDescriptions(), 0u);
    EXPECT_FALSE(manager.setForNumberOfChannels(quint64(INT64_MAX))) << "a failed device query's sentinel";
}

TEST(ZEPAudioChannelSet, EqualityAndDescriptions)
{
    ZEPAudioChannelSet set(QStringLiteral("Stereo"), QStringLiteral("stereo"));
    set.insertObject({QStringLiteral("Right"), QStringLiteral("R")}, 0);
    set.insertObject({QStringLiteral("Left"), QStringLiteral("L")}, 0);
    // Two inserts at index 0 leave Left before Right. Index 5 lies past the end of a list of two,
    // so that insert changes nothing, and reading index 9 below yields a default description.
    set.insertObject({QStringLiteral("Nowhere"), QStringLiteral("N")}, 5);
    EXPECT_EQ(abbreviationsOf(set), QStringList({"L", "R"}));
    EXPECT_EQ(set.objectInDescriptionsAtIndex(9), ZEPAudioChannelDescription());

    EXPECT_EQ(set, ZEPAudioChannelSet(QStringLiteral("Stereo"), QStringLiteral("stereo"))) << "channels not compared";
    EXPECT_NE(set, ZEPAudioChannelSet(QStringLiteral("Stereo"), QStringLiteral("2_channel")));
    // The hash ignores the name although equality uses it. Unequal sets may share a hash, but
    // equal ones must not differ in it; descriptions keep the same rule with their abbreviation.
    EXPECT_EQ(set.hash(), ZEPAudioChannelSet(QStringLiteral("Other"), QStringLiteral("stereo")).hash());

    const ZEPAudioChannelDescription left(QStringLiteral("Left"), QStringLiteral("L"));
    EXPECT_NE(left, ZEPAudioChannelDescription(QStringLiteral("Left"), QStringLiteral("Lt")));
    EXPECT_EQ(left.hash(), ZEPAudioChannelDescription(QStringLiteral("Left"), QStringLiteral("Lt")).hash());
    ZEPAudioChannelDescription renamed = ZEPAudioChannelDescription::descriptionWithName(QStringLiteral("Left"), {});
    EXPECT_NE(renamed, left);
    renamed.setAbbreviation(QStringLiteral("L"));
    EXPECT_EQ(renamed, left);
}
