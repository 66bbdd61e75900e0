#pragma once

#include "meters/filters/FilteredMeterTrace.h"
#include "meters/model/TraceBuffers.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <optional>

class Bundle;

/*
    The front of every trace that watches one signal made of its bundle's
    channels: on each block the bundle's channels of the merged buffer are
    combined into one analysis channel, the gain applied and the filter
    run, then the family's step (`takeSignal`) gets the block. The level
    traces measure it (LevelPipelineTrace); the oscilloscope keeps it.

    Only the block's own frames are taken: a block shorter than the
    analysis buffer never mixes in samples left from an earlier block.

    Settings change on the main thread while the render thread analyses:
    the bundle and the analysis buffer are swapped under the meter's
    traces lock and released after it, so a running block always finishes
    with the objects it started with; the combine method and gain are
    relaxed atomics.

    Stored keys (besides the base and filter keys): "bundle" (descriptor,
    empty for none), "combine", "gain" (dB); older documents' "Input
    Channel Set", "Input Channels", "Combine" (integer) and "Gain"
    (linear) are read too. Look-ups go through the installed
    MeterSettingsProvider.
*/
class BundleSignalTrace : public FilteredMeterTrace
{
public:
    struct Key : FilteredMeterTrace::Key
    {
        static inline const QString bundle = QStringLiteral("bundle");
        static inline const QString combine = QStringLiteral("combine");
        static inline const QString gain = QStringLiteral("gain");

        static inline const QString legacyChannelSet = QStringLiteral("Input Channel Set");
        static inline const QString legacyChannels = QStringLiteral("Input Channels");
        static inline const QString legacyCombine = QStringLiteral("Combine");
        static inline const QString legacyGain = QStringLiteral("Gain");
    };

    // The combine methods, in the order of the menu and of older
    // documents' numbers.
    struct Names : FilteredMeterTrace::Names
    {
        static inline const QStringList combines{QStringLiteral("sum"), QStringLiteral("average"),
                                                 QStringLiteral("difference"), QStringLiteral("averageDifference")};
    };

    ~BundleSignalTrace() override;

    const std::shared_ptr<Bundle> &bundle() const noexcept { return bundle_; }
    std::vector<const Bundle *> measuredBundles() const override { return {bundle_.get()}; }
    void setBundle(const std::shared_ptr<Bundle> &bundle);
    const QString &combine() const noexcept { return combine_; }
    void setCombine(const QString &combine);
    double gain() const noexcept { return gain_.load(std::memory_order_relaxed); }
    // dB, kept within ±maximumGain (a larger one would push levels past
    // what a float holds); a value that is not finite is ignored.
    static constexpr double maximumGain = 240;
    void setGain(double gain);

    // Sets the rate (the filter recomputes), makes the one-channel buffer
    // of maxFrames frames (false with its error), resets the filter.
    [[nodiscard]] bool initializeForSampleRate(double sampleRate, quint64 maxFrames,
                                               ZEPErrorRef *error = nullptr) override;
    // Makes the block's signal and hands it on. Render thread, under the
    // traces lock.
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
    // Takes the default "mono" bundle, "sum" and a 1 kHz low-pass of two
    // octaves (off).
    BundleSignalTrace();

    // The family's step with the block's signal (combined, gained and
    // filtered) and its interval in seconds. Render thread, under the
    // traces lock; allocates nothing.
    virtual void takeSignal(ZEPAudioBufferList &signal, double interval) noexcept = 0;

private:
    std::shared_ptr<Bundle> bundle_;
    QString combine_;
    std::atomic<TraceBuffer::CombineMethod> parsedCombine_{TraceBuffer::CombineMethod::None};
    std::atomic<double> gain_{0.0};
    std::shared_ptr<ZEPAudioBufferList> signal_;
};
