/*
 * Places a stretch of an asset on a channel's timeline and plays or draws it with fades, gain,
 * phase and direction applied. The settings lie in one struct behind a lock; setters snap times to
 * the asset's sample grid, which they reach through the channel and its arrangement. Without that
 * chain the rate is 0: times stay as given and nothing sounds. getAudio and getWaveform both clip
 * the request to the edit, read the asset, reverse, fade, then scale in place, so the caller must
 * hand over a cleared buffer used for this edit alone.
 */
#include "arrangement/ZEPAudioArrangementEdit.h"

#include "arrangement/ZEPAudioArrangement.h"
#include "arrangement/ZEPAudioArrangementChannel.h"
#include "arrangement/ZEPAudioArrangementFadeTables.h"
#include "arrangement/ZEPAudioArrangementFrames.h"
#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/system/ZEPClassRegistry.h"
#include "foundation/text/ZEPFormat.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

// Lets editWithClassName() create this class from the name that properties() stores.
ZEP_REGISTER_CLASS(ZEPAudioArrangementEdit, ZEPAudioArrangementEdit)

namespace {

// A time on the asset's sample grid; unchanged without a rate.
double snappedTime(double seconds, double rate)
{
    // At 8 frames a second, 0.1 s is 0.8 frames, rounds to frame 1 and becomes 0.125 s.
    return rate != 0.0 ? std::round(seconds * rate) / rate : seconds;
}

// An unknown name falls back to the linear table, which is dereferenced unchecked and so must
// exist in the shared tables.
const std::vector<float> &fadeTableNamed(const QString &name)
{
    const ZEPAudioArrangementFadeTables &tables = ZEPAudioArrangementFadeTables::shared();
    const std::vector<float> *table = tables.table(name);
    return table ? *table : *tables.table(ZEPAudioArrangementFadeTables::Names::linear);
}

void multiplyByRamp(float *samples, quint64 count, float start, float step)
{
    // Each factor is worked out from its index, so rounding errors do not add up over a long
    // block. The clamp holds the factor within 0 and 1 where the frames reach slightly past the
    // fade.
    for (quint64 i = 0; i < count; ++i)
        samples[i] *= std::clamp(start + float(i) * step, 0.0f, 1.0f);
}

void multiplyBy(float *samples, quint64 count, float factor)
{
    for (quint64 i = 0; i < count; ++i)
        samples[i] *= factor;
}

// The frames of a span of the request: from its start's offset to its
// end's, rounded, within the buffer.
_NSLongRange framesOfSpan(_NSDoubleRange span, _NSDoubleRange request, double rate, quint64 frames)
{
    // Both ends are rounded, not the length, so spans that touch in time also touch in frames. At
    // rate 8, a request from 1.0 s and a span from 1.25 s to 1.75 s give frames 2 to 6, that is
    // {2, 4}.
    const quint64 first = std::min(ZEPAudioArrangementFrames::of((span.location - request.location) * rate), frames);
    const quint64 last =
        std::min(ZEPAudioArrangementFrames::of((span.location + span.length - request.location) * rate), frames);
    return {first, last > first ? last - first : 0};
}

} // namespace

ZEPAudioArrangementEdit::~ZEPAudioArrangementEdit() = default;

std::shared_ptr<ZEPAudioArrangementEdit> ZEPAudioArrangementEdit::editWithClassName(const QString &className)
{
    std::shared_ptr<ZEPAudioArrangementEdit> made =
        ZEPClassRegistry<ZEPAudioArrangementEdit>::shared().create(className);
    // A name the registry cannot create yields a plain edit, so a stored subclass that is not
    // registered still loads with the base behaviour.
    return made ? made : edit();
}

ZEPAudioArrangementEdit::Fields ZEPAudioArrangementEdit::fields() const
{
    // Copies all fields under one lock, so a caller that needs several of them sees values that
    // belong together and can work on without holding the lock.
    std::lock_guard guard(lock_);
    return fields_;
}

template <class T>
void ZEPAudioArrangementEdit::store(T Fields::*field, T value, const QString &key)
{
    setAndAnnounce(fields_.*field, std::move(value), key, lock_);
}

void ZEPAudioArrangementEdit::storeTime(double Fields::*field, double value, const QString &key)
{
    store(field, value, key);
}

ZEPAudioArrangementChannel *ZEPAudioArrangementEdit::channel() const noexcept
{
    // Pairs with the release store in setChannel(): a thread that sees the pointer also sees what
    // was written to the channel before it was set. The edit does not own the channel.
    return channel_.load(std::memory_order_acquire);
}

void ZEPAudioArrangementEdit::setChannel(ZEPAudioArrangementChannel *channel)
{
    channel_.store(channel, std::memory_order_release);
}

double ZEPAudioArrangementEdit::assetSampleRate() const
{
    // Reads the asset key through fields(), which takes the lock, so code that already holds the
    // lock must fetch the rate beforehand, as setStart() and getAudio() do.
    const ZEPAudioArrangementChannel *owner = channel();
    const ZEPAudioArrangement *arrangement = owner ? owner->arrangement() : nullptr;
    return arrangement ? arrangement->sampleRateOfAsset(assetKey()) : 0.0;
}

QString ZEPAudioArrangementEdit::assetKey() const
{
    return fields().assetKey;
}
void ZEPAudioArrangementEdit::setAssetKey(const QString &assetKey)
{
    store(&Fields::assetKey, assetKey, Key::assetKey);
}
double ZEPAudioArrangementEdit::location() const
{
    std::lock_guard guard(lock_);
    return fields_.location;
}
void ZEPAudioArrangementEdit::setLocation(double location)
{
    // std::max below would let a NaN through, since comparing it with 0 is false, and it would be
    // stored as the location.
    if (std::isnan(location))
        return;
    storeTime(&Fields::location, std::max(snappedTime(location, assetSampleRate()), 0.0), Key::location);
    // Told only after the new time is stored, and with the edit's lock released.
    if (ZEPAudioArrangementChannel *owner = channel())
        owner->editTimesChanged();
}
double ZEPAudioArrangementEdit::length() const
{
    std::lock_guard guard(lock_);
    return fields_.length;
}
void ZEPAudioArrangementEdit::setLength(double length)
{
    if (std::isnan(length))
        return;
    // A length of 0 or less is kept as given; soundingRange() and getAudio() then find nothing to
    // play.
    storeTime(&Fields::length, snappedTime(length, assetSampleRate()), Key::length);
    if (ZEPAudioArrangementChannel *owner = channel())
        owner->editTimesChanged();
}
double ZEPAudioArrangementEdit::assetStart() const
{
    std::lock_guard guard(lock_);
    return fields_.assetStart;
}
void ZEPAudioArrangementEdit::setAssetStart(double assetStart)
{
    // May be negative: the edit then starts before the asset's first frame and is silent until
    // that frame comes.
    storeTime(&Fields::assetStart, snappedTime(assetStart, assetSampleRate()), Key::assetStart);
}
QString ZEPAudioArrangementEdit::startFadeType() const
{
    return fields().startFadeType;
}
void ZEPAudioArrangementEdit::setStartFadeType(const QString &type)
{
    // Unknown names are ignored without any announcement, so the stored type changes only to one
    // that has a table.
    if (type != startFadeType() && ZEPAudioArrangementFadeTables::shared().contains(type))
        store(&Fields::startFadeType, type, Key::startFadeType);
}
double ZEPAudioArrangementEdit::startFadeLength() const
{
    std::lock_guard guard(lock_);
    return fields_.startFadeLength;
}
void ZEPAudioArrangementEdit::setStartFadeLength(double length)
{
    // A length of 0 turns the fade off. It is not limited to the edit's length, so a fade may run
    // past the edit's end.
    storeTime(&Fields::startFadeLength, std::max(snappedTime(length, assetSampleRate()), 0.0), Key::startFadeLength);
}
QString ZEPAudioArrangementEdit::endFadeType() const
{
    return fields().endFadeType;
}
void ZEPAudioArrangementEdit::setEndFadeType(const QString &type)
{
    if (type != endFadeType() && ZEPAudioArrangementFadeTables::shared().contains(type))
        store(&Fields::endFadeType, type, Key::endFadeType);
}
double ZEPAudioArrangementEdit::endFadeLength() const
{
    std::lock_guard guard(lock_);
    return fields_.endFadeLength;
}
void ZEPAudioArrangementEdit::setEndFadeLength(double length)
{
    storeTime(&Fields::endFadeLength, std::max(snappedTime(length, assetSampleRate()), 0.0), Key::endFadeLength);
}
bool ZEPAudioArrangementEdit::isEnabled() const
{
    std::lock_guard guard(lock_);
    return fields_.enabled;
}
void ZEPAudioArrangementEdit::setEnabled(bool enabled)
{
    store(&Fields::enabled, enabled, Key::enabled);
}
float ZEPAudioArrangementEdit::gain() const
{
    std::lock_guard guard(lock_);
    return fields_.gain;
}
void ZEPAudioArrangementEdit::setGain(float gain)
{
    store(&Fields::gain, gain, Key::gain);
}
bool ZEPAudioArrangementEdit::isPhaseInverted() const
{
    std::lock_guard guard(lock_);
    return fields_.phaseInverted;
}
void ZEPAudioArrangementEdit::setPhaseInverted(bool inverted)
{
    store(&Fields::phaseInverted, inverted, Key::phaseInverted);
}
bool ZEPAudioArrangementEdit::isReversed() const
{
    std::lock_guard guard(lock_);
    return fields_.reversed;
}
void ZEPAudioArrangementEdit::setReversed(bool reversed)
{
    store(&Fields::reversed, reversed, Key::reversed);
}

double ZEPAudioArrangementEdit::end() const
{
    std::lock_guard guard(lock_);
    return fields_.location + fields_.length;
}

// Moves the start and keeps the end: an edit at 2 s lasting 3 s, set to start at 3 s, then lasts 2
// s. assetStart is not moved with it.
void ZEPAudioArrangementEdit::setStart(double start)
{
    const double rate = assetSampleRate();
    const double newStart = std::max(start, 0.0);
    double oldLocation = 0.0;
    double oldLength = 0.0;
    {
        // Both fields change under one lock, so no reader meets the new location with the old
        // length. The announcements wait until the block closes, because location() and length()
        // take the lock again.
        std::lock_guard guard(lock_);
        oldLocation = fields_.location;
        oldLength = fields_.length;
        fields_.location = snappedTime(newStart, rate);
        fields_.length = snappedTime(oldLocation + oldLength - fields_.location, rate);
    }
    didChangeValue(Key::location, oldLocation, location());
    didChangeValue(Key::length, oldLength, length());
    if (ZEPAudioArrangementChannel *owner = channel())
        owner->editTimesChanged();
}

void ZEPAudioArrangementEdit::setEnd(double end)
{
    // Going through setLength() brings its NaN check, the snapping and the notice to the channel.
    setLength(end - location());
}

// The part of the edit in which the asset really has frames; the channel's searches skip what lies
// outside it. An empty range means that nothing can sound: disabled, no length, or an asset
// without length.
_NSDoubleRange ZEPAudioArrangementEdit::soundingRange() const
{
    const ZEPAudioArrangementChannel *owner = channel();
    const ZEPAudioArrangement *arrangement = owner ? owner->arrangement() : nullptr;
    const Fields f = fields();
    const double assetLength = arrangement ? arrangement->lengthOfAsset(f.assetKey) : 0.0;
    if (!f.enabled || !(assetLength > 0.0) || !(f.length > 0.0))
        return {0.0, 0.0};
    // Where the asset's first frame would lie: forward, assetStart before
    // the edit's start; reversed, its last frame lies there instead.
    const double assetOrigin =
        f.reversed ? f.location + f.assetStart + f.length - assetLength : f.location - f.assetStart;
    // With location 10, length 4, assetStart 1 and an asset of 3 s, the asset lies at 9 to 12 and
    // sounds from 10 for 2 s. Reversed it lies at 12 to 15 and sounds from 12 for 2 s.
    return NSIntersectionDoubleRange({f.location, f.length}, {assetOrigin, assetLength});
}

bool ZEPAudioArrangementEdit::intersectsRange(_NSDoubleRange range) const
{
    const Fields f = fields();
    // Ranges that merely touch do not intersect: an edit from 2 to 4 is not met by a range
    // starting at 4.
    return f.location < range.location + range.length && range.location < f.location + f.length;
}

QVariantMap ZEPAudioArrangementEdit::properties() const
{
    const Fields f = fields();
    QVariantMap stored{{Key::className, className()},
                       {Key::location, f.location},
                       {Key::length, f.length},
                       {Key::assetStart, f.assetStart},
                       {Key::enabled, f.enabled},
                       {Key::gain, f.gain},
                       {Key::phaseInverted, f.phaseInverted},
                       {Key::reversed, f.reversed},
                       {Key::startFadeType, f.startFadeType},
                       {Key::startFadeLength, f.startFadeLength},
                       {Key::endFadeType, f.endFadeType},
                       {Key::endFadeLength, f.endFadeLength}};
    // A null key is left out, so setProperties() on another edit keeps the key that edit has.
    if (!f.assetKey.isNull())
        stored.insert(Key::assetKey, f.assetKey);
    return stored;
}

void ZEPAudioArrangementEdit::setProperties(const QVariantMap &properties)
{
    // Stored times that are no finite number or lie beyond any position
    // would make frame counts without meaning (and searches that walk for
    // ever): such keys are left out.
    const auto time = [&properties](const QString &key) {
        // The comparison is false for NaN, so it is refused together with infinities and times out
        // of range.
        const std::optional<double> value = ZEPPlist::number(properties, {key});
        return value && std::abs(*value) <= ZEPAudioArrangementFrames::largestTime ? value : std::nullopt;
    };
    // The asset key must come first: the time setters below snap to the sample rate of the asset
    // that is set at that moment. Keys missing from the map leave their fields as they are.
    if (const auto value = ZEPPlist::string(properties, {Key::assetKey}))
        setAssetKey(*value);
    if (const auto value = time(Key::location))
        setLocation(*value);
    if (const auto value = time(Key::length))
        setLength(*value);
    if (const auto value = time(Key::assetStart))
        setAssetStart(*value);
    if (const auto value = ZEPPlist::boolean(properties, {Key::enabled}))
        setEnabled(*value);
    // A gain beyond the float range would turn silence into no number.
    if (const auto value = ZEPPlist::number(properties, {Key::gain}); value && std::isfinite(float(*value)))
        setGain(float(*value));
    if (const auto value = ZEPPlist::boolean(properties, {Key::phaseInverted}))
        setPhaseInverted(*value);
    if (const auto value = ZEPPlist::boolean(properties, {Key::reversed}))
        setReversed(*value);
    if (const auto value = ZEPPlist::string(properties, {Key::startFadeType}))
        setStartFadeType(*value);
    if (const auto value = time(Key::startFadeLength))
        setStartFadeLength(*value);
    if (const auto value = ZEPPlist::string(properties, {Key::endFadeType}))
        setEndFadeType(*value);
    if (const auto value = time(Key::endFadeLength))
        setEndFadeLength(*value);
}

std::shared_ptr<ZEPAudioArrangementEdit> ZEPAudioArrangementEdit::copy() const
{
    // Built by class name, so a registered subclass is copied as itself. The channel is not passed
    // on, and while the copy has none, its times are taken over without being snapped again.
    std::shared_ptr<ZEPAudioArrangementEdit> copied = editWithClassName(className());
    copied->setProperties(properties());
    return copied;
}

bool ZEPAudioArrangementEdit::isEqual(const ZEPAudioArrangementEdit &other) const
{
    // Any edit is of the base class; a subclass asks for its own class.
    if (typeid(*this) != typeid(ZEPAudioArrangementEdit) && typeid(other) != typeid(*this))
        return false;
    // The two snapshots are taken one after the other, so the locks are not held together and two
    // edits compared from both sides cannot deadlock.
    const Fields a = fields();
    const Fields b = other.fields();
    // A null asset key makes the result false, even when an edit is compared with itself. Times
    // and gain must match exactly, without tolerance.
    return a.location == b.location && a.length == b.length && !b.assetKey.isNull() && b.assetKey == a.assetKey
           && a.assetStart == b.assetStart && a.startFadeType == b.startFadeType
           && a.startFadeLength == b.startFadeLength && a.endFadeType == b.endFadeType
           && a.endFadeLength == b.endFadeLength && a.enabled == b.enabled && a.gain == b.gain
           && a.phaseInverted == b.phaseInverted && a.reversed == b.reversed;
}

QString ZEPAudioArrangementEdit::description() const
{
    const Fields f = fields();
    return ZEPStringWithFormat(
        QStringLiteral("%@: location=%f length=%f assetStart=%f startFadeType=%@ startFadeLength=%f endFadeType=%@ "
                       "endFadeLength=%f enabled=%d gain=%f phaseInverted=%d reversed=%d"),
        className(), f.location, f.length, f.assetStart, f.startFadeType, f.startFadeLength, f.endFadeType,
        f.endFadeLength, int(f.enabled), double(f.gain), int(f.phaseInverted), int(f.reversed));
}

bool ZEPAudioArrangementEdit::getAudio(float *buffer, quint64 capacity, _NSDoubleRange range, ZEPErrorRef *error)
{
    // Fetched before the lock is taken, because it reads the asset key through fields(), which
    // locks too.
    const double rate = assetSampleRate();
    const ZEPAudioArrangementChannel *owner = channel();
    const ZEPAudioArrangement *arrangement = owner ? owner->arrangement() : nullptr;
    // Held through the asset read and the fades, so setters on other threads wait and one block is
    // made from a single set of values.
    std::lock_guard guard(lock_);
    const Fields &f = fields_;
    const bool intersects = f.location < range.location + range.length && range.location < f.location + f.length;
    // Having nothing to play counts as success and leaves the buffer untouched.
    if (!f.enabled || !intersects || !buffer || !arrangement || !(rate > 0.0))
        return true;
    const quint64 frames = std::min(capacity, ZEPAudioArrangementFrames::of(range.length * rate));
    // For an edit at 2 s lasting 4 s, a request from 1 s lasting 2 s starts 1 s early: first is
    // one second of frames, skipped 0 and heard 1. A request from 5 s lasting 2 s gives first 0,
    // skipped 3 and heard 1, cut at the edit's end.
    const double before = range.location - f.location;
    const quint64 first = before < 0.0 ? ZEPAudioArrangementFrames::of(-rate * before) : 0;
    const double skipped = before < 0.0 ? 0.0 : before;
    const double requested = before < 0.0 ? range.length + before : range.length;
    const double heard = std::min(f.length, skipped + requested) - skipped;
    if (!(heard > 0.0) || first >= frames)
        return true;
    // Reversed, the edit plays its asset stretch from the far end. With assetStart 0, length 4,
    // skipped 3 and heard 1 it reads from 0: the asset's first second is heard last.
    const double assetPosition = f.reversed ? f.assetStart + f.length - (skipped + heard) : f.assetStart + skipped;
    // The rounded start and length could together pass the end by a frame; the limit keeps the
    // write inside the buffer.
    const quint64 count = std::min(ZEPAudioArrangementFrames::of(heard * rate), frames - first);
    float *samples = buffer + first;
    // A failed read leaves the frames as the caller cleared them.
    (void)arrangement->readAsset({samples, count}, {assetPosition, heard}, f.assetKey, error);
    // Must come before the fades, which follow the timeline and not the asset's direction.
    if (f.reversed)
        std::reverse(samples, samples + count);
    // Takes the whole buffer, not samples, since it counts frames from the start of the request.
    applyFades(buffer, frames, range, rate);
    if (f.gain != 1.0f)
        multiplyBy(samples, count, f.gain);
    if (f.phaseInverted)
        multiplyBy(samples, count, -1.0f);
    return true;
}

void ZEPAudioArrangementEdit::applyFades(float *buffer, quint64 frames, _NSDoubleRange range, double rate) const
{
    // Read without locking: getAudio() holds the lock during this call.
    const Fields &f = fields_;
    const qint64 requestFrame = ZEPAudioArrangementFrames::signedOf(rate * range.location);
    if (f.startFadeLength > 0.0) {
        const _NSDoubleRange fade = NSIntersectionDoubleRange(range, {f.location, f.startFadeLength});
        const _NSLongRange span = framesOfSpan(fade, range, rate, frames);
        if (fade.length > 0.0 && span.length > 0) {
            float *samples = buffer + span.location;
            if (f.startFadeType == ZEPAudioArrangementFadeTables::Names::linear) {
                // A request starting 0.5 s into a fade of 2 s begins at factor 0.25 and, at rate
                // 8, rises by 1/16 a frame.
                multiplyByRamp(samples, span.length, float((fade.location - f.location) / f.startFadeLength),
                               float(1.0 / (f.startFadeLength * rate)));
            } else {
                const std::vector<float> &table = fadeTableNamed(f.startFadeType);
                const float n = float(ZEPAudioArrangementFadeTables::intervals(table));
                // At least one frame, as a fade shorter than half a frame would otherwise divide
                // by zero.
                const qint64 fadeFrames =
                    std::max<qint64>(ZEPAudioArrangementFrames::signedOf(f.startFadeLength * rate), 1);
                // Frames since the fade began, counted on the timeline, so the curve runs on
                // unbroken from one request to the next.
                const qint64 since =
                    requestFrame + qint64(span.location) - ZEPAudioArrangementFrames::signedOf(f.location * rate);
                // Scales the progress to the table: frame 6 of an 8-frame fade lies at position 3
                // in a table of 4 intervals.
                for (quint64 j = 0; j < span.length; ++j)
                    samples[j] *=
                        ZEPAudioArrangementFadeTables::valueAt(table, float(since + qint64(j)) / float(fadeFrames) * n);
            }
        }
    }
    if (f.endFadeLength > 0.0) {
        // Measured back from the edit's end, so a fade longer than the edit begins before it: an
        // edit of 1 s with a fade of 2 s starts at half way. Frames that lie in both fades are
        // multiplied by both factors.
        const double fadeStart = f.location + f.length - f.endFadeLength;
        const _NSDoubleRange fade = NSIntersectionDoubleRange(range, {fadeStart, f.endFadeLength});
        const _NSLongRange span = framesOfSpan(fade, range, rate, frames);
        if (fade.length > 0.0 && span.length > 0) {
            float *samples = buffer + span.location;
            if (f.endFadeType == ZEPAudioArrangementFadeTables::Names::linear) {
                multiplyByRamp(samples, span.length, float(1.0 - (fade.location - fadeStart) / f.endFadeLength),
                               float(-1.0 / (rate * f.endFadeLength)));
            } else {
                const std::vector<float> &table = fadeTableNamed(f.endFadeType);
                const float n = float(ZEPAudioArrangementFadeTables::intervals(table));
                const qint64 fadeFrames =
                    std::max<qint64>(ZEPAudioArrangementFrames::signedOf(f.endFadeLength * rate), 1);
                const qint64 since =
                    requestFrame + qint64(span.location) - ZEPAudioArrangementFrames::signedOf(fadeStart * rate);
                // Walks the table from its end to its start: frame 2 of an 8-frame fade reads it
                // at three quarters.
                for (quint64 j = 0; j < span.length; ++j)
                    samples[j] *= ZEPAudioArrangementFadeTables::valueAt(
                        table, (1.0f - float(since + qint64(j)) / float(fadeFrames)) * n);
            }
        }
    }
}

void ZEPAudioArrangementEdit::getWaveform(float *values, quint64 count, _NSDoubleRange range,
                                          const QString &waveformClassName, bool positive)
{
    const Fields f = fields();
    const ZEPAudioArrangementChannel *owner = channel();
    const ZEPAudioArrangement *arrangement = owner ? owner->arrangement() : nullptr;
    const bool intersects = f.location < range.location + range.length && range.location < f.location + f.length;
    if (!f.enabled || !intersects || !values || count == 0 || !arrangement || !(range.length > 0.0))
        return;
    // Times are turned into positions in the values array. Ten values over 0 to 10 s, with an edit
    // at 2.6 s lasting 5 s, first give first 2.6, wanted 7.4 and skipped 0.
    const double secondsPerValue = range.length / double(count);
    const double valuesPerSecond = double(count) / range.length;
    const double offset = range.location - f.location;
    double first = 0.0;
    double wanted = double(count);
    double duration = range.length;
    double skipped = offset;
    if (offset < 0.0) {
        first = -offset * valuesPerSecond;
        wanted = double(count) - first;
        duration = secondsPerValue * wanted;
        skipped = 0.0;
    }
    // Cuts what reaches past the edit's end; in the example 2.4 values go and wanted becomes 5.
    if (skipped + duration > f.length) {
        wanted -= (skipped + duration - f.length) * valuesPerSecond;
        duration = secondsPerValue * wanted;
    }
    // Whole values: the first rounded to the nearer value, the count too.
    const double firstFraction = first - std::trunc(first);
    // Moving the first value to a whole index moves the asset position by the same time, so the
    // drawing stays in line with the timeline. In the example first becomes 3, skipped 0.4 and
    // wanted 4.6, which the next step rounds to 5.
    const double firstShift = firstFraction >= 0.5 ? 1.0 - firstFraction : -firstFraction;
    first += firstShift;
    wanted -= firstShift;
    skipped += firstShift * secondsPerValue;
    duration -= firstShift * secondsPerValue;
    const double countFraction = wanted - std::trunc(wanted);
    const double countShift = countFraction >= 0.5 ? 1.0 - countFraction : -countFraction;
    wanted += countShift;
    duration += countShift * secondsPerValue;
    const quint64 firstValue = std::min(ZEPAudioArrangementFrames::of(first), count);
    const quint64 written = std::min(ZEPAudioArrangementFrames::of(wanted), count - firstValue);
    if (written > 0) {
        const double assetPosition =
            f.reversed ? f.assetStart + f.length - (skipped + duration) : f.assetStart + skipped;
        // Inverted phase swaps the two halves: the other one is read here, and the multiplication
        // by -1 at the end gives it the sign asked for.
        arrangement->readAssetWaveform(values + firstValue, written, {assetPosition, duration}, f.assetKey,
                                       waveformClassName, f.phaseInverted ? !positive : positive);
        if (f.reversed)
            std::reverse(values + firstValue, values + firstValue + written);
    }
    applyWaveformFades(values, count, range, assetSampleRate());
    if (f.gain != 1.0f)
        multiplyBy(values, count, f.gain);
    if (f.phaseInverted)
        multiplyBy(values, count, -1.0f);
}

void ZEPAudioArrangementEdit::applyWaveformFades(float *values, quint64 count, _NSDoubleRange range, double rate) const
{
    const Fields f = fields();
    const double end = f.location + f.length;
    // When the range meets neither fade, the loop over all values is left out.
    const bool meetsFadeIn =
        f.startFadeLength > 0.0 && NSIntersectionDoubleRange(range, {f.location, f.startFadeLength}).length > 0.0;
    const bool meetsFadeOut =
        f.endFadeLength > 0.0
        && NSIntersectionDoubleRange(range, {end - f.endFadeLength, f.endFadeLength}).length > 0.0;
    if (!(meetsFadeIn || meetsFadeOut) || !(rate > 0.0))
        return;
    const std::vector<float> &fadeIn = fadeTableNamed(f.startFadeType);
    const std::vector<float> &fadeOut = fadeTableNamed(f.endFadeType);
    const double secondsPerValue = range.length / double(count);
    for (quint64 i = 0; i < count; ++i) {
        // The time of value i, cut down to the sample grid: at rate 8, 0.3 s becomes 0.25 s.
        const double t = std::trunc((double(i) * secondsPerValue + range.location) * rate) / rate;
        float factor = 1.0f;
        // The order of these tests also guards the divisions: with a fade length of 0 its branch
        // cannot be reached. Where both fades cover a value, the fade-in is used.
        if (t < f.location || t > end)
            factor = 0.0f;
        else if (t < f.location + f.startFadeLength)
            factor = ZEPAudioArrangementFadeTables::valueAt(
                fadeIn,
                float((t - f.location) / f.startFadeLength * double(ZEPAudioArrangementFadeTables::intervals(fadeIn))));
        else if (t > end - f.endFadeLength)
            factor = ZEPAudioArrangementFadeTables::valueAt(
                fadeOut, float((1.0 - std::min((t - (end - f.endFadeLength)) / f.endFadeLength, 1.0))
                               * double(ZEPAudioArrangementFadeTables::intervals(fadeOut))));
        values[i] *= factor;
    }
}
