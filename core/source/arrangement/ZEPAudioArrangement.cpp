/*
 * Holds the channels of an edit list in order and derives from them the extent, the stored form,
 * the overview and the mixed audio. The methods that change the channel list also set or clear
 * each channel's pointer to its arrangement, then call rangeChanged(), which publishes the new end
 * for the render thread. lock_ keeps those changes apart from getAudio(), which holds it for the
 * whole mix. Audio and asset facts come from the controller, which is reached through an atomic
 * pointer and may be absent.
 */
#include "arrangement/ZEPAudioArrangement.h"

#include "arrangement/ZEPAudioArrangementAssetController.h"
#include "audio/ZEPAudioBufferList.h"
#include "audio/ZEPWaveformBuffer.h"
#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "foundation/text/ZEPFormat.h"

#include <algorithm>

void ZEPAudioArrangement::registerDefaults()
{
    // A function-local static is initialised once even when several threads create their first
    // arrangement together, so no lock is needed here.
    static const bool registered = [] {
        ZEPUserDefaults::standardUserDefaults().registerDefaults(
            {{DefaultsKey::editAntiClick, false},
             {DefaultsKey::editAntiClickFadeType, QStringLiteral("linear")},
             {DefaultsKey::editAntiClickFadeLength, 0.001}});
        return true;
    }();
    (void)registered;
}

ZEPAudioArrangement::ZEPAudioArrangement()
{
    registerDefaults();
}

ZEPAudioArrangement::~ZEPAudioArrangement()
{
    // Channels are shared, so one held elsewhere can outlive the arrangement; it must not keep a
    // pointer to it.
    for (const auto &channel : channels_)
        channel->setArrangement(nullptr);
}

qint64 ZEPAudioArrangement::indexOfObjectInChannels(const Channel &channel) const
{
    // Identity comes before equality: of two equal channels in the list, the one passed in is
    // found at its own index. A channel that is not in the list itself gets the index of the first
    // equal one, or -1.
    const qint64 same = channels_.indexOf(&channel);
    if (same >= 0)
        return same;
    const Channels &list = channels_.elements();
    const auto equal =
        std::find_if(list.begin(), list.end(), [&channel](const auto &each) { return each->isEqual(channel); });
    return equal == list.end() ? -1 : qint64(equal - list.begin());
}

QList<quint64> ZEPAudioArrangement::indexesOfObjectsInChannels(const Channels &channels) const
{
    // Compares shared pointers, not contents, and walks the arrangement's own list, so the indexes
    // ascend whatever the order asked: with A, B, C held, {C, A} gives {0, 2}. Channels not held
    // are skipped.
    QList<quint64> indexes;
    const Channels &list = channels_.elements();
    for (quint64 i = 0; i < list.size(); ++i)
        if (std::find(channels.begin(), channels.end(), list[i]) != channels.end())
            indexes.append(i);
    return indexes;
}

void ZEPAudioArrangement::insertObject(const std::shared_ptr<Channel> &channel, quint64 index)
{
    insertChannels({channel}, {index});
}

void ZEPAudioArrangement::insertChannels(const Channels &channels, const QList<quint64> &indexes)
{
    // Tested before any channel is touched, so a refused insertion leaves the channels with the
    // arrangement they had.
    if (!channels_.canInsert(channels, indexes))
        return;
    // Set before the channels enter the list, so a loader thread never mixes a listed channel that
    // has no arrangement yet.
    for (const auto &channel : channels)
        channel->setArrangement(this);
    (void)channels_.insert(channels, indexes, lock_); // checked just above
    rangeChanged();
}

void ZEPAudioArrangement::removeChannelsAtIndexes(const QList<quint64> &indexes)
{
    const Channels removed = channels_.remove(indexes, lock_);
    // Cleared after the channels have left the list under the lock, when getAudio() can no longer
    // reach them through it.
    for (const auto &channel : removed)
        channel->setArrangement(nullptr);
    rangeChanged();
}

_NSDoubleRange ZEPAudioArrangement::range() const
{
    bool any = false;
    double start = 0.0;
    double end = 0.0;
    for (const auto &channel : channels_) {
        const _NSDoubleRange r = channel->range();
        // An empty channel has no extent; counting it would pull the start to its location.
        // Channels {2, 3} and {1, 1} give start 1 and end 5, so {1, 4}.
        if (r.length == 0.0)
            continue;
        start = any ? std::min(start, r.location) : r.location;
        end = std::max(end, r.location + r.length);
        any = true;
    }
    return any ? _NSDoubleRange{start, end - start} : _NSDoubleRange{0.0, 0.0};
}

void ZEPAudioArrangement::rangeChanged()
{
    // Walks the channels without taking lock_, which is why it belongs to the editing thread. The
    // release store pairs with the acquire load in endForRender().
    const _NSDoubleRange r = range();
    end_.store(r.location + r.length, std::memory_order_release);
}

std::vector<std::shared_ptr<ZEPAudioArrangementEdit>> ZEPAudioArrangement::edits() const
{
    std::vector<std::shared_ptr<ZEPAudioArrangementEdit>> all;
    for (const auto &channel : channels_)
        all.insert(all.end(), channel->edits().begin(), channel->edits().end());
    return all;
}

QString ZEPAudioArrangement::waveformClassName() const
{
    // The copy returned is made before the guard lets go, so a caller never sees a name half
    // changed.
    std::lock_guard guard(lock_);
    return waveformClassName_;
}

void ZEPAudioArrangement::setWaveformClassName(const QString &name)
{
    setAndAnnounce(waveformClassName_, name, Key::waveformClassName, lock_);
}

void ZEPAudioArrangement::setAssetController(ZEPAudioArrangementAssetController *controller)
{
    assetController_.store(controller, std::memory_order_release);
    // Edits snap to the grid of assets found from now on.
    rangeChanged();
}

QVariantMap ZEPAudioArrangement::properties() const
{
    QVariantList stored;
    for (const auto &channel : channels_)
        stored.append(channel->properties());
    QVariantMap properties{{Key::channels, stored}};
    const QString name = waveformClassName();
    // Null and empty differ here: an empty name is stored, a null one leaves the key out, and
    // setProperties() then keeps the name it already has.
    if (!name.isNull())
        properties.insert(Key::waveformClassName, name);
    return properties;
}

void ZEPAudioArrangement::setProperties(const QVariantMap &properties)
{
    // Without a channels array the present channels stay; an empty array removes them all.
    if (const auto stored = ZEPPlist::array(properties, {Key::channels})) {
        Channels made;
        for (const QVariant &each : *stored) {
            if (!ZEPPlist::isDictionary(each))
                continue;
            const QVariantMap dictionary = each.toMap();
            const QString className = channelClassName().isEmpty()
                                          ? ZEPPlist::string(dictionary, {Channel::Key::className}).value_or(QString())
                                          : channelClassName();
            std::shared_ptr<Channel> channel = Channel::channelWithClassName(className);
            // Attached before its properties are set, so the channel can reach the arrangement
            // while it restores them.
            channel->setArrangement(this);
            channel->setProperties(dictionary);
            made.push_back(channel);
        }
        // The new list is complete before the swap, so a loader mixes either the old channels or
        // the new, never some of both. `removed` outlives the guard, so the old channels are
        // detached and released outside the lock.
        Channels removed;
        {
            std::lock_guard guard(lock_);
            removed.assign(channels_.begin(), channels_.end());
            channels_.assignWithoutAnnouncing(made);
        }
        for (const auto &channel : removed)
            channel->setArrangement(nullptr);
        rangeChanged();
    }
    if (const auto name = ZEPPlist::string(properties, {Key::waveformClassName}))
        setWaveformClassName(*name);
}

std::shared_ptr<ZEPAudioArrangement> ZEPAudioArrangement::copy() const
{
    // Copies by way of the stored form, so the copy gets channels of its own but no asset
    // controller; the caller sets one before the copy can read audio.
    std::shared_ptr<ZEPAudioArrangement> copied = arrangement();
    copied->setProperties(properties());
    return copied;
}

bool ZEPAudioArrangement::isEqual(const ZEPAudioArrangement &other) const
{
    // Channels are compared pairwise in order; the waveform class and the asset controller do not
    // count.
    if (countOfChannels() != other.countOfChannels())
        return false;
    for (quint64 i = 0; i < countOfChannels(); ++i)
        if (!channels_.at(i)->isEqual(*other.channels_.at(i)))
            return false;
    return true;
}

QString ZEPAudioArrangement::description() const
{
    QString list;
    for (const auto &channel : channels_)
        list += ZEPStringWithFormat(QStringLiteral("{ %@ } "), channel->description());
    return ZEPStringWithFormat(QStringLiteral("%@: channels=[ %@]"), className(), list);
}

void ZEPAudioArrangement::getWaveform(ZEPWaveformBuffer &buffer, _NSDoubleRange range)
{
    if (buffer.numberOfChannels() != countOfChannels())
        return;
    buffer.clear();
    // Read once, so every channel is drawn with the same class even if the name changes meanwhile.
    const QString name = waveformClassName();
    for (quint64 i = 0; i < countOfChannels(); ++i) {
        channels_.at(i)->getWaveform(buffer.positiveValuesForChannel(i), buffer.frames(), range, name, true);
        channels_.at(i)->getWaveform(buffer.negativeValuesForChannel(i), buffer.frames(), range, name, false);
    }
}

bool ZEPAudioArrangement::getAudio(ZEPAudioBufferList &buffer, quint64 frames, _NSDoubleRange range, ZEPErrorRef *error)
{
    // The mutex is not recursive: nothing called from here may take it again, as
    // waveformClassName() does.
    std::lock_guard guard(lock_);
    const quint64 count = std::min(buffer.numberOfChannels(), countOfChannels());
    // Each channel gets a span of at most the buffer's capacity: 512 frames asked of a buffer for
    // 256 mix 256. Buffer channels beyond the arrangement's are left as they were, and after a
    // failure the channels before the failing one are already mixed.
    const quint64 held = std::min(frames, buffer.frameCapacity());
    for (quint64 i = 0; i < count; ++i)
        if (!channels_.at(i)->getAudio({buffer.channel(i), held}, range, error))
            return false;
    return true;
}

double ZEPAudioArrangement::sampleRateOfAsset(const QString &key) const
{
    // Loaded once into a local, so the null test and the call see the same controller even if
    // another is set in between.
    const ZEPAudioArrangementAssetController *controller = assetController();
    return controller ? controller->sampleRateOfAsset(key) : 0.0;
}

double ZEPAudioArrangement::lengthOfAsset(const QString &key) const
{
    const ZEPAudioArrangementAssetController *controller = assetController();
    return controller ? controller->lengthOfAsset(key) : 0.0;
}

bool ZEPAudioArrangement::readAsset(std::span<float> buffer, _NSDoubleRange range, const QString &key,
                                    ZEPErrorRef *error) const
{
    // Without a controller this returns false and leaves `error` as it was.
    ZEPAudioArrangementAssetController *controller = assetController();
    return controller && controller->getAudio(buffer, range, key, error);
}

void ZEPAudioArrangement::readAssetWaveform(float *values, quint64 count, _NSDoubleRange range, const QString &key,
                                            const QString &waveformClassName, bool positive) const
{
    if (ZEPAudioArrangementAssetController *controller = assetController())
        controller->getWaveform({values, count}, range, key, waveformClassName, positive);
}
