#include "meters/model/MeterTrace.h"

#include "foundation/ZEPPropertyList.h"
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
        {QStringLiteral("name"), name_},
        {QStringLiteral("enabled"), isEnabled()},
        {QStringLiteral("hidden"), isHidden()},
    };
}

void MeterTrace::setProperties(const QVariantMap &properties)
{
    if (auto name = ZEPPlist::string(properties, {QStringLiteral("name"), QStringLiteral("Name")}))
        setName(*name);
    if (auto enabled = ZEPPlist::boolean(properties, {QStringLiteral("enabled"), QStringLiteral("Active")}))
        setEnabled(*enabled);
    if (auto hidden = ZEPPlist::boolean(properties, {QStringLiteral("hidden"), QStringLiteral("Hidden")}))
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
    changeUnderTracesLock([this] { clear(); });
}

void MeterTrace::setName(const QString &name)
{
    const QString old = name_;
    name_ = name;
    didChangeValue(QStringLiteral("name"), old, name);
}

void MeterTrace::setEnabled(bool enabled)
{
    const bool old = enabled_.exchange(enabled, std::memory_order_relaxed);
    didChangeValue(QStringLiteral("enabled"), old, enabled);
}

void MeterTrace::setHidden(bool hidden)
{
    const bool old = hidden_.exchange(hidden, std::memory_order_relaxed);
    didChangeValue(QStringLiteral("hidden"), old, hidden);
}

void MeterTrace::setSampleRate(double sampleRate)
{
    const double old = sampleRate_.exchange(sampleRate, std::memory_order_relaxed);
    didChangeValue(QStringLiteral("sampleRate"), old, sampleRate);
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
