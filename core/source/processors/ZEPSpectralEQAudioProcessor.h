#pragma once

#include "graph/ZEPAudioProcessor.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class qoq;
class ZEPSpectralEQAudioProcessorBand;

// Why the spectral equaliser refused; the strings tables key the reasons by number.
ZEP_DECLARE_ERROR_WITH_CODES(ZEPSpectralEQAudioProcessorError, ChannelCountMismatch = 1, FilterNotMade = 2)

/*
    An equaliser whose response is drawn by bands
    (processors/ZEPSpectralEQAudioProcessorBand.h) on the bins of an FFT of
    N = 2^resolution points and realised by one linear-phase FIR engine
    per channel (processors/qoq.h). The product of the enabled bands'
    gains at every bin frequency is the requested response; `quality` is
    the share of N the filters use, `maximumQuality` fixes the latency.

    Band changes reach the filters only through `update`, which a client
    calls after changing bands; `resolution` and `maximumQuality` take
    effect at the next initialisation. A flat response (every bin exactly
    1) filters nothing: the audio passes undelayed and the latency is 0.
    Disabled, the audio passes untouched whatever the response.

    Threads: configuration and `update` on any thread but the render
    thread; `update`, band changes and the response arrays are serialised
    by one lock the render thread never takes. Each engine takes a new
    filter over at the start of a block, so a block is filtered with one
    whole filter. Render allocates nothing.
*/
class ZEPSpectralEQAudioProcessor : public ZEPAudioProcessor
{
    ZEP_PROCESSOR_CLASS(ZEPSpectralEQAudioProcessor)

public:
    struct Key
    {
        static inline const QString enabled = QStringLiteral("enabled");
        static inline const QString resolution = QStringLiteral("resolution");
        static inline const QString quality = QStringLiteral("quality");
        static inline const QString bands = QStringLiteral("bands");
    };

    // The resolutions taken: 64 to 65536 points.
    static constexpr quint64 minimumResolution = 6;
    static constexpr quint64 maximumResolution = 16;

    ZEPSpectralEQAudioProcessor();
    ~ZEPSpectralEQAudioProcessor() override;

    // The base's set-up and the defaults: enabled, resolution 14, quality
    // and maximum quality 1, no bands.
    [[nodiscard]] bool init(ZEPErrorRef *error = nullptr) override;

    bool isEnabled() const noexcept { return enabled_.load(std::memory_order_relaxed); }
    void setEnabled(bool enabled) noexcept { enabled_.store(enabled, std::memory_order_relaxed); }
    quint64 resolution() const noexcept { return resolution_.load(std::memory_order_relaxed); }
    // A resolution outside the range taken is ignored.
    void setResolution(quint64 resolution) noexcept;
    float quality() const noexcept { return quality_.load(std::memory_order_relaxed); }
    void setQuality(float quality) noexcept { quality_.store(quality, std::memory_order_relaxed); }
    float maximumQuality() const noexcept { return maximumQuality_.load(std::memory_order_relaxed); }
    void setMaximumQuality(float quality) noexcept { maximumQuality_.store(quality, std::memory_order_relaxed); }
    // Whether the last update found a response other than flat.
    bool shouldProcess() const noexcept { return shouldProcess_.load(std::memory_order_relaxed); }

    std::vector<std::shared_ptr<ZEPSpectralEQAudioProcessorBand>> bands() const;
    // Makes this the band's processor and appends it; no update.
    void addBand(const std::shared_ptr<ZEPSpectralEQAudioProcessorBand> &band);
    // No update.
    void removeBand(const std::shared_ptr<ZEPSpectralEQAudioProcessorBand> &band);

    // The response asked for and the one the first channel's filter
    // really has, N/2 + 1 gains each (bins 0 to N/2); empty while not
    // initialised.
    std::vector<float> requestedScalars() const;
    std::vector<float> actualScalars() const;

    // Rebuilds the response from the enabled bands and hands it to every
    // engine. Does nothing before initialisation.
    void update();

    // One engine per channel for the resolution, the largest block and the
    // maximum quality, at `quality`; then an update. Fails (code 1) when
    // the input connection carries another channel count than the output,
    // or (code 2) when an engine cannot be made.
    [[nodiscard]] bool initializeForRender(ZEPErrorRef *error = nullptr) override;
    // Releases the engines and the response. Always true.
    [[nodiscard]] bool uninitialize(ZEPErrorRef *error = nullptr) override;
    // Initialises again: the filters' history is cleared.
    [[nodiscard]] bool reset(ZEPErrorRef *error = nullptr) override;
    void render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &bus, ZEPAudioStreamRenderInfo &info) override;
    // The engines' delay while the response is not flat, else 0.
    quint64 latency() const override;

    QVariantMap settings() const override;
    [[nodiscard]] bool setSettings(const QVariantMap &settings, ZEPErrorRef *error = nullptr) override;

private:
    std::atomic<bool> enabled_{true};
    std::atomic<bool> shouldProcess_{false};
    std::atomic<quint64> resolution_{14};
    std::atomic<float> quality_{1.0f};
    std::atomic<float> maximumQuality_{1.0f};
    std::atomic<quint64> latency_{0};

    // Guards what follows; never taken by the render thread.
    mutable std::mutex designLock_;
    std::vector<std::shared_ptr<ZEPSpectralEQAudioProcessorBand>> bands_;
    std::vector<float> requestedScalars_;
    std::vector<float> actualScalars_;
    double sampleRate_ = 0;
    // Made and released only while not rendering.
    std::vector<std::unique_ptr<qoq>> eqs_;
};
