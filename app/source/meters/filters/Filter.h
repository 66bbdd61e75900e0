#pragma once

#include "foundation/observation/ZEPObservations.h"
#include "foundation/system/ZEPClassRegistry.h"

#include <QString>
#include <QStringList>

#include <memory>

class MeterTrace;
class MeterTraceFilter;

/*
    An in-place filter of a trace's combined mono signal (weighting
    curves, DC blocker, second-order low/high/band-pass). Each belongs to
    one trace, reads its parameters through MeterTraceFilter, and
    recomputes its coefficients when the trace announces one of the keys
    it observes ("sampleRate"; the biquads also "filterFrequency" and
    "filterBandwidth"), on the announcing thread, never the render thread.

    Filters are made by class name only from the registry of Filter
    classes (REGISTER_FILTER(Class), FILTER_CLASS(Class) in the body).

    Threads: `process` on the render thread inside the meter's traces lock
    (allocation-free; a new coefficient set takes effect as a whole at a
    block start); `reset` while the graph is stopped or under the traces
    lock; `setTrace` on the main thread.
*/
class Filter
{
public:
    Filter() = default;
    virtual ~Filter();
    Filter(const Filter &) = delete;
    Filter &operator=(const Filter &) = delete;

    virtual QString className() const { return QStringLiteral("Filter"); }
    // A new filter of a registered Filter class; null for any other name.
    static std::shared_ptr<Filter> filterWithClassName(const QString &className);

    MeterTrace *trace() const noexcept { return trace_; }
    // Binds the filter to a trace (none detaches it): ends observing the
    // old trace, observes the new one. The same trace again does nothing.
    virtual void setTrace(MeterTrace *trace);

    // The change notification of an observed key of the trace.
    virtual void observeValueForKey(const QString &key);

    // Filters frames samples in place; the base leaves them.
    virtual void process(float *samples, quint64 frames) noexcept;
    // Recomputes the coefficients from the trace; the base has none.
    virtual void updateCoefficients();
    // Clears the state, keeping the coefficients; the base has none.
    virtual void reset() noexcept;

protected:
    // The trace's parameters; null without a trace or when it offers none.
    const MeterTraceFilter *parameters() const noexcept { return parameters_; }
    bool isFilterEnabled() const noexcept;
    double traceSampleRate() const noexcept;
    // Keys observed on the trace, beyond "sampleRate".
    virtual QStringList observedKeys() const;

private:
    MeterTrace *trace_ = nullptr;
    const MeterTraceFilter *parameters_ = nullptr;
    // Declared last: the observations end before anything they use goes.
    ZEPObservations observations_;
};

using FilterRegistry = ZEPClassRegistry<Filter>;

#define FILTER_CLASS(Name)                                                                                             \
public:                                                                                                                \
    QString className() const override                                                                                 \
    {                                                                                                                  \
        return QStringLiteral(#Name);                                                                                  \
    }

#define REGISTER_FILTER(Name) ZEP_REGISTER_CLASS(Filter, Name)
