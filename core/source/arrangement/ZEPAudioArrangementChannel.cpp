/*
 * Keeps the edits of one channel and mixes them by summing what each yields for a time range.
 * Changes to the list follow one pattern: edits are attached before they enter the list and
 * detached after they leave it, the list itself changes under `lock_`, and the arrangement is told
 * afterwards through `editTimesChanged`. The sample rate is looked up lazily and cached, and the
 * mix depends on it. Storing, loading and copying all pass through the same property dictionary.
 */
#include "arrangement/ZEPAudioArrangementChannel.h"

#include "arrangement/ZEPAudioArrangement.h"
#include "arrangement/ZEPAudioArrangementFrames.h"
#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/system/ZEPClassRegistry.h"
#include "foundation/text/ZEPFormat.h"

#include <algorithm>

ZEP_REGISTER_CLASS(ZEPAudioArrangementChannel, ZEPAudioArrangementChannel)

ZEPAudioArrangementChannel::~ZEPAudioArrangementChannel()
{
    // Edits are shared and may outlive the channel, so their pointers back to it are cleared.
    for (const auto &edit : edits_)
        edit->setChannel(nullptr);
}

std::shared_ptr<ZEPAudioArrangementChannel> ZEPAudioArrangementChannel::channelWithClassName(const QString &className)
{
    std::shared_ptr<ZEPAudioArrangementChannel> made =
        ZEPClassRegistry<ZEPAudioArrangementChannel>::shared().create(className);
    return made ? made : channel();
}

void ZEPAudioArrangementChannel::setEnabled(bool enabled)
{
    setAndAnnounce(enabled_, enabled, Key::enabled);
}

qint64 ZEPAudioArrangementChannel::indexOfObjectInEdits(const Edit &edit) const
{
    // Identity comes first: with two equal edits in the list, the one passed in is found, not
    // merely the first that looks like it.
    const qint64 same = edits_.indexOf(&edit);
    if (same >= 0)
        return same;
    const Edits &list = edits_.elements();
    const auto equal =
        std::find_if(list.begin(), list.end(), [&edit](const auto &each) { return each->isEqual(edit); });
    return equal == list.end() ? -1 : qint64(equal - list.begin());
}

QList<quint64> ZEPAudioArrangementChannel::indexesOfObjectsInEdits(const Edits &edits) const
{
    QList<quint64> indexes;
    const Edits &list = edits_.elements();
    // Compares pointers, not contents. The result is ascending and names an index once, even if
    // the argument holds the same edit twice.
    for (quint64 i = 0; i < list.size(); ++i)
        if (std::find(edits.begin(), edits.end(), list[i]) != edits.end())
            indexes.append(i);
    return indexes;
}

ZEPAudioArrangementChannel::Edits
ZEPAudioArrangementChannel::editsWithPredicate(const std::function<bool(const Edit &)> &predicate) const
{
    Edits found;
    for (const auto &edit : edits_)
        if (predicate(*edit))
            found.push_back(edit);
    return found;
}

void ZEPAudioArrangementChannel::attach(const Edits &edits)
{
    for (const auto &edit : edits)
        if (edit)
            edit->setChannel(this);
}

void ZEPAudioArrangementChannel::insertObject(const std::shared_ptr<Edit> &edit, quint64 index)
{
    insertEdits({edit}, {index});
}

void ZEPAudioArrangementChannel::insertEdits(const Edits &edits, const QList<quint64> &indexes)
{
    // Checked before attaching; otherwise a refused insertion would leave edits pointing to a
    // channel that does not hold them.
    if (!edits_.canInsert(edits, indexes))
        return;
    // Attached before they enter the list, so a mix on the loader thread does not meet an edit
    // without its channel.
    attach(edits);
    (void)edits_.insert(edits, indexes, lock_); // checked just above
    editTimesChanged();
}

void ZEPAudioArrangementChannel::removeObjectFromEditsAtIndex(quint64 index)
{
    removeEditsAtIndexes({index});
}

void ZEPAudioArrangementChannel::removeEditsAtIndexes(const QList<quint64> &indexes)
{
    // The returned pointers keep the edits alive until they are detached below.
    const Edits removed = edits_.remove(indexes, lock_);
    for (const auto &edit : removed)
        edit->setChannel(nullptr);
    if (!removed.empty())
        editTimesChanged();
}

_NSDoubleRange ZEPAudioArrangementChannel::range() const
{
    if (edits_.empty())
        return {0.0, 0.0};
    double start = edits_.elements().front()->start();
    // Starts at 0, unlike `start`, so edits that all end before 0 give a range up to 0: a single
    // edit from -3 to -1 yields {-3, 3}.
    double end = 0.0;
    for (const auto &edit : edits_) {
        start = std::min(start, edit->start());
        end = std::max(end, edit->end());
    }
    return {start, end - start};
}

double ZEPAudioArrangementChannel::end() const
{
    const _NSDoubleRange r = range();
    return r.location + r.length;
}

double ZEPAudioArrangementChannel::updateSampleRate()
{
    if (edits_.empty()) {
        sampleRate_.store(0.0, std::memory_order_relaxed);
        return 0.0;
    }
    // Only a rate of 0 triggers a lookup. Putting another edit first therefore does not change the
    // rate while one is cached.
    if (sampleRate() == 0.0) {
        const ZEPAudioArrangement *owner = arrangement();
        // Without an arrangement or a known asset the rate stays 0, and the next call tries again.
        const double rate = owner ? owner->sampleRateOfAsset(edits_.elements().front()->assetKey()) : 0.0;
        sampleRate_.store(rate > 0.0 ? rate : 0.0, std::memory_order_relaxed);
    }
    return sampleRate();
}

// Call this without holding `lock_`: the arrangement's lock comes before the channel's in the lock
// order.
void ZEPAudioArrangementChannel::editTimesChanged()
{
    if (ZEPAudioArrangement *owner = arrangement())
        owner->rangeChanged();
}

QVariantMap ZEPAudioArrangementChannel::properties() const
{
    QVariantList stored;
    for (const auto &edit : edits_)
        stored.append(edit->properties());
    return {{Key::className, className()}, {Key::enabled, isEnabled()}, {Key::edits, stored}};
}

void ZEPAudioArrangementChannel::setProperties(const QVariantMap &properties)
{
    // Without the edits key the list stays as it is; an empty stored list empties it.
    if (const auto stored = ZEPPlist::array(properties, {Key::edits})) {
        Edits made;
        for (const QVariant &each : *stored) {
            if (!ZEPPlist::isDictionary(each))
                continue;
            const QVariantMap dictionary = each.toMap();
            // A class named by `editClassName` overrides the one in the stored form.
            const QString className = editClassName().isEmpty()
                                          ? ZEPPlist::string(dictionary, {Edit::Key::className}).value_or(QString())
                                          : editClassName();
            std::shared_ptr<Edit> edit = Edit::editWithClassName(className);
            edit->setProperties(dictionary);
            made.push_back(edit);
        }
        attach(made);
        Edits removed;
        {
            std::lock_guard guard(lock_);
            // The old edits are held here beyond the lock, so they are detached, and possibly
            // destroyed, only after the mix can go on.
            removed.assign(edits_.begin(), edits_.end());
            edits_.assignWithoutAnnouncing(made);
        }
        for (const auto &edit : removed)
            edit->setChannel(nullptr);
        // The old list's rate no longer counts.
        sampleRate_.store(0.0, std::memory_order_relaxed);
        editTimesChanged();
    }
    if (const auto enabled = ZEPPlist::boolean(properties, {Key::enabled}))
        setEnabled(*enabled);
}

std::shared_ptr<ZEPAudioArrangementChannel> ZEPAudioArrangementChannel::copy() const
{
    // Going through the stored form gives the copy edits of its own, so changing them leaves this
    // channel alone.
    std::shared_ptr<ZEPAudioArrangementChannel> copied = channelWithClassName(className());
    copied->setProperties(properties());
    return copied;
}

bool ZEPAudioArrangementChannel::isEqual(const ZEPAudioArrangementChannel &other) const
{
    // Equal counts make the index valid in both lists below. Order matters: the same edits in
    // another order are not equal.
    if (isEnabled() != other.isEnabled() || countOfEdits() != other.countOfEdits())
        return false;
    for (quint64 i = 0; i < countOfEdits(); ++i)
        if (!edits_.at(i)->isEqual(*other.edits_.at(i)))
            return false;
    return true;
}

QString ZEPAudioArrangementChannel::description() const
{
    QString list;
    for (const auto &edit : edits_)
        list += ZEPStringWithFormat(QStringLiteral("{ %@ } "), edit->description());
    return ZEPStringWithFormat(QStringLiteral("%@: enabled=%d edits=[ %@]"), className(), int(isEnabled()), list);
}

bool ZEPAudioArrangementChannel::getAudio(std::span<float> buffer, _NSDoubleRange range, ZEPErrorRef *error)
{
    if (buffer.empty())
        return true;
    std::lock_guard guard(lock_);
    const double rate = updateSampleRate();
    // Without a rate no frame count can be worked out, so the buffer is left untouched; a caller
    // that needs silence clears it beforehand.
    if (rate == 0.0)
        return true;
    // 0.5 s at 48000 Hz is 24000 frames, but a buffer of 20000 gets only 20000. Frames beyond the
    // count keep what they held.
    const quint64 frames = std::min<quint64>(buffer.size(), ZEPAudioArrangementFrames::of(rate * range.length));
    std::fill_n(buffer.begin(), frames, 0.0f);
    // Tested after the fill, so a disabled channel yields zeros and not old samples.
    if (!isEnabled() || frames == 0)
        return true;
    std::vector<float> scratch(frames);
    for (const auto &edit : edits_) {
        // Cleared for each edit, so that one which covers only part of the range does not add its
        // predecessor's samples again.
        std::fill(scratch.begin(), scratch.end(), 0.0f);
        // On failure the buffer keeps the sum of the edits mixed so far.
        if (!edit->getAudio(scratch.data(), frames, range, error))
            return false;
        for (quint64 i = 0; i < frames; ++i)
            buffer[i] += scratch[i];
    }
    return true;
}

// Walks the list without the lock, so it belongs on the editing thread.
void ZEPAudioArrangementChannel::getWaveform(float *values, quint64 count, _NSDoubleRange range,
                                             const QString &waveformClassName, bool positive)
{
    if (!values)
        return;
    std::fill_n(values, count, 0.0f);
    if (!isEnabled())
        return;
    std::vector<float> scratch(count);
    for (const auto &edit : edits_) {
        std::fill(scratch.begin(), scratch.end(), 0.0f);
        edit->getWaveform(scratch.data(), count, range, waveformClassName, positive);
        for (quint64 i = 0; i < count; ++i)
            values[i] += scratch[i];
    }
}
