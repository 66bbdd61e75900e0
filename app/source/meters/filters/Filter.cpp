/*
 * Binds a filter to its trace and supplies neutral defaults for subclasses. setTrace subscribes to
 * the sample rate and to the subclass's observedKeys; each announcement arrives in
 * observeValueForKey, which leads to updateCoefficients.
 */
#include "meters/filters/Filter.h"

#include "meters/filters/MeterTraceFilter.h"
#include "meters/model/MeterTrace.h"

REGISTER_FILTER(Filter)

Filter::~Filter() = default;

std::shared_ptr<Filter> Filter::filterWithClassName(const QString &className)
{
    return FilterRegistry::shared().create(className);
}

QStringList Filter::observedKeys() const
{
    return {};
}

void Filter::setTrace(MeterTrace *trace)
{
    if (trace == trace_)
        return;
    // Ends the old trace's notifications before the pointers change, so none arrives for a trace
    // the filter has left.
    observations_.clear();
    trace_ = trace;
    // Null when the trace does not implement MeterTraceFilter; the filter then counts as disabled
    // and its rate as 0.
    parameters_ = dynamic_cast<const MeterTraceFilter *>(trace);
    if (!trace_)
        return;
    const auto notify = [this](const ZEPObservedChange &change) { observeValueForKey(change.key); };
    observations_.observe(*trace_, MeterTrace::Key::sampleRate, notify);
    observations_.observe(*trace_, observedKeys(), notify);
}

void Filter::observeValueForKey(const QString &key)
{
    if (key == MeterTrace::Key::sampleRate)
        updateCoefficients();
}

void Filter::process(float *, quint64) noexcept {}

void Filter::updateCoefficients() {}

void Filter::reset() noexcept {}

bool Filter::isFilterEnabled() const noexcept
{
    return parameters_ && parameters_->isFilterEnabled();
}

double Filter::traceSampleRate() const noexcept
{
    return parameters_ ? parameters_->sampleRate() : 0.0;
}
