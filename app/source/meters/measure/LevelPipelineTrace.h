#pragma once

#include "meters/layers/base/TraceAppearance.h"
#include "meters/measure/BundleSignalTrace.h"
#include "meters/model/TraceBuffers.h"
#include "meters/settings/Ballistic.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <memory>

class Gradient;

/*
    The road every level trace takes on each block: the bundle's signal
    (BundleSignalTrace: combined, gained, filtered), then measured (the
    family's step). The bar, numerical, VU and BBC traces share it with
    their own defaults, and so does every other family whose traces
    measure levels.

    Settings change on the main thread while the render thread analyses:
    the ballistic and gradient are swapped under the meter's traces lock
    and released after it. `value` is a relaxed atomic float the display
    reads without a lock.

    Stored keys (besides the signal's): "measurement", "ballistic" and
    "gradient" (identifiers); older documents' "Measurement" and
    "Ballistics" are read too.
*/
class LevelPipelineTrace : public BundleSignalTrace
{
public:
    struct Key : BundleSignalTrace::Key
    {
        static inline const QString measurement = QStringLiteral("measurement");
        static inline const QString &ballistic = Ballistic::Key::traceBallistic;
        static inline const QString &gradient = MeterTraceGradientProvider::Key::gradient;

        static inline const QString legacyMeasurement = QStringLiteral("Measurement");
        static inline const QString &legacyBallistic = Ballistic::Key::legacyTraceBallistic;
    };

    struct Names : BundleSignalTrace::Names
    {};

    ~LevelPipelineTrace() override;

    const QString &measurement() const noexcept { return measurement_; }
    virtual void setMeasurement(const QString &measurement);
    const std::shared_ptr<Ballistic> &ballistic() const noexcept { return ballistic_; }
    void setBallistic(const std::shared_ptr<Ballistic> &ballistic);
    const std::shared_ptr<Gradient> &gradient() const noexcept { return gradient_; }
    void setGradient(const std::shared_ptr<Gradient> &gradient);

    // The current value as a float number.
    QVariant value() const override { return floatValue(); }
    float floatValue() const noexcept { return value_.load(std::memory_order_relaxed); }
    // Forgets the value and the ballistic's hold (and the filter's state).
    // The caller holds the meter's traces lock (see MeterTrace).
    void clear() override;

    QVariantMap properties() const override;
    void setProperties(const QVariantMap &properties) override;

protected:
    // The family's defaults: the identifiers of its ballistic and gradient.
    LevelPipelineTrace(const QString &defaultBallistic, const QString &defaultGradient);

    void takeSignal(ZEPAudioBufferList &signal, double interval) noexcept override
    {
        ++blocks_;
        measure(signal, interval);
    }
    // The measurement step with the block's interval in seconds; by
    // default the value becomes the smoothed measurement. Render thread,
    // under the traces lock; the analysis buffer holds the combined,
    // gained and filtered block.
    virtual void measure(ZEPAudioBufferList &analysis, double interval) noexcept;
    // The names that older documents' "Measurement" integers stand for.
    virtual const QStringList &legacyMeasurements() const = 0;
    // Extra state to forget in `clear`, under the caller's traces lock.
    virtual void clearState() noexcept {}

    void setValue(float value) noexcept { value_.store(value, std::memory_order_relaxed); }
    // The trace's measurement of the analysis buffer, smoothed by the
    // ballistic (0 without one). A peak rises sample by sample and an RMS
    // (or AES17) level is followed sample by sample (with an instant
    // ballistic it is the block's own), so neither reading depends on how
    // the device cuts the blocks. The RMS follows from silence when it
    // did not follow the block before (the trace read another way).
    float smoothedMeasurement(ZEPAudioBufferList &analysis, double interval) noexcept;
    // The same with every level but the peak read over the whole buffer
    // and stepped once: for a buffer that stands for a span of its own (a
    // history's entry).
    float smoothedSpanMeasurement(ZEPAudioBufferList &analysis, double interval) noexcept;
    TraceBuffer::Measurement parsedMeasurement() const noexcept
    {
        return parsedMeasurement_.load(std::memory_order_relaxed);
    }

private:
    QString measurement_;
    std::atomic<TraceBuffer::Measurement> parsedMeasurement_{TraceBuffer::Measurement::None};
    std::shared_ptr<Ballistic> ballistic_;
    std::shared_ptr<Gradient> gradient_;
    std::atomic<float> value_{0.0f};
    double peakTime_ = 0;
    ZEPRmsFollower::State rms_;
    // The blocks taken, and the last that the RMS follower read.
    quint64 blocks_ = 0;
    quint64 rmsBlock_ = 0;
};
