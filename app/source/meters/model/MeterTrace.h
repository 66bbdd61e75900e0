#pragma once

#include "foundation/observation/ZEPObservable.h"
#include "foundation/system/ZEPClassRegistry.h"
#include "foundation/system/ZEPError.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class Bundle;
class Meter;
class ZEPAudioBufferList;

/*
    The base of every trace: one measured line of a meter (a bar, a
    needle, a curve). Families derive "<Family>MeterTrace" and replace the
    life-cycle operations; the meter owns its traces and calls
    `initializeForSampleRate` when the graph is built (main thread, graph
    stopped), `analyze` with the merged buffer on the render thread (under
    the meter's traces lock), `uninitialize` when the graph is torn down.

    Observable keys: "name", "enabled", "hidden", "sampleRate" (announced
    on every assignment: filters recompute on it). A trace class registers
    with REGISTER_METER_TRACE(Class) and declares METER_TRACE_CLASS(Class).

    Main-thread edits that the render thread can see (swapping an object a
    trace analyses with) go through `changeUnderTracesLock`.

    What a trace measured outlives graph rebuilds: the meter prepares its
    traces through `prepareForSampleRate`, which initialises a trace only
    when it is new or the rate or the largest block changed, and a rebuild
    leaves prepared traces as they are. So opening or closing another
    meter, a song change or a device-list change with the same devices
    keep every running measurement (integrated loudness, Leq sums,
    histories, holds). A trace's own settings take effect while it runs,
    through their setters; `release` forgets the preparation (and the
    measurement) when the meter leaves the graph.

    Clearing: the caller of `clear` holds the meter's traces lock (the
    clear command takes it once and clears every trace in order), so no
    `clear` takes it again; an override calls its base class's `clear`
    first, which checks that. One trace alone is cleared with
    `clearUnderTracesLock`.
*/
class MeterTrace : public ZEPObservable
{
public:
    struct Key
    {
        static inline const QString name = QStringLiteral("name");
        static inline const QString enabled = QStringLiteral("enabled");
        static inline const QString hidden = QStringLiteral("hidden");
        static inline const QString sampleRate = QStringLiteral("sampleRate");

        static inline const QString legacyName = QStringLiteral("Name");
        static inline const QString legacyEnabled = QStringLiteral("Active");
        static inline const QString legacyHidden = QStringLiteral("Hidden");
    };

    MeterTrace() { announceOnMainThreadOnly(); }
    ~MeterTrace() override = default;
    MeterTrace(const MeterTrace &) = delete;
    MeterTrace &operator=(const MeterTrace &) = delete;

    virtual QString className() const { return QStringLiteral("MeterTrace"); }

    // A new trace of the registered class; null for an unknown name.
    static std::shared_ptr<MeterTrace> traceWithClassName(const QString &className);
    template <class T = MeterTrace>
    static std::shared_ptr<T> trace()
    {
        return std::make_shared<T>();
    }

    // Stored form: "name", "enabled", "hidden"; families add their keys.
    virtual QVariantMap properties() const;
    // Reads "name" (else "Name"), "enabled" (else "Active"), "hidden" (else
    // "Hidden") where present with the right type.
    virtual void setProperties(const QVariantMap &properties);

    // Graph life cycle; the base succeeds and analyses nothing. Families
    // make their buffers and measurement anew in `initializeForSampleRate`
    // and let them go in `uninitialize`; the meter calls both through
    // `prepareForSampleRate` and `release`.
    [[nodiscard]] virtual bool initializeForSampleRate(double sampleRate, quint64 maxFrames,
                                                       ZEPErrorRef *error = nullptr);
    virtual void analyze(const ZEPAudioBufferList &buffer) noexcept;
    [[nodiscard]] virtual bool uninitialize(ZEPErrorRef *error = nullptr);

    // Ready for a graph at this rate and largest block: a trace prepared
    // for the same two keeps its buffers and what it measured and is left
    // alone; otherwise a prepared trace is released first and then
    // initialised. False with the initialisation's error (the trace is
    // then unprepared). Main thread, while the render thread cannot reach
    // the trace (graph stopped, or the meter not linked yet).
    [[nodiscard]] bool prepareForSampleRate(double sampleRate, quint64 maxFrames, ZEPErrorRef *error = nullptr);
    // Un-initialises a prepared trace (forgetting what it measured) and
    // forgets the preparation; true for an unprepared one.
    [[nodiscard]] bool release(ZEPErrorRef *error = nullptr);
    bool isPrepared() const noexcept { return prepared_; }
    // The current value for displays (a number or a buffer); none in the base.
    virtual QVariant value() const { return {}; }
    // The bundles whose signals the trace measures (none in the base).
    // Main thread.
    virtual std::vector<const Bundle *> measuredBundles() const { return {}; }
    // Forgets what was measured. The caller holds the owning meter's traces
    // lock (none without a meter); the base checks that and aborts with a
    // message when it is not held, and forgets nothing itself.
    virtual void clear();
    // Takes the owning meter's traces lock and clears; the caller must not
    // hold it. Main thread.
    void clearUnderTracesLock();

    // The owning meter (not owned); set by the meter's list operations.
    Meter *meter() const noexcept { return meter_; }
    virtual void setMeter(Meter *meter) noexcept { meter_ = meter; }

    const QString &name() const noexcept { return name_; }
    void setName(const QString &name);
    bool isEnabled() const noexcept { return enabled_.load(std::memory_order_relaxed); }
    void setEnabled(bool enabled);
    bool isHidden() const noexcept { return hidden_.load(std::memory_order_relaxed); }
    void setHidden(bool hidden);
    double sampleRate() const noexcept { return sampleRate_.load(std::memory_order_relaxed); }
    virtual void setSampleRate(double sampleRate);

protected:
    // Runs a main-thread change that the render thread can observe while
    // the owning meter's traces lock is held (directly without a meter).
    // The change must not announce anything; announce after it returns.
    void changeUnderTracesLock(const std::function<void()> &change);
    // The same as the lock argument of setAndAnnounce: the assignment runs
    // under the traces lock, the announcement after it.
    auto underTracesLock()
    {
        return [this](const std::function<void()> &assign) { changeUnderTracesLock(assign); };
    }

private:
    Meter *meter_ = nullptr;
    // What the trace was last initialised for (main thread).
    bool prepared_ = false;
    double preparedSampleRate_ = 0;
    quint64 preparedMaxFrames_ = 0;
    QString name_;
    std::atomic<bool> enabled_{true};
    std::atomic<bool> hidden_{false};
    std::atomic<double> sampleRate_{0.0};
};

using MeterTraceRegistry = ZEPClassRegistry<MeterTrace>;

#define METER_TRACE_CLASS(Name)                                                                                        \
public:                                                                                                                \
    QString className() const override                                                                                 \
    {                                                                                                                  \
        return QStringLiteral(#Name);                                                                                  \
    }

#define REGISTER_METER_TRACE(Name) ZEP_REGISTER_CLASS(MeterTrace, Name)
