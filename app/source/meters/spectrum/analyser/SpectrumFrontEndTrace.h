#pragma once

#include "meters/measure/SignalFront.h"
#include "meters/measure/SpectrumAccumulator.h"
#include "meters/measure/SpectrumTraceNames.h"
#include "meters/measure/SpectrumTransform.h"
#include "meters/model/MeterTrace.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <memory>

class Bundle;

/*
    The front of every spectrum trace's analysis: each block's bundle
    channels are combined and gained (SignalFront), gathered into
    N = 2^resolution samples, windowed and transformed. What follows the
    transform (bands, smoothing, a picture) is the kind's own.

    Settings and stored keys (besides the base's and the signal front's,
    whose stored "gain" reads in single precision): "resolution",
    "windowType" and "weighting" ("pink" sums band energy, anything else
    takes the mean bin). The resolution is held within 1 .. the kind's
    largest.

    Threads: setters, rebuilds and the graph's life cycle run on the main
    thread, `analyze` on the render thread under the meter's traces lock.
    A new FFT is planned outside that lock and swapped in under it; the
    old one is released after it. Only the block's own frames are
    analysed: a short block never repeats samples of an earlier one.
*/
class SpectrumFrontEndTrace : public MeterTrace
{
public:
    struct Key : MeterTrace::Key, SignalFront::Key
    {
        static inline const QString resolution = QStringLiteral("resolution");
        static inline const QString windowType = QStringLiteral("windowType");
        static inline const QString weighting = QStringLiteral("weighting");
    };

    // Menu lists, in the order older documents number them.
    struct Names : SignalFront::Names
    {
        static inline const QStringList &windowTypes = SpectrumTraceNames::windowTypes;
        static inline const QStringList &weightings = SpectrumTraceNames::weightings;
    };

    ~SpectrumFrontEndTrace() override;

    const std::shared_ptr<Bundle> &bundle() const noexcept { return front_.bundle(); }
    std::vector<const Bundle *> measuredBundles() const override { return {front_.bundle().get()}; }
    void setBundle(const std::shared_ptr<Bundle> &bundle) { front_.setBundle(bundle); }
    const QString &combine() const noexcept { return front_.combine(); }
    void setCombine(const QString &combine) { front_.setCombine(combine); }
    double gain() const noexcept { return front_.gain(); }
    void setGain(double gain) { front_.setGain(gain); }
    unsigned resolution() const noexcept { return resolution_; }
    // Held within 1 .. maximumResolution(); rebuilds the FFT.
    void setResolution(qint64 resolution);
    unsigned maximumResolution() const noexcept { return maximumResolution_; }
    const QString &windowType() const noexcept { return windowType_; }
    // An unknown name gives the rectangular window; rebuilds the FFT.
    void setWindowType(const QString &windowType);
    const QString &weighting() const noexcept { return weighting_; }
    void setWeighting(const QString &weighting);

    // N of the current FFT.
    quint64 fftLength() const noexcept;

    // Makes the front's analysis buffer (false with its error), stores
    // the rate and starts gathering afresh.
    [[nodiscard]] bool initializeForSampleRate(double sampleRate, quint64 maxFrames,
                                               ZEPErrorRef *error = nullptr) override;
    // Releases the analysis buffer; true.
    [[nodiscard]] bool uninitialize(ZEPErrorRef *error = nullptr) override;
    // Drops what was gathered. The caller holds the traces lock.
    void clear() override;

    QVariantMap properties() const override;
    void setProperties(const QVariantMap &properties) override;

    // The window an older document's "Window" code stands for; unknown
    // codes give "blackman".
    static QString windowTypeForLegacyCode(qint64 code);

protected:
    SpectrumFrontEndTrace(unsigned defaultResolution, unsigned maximumResolution);

    // The layout that follows the FFT, the rate or the meter changed
    // (after the new FFT is in). Main thread.
    virtual void transformDidChange() {}
    // The keys that the kind stores between the front end's.
    virtual void addKindProperties(QVariantMap &properties) const { (void)properties; }
    virtual void setKindProperties(const QVariantMap &properties) { (void)properties; }

    // Combines and gains the block into the block buffer and gathers it;
    // analyse(const SpectrumTransform &) runs after each transform.
    // False when the trace is not initialised. Render thread.
    template <class Analyse>
    bool transformBlock(const ZEPAudioBufferList &block, quint64 keep, Analyse &&analyse) noexcept
    {
        ZEPAudioBufferList *input = front_.combineBlock(block);
        SpectrumTransform *transform = transform_.get();
        if (!input || !transform)
            return false;
        accumulator_.feed(
            input->channel(0), input->frames(), keep,
            [&](quint64 position, const float *samples, quint64 count) { transform->gather(position, samples, count); },
            [&](const float *samples) {
                transformSamples(*transform, samples);
                analyse(static_cast<const SpectrumTransform &>(*transform));
            });
        return true;
    }
    bool isPink() const noexcept { return pink_.load(std::memory_order_relaxed); }

private:
    static void transformSamples(SpectrumTransform &transform, const float *samples) noexcept;
    void rebuildTransform();

    const unsigned maximumResolution_;
    SignalFront front_{*this, underTracesLock(), SignalFront::StoredGain::asFloat};
    unsigned resolution_ = 0;
    QString windowType_;
    QString weighting_;
    std::atomic<bool> pink_{false};

    std::unique_ptr<SpectrumTransform> transform_;
    SpectrumAccumulator accumulator_;
};
