/*
 * Covers arrangement edits as data, without rendering them: how their times are rounded and
 * clamped, how moving one boundary affects the others, and how edits are stored, copied, compared
 * and observed. ArrangementFixture::makeEdit gives an edit that stands alone, while addEdit puts
 * one in a channel, where times snap to the frames of the asset. Property maps carry most of the
 * checks, since a whole map can be compared before and after a change. The last test writes such
 * maps as property lists and passes them to the fuzz target.
 */
#include "arrangement/ZEPAudioArrangementEdit.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/system/ZEPClassRegistry.h"
#include "support/ArrangementFixture.h"
#include "support/FuzzInputs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Differs from its base in the class name alone, so what the equality and registry tests see can
// come only from the type.
class ZEPAudioArrangementEditSubclass : public ZEPAudioArrangementEdit
{
public:
    QString className() const override { return QStringLiteral("ZEPAudioArrangementEditSubclass"); }
};

} // namespace

// A stored "class" string can only create this subclass because it is registered here. Without the
// entry, the registry test would get a plain edit at index 0.
ZEP_REGISTER_CLASS(ZEPAudioArrangementEdit, ZEPAudioArrangementEditSubclass)

TEST(ZEPAudioArrangementEdit, SnapsTimesToTheAssetGridOnlyInsideAChannel)
{
    ArrangementFixture fixture;
    // At 1000 frames per second the grid is one millisecond, so the offsets below are fractions of
    // a frame.
    const QString key = fixture.addSignal(4000, 1000, [](quint64) { return 0.0f; });
    // This edit names a real asset but has no channel, so its location must come back bit for bit.
    auto free = ArrangementFixture::makeEdit(key, 1.25 + 0.0004, 1.0);
    EXPECT_EQ(free->location(), 1.25 + 0.0004);
    auto edit = fixture.addEdit(key, 0, 1.0);
    struct Case
    {
        double given;
        double stored;
    };
    // In frames, 1250.4 rounds down to 1250 and 1250.6 rounds up to 1251. A location before the
    // start of the arrangement is held at 0.
    for (const Case &c : {Case{1.25 + 0.0004, 1.25}, Case{1.25 + 0.0006, 1.251}, Case{-3.0, 0.0}}) {
        edit->setLocation(c.given);
        EXPECT_DOUBLE_EQ(edit->location(), c.stored) << c.given;
    }
    // NaN compares false with everything, so a plain "less than zero" test would let it through.
    // It must end up as 0.
    edit->setLocation(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(edit->location(), 0.0);
    edit->setStartFadeLength(-1.0);
    EXPECT_EQ(edit->startFadeLength(), 0.0);
    // Unlike the location, the asset start may be negative: -0.4 frames rounds to 0, and -1.6
    // frames rounds to -2, which is -0.002 s.
    edit->setAssetStart(-0.0004);
    EXPECT_EQ(edit->assetStart(), 0.0);
    edit->setAssetStart(-0.0016);
    EXPECT_DOUBLE_EQ(edit->assetStart(), -0.002);
}

TEST(ZEPAudioArrangementEdit, SetStartKeepsTheEnd)
{
    auto edit = ArrangementFixture::makeEdit("a", 1.0, 2.0);
    // The end stays at 1 + 2 = 3, so a start of 4 leaves a length of 3 - 4 = -1.
    edit->setStart(4.0);
    EXPECT_EQ(edit->location(), 4.0);
    EXPECT_EQ(edit->length(), -1.0); // past the end: a negative length
    edit->setLocation(1.0);
    edit->setLength(2.0);
    // The start is held at 0 before the length is worked out. The end is still 3, so the length
    // becomes 3 and not 5.
    edit->setStart(-2.0);
    EXPECT_EQ(edit->location(), 0.0);
    EXPECT_EQ(edit->end(), 3.0);
    edit->setEnd(5.0);
    EXPECT_EQ(edit->length(), 5.0);
}

TEST(ZEPAudioArrangementEdit, IntersectsOverlappingRangesButNotTouchingOnes)
{
    auto edit = ArrangementFixture::makeEdit("a", 1.0, 1.0);
    // Ranges are a location and a length, so this one runs from 1.5 to 2.5. The next two only
    // touch the edit's end at 2 and its start at 1.
    EXPECT_TRUE(edit->intersectsRange({1.5, 1.0}));
    EXPECT_FALSE(edit->intersectsRange({2.0, 1.0}));
    EXPECT_FALSE(edit->intersectsRange({0.0, 1.0}));
}

TEST(ZEPAudioArrangementEdit, StoredFormRoundTripsAndCopiesAreEqual)
{
    ArrangementFixture fixture;
    // The edit sits in a channel so that the null channel of its copy proves something. The
    // numbers are exact binary fractions, which lets floats and doubles be compared with no
    // tolerance.
    auto edit = fixture.addEdit("k", 1.5, 2.5, 0.25);
    edit->setGain(0.5f);
    edit->setPhaseInverted(true);
    edit->setReversed(true);
    edit->setEnabled(false);
    edit->setStartFadeType("power");
    edit->setStartFadeLength(0.125);
    edit->setEndFadeType("easeOut");
    edit->setEndFadeLength(0.25);
    const QVariantMap stored = edit->properties();
    EXPECT_EQ(stored.value("class").toString(), "ZEPAudioArrangementEdit");
    // One class, one asset key, three times, one gain, three flags, and a type and a length for
    // each of two fades make 13.
    EXPECT_EQ(stored.size(), 13);
    auto copied = edit->copy();
    EXPECT_EQ(copied->channel(), nullptr);
    EXPECT_TRUE(copied->isEqual(*edit));
    EXPECT_EQ(copied->properties(), stored);
    EXPECT_EQ(copied->description(), edit->description());
    EXPECT_EQ(copied->gain(), 0.5f);
    EXPECT_TRUE(copied->isPhaseInverted());
    EXPECT_TRUE(copied->isReversed());
    EXPECT_FALSE(copied->isEnabled());

    // A nil key is never equal, not even to itself.
    auto unnamed = ZEPAudioArrangementEdit::edit();
    EXPECT_FALSE(unnamed->copy()->isEqual(*unnamed));
    EXPECT_FALSE(unnamed->properties().contains("assetKey"));
}

TEST(ZEPAudioArrangementEdit, StoredFormsAreCheckedKeyByKey)
{
    auto edit = ArrangementFixture::makeEdit("a", 1.0, 2.0, 3.0);
    const QVariantMap before = edit->properties();
    // A map with a single key changes that property and leaves the others as they were.
    edit->setProperties({{"gain", 0.25}});
    QVariantMap expected = before;
    expected.insert("gain", 0.25f);
    EXPECT_EQ(edit->properties(), expected);

    // Times that are no finite number, values of the wrong type and fade
    // names no table has are left out.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each entry is judged by itself, so one map can hold ten bad values. The gain of 1e300 is a
    // finite double but does not fit in a float.
    edit->setProperties({{"location", nan},
                         {"length", inf},
                         {"assetStart", -inf},
                         {"startFadeLength", "long"},
                         {"endFadeLength", QVariantList{1}},
                         {"startFadeType", "noSuchFade"},
                         {"endFadeType", 7},
                         {"assetKey", QVariantMap{}},
                         {"enabled", "yes"},
                         {"gain", 1e300}});
    EXPECT_EQ(edit->properties(), expected);

    // Times beyond about 31 years are no position: a search would walk
    // for ever to reach them.
    edit->setProperties({{"location", 1.0e300}, {"length", -2.0e9}, {"assetStart", 1.1e9}, {"endFadeLength", 1e10}});
    EXPECT_EQ(edit->properties(), expected);
    // The limit of 1e9 seconds is itself still accepted, in both directions, whereas 1.1e9 was
    // refused above.
    edit->setProperties({{"location", 1.0e9}, {"assetStart", -1.0e9}});
    EXPECT_EQ(edit->location(), 1.0e9);
    EXPECT_EQ(edit->assetStart(), -1.0e9);
}

TEST(ZEPAudioArrangementEdit, StoredClassesComeOnlyFromTheRegistry)
{
    auto channel = ZEPAudioArrangementChannel::channel();
    // Four entries give three edits. An unregistered class name and a class that is no string both
    // fall back to the plain edit, while 42 is no map and is dropped.
    channel->setProperties(
        {{"edits", QVariantList{QVariantMap{{"class", "ZEPAudioArrangementEditSubclass"}},
                                QVariantMap{{"class", "QObject"}}, QVariantMap{{"class", 12}}, 42}}});
    ASSERT_EQ(channel->countOfEdits(), 3u);
    EXPECT_EQ(channel->objectInEditsAtIndex(0)->className(), "ZEPAudioArrangementEditSubclass");
    EXPECT_EQ(channel->objectInEditsAtIndex(1)->className(), "ZEPAudioArrangementEdit");
    EXPECT_EQ(channel->objectInEditsAtIndex(2)->className(), "ZEPAudioArrangementEdit");
    // Loading must also set the link back to the owning channel, just as inserting an edit does.
    EXPECT_EQ(channel->objectInEditsAtIndex(0)->channel(), channel.get());
    // A subclass's edit is not equal to a base edit; a base edit is.
    auto base = ZEPAudioArrangementEdit::edit();
    // Both need a key here, because edits without one never compare equal.
    base->setAssetKey("a");
    auto sub = std::make_shared<ZEPAudioArrangementEditSubclass>();
    sub->setAssetKey("a");
    // Equality is not symmetric: the receiver's class decides what it accepts, so swapping the
    // operands changes the answer.
    EXPECT_TRUE(base->isEqual(*sub));
    EXPECT_FALSE(sub->isEqual(*base));
}

TEST(ZEPAudioArrangementEdit, SetStartAnnouncesLocationAndLength)
{
    auto edit = ArrangementFixture::makeEdit("a", 1.0, 2.0);
    QStringList keys;
    auto location = edit->observe("location", [&](const ZEPObservedChange &c) { keys << c.key; });
    auto length = edit->observe("length", [&](const ZEPObservedChange &c) { keys << c.key; });
    // The end stays at 3, so the location and the length both become 1.5. Each is announced once,
    // the location first.
    edit->setStart(1.5);
    EXPECT_EQ(keys, QStringList({"location", "length"}));
}

// Has the signature of a libFuzzer target, a byte pointer and a size, which lets an ordinary test
// call it too.
int ZEPAudioArrangementFuzzOneInput(const std::uint8_t *data, std::size_t size);

// The stored-form fuzz target over a real arrangement, hostile ones (times
// that are no numbers or huge, negative lengths, foreign classes, unknown
// fades) and their mutations.
TEST(ZEPAudioArrangementEdit, StoredFormFuzzTarget)
{
    ArrangementFixture fixture(2);
    const QString key = fixture.addSignal(3000, 1000, [](quint64 n) { return float(n % 7) / 7.0f; });
    fixture.addEdit(key, 0.5, 1.0, 0.25)->setStartFadeType("easeIn");
    fixture.addEdit(key, 0.2, 2.0, 1.0, 1)->setReversed(true);
    const double inf = std::numeric_limits<double>::infinity();
    QVariantList hostile;
    // The length is the negated time, so the positive times also give negative lengths, and
    // infinity gives minus infinity.
    for (const double time : {-1.0, 1e300, -1e300, 1e-12, inf, std::nan("")})
        hostile.append(QVariantMap{{"class", "QObject"},
                                   {"location", time},
                                   {"length", -time},
                                   {"assetStart", time},
                                   {"startFadeLength", 1e9},
                                   {"endFadeLength", time},
                                   {"startFadeType", "noSuchFade"},
                                   {"gain", time}});
    // The channel entry names a class that is no channel, and the second entry is a bare number.
    const QVariantMap hostileArrangement{
        {"channels", QVariantList{QVariantMap{{"class", "ZEPAudioArrangement"}, {"edits", hostile}}, 3}}};
    QList<QByteArray> seeds;
    // Two arrangements in two formats give four seeds, so mutations start from both binary and XML
    // input.
    for (const QVariantMap &stored : {fixture.arrangement->properties(), hostileArrangement})
        for (const auto format : {ZEPPropertyList::Format::Binary, ZEPPropertyList::Format::XML})
            seeds.append(ZEPPropertyList::write(stored, format));
    FuzzInputs::run(seeds, 300, 46, ZEPAudioArrangementFuzzOneInput);
}
