/*
 * Holds what traces have in common: the stored name and switches, the record of what a trace was
 * prepared for, and the check on the meter's traces lock. The meter goes through
 * prepareForSampleRate and release, which call the virtual life-cycle methods only when the
 * prepared state has to change.
 */
#include "meters/model/MeterTrace.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "meters/model/Meter.h"

#include <cstdio>
#include <cstdlib>

REGISTER_METER_TRACE(MeterTrace)

std::shared_ptr<MeterTrace> MeterTrace::traceWithClassName(const QString &className)
{
    return MeterTraceRegistry::shared().create(className);
}

QVariantMap MeterTrace::properties() const
{
    return {
        {Key::name, name_},
        {Key::enabled, isEnabled()},
        {Key::hidden, isHidden()},
    };
}

void MeterTrace::setProperties(const QVariantMap &properties)
{
    if (auto name = ZEPPlist::string(properties, {Key::name, Key::legacyName}))
        setName(*name);
    if (auto enabled = ZEPPlist::boolean(properties, {Key::enabled, Key::legacyEnabled}))
        setEnabled(*enabled);
    if (auto hidden = ZEPPlist::boolean(properties, {Key::hidden, Key::legacyHidden}))
        setHidden(*hidden);
}

bool MeterTrace::initializeForSampleRate(double, quint64, ZEPErrorRef *)
{
    return true;
}

void MeterTrace::analyze(const ZEPAudioBufferList &) noexcept {}

bool MeterTrace::uninitialize(ZEPErrorRef *)
{
    return true;
}

bool MeterTrace::prepareForSampleRate(double sampleRate, quint64 maxFrames, ZEPErrorRef *error)
{
    // Both numbers must match exactly: a trace prepared for 48000 and 512 is released and
    // initialised again for 48000 and 1024.
    if (prepared_ && preparedSampleRate_ == sampleRate && preparedMaxFrames_ == maxFrames)
        return true;
    if (!release(error))
        return false;
    if (!initializeForSampleRate(sampleRate, maxFrames, error))
        return false;
    prepared_ = true;
    preparedSampleRate_ = sampleRate;
    preparedMaxFrames_ = maxFrames;
    return true;
}

bool MeterTrace::release(ZEPErrorRef *error)
{
    if (!prepared_)
        return true;
    // Forgotten before the call, so a trace whose uninitialize fails still counts as unprepared:
    // the next release does nothing, and the next prepare initialises it without another
    // uninitialize.
    prepared_ = false;
    return uninitialize(error);
}

void MeterTrace::clear()
{
    if (!meter_ || meter_->tracesLock().isHeldByCurrentThread())
        return;
    // A clear without the lock would race the render thread's analysis.
    std::fputs("A trace was cleared without its meter's traces lock.\n", stderr);
    std::abort();
}

void MeterTrace::clearUnderTracesLock()
{
    // The lock is taken before the virtual clear runs, which is what the check in clear looks for.
    changeUnderTracesLock([this] { clear(); });
}

void MeterTrace::setName(const QString &name)
{
    setAndAnnounce(name_, name, Key::name);
}

void MeterTrace::setEnabled(bool enabled)
{
    setAndAnnounce(enabled_, enabled, Key::enabled);
}

void MeterTrace::setHidden(bool hidden)
{
    setAndAnnounce(hidden_, hidden, Key::hidden);
}

void MeterTrace::setSampleRate(double sampleRate)
{
    setAndAnnounce(sampleRate_, sampleRate, Key::sampleRate);
}

void MeterTrace::changeUnderTracesLock(const std::function<void()> &change)
{
    if (!meter_) {
        change();
        return;
    }
    std::lock_guard lock(meter_->tracesLock());
    change();
}
