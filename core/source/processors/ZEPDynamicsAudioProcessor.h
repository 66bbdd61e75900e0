#pragma once

#include "audio/CoefficientExchange.h"
#include "graph/ZEPAudioProcessor.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <vector>

struct kd_dsp_gdp;
class ZEPAudioBufferList;

// Declared for clients that report about the processor; it reports none.
ZEP_DECLARE_ERROR(ZEPDynamicsAudioProcessorError)

/*
    A compressor and expander around the gain-dynamics module
    (processors/kd_dsp_gdp.h): the thresholds and slopes become a 97-point
    power transfer table from -96 to 0 dB (continued along its end
    segments beyond), the power is low-passed at 100 Hz and the gain
    applied 256 frames late (the latency, while the curve is not the
    identity). Input and output scalars apply around the module.

    Attack and release times are the times the gain takes to 63 % of a
    step; the module's two equal poles are set so. A slope that is not a
    positive number leaves its side of the curve straight.

    The module works in frames of up to the connection's largest block
    and finishes the one a block ends in at once, so every block, of any
    length, comes out whole and 256 frames late: the output does not
    depend on how the stream is cut into blocks.

    Threads: properties may be set from any thread; they reach the module
    only through `update` (or the next initialisation), which may run on
    any thread but the render thread: it publishes the table and times,
    and the render thread takes them over at its next block. Render
    allocates nothing.
*/
class ZEPDynamicsAudioProcessor : public ZEPAudioProcessor
{
    ZEP_PROCESSOR_CLASS(ZEPDynamicsAudioProcessor)

public:
    struct Key
    {
        static inline const QString enabled = QStringLiteral("enabled");
        static inline const QString inputScalar = QStringLiteral("inputScalar");
        static inline const QString outputScalar = QStringLiteral("outputScalar");
        static inline const QString compressionEnabled = QStringLiteral("compressionEnabled");
        static inline const QString expansionEnabled = QStringLiteral("expansionEnabled");
        static inline const QString compressionThreshold = QStringLiteral("compressionThreshold");
        static inline const QString expansionThreshold = QStringLiteral("expansionThreshold");
        static inline const QString compressionSlope = QStringLiteral("compressionSlope");
        static inline const QString expansionSlope = QStringLiteral("expansionSlope");
        static inline const QString attackTime = QStringLiteral("attackTime");
        static inline const QString releaseTime = QStringLiteral("releaseTime");
    };

    // Table points (-96 ... 0 dB), the module's filter length, its delay.
    static constexpr int tablePoints = 97;
    static constexpr int filterLength = 512;
    static constexpr quint64 moduleLatency = filterLength / 2;

    ZEPDynamicsAudioProcessor();
    ~ZEPDynamicsAudioProcessor() override;

    // The base's set-up and the defaults: enabled, both dynamics off,
    // thresholds -12 and -36 dB, slopes 1, attack 0.01 s, release 0.1 s.
    [[nodiscard]] bool init(ZEPErrorRef *error = nullptr) override;

    bool isEnabled() const noexcept { return enabled_.load(std::memory_order_relaxed); }
    void setEnabled(bool enabled) noexcept { enabled_.store(enabled, std::memory_order_relaxed); }
    float inputScalar() const noexcept { return inputScalar_.load(std::memory_order_relaxed); }
    void setInputScalar(float scalar) noexcept { inputScalar_.store(scalar, std::memory_order_relaxed); }
    float outputScalar() const noexcept { return outputScalar_.load(std::memory_order_relaxed); }
    void setOutputScalar(float scalar) noexcept { outputScalar_.store(scalar, std::memory_order_relaxed); }
    bool isCompressionEnabled() const noexcept { return compressionEnabled_.load(std::memory_order_relaxed); }
    void setCompressionEnabled(bool enabled) noexcept { compressionEnabled_.store(enabled, std::memory_order_relaxed); }
    bool isExpansionEnabled() const noexcept { return expansionEnabled_.load(std::memory_order_relaxed); }
    void setExpansionEnabled(bool enabled) noexcept { expansionEnabled_.store(enabled, std::memory_order_relaxed); }
    float compressionThreshold() const noexcept { return compressionThreshold_.load(std::memory_order_relaxed); }
    void setCompressionThreshold(float dB) noexcept { compressionThreshold_.store(dB, std::memory_order_relaxed); }
    float expansionThreshold() const noexcept { return expansionThreshold_.load(std::memory_order_relaxed); }
    void setExpansionThreshold(float dB) noexcept { expansionThreshold_.store(dB, std::memory_order_relaxed); }
    float compressionSlope() const noexcept { return compressionSlope_.load(std::memory_order_relaxed); }
    void setCompressionSlope(float slope) noexcept { compressionSlope_.store(slope, std::memory_order_relaxed); }
    float expansionSlope() const noexcept { return expansionSlope_.load(std::memory_order_relaxed); }
    void setExpansionSlope(float slope) noexcept { expansionSlope_.store(slope, std::memory_order_relaxed); }
    double attackTime() const noexcept { return attackTime_.load(std::memory_order_relaxed); }
    void setAttackTime(double seconds) noexcept { attackTime_.store(seconds, std::memory_order_relaxed); }
    double releaseTime() const noexcept { return releaseTime_.load(std::memory_order_relaxed); }
    void setReleaseTime(double seconds) noexcept { releaseTime_.store(seconds, std::memory_order_relaxed); }

    // The transfer table the properties give (log2 of power for input
    // powers -96 ... 0 dB), and whether it differs from the identity.
    struct Curve
    {
        float table[tablePoints];
        bool shaping;
    };
    Curve curve() const noexcept;

    // Hands the curve and the times to the module (see Threads). Does
    // nothing before initialisation.
    void update();
    // Whether the last update found a curve that is not the identity.
    bool shouldProcess() const noexcept { return shouldProcess_.load(std::memory_order_relaxed); }
    // 1 while the curve is the identity, else the module's latest gain
    // (published by the render thread after each block; 0 without a
    // module). Any thread.
    float currentScalar() const noexcept;

    // Makes the module for the connection's channels, largest block and
    // rate, then updates. False (no error object; the module's line on
    // standard error says why) when the module cannot be made.
    [[nodiscard]] bool initializeForRender(ZEPErrorRef *error = nullptr) override;
    // Destroys the module. Always true.
    [[nodiscard]] bool uninitialize(ZEPErrorRef *error = nullptr) override;
    void render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &bus, ZEPAudioStreamRenderInfo &info) override;
    // 256 frames while the curve shapes, else 0.
    quint64 latency() const override { return shouldProcess() ? moduleLatency : 0; }

    QVariantMap settings() const override;
    [[nodiscard]] bool setSettings(const QVariantMap &settings, ZEPErrorRef *error = nullptr) override;

private:
    // The table, the attack and release pole times, and whether to shape.
    using Published = CoefficientExchange<tablePoints + 3>;

    void takeOverPublished() noexcept;
    void didProcess(float **frames, int channels, int frames_nsamp) noexcept;
    static int processCallback(void *user, float **frames, int channels, int frame_nsamp, int64_t time_stamp);

    kd_dsp_gdp *processor_ = nullptr;
    std::atomic<bool> enabled_{true};
    std::atomic<bool> shouldProcess_{false};
    std::atomic<float> inputScalar_{1.0f};
    std::atomic<float> outputScalar_{1.0f};
    std::atomic<bool> compressionEnabled_{false};
    std::atomic<bool> expansionEnabled_{false};
    std::atomic<float> compressionThreshold_{-12.0f};
    std::atomic<float> expansionThreshold_{-36.0f};
    std::atomic<float> compressionSlope_{1.0f};
    std::atomic<float> expansionSlope_{1.0f};
    std::atomic<double> attackTime_{0.01};
    std::atomic<double> releaseTime_{0.1};
    ZEPAudioBufferList *processingBuffer_ = nullptr;
    // Frames of the block the module has handed back so far.
    quint64 processedFrames_ = 0;
    // The block's channels as the module takes them, made at initialisation.
    std::vector<float *> channelPointers_;

    // Render thread: the set it runs with and the module's time constants.
    Published published_;
    Published::Values active_{};
    bool renderShaping_ = false;
    std::atomic<float> moduleGain_{0.0f};
};
