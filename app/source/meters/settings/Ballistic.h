#pragma once

#include "audio/ZEPBallisticStep.h"
#include "audio/ZEPRmsFollower.h"
#include "foundation/observation/ZEPObservable.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>

class ZEPAudioBufferList;

/*
    A named rise/hold/fall rule that smooths measured levels into shown
    values: a rising level approaches the measurement so that only
    `riseAmount` of the step is left after `riseTime` seconds; a falling
    level is held for `holdTime` seconds after the last rise, then decays
    with `fallAmount` and `fallTime`. Defaults: 0.01, 0.3 s, no hold.

    Traces hold a ballistic (the application's list owns it) and keep their
    own peak times. The rule runs on the render thread while the main
    thread may edit the numbers, so each is a relaxed atomic. The hold is
    timed on a monotonic clock (a wall-clock step must not freeze or cut
    holds); peak times are seconds of that clock. Setters announce their key.
*/
class Ballistic : public ZEPObservable
{
public:
    struct Key
    {
        static inline const QString identifier = QStringLiteral("identifier");
        static inline const QString legacyIdentifier = QStringLiteral("legacyIdentifier");
        static inline const QString custom = QStringLiteral("custom");
        static inline const QString riseAmount = QStringLiteral("riseAmount");
        static inline const QString riseTime = QStringLiteral("riseTime");
        static inline const QString holdTime = QStringLiteral("holdTime");
        static inline const QString fallAmount = QStringLiteral("fallAmount");
        static inline const QString fallTime = QStringLiteral("fallTime");

        static inline const QString legacyName = QStringLiteral("Name");

        // Where a trace that steps with a ballistic stores its identifier
        // (and where older documents stored it).
        static inline const QString traceBallistic = QStringLiteral("ballistic");
        static inline const QString legacyTraceBallistic = QStringLiteral("Ballistics");
    };

    // Seconds of a monotonic clock; replaceable for tests.
    using Clock = double (*)() noexcept;
    static double monotonicSeconds() noexcept;

    Ballistic();
    static std::shared_ptr<Ballistic> ballistic() { return std::make_shared<Ballistic>(); }

    // The scalar rule: the value to show after a block of `interval`
    // seconds, given the shown value and the new measurement, stepped by
    // ZEPBallisticStep as the framework's level-meter processor steps;
    // updates the caller's peak time on a rise. Capped at 1.0
    // (not-a-number gives 1.0). Render thread; allocates nothing.
    float valueForOldValue(float oldValue, float newValue, double interval, double &peakTime) const noexcept;
    // The rule for a block measured by its sample peak (channel 0 of
    // `samples`, lasting `interval` seconds), with the rise applied sample
    // by sample (ZEPPeakRise, shared with the framework's level-meter
    // processor): a steady level gives the scalar rule's result for the
    // whole block, and a short burst reads the same whatever the block
    // size and wherever it falls in the block. A block whose peak stays
    // below the shown value holds or falls once, as the scalar rule does
    // with the block's peak. Render thread; allocates nothing.
    float valueForOldValue(float oldValue, const ZEPAudioBufferList &samples, double interval,
                           double &peakTime) const noexcept;
    // The rule for a reading of channel 0's RMS times `scale`, followed
    // sample by sample from `state` (ZEPRmsFollower: a mean square long
    // enough for tones from 40 Hz, then two stages that together rise and
    // fall by the rule's amounts and times), so a steady tone reads its
    // RMS steadily whatever the rule and the block length. Capped at 1.0
    // (a sample that is not a number reads 1.0). Render thread; allocates
    // nothing.
    float rmsValue(const ZEPAudioBufferList &samples, double interval, double scale, double &peakTime,
                   ZEPRmsFollower::State &state) const noexcept;
    // The rule for every frame of channel 0 of `shown` against `values`
    // (frames beyond the capacity of `values` read 0); peakTimes needs one
    // entry per frame of `shown`. The clock is read once for the buffer.
    void applyBallisticsToBuffer(ZEPAudioBufferList &shown, const ZEPAudioBufferList &values, double interval,
                                 double *peakTimes) const noexcept;
    // The same rule for `count` shown values against as many measured
    // ones (a spectrum's bands), in one pass with the numbers read once.
    void applyBallistics(float *shown, const float *values, quint64 count, double interval,
                         double *peakTimes) const noexcept;

    // The rise and fall of one block as shares of the distance left, in
    // single precision, for stepping bands without a hold; `updateSteps`
    // works the powers out again only when the interval or the numbers
    // changed, so a trace that steps every block keeps one and passes it.
    struct Steps
    {
        double interval = -1;
        double riseAmount = -1;
        double riseTime = -1;
        double fallAmount = -1;
        double fallTime = -1;
        float rise = 1;
        float fall = 1;
    };
    void updateSteps(Steps &steps, double interval) const noexcept;
    // Whether the rule jumps to every measurement, up and down.
    bool isInstant() const noexcept
    {
        return !(riseTime() > 0 && riseAmount() > 0) && !(fallTime() > 0 && fallAmount() > 0);
    }
    // Whether a value that stops rising is held before it falls.
    bool holds() const noexcept { return holdTime() > 0; }
    // The rule of a ballistic without a hold for `count` shown values
    // against as many measured ones, in single precision four at a time:
    // within a few roundings of a float of what `applyBallistics` gives
    // in double precision. A value that does not rise falls at once, so
    // neither the clock nor peak times are read or kept. Render thread;
    // allocates nothing.
    static void applyBallisticsWithoutHold(float *shown, const float *values, quint64 count,
                                           const Steps &steps) noexcept;

    const QString &identifier() const noexcept { return identifier_; }
    void setIdentifier(const QString &identifier);
    const QString &legacyIdentifier() const noexcept { return legacyIdentifier_; }
    void setLegacyIdentifier(const QString &identifier);
    bool isCustom() const noexcept { return custom_; }
    void setCustom(bool custom);

    double riseAmount() const noexcept { return riseAmount_.load(std::memory_order_relaxed); }
    void setRiseAmount(double value) { setAndAnnounce(riseAmount_, value, Key::riseAmount); }
    double fallAmount() const noexcept { return fallAmount_.load(std::memory_order_relaxed); }
    void setFallAmount(double value) { setAndAnnounce(fallAmount_, value, Key::fallAmount); }
    double riseTime() const noexcept { return riseTime_.load(std::memory_order_relaxed); }
    void setRiseTime(double value) { setAndAnnounce(riseTime_, value, Key::riseTime); }
    double fallTime() const noexcept { return fallTime_.load(std::memory_order_relaxed); }
    void setFallTime(double value) { setAndAnnounce(fallTime_, value, Key::fallTime); }
    double holdTime() const noexcept { return holdTime_.load(std::memory_order_relaxed); }
    void setHoldTime(double value) { setAndAnnounce(holdTime_, value, Key::holdTime); }

    // Stored form: the five numbers and "identifier" (not the legacy
    // identifier nor the custom flag).
    QVariantMap properties() const;
    // Each key when present (a number / string), else its older key; the
    // numbers are kept to their range (amounts 0-1, times >= 0).
    void setProperties(const QVariantMap &properties);

    // Tests: the clock the rule reads (monotonicSeconds by default).
    void setClock(Clock clock) noexcept { clock_ = clock; }

private:
    // The scalar rule with the clock read and the steps worked out.
    // One clock reading and the rise and fall over an interval, for a
    // buffer of values stepped alike.
    struct Pass
    {
        double now;
        double hold;
        ZEPBallisticStep::Over rise;
        ZEPBallisticStep::Over fall;
    };
    Pass pass(double interval) const noexcept;
    static float stepped(float oldValue, float newValue, double &peakTime, const Pass &pass) noexcept;
    // `stepped` for the two values from each pointer on.
    static void steppedPair(float *shown, const float *values, double *peakTimes, const Pass &pass) noexcept;
    QString identifier_;
    QString legacyIdentifier_;
    bool custom_ = false;
    std::atomic<double> riseAmount_{0.01};
    std::atomic<double> fallAmount_{0.01};
    std::atomic<double> riseTime_{0.3};
    std::atomic<double> fallTime_{0.3};
    std::atomic<double> holdTime_{0.0};
    Clock clock_ = &Ballistic::monotonicSeconds;
};
