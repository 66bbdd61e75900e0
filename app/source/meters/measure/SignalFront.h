#pragma once

#include "foundation/system/ZEPError.h"
#include "meters/model/TraceBuffers.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class Bundle;
class ZEPAudioBufferList;
class ZEPObservable;

/*
    The front of a trace that watches its bundle's signal: the bundle, the
    combine method and the gain, their stored keys, and the one-channel
    analysis buffer that each block's bundle channels are combined into
    and gained. A trace holds one and hands it the block; the trace
    announces the front's changes under its own keys ("bundle",
    "combine", "gain"). A family that measures the bundle's channels
    apart takes them gained one by one instead (`takeChannels`).

    Only the block's own frames are taken: a block shorter than the
    analysis buffer never mixes in samples left from an earlier block, and
    a bundle that does not fit the block gives silence.

    Settings change on the main thread while the render thread analyses:
    the bundle and the analysis buffer are swapped under the owner's
    traces lock and released after it, so a running block always finishes
    with the objects it started with; the combine method and gain are
    relaxed atomics. The gain is held within ±maximumGain dB (a larger one
    would push levels past what a float holds); one that is not finite is
    ignored.

    Stored keys: "bundle" (descriptor, empty for none), "combine", "gain"
    (dB); older documents' "Input Channel Set", "Input Channels",
    "Combine" (integer) and "Gain" (linear) are read too. Look-ups go
    through the installed MeterSettingsProvider. Defaults: the "mono"
    bundle, "sum", 0 dB.
*/
class SignalFront
{
public:
    struct Key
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
    struct Names
    {
        static inline const QStringList combines{QStringLiteral("sum"), QStringLiteral("average"),
                                                 QStringLiteral("difference"), QStringLiteral("averageDifference")};
    };

    static constexpr double maximumGain = 240;

    // Runs the assignment it is given under the owner's traces lock.
    using TracesLock = std::function<void(const std::function<void()> &)>;
    // How a stored "gain" reads: as stored, or rounded to single precision.
    enum class StoredGain
    {
        asDouble,
        asFloat
    };

    // Announces through `owner`, which outlives the front.
    SignalFront(const ZEPObservable &owner, TracesLock tracesLock, StoredGain storedGain = StoredGain::asDouble);
    ~SignalFront();
    SignalFront(const SignalFront &) = delete;
    SignalFront &operator=(const SignalFront &) = delete;

    const std::shared_ptr<Bundle> &bundle() const noexcept { return bundle_; }
    void setBundle(const std::shared_ptr<Bundle> &bundle);
    const QString &combine() const noexcept { return combine_; }
    void setCombine(const QString &combine);
    double gain() const noexcept { return gain_.load(std::memory_order_relaxed); }
    void setGain(double gain);

    // Makes the analysis buffer of maxFrames frames and swaps it in
    // (false with its error, the old one kept); releases it.
    [[nodiscard]] bool makeSignalBuffer(quint64 maxFrames, ZEPErrorRef *error = nullptr);
    void releaseSignalBuffer();
    // The analysis buffer holding the block's signal, combined and gained;
    // null before the buffer is made. Render thread, under the traces lock.
    ZEPAudioBufferList *combineBlock(const ZEPAudioBufferList &block) noexcept;
    // Copies each of the bundle's channels of the block to a channel of
    // `channels`, in the bundle's order and as many as it holds (a channel
    // beyond the block's is silent, an unavailable bundle gives none),
    // and gains them. Returns the number taken. Render thread.
    quint64 takeChannels(const ZEPAudioBufferList &block, ZEPAudioBufferList &channels) const noexcept;

    void addProperties(QVariantMap &properties) const;
    void setProperties(const QVariantMap &properties);

    // The linear factor of an older document's gain in dB; factors at or
    // below zero (which would give an endless negative gain) count as the
    // quietest gain kept, -120 dB; none for a factor that is not a number.
    static std::optional<double> decibelsForLegacyGain(double factor);
    // The bundle a stored trace names: "bundle" (a descriptor), then an
    // older document's "Input Channel Set" or "Input Channels", the last
    // present winning (null when it names none); none when all are absent.
    static std::optional<std::shared_ptr<Bundle>> storedBundle(const QVariantMap &properties);

private:
    const ZEPObservable &owner_;
    const TracesLock tracesLock_;
    const StoredGain storedGain_;
    std::shared_ptr<Bundle> bundle_;
    QString combine_;
    std::atomic<TraceBuffer::CombineMethod> parsedCombine_{TraceBuffer::CombineMethod::None};
    std::atomic<double> gain_{0.0};
    std::shared_ptr<ZEPAudioBufferList> signal_;
};
