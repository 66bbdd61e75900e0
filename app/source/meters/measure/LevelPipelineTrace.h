#pragma once

#include "meters/filters/FilteredMeterTrace.h"
#include "meters/layers/TraceAppearance.h"
#include "meters/model/ZEPAudioBufferListMirovan.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <optional>

class Ballistic;
class Bundle;
class Gradient;

/*
    The road every level trace takes on each block: combine its bundle's
    channels of the merged buffer into one analysis channel, apply the
    gain, filter, then measure (the family's step). The bar, numerical,
    VU and BBC traces share it with their own defaults, and so does every
    other family whose traces measure levels.

    Only the block's own frames are measured: a block shorter than the
    analysis buffer never mixes in samples left from an earlier block.

    Settings change on the main thread while the render thread analyses:
    the bundle, ballistic, gradient and analysis buffer are swapped under
    the meter's traces lock and released after it, so a running block
    always finishes with the objects it started with. `value` is a relaxed
    atomic float the display reads without a lock.

    Stored keys (besides the base and filter keys): "bundle" (descriptor,
    empty for none), "combine", "gain" (dB), "measurement", "ballistic" and
    "gradient" (identifiers); older documents' "Input Channel Set",
    "Input Channels", "Combine", "Gain" (linear), "Measurement" and
    "Ballistics" are read too.
    Look-ups go through the installed MeterSettingsProvider.
*/
class LevelPipelineTrace : public FilteredMeterTrace
{
public:
    struct Key : FilteredMeterTrace::Key
    {
        static inline const QString bundle = QStringLiteral("bundle");
        static inline const QString combine = QStringLiteral("combine");
        static inline const QString gain = QStringLiteral("gain");
        static inline const QString measurement = QStringLiteral("measurement");
        static inline const QString ballistic = QStringLiteral("ballistic");
        static inline const QString &gradient = MeterTraceGradientProvider::Key::gradient;

        static inline const QString legacyChannelSet = QStringLiteral("Input Channel Set");
        static inline const QString legacyChannels = QStringLiteral("Input Channels");
        static inline const QString legacyCombine = QStringLiteral("Combine");
        static inline const QString legacyGain = QStringLiteral("Gain");
        static inline const QString legacyMeasurement = QStringLiteral("Measurement");
        static inline const QString legacyBallistic = QStringLiteral("Ballistics");
    };

    // The combine methods, in the order of the menu and of older
    // documents' numbers.
    struct Names : FilteredMeterTrace::Names
    {
        static inline const QStringList combines{QStringLiteral("sum"), QStringLiteral("average"),
                                                 QStringLiteral("difference"), QStringLiteral("averageDifference")};
    };

    ~LevelPipelineTrace() override;

    const std::shared_ptr<Bundle> &bundle() const noexcept { return bundle_; }
    void setBundle(const std::shared_ptr<Bundle> &bundle);
    const QString &combine() const noexcept { return combine_; }
    void setCombine(const QString &combine);
    double gain() const noexcept { return gain_.load(std::memory_order_relaxed); }
    // dB, kept within ±maximumGain (a larger one would push levels past
    // what a float holds); a value that is not finite is ignored.
    static constexpr double maximumGain = 240;
    void setGain(double gain);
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

    // Sets the rate (the filter recomputes), makes the one-channel buffer
    // of maxFrames frames (false with its error), resets the filter.
    [[nodiscard]] bool initializeForSampleRate(double sampleRate, quint64 maxFrames,
                                               ZEPErrorRef *error = nullptr) override;
    // Runs the road on the block. Render thread, under the traces lock.
    void analyze(const ZEPAudioBufferList &block) noexcept override;
    // Releases the analysis buffer; true.
    [[nodiscard]] bool uninitialize(ZEPErrorRef *error = nullptr) override;

    QVariantMap properties() const override;
    void setProperties(const QVariantMap &properties) override;

    // The linear factor of an older document's gain in dB; factors at or
    // below zero (which would give an endless negative gain) count as the
    // quietest gain kept, -120 dB; none for a factor that is not a number.
    static std::optional<double> decibelsForLegacyGain(double factor);
    // The name an older document's integer under `key` stands for (its
    // position in `names`); none when absent or out of range.
    static std::optional<QString> nameForLegacyInteger(const QVariantMap &properties, const QString &key,
                                                       const QStringList &names);
    // The bundle a stored trace names: "bundle" (a descriptor), then an
    // older document's "Input Channel Set" or "Input Channels", the last
    // present winning (null when it names none); none when all are absent.
    static std::optional<std::shared_ptr<Bundle>> storedBundle(const QVariantMap &properties);

protected:
    // The family's defaults: the identifiers of its ballistic and gradient.
    LevelPipelineTrace(const QString &defaultBallistic, const QString &defaultGradient);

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
    // ballistic (0 without one). A peak rises sample by sample, so its
    // reading does not depend on how the device cuts the blocks.
    float smoothedMeasurement(ZEPAudioBufferList &analysis, double interval) noexcept;
    ZEPAudioBufferListMirovan::Measurement parsedMeasurement() const noexcept
    {
        return parsedMeasurement_.load(std::memory_order_relaxed);
    }

private:
    // Runs an assignment under the traces lock, for setAndAnnounce.
    auto underTracesLock()
    {
        return [this](const std::function<void()> &assign) { changeUnderTracesLock(assign); };
    }
    // Swaps under the traces lock and releases the old object after it.
    template <class T>
    void swapUnderLock(std::shared_ptr<T> &field, std::shared_ptr<T> replacement);

    std::shared_ptr<Bundle> bundle_;
    QString combine_;
    std::atomic<ZEPAudioBufferListMirovan::CombineMethod> parsedCombine_{
        ZEPAudioBufferListMirovan::CombineMethod::None};
    std::atomic<double> gain_{0.0};
    QString measurement_;
    std::atomic<ZEPAudioBufferListMirovan::Measurement> parsedMeasurement_{
        ZEPAudioBufferListMirovan::Measurement::None};
    std::shared_ptr<Ballistic> ballistic_;
    std::shared_ptr<Gradient> gradient_;
    std::shared_ptr<ZEPAudioBufferList> analysis_;
    std::atomic<float> value_{0.0f};
    double peakTime_ = 0;
};
