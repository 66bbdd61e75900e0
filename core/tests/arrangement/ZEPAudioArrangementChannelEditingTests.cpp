/*
 * Checks how a channel's list of edits changes when it is cut, spliced, rippled, copied, searched
 * and stored. Most editing tests place edits over a generated signal, run one operation on the
 * channel and flatten the resulting list into plain numbers, which are compared in list order.
 * That order is part of what is expected and often differs from time order. Times are in seconds,
 * and a range is a location followed by a length.
 */
#include "support/ArrangementFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// An edit's place and audio, compared to a millionth of a second.
struct Piece
{
    double start;
    // A time on the channel, not a length: {1, 3, 10} lasts two seconds and starts 10 s into the
    // asset.
    double end;
    double assetStart;
    // The fades default to zero, so that cases without them can list three numbers.
    double startFade = 0;
    double endFade = 0;
};

std::vector<Piece> piecesOf(const ZEPAudioArrangementChannel::Edits &edits)
{
    // Keeps the list's own order and does not sort by time, so a change in where an operation puts
    // its new edit shows up as a failure.
    std::vector<Piece> pieces;
    for (const auto &edit : edits)
        pieces.push_back(
            {edit->start(), edit->end(), edit->assetStart(), edit->startFadeLength(), edit->endFadeLength()});
    return pieces;
}

void expectPieces(const std::vector<Piece> &actual, const std::vector<Piece> &expected, const char *why)
{
    // The loop indexes both lists, so a differing count has to end the comparison first. The
    // assertion leaves only this helper; the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size()) << why;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i].start, expected[i].start, 1e-9) << why << ", edit " << i;
        EXPECT_NEAR(actual[i].end, expected[i].end, 1e-9) << why << ", edit " << i;
        EXPECT_NEAR(actual[i].assetStart, expected[i].assetStart, 1e-9) << why << ", edit " << i;
        EXPECT_NEAR(actual[i].startFade, expected[i].startFade, 1e-9) << why << ", edit " << i;
        EXPECT_NEAR(actual[i].endFade, expected[i].endFade, 1e-9) << why << ", edit " << i;
    }
}

// One operation on a fresh channel and the list it should leave. The two flags set the anti-click
// default and the direction of the edit before the operation runs.
struct EditingCase
{
    const char *name;
    bool antiClick;
    bool reversed;
    std::function<void(ZEPAudioArrangementChannel &)> operation;
    std::vector<Piece> expected;
};

} // namespace

// One edit at 1 s lasting 2 s, asset start 10 s, asset at 1000 Hz.
TEST(ZEPAudioArrangementChannelEditing, CutsSplitsAndMovesOneEdit)
{
    using Channel = ZEPAudioArrangementChannel;
    // A cut moves the later part's asset start by the time before it: a splice at 2 s gives 10 +
    // (2 - 1) = 11. A reversed edit plays its asset from 12 down to 10, so there the earlier part
    // gets 11 and the later one 10. With anti-click, both sides of a cut grow by half the 0.002 s
    // fade: the left part ends at 2.001, and the right one starts at 1.999 with asset start
    // 10.999.
    const std::vector<EditingCase> cases = {
        {"splice", false, false, [](Channel &c) { c.spliceAtLocation(2.0); }, {{1, 2, 10}, {2, 3, 11}}},
        {"splice reversed", false, true, [](Channel &c) { c.spliceAtLocation(2.0); }, {{1, 2, 11}, {2, 3, 10}}},
        {"insert",
         false,
         false,
         [](Channel &c) {
             // Opens a gap of half a second: the part after 2 s moves to 2.5 and keeps its asset
             // start of 11. The later part comes first in the list, unlike after a splice.
             c.insertRange({2.0, 0.5});
         },
         {{2.5, 3.5, 11}, {1, 2, 10}}},
        {"insert reversed",
         false,
         true,
         [](Channel &c) {
             // The gap falls as in the forward case; only the asset starts are exchanged.
             c.insertRange({2.0, 0.5});
         },
         {{2.5, 3.5, 10}, {1, 2, 11}}},
        {"remove",
         false,
         false,
         [](Channel &c) {
             // Takes out 1.5 to 2.5 and leaves the hole. The rest keeps its place, with asset
             // start 10 + 1.5 = 11.5.
             c.removeRange({1.5, 1.0});
         },
         {{2.5, 3, 11.5}, {1, 1.5, 10}}},
        {"remove reversed",
         false,
         true,
         [](Channel &c) {
             // Played backwards, the first half second uses the asset from 12 down to 11.5 and the
             // last one from 10.5 down to 10.
             c.removeRange({1.5, 1.0});
         },
         {{2.5, 3, 10}, {1, 1.5, 11.5}}},
        {"delete",
         false,
         false,
         [](Channel &c) {
             // Cuts like a removal, then closes the hole: the part from 2.5 to 3 moves back by one
             // second, still at asset start 11.5.
             c.deleteRange({1.5, 1.0});
         },
         {{1.5, 2, 11.5}, {1, 1.5, 10}}},
        {"remove the start",
         false,
         false,
         [](Channel &c) {
             // The range reaches only the first half second of the edit, so it is trimmed in place
             // and no second edit appears.
             c.removeRange({0.5, 1.0});
         },
         {{1.5, 3, 10.5}}},
        {"remove nothing",
         false,
         false,
         [](Channel &c) {
             // An empty range must not split the edit at 1.5 s.
             c.removeRange({1.5, 0.0});
         },
         {{1, 3, 10}}},
        {"remove all",
         false,
         false,
         [](Channel &c) {
             c.removeRange({0.5, 3.0});
         },
         {}},
        {"delete at the start",
         false,
         false,
         [](Channel &c) {
             // Trimming gives 1.5 to 3 with asset start 10.5, and closing the gap then moves the
             // edit back to 1 s.
             c.deleteRange({1.0, 0.5});
         },
         {{1.0, 2.5, 10.5}}},
        {"splice anti-click",
         true,
         false,
         [](Channel &c) { c.spliceAtLocation(2.0); },
         {{1, 2.001, 10, 0, 0.002}, {1.999, 3, 10.999, 0.002, 0}}},
        {"insert anti-click",
         true,
         false,
         [](Channel &c) {
             // Both parts reach 0.001 s into the new gap, which leaves it open from 2.001 to
             // 2.499.
             c.insertRange({2.0, 0.5});
         },
         {{2.499, 3.5, 10.999, 0.002, 0}, {1, 2.001, 10, 0, 0.002}}},
        {"remove anti-click",
         true,
         false,
         [](Channel &c) {
             c.removeRange({1.5, 1.0});
         },
         {{2.499, 3, 11.499, 0.002, 0}, {1, 1.501, 10, 0, 0.002}}},
    };
    for (const EditingCase &c : cases) {
        AntiClickDefaults defaults(c.antiClick, 0.002);
        ArrangementFixture fixture;
        // 20000 frames at 1000 Hz make 20 s, so the asset range from 10 to 12 s exists. The
        // samples are silent because only positions are compared.
        const QString key = fixture.addSignal(20000, 1000, [](quint64) { return 0.0f; });
        fixture.addEdit(key, 1.0, 2.0, 10.0)->setReversed(c.reversed);
        c.operation(fixture.channel());
        expectPieces(piecesOf(fixture.channel().edits()), c.expected, c.name);
        // Parts made by a cut must point back to the channel just as the original edit does.
        for (const auto &edit : fixture.channel().edits())
            EXPECT_EQ(edit->channel(), &fixture.channel()) << c.name;
    }
}

TEST(ZEPAudioArrangementChannelEditing, CopiesOfARangeKeepTheirPlaces)
{
    AntiClickDefaults defaults(false, 0.002);
    ArrangementFixture fixture;
    const QString key = fixture.addSignal(20000, 1000, [](quint64) { return 0.0f; });
    fixture.addEdit(key, 1.0, 2.0, 10.0)->setStartFadeLength(0.1);
    fixture.addEdit(key, 3.5, 0.5, 0.0)->setEndFadeLength(0.1);
    fixture.addEdit(key, 5.0, 1.0, 0.0);
    expectPieces(piecesOf(fixture.channel().editsForRange({1.5, 1.0})), {{1.5, 2.5, 10.5}}, "inside one edit");
    // The first copy starts at 2 s, past the fade-in of its source, and so has no start fade. The
    // second is whole and keeps its end fade, and the third is cut off at 5.5 s.
    expectPieces(piecesOf(fixture.channel().editsForRange({2.0, 3.5})), {{2, 3, 11}, {3.5, 4, 0, 0, 0.1}, {5, 5.5, 0}},
                 "across three edits");
    EXPECT_EQ(fixture.channel().countOfEdits(), 3u);
    // Copies belong to no channel, even when the range covers the edits completely.
    for (const auto &copy : fixture.channel().editsForRange({0.0, 10.0}))
        EXPECT_EQ(copy->channel(), nullptr);
}

TEST(ZEPAudioArrangementChannelEditing, FadesDecideWhetherAGapSplitsAnEdit)
{
    AntiClickDefaults defaults(false, 0.002);
    ArrangementFixture fixture;
    const QString key = fixture.addSignal(20000, 1000, [](quint64) { return 0.0f; });
    auto edit = fixture.addEdit(key, 1.0, 2.0, 10.0);
    // The fade-in covers 1 to 1.5 s and the fade-out 2.5 to 3 s. Each step below works on the
    // result of the one before: after the first gap the edit lies at 1.5 to 3.5, so its fades
    // cover 1.5 to 2 and 3 to 3.5.
    edit->setStartFadeLength(0.5);
    edit->setEndFadeLength(0.5);
    fixture.channel().insertRange({1.25, 0.5}); // in the fade-in: the edit moves
    expectPieces(piecesOf(fixture.channel().edits()), {{1.5, 3.5, 10, 0.5, 0.5}}, "fade-in");
    fixture.channel().insertRange({3.25, 0.5}); // in the fade-out: unchanged
    expectPieces(piecesOf(fixture.channel().edits()), {{1.5, 3.5, 10, 0.5, 0.5}}, "fade-out");
    fixture.channel().spliceAtLocation(1.75); // a splice inside a fade does nothing
    EXPECT_EQ(fixture.channel().countOfEdits(), 1u);
}

TEST(ZEPAudioArrangementChannelEditing, RippleDeleteClosesTheGaps)
{
    ArrangementFixture fixture;
    const QString key = fixture.addSignal(20000, 1000, [](quint64) { return 0.0f; });
    // Listed out of time order: the ripple follows the time line.
    fixture.addEdit(key, 2.0, 1.0);
    fixture.addEdit(key, 0.0, 1.0);
    fixture.addEdit(key, 1.0, 1.0);
    fixture.addEdit(key, 3.0, 0.5);
    // Index 2 is the edit from 1 to 2 s. The edits after it in time move back by its length of one
    // second, so 2 becomes 1 and 3 becomes 2, while the one at 0 stays. The remaining edits keep
    // their list order.
    fixture.channel().deleteEditsAtIndexes({2, 7}); // 7 lies beyond the list
    expectPieces(piecesOf(fixture.channel().edits()), {{1, 2, 0}, {0, 1, 0}, {2, 2.5, 0}}, "ripple");
}

// The lists' look-ups: by indexes, by that very element and then by an
// equal one, by membership and by predicate; channels go by indexes.
TEST(ZEPAudioArrangementChannelEditing, ListsLookUpByIndexesIdentityAndEquality)
{
    using Edits = ZEPAudioArrangementChannel::Edits;
    ArrangementFixture fixture(3);
    const auto first = fixture.addEdit("a", 1.0, 1.0);
    const auto second = fixture.addEdit("b", 3.0, 1.0);
    const auto third = fixture.addEdit("c", 5.0, 2.0);
    // Gives channel 2 content of its own, so that no two of the three channels are equal and a
    // search by equality has one answer.
    fixture.addEdit("d", 0.0, 1.0, 0.0, 2);
    ZEPAudioArrangementChannel &channel = fixture.channel();
    EXPECT_EQ(channel.editsAtIndexes({0, 2}), (Edits{first, third}));
    EXPECT_EQ(channel.indexOfObjectInEdits(*third), 2);
    EXPECT_EQ(channel.indexOfObjectInEdits(*second->copy()), 1) << "an equal edit";
    // Differs from the second edit in its start alone, which is enough to make it unequal.
    EXPECT_EQ(channel.indexOfObjectInEdits(*ArrangementFixture::makeEdit("b", 4.0, 1.0)), -1);
    EXPECT_EQ(channel.editsWithPredicate([](const ZEPAudioArrangementEdit &edit) { return edit.length() > 1.5; }),
              (Edits{third}));

    ZEPAudioArrangement &arrangement = *fixture.arrangement;
    // This copy of the list keeps the channels available for the checks made after their removal.
    const ZEPAudioArrangement::Channels channels = arrangement.channels();
    EXPECT_EQ(arrangement.channelsAtIndexes({0, 2}), (ZEPAudioArrangement::Channels{channels[0], channels[2]}));
    EXPECT_EQ(arrangement.indexOfObjectInChannels(*channels[2]), 2);
    EXPECT_EQ(arrangement.indexOfObjectInChannels(*channels[0]->copy()), 0) << "an equal channel";
    // The result is in ascending order, although the channels are passed as 2, 0.
    EXPECT_EQ(arrangement.indexesOfObjectsInChannels({channels[2], channels[0]}), (QList<quint64>{0, 2}));
    arrangement.removeChannelsAtIndexes({0, 2});
    EXPECT_EQ(arrangement.channels(), (ZEPAudioArrangement::Channels{channels[1]}));
    EXPECT_EQ(arrangement.indexOfObjectInChannels(*channels[0]), -1);
}

TEST(ZEPAudioArrangementChannelEditing, RangesAndRatesFollowTheList)
{
    ArrangementFixture fixture(2);
    const QString key = fixture.addSignal(20000, 1000, [](quint64) { return 0.0f; });
    EXPECT_EQ(fixture.channel().range(), (_NSDoubleRange{0, 0}));
    fixture.addEdit(key, 1.0, 2.0);
    fixture.addEdit("unknown", 5.0, 1.0);
    // Location 1 and length 5: from the start of the first edit to the end of the second at 6 s.
    // The empty second channel does not pull the arrangement's start to 0.
    EXPECT_EQ(fixture.channel().range(), (_NSDoubleRange{1, 5}));
    EXPECT_EQ(fixture.arrangement->range(), (_NSDoubleRange{1, 5}));
    EXPECT_EQ(fixture.arrangement->endForRender(), 6.0);
    EXPECT_EQ(fixture.channel().updateSampleRate(), 1000.0);
    // Leaves only the edit with the unknown asset, which offers no rate to replace the 1000 Hz
    // already found.
    fixture.channel().removeObjectFromEditsAtIndex(0);
    EXPECT_EQ(fixture.channel().updateSampleRate(), 1000.0); // kept while edits remain
    fixture.channel().removeObjectFromEditsAtIndex(0);
    EXPECT_EQ(fixture.channel().updateSampleRate(), 0.0);
    EXPECT_EQ(fixture.arrangement->endForRender(), 0.0);
    // With the rate at 0 there is no frame grid, and the location comes back unchanged.
    EXPECT_EQ(fixture.channel().quantizedLocationForLocation(1.23456), 1.23456);
    EXPECT_EQ(fixture.channel().objectInEditsAtIndex(5), nullptr);
}

TEST(ZEPAudioArrangementChannelEditing, StoredArrangementsRoundTrip)
{
    ArrangementFixture fixture(2);
    const QString key = fixture.addSignal(20000, 1000, [](quint64) { return 0.0f; });
    fixture.addEdit(key, 1.0, 2.0, 0.5)->setGain(0.5f);
    fixture.addEdit(key, 2.0, 1.0, 0.0, 1)->setReversed(true);
    fixture.channel(1).setEnabled(false);
    const QVariantMap stored = fixture.arrangement->properties();
    EXPECT_FALSE(stored.contains("waveformClassName"));
    auto loaded = ZEPAudioArrangement::arrangement();
    // The stored map has no such key, so loading must leave this value as it was set.
    loaded->setWaveformClassName("ZEPMinMaxWaveform");
    loaded->setProperties(stored);
    EXPECT_TRUE(loaded->isEqual(*fixture.arrangement));
    EXPECT_EQ(loaded->waveformClassName(), "ZEPMinMaxWaveform");
    EXPECT_EQ(loaded->properties().value("channels"), stored.value("channels"));
    EXPECT_EQ(loaded->edits().size(), 2u);
    EXPECT_EQ(loaded->objectInChannelsAtIndex(1)->arrangement(), loaded.get());
    EXPECT_EQ(loaded->description(), fixture.arrangement->description());
    // Without "edits" a channel keeps its list.
    loaded->objectInChannelsAtIndex(0)->setProperties({{"enabled", false}});
    EXPECT_EQ(loaded->objectInChannelsAtIndex(0)->countOfEdits(), 1u);
    EXPECT_FALSE(loaded->objectInChannelsAtIndex(0)->isEnabled());
    // A present but empty list clears the channel, whereas a missing key leaves the edits alone.
    loaded->objectInChannelsAtIndex(0)->setProperties({{"edits", QVariantList{}}});
    EXPECT_EQ(loaded->objectInChannelsAtIndex(0)->countOfEdits(), 0u);
}
