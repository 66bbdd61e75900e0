// The range editing operations of ZEPAudioArrangementChannel: they move,
// shorten, copy and remove edits, never the audio.
#include "arrangement/ZEPAudioArrangement.h"
#include "arrangement/ZEPAudioArrangementChannel.h"
#include "foundation/observation/ZEPUserDefaults.h"

#include <algorithm>
#include <cmath>

namespace {

using Edit = ZEPAudioArrangementEdit;

// Keeps the part [start, end] of an edit that covered [S, E] where its
// audio was on the time line: a forward edit's asset start follows the
// start, a reversed edit's follows the end (its end holds the region's
// beginning).
double pieceAssetStart(const Edit &edit, double start, double end)
{
    // Example: an edit over 10 to 20 s with asset start 3 keeps 12 to 15 s. Forward, the piece
    // starts at 3 + 2 = 5 in the asset; reversed, at 3 + (20 - 15) = 8. It reads the edit's
    // current start and end, so call it before changing them.
    return edit.isReversed() ? edit.assetStart() + (edit.end() - end) : edit.assetStart() + (start - edit.start());
}

void setFadeIn(Edit &edit, const QString &type, double length, bool withType)
{
    // With anti-click off the callers pass false and a length of 0: the cut gets no fade and the
    // type is left alone.
    if (withType)
        edit.setStartFadeType(type);
    edit.setStartFadeLength(length);
}

void setFadeOut(Edit &edit, const QString &type, double length, bool withType)
{
    if (withType)
        edit.setEndFadeType(type);
    edit.setEndFadeLength(length);
}

// A free copy of the part [start, end] of an edit.
std::shared_ptr<Edit> copyOfPiece(const Edit &edit, double start, double end)
{
    std::shared_ptr<Edit> piece = edit.copy();
    // Worked out from the original edit, whose times are still those of the uncut audio.
    piece->setAssetStart(pieceAssetStart(edit, start, end));
    piece->setLocation(start);
    piece->setLength(end - start);
    return piece;
}

} // namespace

ZEPAudioArrangementChannel::AntiClick ZEPAudioArrangementChannel::antiClickSettings()
{
    // Registered first, so that the reads below find the defaults when the user has set nothing.
    ZEPAudioArrangement::registerDefaults();
    const ZEPUserDefaults &defaults = ZEPUserDefaults::standardUserDefaults();
    AntiClick settings;
    settings.enabled = defaults.boolForKey(ZEPAudioArrangement::DefaultsKey::editAntiClick);
    settings.fadeType = defaults.stringForKey(ZEPAudioArrangement::DefaultsKey::editAntiClickFadeType)
                            .value_or(QStringLiteral("linear"));
    const double length = defaults.doubleForKey(ZEPAudioArrangement::DefaultsKey::editAntiClickFadeLength);
    // A stored length that is no finite positive time makes no fade.
    settings.length = std::isfinite(length) && length > 0.0 ? length : 0.0;
    // Each side of a cut reaches half a fade past it. With a 0.01 s fade and a cut at 4 s, the
    // left part ends at 4.005 and the right one starts at 3.995, so they overlap for exactly one
    // fade.
    settings.half = settings.length / 2.0;
    return settings;
}

double ZEPAudioArrangementChannel::quantizedLocationForLocation(double location)
{
    if (edits_.empty())
        return location;
    const double rate = updateSampleRate();
    // Rounds to the nearest frame: at 48000 Hz, 1.00001 s is frame 48000.48 and becomes 1.0 s.
    // With an unknown rate the location passes through unchanged.
    return rate != 0.0 ? std::round(location * rate) / rate : location;
}

// Returns free copies and leaves the channel's edits unchanged. The copies keep their places on
// the time line; they are not moved to start at 0. Only sides cut by the range are extended by
// half a fade and given the anti-click fade. An edit that ends exactly at the start of the range,
// or starts at its end and goes on, is not included.
ZEPAudioArrangementChannel::Edits ZEPAudioArrangementChannel::editsForRange(_NSDoubleRange range)
{
    const AntiClick ac = antiClickSettings();
    const double s = quantizedLocationForLocation(range.location);
    const double e = quantizedLocationForLocation(range.location + range.length);
    const double half = ac.enabled ? ac.half : 0.0;
    const double fade = ac.enabled ? ac.length : 0.0;
    Edits copies;
    for (const auto &edit : edits_) {
        const double start = edit->start();
        const double end = edit->end();
        // The edit reaches beyond the range on both sides, so both ends are cuts.
        if (start < s && end > e) {
            std::shared_ptr<Edit> piece = copyOfPiece(*edit, s - half, e + half);
            setFadeIn(*piece, ac.fadeType, fade, ac.enabled);
            setFadeOut(*piece, ac.fadeType, fade, ac.enabled);
            copies.push_back(piece);
        } else if (start < s && s < end && end <= e) {
            std::shared_ptr<Edit> piece = copyOfPiece(*edit, s - half, end);
            setFadeIn(*piece, ac.fadeType, fade, ac.enabled);
            copies.push_back(piece);
        } else if (s <= start && start < e && end > e) {
            std::shared_ptr<Edit> piece = copyOfPiece(*edit, start, e + half);
            setFadeOut(*piece, ac.fadeType, fade, ac.enabled);
            copies.push_back(piece);
        } else if (s <= start && end <= e) {
            copies.push_back(edit->copy());
        }
    }
    return copies;
}

// Opens a gap by moving what lies after the location and cutting edits that span it. For a gap
// from 4 to 6 s, an edit over 0 to 10 s and a fade of 0.01 s, the edit ends at 4.005 and its tail
// runs from 5.995 to 12.
void ZEPAudioArrangementChannel::insertRange(_NSDoubleRange range)
{
    const AntiClick ac = antiClickSettings();
    const double s = quantizedLocationForLocation(range.location);
    const double e = quantizedLocationForLocation(range.location + range.length);
    const double gap = e - s;
    const double half = ac.enabled ? ac.half : 0.0;
    const double fade = ac.enabled ? ac.length : 0.0;
    Edits tails;
    for (const Edits list = edits_.elements(); const auto &edit : list) {
        const double start = edit->start();
        const double end = edit->end();
        // A location in the edit's end fade or behind it leaves the edit whole and in place,
        // rather than cutting through the fade.
        if (s >= end - edit->endFadeLength())
            continue;
        // A location before the edit or within its start fade moves the whole edit on.
        if (start + edit->startFadeLength() >= s) {
            edit->setLocation(start + gap);
            continue;
        }
        // The cut lies in the edit's body: the part after it moves on by
        // the gap, as a new edit.
        std::shared_ptr<Edit> tail = edit->copy();
        // The tail is taken before the edit is shortened below, since its asset start and length
        // derive from the uncut times.
        tail->setAssetStart(pieceAssetStart(*edit, s - half, end));
        tail->setLength(edit->length() - (s - start) + half);
        tail->setLocation(e - half);
        setFadeIn(*tail, ac.fadeType, fade, ac.enabled);
        // A reversed edit plays the beginning of its region last, so dropping its later part moves
        // the asset start; it must be set while `end()` is still the old end. A forward edit keeps
        // its asset start.
        if (edit->isReversed())
            edit->setAssetStart(pieceAssetStart(*edit, start, s + half));
        edit->setEnd(s + half);
        setFadeOut(*edit, ac.fadeType, fade, ac.enabled);
        tails.push_back(tail);
    }
    QList<quint64> front;
    for (quint64 i = 0; i < tails.size(); ++i)
        front.append(i);
    insertEdits(tails, front);
}

void ZEPAudioArrangementChannel::removeRange(_NSDoubleRange range)
{
    // With a length of 0 the cases below would still split an edit that spans the location.
    if (range.length == 0.0)
        return;
    const AntiClick ac = antiClickSettings();
    const double s = quantizedLocationForLocation(range.location);
    const double e = quantizedLocationForLocation(range.location + range.length);
    const double half = ac.enabled ? ac.half : 0.0;
    const double fade = ac.enabled ? ac.length : 0.0;
    Edits tails;
    Edits removed;
    // Cuts the edit's part before the range off at s (plus half a fade).
    const auto endAtRangeStart = [&](Edit &edit) {
        // Set before the end changes, because for a reversed edit the offset is measured from the
        // old end.
        edit.setAssetStart(pieceAssetStart(edit, edit.start(), s + half));
        edit.setEnd(s + half);
        setFadeOut(edit, ac.fadeType, fade, ac.enabled);
    };
    // Edits inside the range are collected for removal, those that cross one border are trimmed
    // there, and those that span the range become two. The list itself changes only after the
    // loop.
    for (const Edits list = edits_.elements(); const auto &edit : list) {
        const double start = edit->start();
        const double end = edit->end();
        if (start >= e)
            continue;
        if (s <= start && end <= e) {
            removed.push_back(edit);
        } else if (s <= start) {
            edit->setAssetStart(pieceAssetStart(*edit, e - half, end));
            edit->setStart(e - half);
            setFadeIn(*edit, ac.fadeType, fade, ac.enabled);
        } else if (end > e) {
            // Copied while the edit is still whole; the edit itself is cut at the range's start
            // only after the tail is complete.
            std::shared_ptr<Edit> tail = edit->copy();
            tail->setAssetStart(pieceAssetStart(*edit, e - half, end));
            tail->setStart(e - half);
            setFadeIn(*tail, ac.fadeType, fade, ac.enabled);
            tails.push_back(tail);
            endAtRangeStart(*edit);
        } else if (s < end) {
            endAtRangeStart(*edit);
        }
    }
    QList<quint64> front;
    for (quint64 i = 0; i < tails.size(); ++i)
        front.append(i);
    insertEdits(tails, front);
    // By identity: the tails just put in front moved every index.
    removeEditsAtIndexes(indexesOfObjectsInEdits(removed));
}

// Removes the range and closes the gap. Deleting 2 to 3 s from an edit that spans it, with a fade
// of 0.01 s, leaves a head ending at 2.005 and a tail from 2.995; moved back by 1 s, the tail
// starts at 1.995 and the two cross-fade.
void ZEPAudioArrangementChannel::deleteRange(_NSDoubleRange range)
{
    // Quantised before the removal, which can empty the list and with it lose the rate.
    const double s = quantizedLocationForLocation(range.location);
    const double e = quantizedLocationForLocation(range.location + range.length);
    removeRange(range);
    for (const Edits list = edits_.elements(); const auto &edit : list)
        if (edit->start() > s)
            edit->setLocation(edit->location() - (e - s));
}

void ZEPAudioArrangementChannel::spliceAtLocation(double location)
{
    const AntiClick ac = antiClickSettings();
    const double c = quantizedLocationForLocation(location);
    const double half = ac.enabled ? ac.half : 0.0;
    const double fade = ac.enabled ? ac.length : 0.0;
    Edits tails;
    for (const Edits list = edits_.elements(); const auto &edit : list) {
        const double start = edit->start();
        const double end = edit->end();
        // Only a cut strictly between the two fades splits the edit; at a border or within a fade
        // it stays whole.
        if (!(start + edit->startFadeLength() < c && c < end - edit->endFadeLength()))
            continue;
        std::shared_ptr<Edit> tail = edit->copy();
        // Reversed, the tail keeps the asset start and the head's moves. For an edit over 0 to 10
        // s with asset start 0, cut at 4 s with half a fade of 0.005, the head's asset start
        // becomes 10 - 4 - 0.005 = 5.995.
        if (edit->isReversed()) {
            tail->setLocation(c - half);
            tail->setLength(end - c + half);
            edit->setAssetStart(edit->assetStart() + (end - c) - half);
        } else {
            tail->setAssetStart(tail->assetStart() + (c - start) - half);
            tail->setStart(c - half);
        }
        edit->setEnd(c + half);
        if (ac.enabled) {
            edit->setEndFadeType(ac.fadeType);
            tail->setStartFadeType(ac.fadeType);
        }
        edit->setEndFadeLength(fade);
        tail->setStartFadeLength(fade);
        tails.push_back(tail);
    }
    // Tails go behind the present edits, one index each, so existing indexes stay valid.
    QList<quint64> after;
    for (quint64 i = 0; i < tails.size(); ++i)
        after.append(countOfEdits() + i);
    insertEdits(tails, after);
}

// Deletes edits and closes up the time they took. With edits at 0 (2 s long), 2 (3 s) and 5,
// deleting the first two moves the third back by 5 s to 0. Gaps that lay between edits remain.
void ZEPAudioArrangementChannel::deleteEditsAtIndexes(const QList<quint64> &indexes)
{
    QList<quint64> deleted;
    // Indexes out of range or given twice are dropped here, before the removal sees them.
    for (const quint64 index : indexes)
        if (index < countOfEdits() && !deleted.contains(index))
            deleted.append(index);
    std::vector<quint64> order(countOfEdits());
    for (quint64 i = 0; i < order.size(); ++i)
        order[i] = i;
    const Edits list = edits_.elements();
    // Works through the edits in time order, since list order says nothing about time; edits at
    // the same location keep their list order.
    std::stable_sort(order.begin(), order.end(),
                     [&list](quint64 a, quint64 b) { return list[a]->location() < list[b]->location(); });
    double closed = 0.0;
    for (const quint64 index : order) {
        // `closed` is the total length deleted so far, so a remaining edit moves back only by what
        // was deleted ahead of it.
        if (deleted.contains(index))
            closed += list[index]->length();
        else if (closed != 0.0)
            list[index]->setLocation(list[index]->location() - closed);
    }
    // Removed last: moving edits does not reorder the list, so the indexes still name the same
    // edits.
    removeEditsAtIndexes(deleted);
}
