/*
 * Tests audio labels, their metadata items and the map from common metadata keys to the native
 * names of each format. A label holds a location, a length and a type, and besides these an
 * ordered list of items that point back to it; setValueForKey reaches both, depending on the key.
 * Copying, comparing and the clipboard are checked against the same property map that
 * setProperties reads. The key map is tested first as loaded, then with a small one built in
 * place, where each entry shows one rule.
 */
#include "files/metadata/ZEPAudioLabel.h"
#include "files/metadata/ZEPAudioMetadataKeyMap.h"
#include "foundation/archives/ZEPKeyedArchive.h"
#include "foundation/system/ZEPProcessInfoExtension.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(ZEPAudioLabelTest, MovesItsStartAndEndAsTheyAreSet)
{
    auto label = ZEPAudioLabel::labelOfType(ZEPAudioLabel::Type::region);
    label->setLocation(2.0);
    label->setEnd(5.0);
    EXPECT_DOUBLE_EQ(label->length(), 3.0);
    // Setting the start keeps the end at 5 and lets the length grow from 3 to 4, whereas setting
    // the end keeps the location and changes the length.
    label->setStart(1.0);
    EXPECT_DOUBLE_EQ(label->location(), 1.0);
    EXPECT_DOUBLE_EQ(label->length(), 4.0);
    EXPECT_DOUBLE_EQ(label->end(), 5.0);
    // An end before the start is kept, not clamped: 0.5 - 1.0 gives a length of -0.5.
    label->setEnd(0.5);
    EXPECT_DOUBLE_EQ(label->length(), -0.5);

    // Range {1, 2}: both bounds count.
    const _NSDoubleRange range{1.0, 2.0};
    struct Case
    {
        double location, length;
        bool within, intersects;
    };
    // The second number of the range is its length, so it covers 1 to 3. A label from 1 to 3 fills
    // it exactly and counts as within; one from 2.5 to 3.5 only starts in it and intersects. One
    // from 0.5 to 3.5 is expected to do neither, as both of its ends lie outside.
    for (const Case &test : {Case{1.0, 2.0, true, true}, Case{0.5, 3.0, false, false}, Case{2.5, 1.0, false, true}}) {
        label->setLocation(test.location);
        label->setLength(test.length);
        EXPECT_EQ(label->isWithinRange(range), test.within) << test.location;
        EXPECT_EQ(label->intersectsRange(range), test.intersects) << test.location;
    }
}

TEST(ZEPAudioLabelTest, KeepsMetadataByKeyInItsListAndTellsObservers)
{
    ZEPAudioLabel label;
    int insertions = 0;
    const ZEPObservation observation =
        label.observe(ZEPAudioLabel::Key::metadata, [&](const ZEPObservedChange &) { ++insertions; });
    label.insertObjectInMetadataAtIndex(std::make_shared<ZEPAudioLabelMetadataItem>(QStringLiteral("name"), "first"),
                                        0);
    // A second item under the same key is accepted; the list does not replace or merge duplicates.
    label.insertObjectInMetadataAtIndex(std::make_shared<ZEPAudioLabelMetadataItem>(QStringLiteral("name"), "second"),
                                        1);
    EXPECT_EQ(insertions, 2);
    EXPECT_EQ(label.objectInMetadataAtIndex(0)->label(), &label);
    // With duplicate keys the first item in the list answers, and the setter below changes that
    // one alone.
    EXPECT_EQ(label.valueForKey(QStringLiteral("name")), QVariant("first"));
    label.setValueForKey(QStringLiteral("changed"), QStringLiteral("name"));
    EXPECT_EQ(label.objectInMetadataAtIndex(1)->value(), QVariant("second"));
    // None under an existing key keeps the item without a value.
    label.setValueForKey(QVariant(), QStringLiteral("name"));
    EXPECT_EQ(label.countOfMetadata(), 2u);
    // The lookup stops at the first item with the key even when that has no value, so "second" at
    // index 1 does not step in.
    EXPECT_FALSE(label.valueForKey(QStringLiteral("name")).isValid());
    // A key that no item has yet appends a new item, here at index 2.
    label.setValueForKey(7, QStringLiteral("id"));
    EXPECT_EQ(label.countOfMetadata(), 3u);
    // The two inserts and the new id make three. Changing and clearing the name in between did not
    // call the observer of the list.
    EXPECT_EQ(insertions, 3);
    // The search compares key and value, not identity, so a freshly made item finds the stored
    // one; another value under the same key does not.
    EXPECT_EQ(label.indexOfObjectInMetadata(ZEPMetadataItem(QStringLiteral("id"), 7)), 2u);
    EXPECT_EQ(label.indexOfObjectInMetadata(ZEPMetadataItem(QStringLiteral("id"), 8)),
              ZEPProcessInfoExtension::NSNotFound);
    // The pointer held here keeps the item alive after its removal, so that its link back to the
    // label can be seen to be cleared.
    const auto removed = label.objectInMetadataAtIndex(0);
    label.removeObjectFromMetadataAtIndex(0);
    EXPECT_EQ(removed->label(), nullptr);
    // An index past the end gives null; two items are left at this point.
    EXPECT_EQ(label.objectInMetadataAtIndex(5), nullptr);
    // The label's own keys are its attributes.
    label.setValueForKey(3.0, ZEPAudioLabel::Key::end);
    // The location was never set and counts as 0, so an end of 3 means a length of 3. The key went
    // to the attribute instead of becoming an item.
    EXPECT_DOUBLE_EQ(label.length(), 3.0);
}

TEST(ZEPAudioLabelTest, StoresAndComparesItsProperties)
{
    auto label = ZEPAudioLabel::labelOfType(ZEPAudioLabel::Type::loop);
    label->setLocation(1.25);
    label->setLength(0.5);
    label->setValueForKey(QStringLiteral("Intro"), ZEPAudioLabel::MetadataKey::name);
    label->setValueForKey(QStringLiteral("forward"), ZEPAudioLabel::MetadataKey::loopType);
    const auto copy = label->copy();
    EXPECT_TRUE(copy->isEqual(*label));
    // The copy owns new items that point to it; shared ones could have only one label to point
    // back to.
    EXPECT_NE(copy->objectInMetadataAtIndex(0), label->objectInMetadataAtIndex(0));
    EXPECT_EQ(copy->objectInMetadataAtIndex(0)->label(), copy.get());

    // The same items in another order make another label.
    ZEPAudioLabel reordered;
    reordered.setProperties(label->properties());
    // Removing the name and setting it again appends it, which turns name, loopType into loopType,
    // name with equal contents.
    reordered.removeObjectFromMetadataAtIndex(0);
    reordered.setValueForKey(QStringLiteral("Intro"), ZEPAudioLabel::MetadataKey::name);
    EXPECT_FALSE(reordered.isEqual(*label));

    // A NaN comes back as 0; an unknown item class as a label item; no type as none.
    QVariantMap stored = label->properties();
    EXPECT_EQ(stored.value(QStringLiteral("class")).toString(), QStringLiteral("ZEPAudioLabel"));
    EXPECT_EQ(stored.value(QStringLiteral("metadata")).toList()[0].toMap().value(QStringLiteral("class")).toString(),
              QStringLiteral("ZEPAudioLabelMetadataItem"));
    stored.insert(QStringLiteral("location"), std::nan(""));
    // QVariant hands out copies of the list and the map in it, so the changed item has to be put
    // back into the list and the list into the stored map.
    QVariantList items = stored.value(QStringLiteral("metadata")).toList();
    QVariantMap item = items[0].toMap();
    item.insert(QStringLiteral("class"), QStringLiteral("NSObject"));
    items[0] = item;
    stored.insert(QStringLiteral("metadata"), items);
    ZEPAudioLabel loaded;
    loaded.setProperties(stored);
    EXPECT_EQ(loaded.location(), 0.0);
    EXPECT_EQ(loaded.objectInMetadataAtIndex(0)->className(), QStringLiteral("ZEPAudioLabelMetadataItem"));
    EXPECT_EQ(loaded.valueForKey(ZEPAudioLabel::MetadataKey::name), QVariant(QStringLiteral("Intro")));
    ZEPAudioLabel untyped;
    // A label without a type equals nothing, not even itself, so the round trip below checks the
    // type instead of calling isEqual.
    EXPECT_FALSE(untyped.isEqual(untyped));
    ZEPAudioLabel fromUntyped;
    fromUntyped.setProperties(untyped.properties());
    EXPECT_TRUE(fromUntyped.type().isNull());
    EXPECT_EQ(label->typeName(), QStringLiteral("Loop"));
}

TEST(ZEPAudioLabelTest, GoesThroughTheClipboardUnderItsOwnType)
{
    auto label = ZEPAudioLabel::labelOfType(ZEPAudioLabel::Type::marker);
    label->setLocation(4.5);
    label->setValueForKey(QStringLiteral("Cue"), ZEPAudioLabel::MetadataKey::name);
    EXPECT_EQ(ZEPAudioLabel::pasteboardTypes(), QStringList{QStringLiteral("com.norvastel.label")});
    const auto mime = label->mimeData();
    // Exactly one format is offered, so a label does not paste as plain text elsewhere.
    EXPECT_EQ(mime->formats(), QStringList{QStringLiteral("com.norvastel.label")});
    const QByteArray data = mime->data(ZEPAudioLabel::pasteboardType);
    // The data is a keyed archive of the label's properties.
    EXPECT_EQ(ZEPKeyedArchive::unarchive(data).toMap().value(QStringLiteral("type")).toString(),
              QStringLiteral("marker"));
    EXPECT_TRUE(ZEPAudioLabel::labelWithPasteboardPropertyList(data, ZEPAudioLabel::pasteboardType)->isEqual(*label));
    // Asking for a type the label does not offer gives empty data.
    EXPECT_TRUE(label->pasteboardPropertyListForType(QStringLiteral("public.utf8-plain-text")).isEmpty());
    // Valid data under a foreign type is not read: the result is a label without type or items,
    // not null. Unreadable data under the right type ends the same way below, so callers tell
    // failure by the missing type.
    const auto other = ZEPAudioLabel::labelWithPasteboardPropertyList(data, QStringLiteral("public.data"));
    EXPECT_TRUE(other->type().isNull());
    EXPECT_EQ(other->countOfMetadata(), 0u);
    EXPECT_TRUE(ZEPAudioLabel::labelWithPasteboardPropertyList("junk", ZEPAudioLabel::pasteboardType)->type().isNull());
}

TEST(ZEPMetadataItemTest, ComparesStoresAndTitlesItself)
{
    const ZEPMetadataItem jazz(QStringLiteral("genre"), QStringLiteral("Jazz"));
    EXPECT_TRUE(jazz.isEqual(ZEPMetadataItem(QStringLiteral("genre"), QStringLiteral("Jazz"))));
    EXPECT_FALSE(jazz.isEqual(ZEPMetadataItem(QStringLiteral("genre"), QStringLiteral("jazz"))));
    // The class does not count in the comparison, only key and value do, and the value with its
    // case.
    EXPECT_TRUE(jazz.isEqual(ZEPAudioLabelMetadataItem(QStringLiteral("genre"), QStringLiteral("Jazz"))));
    EXPECT_EQ(jazz.description(), QStringLiteral("genre = Jazz"));
    // The factory takes the value first and the key second, the reverse of the constructor.
    EXPECT_TRUE(jazz.isEqual(*ZEPMetadataItem::metadataItemWithValue(QStringLiteral("Jazz"), QStringLiteral("genre"))));
    EXPECT_EQ(jazz.title(), QStringLiteral("Genre"));
    EXPECT_EQ(ZEPAudioLabelMetadataItem(QStringLiteral("a"), 1).properties().value(QStringLiteral("class")),
              QVariant(QStringLiteral("ZEPAudioLabelMetadataItem")));
    // An unset key is left out of the properties rather than stored empty; in the same way a
    // missing value stays invalid on reading.
    EXPECT_FALSE(ZEPMetadataItem().properties().contains(QStringLiteral("key")));
    ZEPMetadataItem item;
    item.setProperties({{QStringLiteral("key"), QStringLiteral("title")}});
    EXPECT_EQ(item.key(), QStringLiteral("title"));
    EXPECT_FALSE(item.value().isValid());
}

TEST(ZEPAudioMetadataKeyMapTest, NamesTheFrameworksKeysAndMatchesItemsByNativeNameOrKey)
{
    const ZEPAudioMetadataKeyMap &map = ZEPAudioMetadataKeyMap::load();
    for (const char *key : {"title",
                            "artist",
                            "album",
                            "genre",
                            "comments",
                            "imageData",
                            "trackNumber",
                            "numberOfTracks",
                            "description",
                            "originator",
                            "originatorReference",
                            "originationDate",
                            "originationTime",
                            "timeReference",
                            "codingHistory",
                            "smpteUMID",
                            "fullTitle",
                            "director",
                            "productionName",
                            "soundMixerName",
                            "audioRecorderModel",
                            "takeType"}) {
        const auto entry = std::find_if(map.entries().begin(), map.entries().end(),
                                        [&](const auto &candidate) { return candidate.key == QLatin1String(key); });
        // The key is printed on failure, as the loop would otherwise not tell which of them the
        // loaded map lacks.
        EXPECT_NE(entry, map.entries().end()) << key;
    }
    EXPECT_EQ(map.nativeName(QStringLiteral("imageData"), QStringLiteral("id3v24")), QStringLiteral("APIC"));
    for (const char *frame : {"COMM", "TCOP", "TCON", "APIC"}) {
        const bool named = std::any_of(map.entries().begin(), map.entries().end(), [&](const auto &entry) {
            return entry.formats.value(QStringLiteral("id3v24")) == QLatin1String(frame);
        });
        EXPECT_TRUE(named) << frame;
    }

    const ZEPAudioMetadataKeyMap small = ZEPAudioMetadataKeyMap::mapWithEntries(
        {QVariantMap{{"key", "title"}, {"valueType", "text"}, {"formats", QVariantMap{{"id3v23", "TIT2"}}}},
         QVariantMap{
             {"key", "tempo"}, {"valueType", "real"}, {"formats", QVariantMap{{"id3v23", "TBPM"}, {"vorbis", ""}}}},
         QVariantMap{{"valueType", "text"}}});
    // The third entry has no key and is dropped.
    EXPECT_EQ(small.entries().size(), 2);
    QVariantMap metadata;
    EXPECT_TRUE(small.storeValue(QStringLiteral("Song"), QStringLiteral("id3v23"), QStringLiteral("TIT2"), metadata));
    // The common key is accepted in place of the native name TIT2, and the later value replaces
    // "Song".
    EXPECT_TRUE(small.storeValue(QStringLiteral("Other"), QStringLiteral("id3v23"), QStringLiteral("title"), metadata));
    EXPECT_EQ(metadata.value(QStringLiteral("title")), QVariant(QStringLiteral("Other")));
    // The value type real turns the text into a number, leading blank included.
    EXPECT_TRUE(small.storeValue(QStringLiteral(" 120.5"), QStringLiteral("id3v23"), QStringLiteral("TBPM"), metadata));
    EXPECT_EQ(metadata.value(QStringLiteral("tempo")), QVariant(120.5));
    // No entry lists the format ape, so even a known common key is refused.
    EXPECT_FALSE(small.storeValue(QStringLiteral("x"), QStringLiteral("ape"), QStringLiteral("title"), metadata));
    const auto items = small.itemsToWrite(QStringLiteral("vorbis"), metadata);
    // The title is in the metadata too, but its entry has no vorbis name, so only the tempo is
    // written.
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].first, QStringLiteral("tempo")); // an empty native name: the common key
}

} // namespace
