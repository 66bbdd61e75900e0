/*
 * Moves a shown meter level toward the measured one: a rise closes part of the distance and
 * restarts the hold, a fall begins only once the hold has run out, and results are capped at 1.
 * The single-value, buffer and paired forms share that rule through a `Pass`, while a form without
 * hold works from `Steps` that the caller keeps up to date with `updateSteps`. Shown values, peak
 * times and follower state belong to the caller and must be passed back on the next call. The
 * settings travel to and from property maps, with out-of-range numbers limited on the way in.
 */
#include "meters/settings/Ballistic.h"

#include "audio/ZEPAudioBufferList.h"
#include "audio/ZEPBallisticStep.h"
#include "audio/ZEPPeakRise.h"
#include "audio/ZEPVector.h"
#include "foundation/archives/ZEPPropertyList.h"

#include <QUuid>

#include <algorithm>
#include <chrono>
#include <cmath>

// A steady clock does not jump when the system time is changed, so holds neither stretch nor end
// early. Its zero point is arbitrary: readings mean something only when compared with each other.
double Ballistic::monotonicSeconds() noexcept
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

Ballistic::Ballistic() : identifier_(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
{
    announceOnMainThreadOnly();
}

float Ballistic::valueForOldValue(float oldValue, float newValue, double interval, double &peakTime) const noexcept
{
    return stepped(oldValue, newValue, peakTime, pass(interval));
}

// The interval is turned into rise and fall steps here, once, so that loops over many values need
// not repeat it. A `Pass` holds for one moment and one interval and should not be kept for a later
// call.
Ballistic::Pass Ballistic::pass(double interval) const noexcept
{
    return {clock_(), holdTime(), ZEPBallisticStep(riseAmount(), riseTime()).over(interval),
            ZEPBallisticStep(fallAmount(), fallTime()).over(interval)};
}

// An equal value counts as a rise, so a steady level keeps renewing its peak time and the hold is
// measured from the last moment the level was reached. With a peak at 10.0 s and a hold of 1.5 s,
// the old value stays up to and including 11.5 s and falls after that.
inline float Ballistic::stepped(float oldValue, float newValue, double &peakTime, const Pass &pass) noexcept
{
    float value;
    if (newValue >= oldValue) {
        value = pass.rise.valueAfter(oldValue, newValue);
        peakTime = pass.now;
    } else if (pass.now > peakTime + pass.hold) {
        value = pass.fall.valueAfter(oldValue, newValue);
    } else {
        value = oldValue;
    }
    // Tested before the cap because `std::min` would hand a not-a-number first argument straight
    // back.
    if (std::isnan(value))
        return 1.0f;
    return std::min(value, 1.0f);
}

float Ballistic::valueForOldValue(float oldValue, const ZEPAudioBufferList &samples, double interval,
                                  double &peakTime) const noexcept
{
    const float peak = samples.magnitudeOfChannel(0);
    const std::optional<double> risen =
        ZEPPeakRise(riseAmount(), riseTime())
            .valueAfterBlock(double(oldValue), peak, samples.channel(0), samples.frames(), interval);
    // A block that does not rise (or an instant rise) is the scalar rule's
    // business: hold, fall or jump once for the whole block.
    if (!risen)
        return valueForOldValue(oldValue, peak, interval, peakTime);
    peakTime = clock_();
    // Capping once at the end equals capping each step: the value only rises.
    return std::min(float(*risen), 1.0f);
}

// The follower works on unscaled values, so the cap is handed to it as 1 / scale: with a scale of
// 2, an unscaled 0.5 already shows as 1. `state` must stay with the same trace from block to
// block.
float Ballistic::rmsValue(const ZEPAudioBufferList &samples, double interval, double scale, double &peakTime,
                          ZEPRmsFollower::State &state) const noexcept
{
    const ZEPRmsFollower follower(riseAmount(), riseTime(), fallAmount(), fallTime());
    const double rms = follower.valueAfterBlock(state, samples.channel(0), samples.frames(), interval,
                                                {clock_(), holdTime(), peakTime}, 1.0 / scale);
    return std::min(float(rms * scale), 1.0f);
}

void Ballistic::applyBallisticsToBuffer(ZEPAudioBufferList &shown, const ZEPAudioBufferList &values, double interval,
                                        double *peakTimes) const noexcept
{
    // One clock reading and one power per direction for the whole buffer.
    const Pass rule = pass(interval);
    // The shown buffer sets the count; `peakTimes` needs one entry for each of its frames.
    const quint64 frames = shown.frames();
    for (quint64 i = 0; i < frames; ++i)
        shown.setValue(stepped(shown.valueAtFrame(i), values.valueAtFrame(i), peakTimes[i], rule), i);
}

void Ballistic::applyBallistics(float *shown, const float *values, quint64 count, double interval,
                                double *peakTimes) const noexcept
{
    const Pass rule = pass(interval);
    quint64 i = 0;
    // Written as i + 2 <= count because count - 2 would wrap round for an unsigned count of 0 or
    // 1. A count of 5 gives pairs at 0 and 2 and leaves index 4 to the scalar rule.
    for (; i + 2 <= count; i += 2)
        steppedPair(shown + i, values + i, peakTimes + i, rule);
    if (i < count)
        shown[i] = stepped(shown[i], values[i], peakTimes[i], rule);
}

inline void Ballistic::steppedPair(float *shown, const float *values, double *peakTimes, const Pass &pass) noexcept
{
    // `stepped` for two values at once, every branch worked out and the
    // lanes chosen: the same operations in double precision, so the same
    // results. The cap and the not-a-number test come before the rounding
    // to single precision: rounding keeps what is above 1 at 1 or more and
    // what is at most 1 at most 1.
    using namespace ZEPVector;
    const Pair old = loadFloatPair(shown);
    const Pair measured = loadFloatPair(values);
    const Pair peak = loadPair(peakTimes);
    const Pair now = {pass.now, pass.now};
    const Pair one = {1.0, 1.0};
    const PairMask rises = measured >= old;
    const PairMask falls = now > peak + pass.hold;
    // With old 0.2, measured 1.0 and a remaining share of 0.25, the result is 1.0 - 0.8 x 0.25 =
    // 0.8.
    const Pair risen = pass.rise.jumps() ? measured : measured + (old - measured) * pass.rise.remaining();
    const Pair fallen = pass.fall.jumps() ? measured : measured + (old - measured) * pass.fall.remaining();
    Pair value = select(rises, risen, select(falls, fallen, old));
    // Only not-a-number differs from itself. The cap below would let it through, since one < value
    // is false for it.
    value = select(value != value, one, value);
    value = select(one < value, one, value);
    storePair(peakTimes, select(rises, now, peak));
    storeFloatPair(shown, value);
}

// Recomputes the shares only when the interval or one of the four settings differs from those
// recorded in `steps`, so it can be called before every pass. The hold time is not compared
// because the rule using these shares has no hold.
void Ballistic::updateSteps(Steps &steps, double interval) const noexcept
{
    const double riseAmount = this->riseAmount();
    const double riseTime = this->riseTime();
    const double fallAmount = this->fallAmount();
    const double fallTime = this->fallTime();
    if (steps.interval == interval && steps.riseAmount == riseAmount && steps.riseTime == riseTime
        && steps.fallAmount == fallAmount && steps.fallTime == fallTime)
        return;
    const auto share = [](ZEPBallisticStep::Over step) { return step.jumps() ? 0.0f : float(step.remaining()); };
    steps = {interval,
             riseAmount,
             riseTime,
             fallAmount,
             fallTime,
             share(ZEPBallisticStep(riseAmount, riseTime).over(interval)),
             share(ZEPBallisticStep(fallAmount, fallTime).over(interval))};
}

// Without peak times a drop starts falling in the same pass: old 0.8, measured 0.4 and a fall
// share of 0.5 show 0.6.
void Ballistic::applyBallisticsWithoutHold(float *shown, const float *values, quint64 count,
                                           const Steps &steps) noexcept
{
    // A jump leaves none of the distance: measured + (old - measured) x 0
    // is the measurement. Not-a-number shows as 1, as does what is above.
    using namespace ZEPVector;
    const Lanes rise = Lanes{} + steps.rise;
    const Lanes fall = Lanes{} + steps.fall;
    const Lanes one = Lanes{} + 1.0f;
    forEachLane(
        count,
        [&](quint64 i) {
            const Lanes old = load(shown + i);
            const Lanes measured = load(values + i);
            Lanes value = measured + (old - measured) * select(measured >= old, rise, fall);
            value = select(value != value, one, value);
            store(shown + i, select(one < value, one, value));
        },
        [&](quint64 i) {
            // Values that do not fill a whole vector get the same rule one at a time, so both
            // bodies must be changed together.
            const float old = shown[i];
            const float measured = values[i];
            const float value = measured + (old - measured) * (measured >= old ? steps.rise : steps.fall);
            shown[i] = std::isnan(value) ? 1.0f : std::min(value, 1.0f);
        });
}

// Takes the name as given; `ApplicationLists` is what keeps custom identifiers unique.
void Ballistic::setIdentifier(const QString &identifier)
{
    setAndAnnounce(identifier_, identifier, Key::identifier);
}

void Ballistic::setLegacyIdentifier(const QString &identifier)
{
    setAndAnnounce(legacyIdentifier_, identifier, Key::legacyIdentifier);
}

void Ballistic::setCustom(bool custom)
{
    setAndAnnounce(custom_, custom, Key::custom);
}

// The legacy identifier and the custom flag are left out, so a copy made through this map does not
// carry them.
QVariantMap Ballistic::properties() const
{
    return {
        {Key::riseAmount, riseAmount()}, {Key::riseTime, riseTime()}, {Key::holdTime, holdTime()},
        {Key::fallAmount, fallAmount()}, {Key::fallTime, fallTime()}, {Key::identifier, identifier_},
    };
}

// A key that is absent, or whose number is rejected, leaves the current setting as it was, so a
// partial map changes only what it names.
void Ballistic::setProperties(const QVariantMap &properties)
{
    // Amounts are fractions; times are durations. Anything else (or NaN)
    // would make the rule run away, so it is kept to that range.
    const auto amount = [&](const char *key, const char *older) {
        auto value = ZEPPlist::number(properties, {QString::fromLatin1(key), QString::fromLatin1(older)});
        // 1.7 becomes 1 and -0.5 becomes 0. Not-a-number has to be turned away first because
        // `std::clamp` would return it unchanged.
        return value && !std::isnan(*value) ? std::optional(std::clamp(*value, 0.0, 1.0)) : std::nullopt;
    };
    const auto time = [&](const char *key, const char *older) {
        auto value = ZEPPlist::number(properties, {QString::fromLatin1(key), QString::fromLatin1(older)});
        // Negative times become 0; there is no upper limit.
        return value && !std::isnan(*value) ? std::optional(std::max(*value, 0.0)) : std::nullopt;
    };
    if (auto value = amount("riseAmount", "Rise Amount"))
        setRiseAmount(*value);
    if (auto value = time("riseTime", "Rise Time"))
        setRiseTime(*value);
    if (auto value = time("holdTime", "Hold Time"))
        setHoldTime(*value);
    if (auto value = amount("fallAmount", "Fall Amount"))
        setFallAmount(*value);
    if (auto value = time("fallTime", "Fall Time"))
        setFallTime(*value);
    if (auto identifier = ZEPPlist::string(properties, {Key::identifier, Key::legacyName}))
        setIdentifier(*identifier);
    if (auto legacy = ZEPPlist::string(properties, {Key::legacyIdentifier}))
        setLegacyIdentifier(*legacy);
}
