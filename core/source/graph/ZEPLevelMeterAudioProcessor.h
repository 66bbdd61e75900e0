#pragma once

#include "audio/ZEPLevelMeasurement.h"
#include "graph/ZEPAudioProcessor.h"

#include <atomic>
#include <memory>
#include <vector>

/*
    Passes its audio through unchanged and keeps, per channel, a smoothed
    level (linear amplitude) and the time of the last clip, for a display
    to read. Works on both sides of the graph.

    Measurement ("measurement" parameter): "peak" (also the empty text),
    "rms", or "aes17" (the RMS times the square root of 2, so a full-scale
    sine reads 1.0); any other text measures 0, each as ZEPLevelMeasurement
    reads it. Ballistics ("ballistics"): while the level rises, the
    remaining difference to the measured value shrinks to riseAmount of
    itself every riseTime seconds, and likewise while it falls; a time of 0
    follows at once (ZEPBallisticStep, the step the application's
    ballistics take too). Peaks rise sample by sample (ZEPPeakRise, the
    rule the application's level traces read peaks with), so a short burst
    reads the same at every block size; RMS levels, and every fall, take
    the block as a whole. Named ballistics: "vu" (also the
    empty text), "digital", "ppmType1", "ppmType2", "nordic", "bbcebu",
    "peakHoldShort", "peakHoldLong", "peakHoldInfinite", "none"; another
    name is stored but keeps the previous constants. A sample above 1.0 in
    magnitude is a clip; "clipHoldLength" seconds says how long it stays
    indicated (negative: until reset).

    Threads: parameters on the main thread, taking effect with the next
    block. Render and input run on the render thread and allocate nothing.
    The level and clip queries may run on any thread without a lock; a
    reading may mix two blocks. The per-channel arrays a query reads are
    never freed while the processor lives: uninitialisation only hides them,
    and initialisation reuses them or, when more channels are needed, makes
    larger ones and keeps the old ones until destruction.
*/
class ZEPLevelMeterAudioProcessor : public ZEPAudioProcessor
{
    ZEP_PROCESSOR_CLASS(ZEPLevelMeterAudioProcessor)

public:
    ZEPLevelMeterAudioProcessor();
    ~ZEPLevelMeterAudioProcessor() override;

    // The base's set-up; then "vu", "peak" and a clip hold of 3 seconds.
    [[nodiscard]] bool init(ZEPErrorRef *error = nullptr) override;

    // Conform the far connection to the near one, take its channel count
    // and start with zero levels and no clips. Always true.
    [[nodiscard]] bool initializeForRender(ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool initializeForInput(ZEPErrorRef *error = nullptr) override;
    // No channels until the next initialisation. Always true.
    [[nodiscard]] bool uninitialize(ZEPErrorRef *error = nullptr) override;
    // Zero levels and no clips. Always true.
    [[nodiscard]] bool reset(ZEPErrorRef *error = nullptr) override;

    // Render: pull the input, then measure. Input: measure, then push on.
    void render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &bus, ZEPAudioStreamRenderInfo &info) override;
    void input(ZEPAudioBufferList &buffer, ZEPAudioInputBus &bus, ZEPAudioStreamRenderInfo &info) override;
    // Updates every channel's level and clip time from the buffer. Render
    // thread.
    void calculateLevelsForBuffer(const ZEPAudioBufferList &buffer) noexcept;

    // Channels measured; 0 when not initialised.
    quint64 numberOfChannels() const noexcept { return numberOfChannels_.load(std::memory_order_acquire); }
    // The highest level of all channels (0 without channels); the smallest
    // normal float when not initialised.
    float level() const noexcept;
    // The channel's level; the smallest normal float when not initialised
    // or out of range.
    float levelOfChannel(quint64 channel) const noexcept;
    // Whether any channel, or the given one, is clipped now (see
    // clipHoldLength); false when not initialised or out of range.
    bool isClipped() const noexcept;
    bool isClippedForChannel(quint64 channel) const noexcept;

    // "ballistics" and "measurement" (texts) and "clipHoldLength" (a number);
    // other keys give null and set nothing.
    QVariant valueForParameterKey(const QString &key) const override;
    void setValueForParameterKey(const QVariant &value, const QString &key) override;

    const QString &ballistic() const noexcept { return ballistic_; }
    const QString &measurement() const noexcept { return measurement_; }
    double clipHoldLength() const noexcept { return clipHoldLength_.load(std::memory_order_relaxed); }
    float riseAmount() const noexcept { return riseAmount_.load(std::memory_order_relaxed); }
    float riseTime() const noexcept { return riseTime_.load(std::memory_order_relaxed); }
    float fallAmount() const noexcept { return fallAmount_.load(std::memory_order_relaxed); }
    float fallTime() const noexcept { return fallTime_.load(std::memory_order_relaxed); }

protected:
    // Seconds since 2001-01-01 00:00 UTC, the clock of clip times. Render
    // thread and query threads.
    virtual double currentTime() const noexcept;

private:
    struct Channels;

    bool initializeChannels(quint64 count);
    float peakLevel(float old, float peak, const float *samples, quint64 frames, float seconds) const noexcept;
    float wholeBlockLevel(float old, float value, float seconds) const noexcept;
    void applyBallistics(const QString &name) noexcept;
    // The channel's arrays, or null when not initialised or out of range.
    const Channels *channelsFor(quint64 channel) const noexcept;

    std::atomic<quint64> numberOfChannels_{0};
    std::atomic<Channels *> channels_{nullptr};
    // Every array ever made, freed only with the processor.
    std::vector<std::unique_ptr<Channels>> madeChannels_;

    QString ballistic_;
    QString measurement_;
    std::atomic<ZEPLevelMeasurement> measurementKind_{ZEPLevelMeasurement::Peak};
    std::atomic<double> clipHoldLength_{3.0};
    std::atomic<float> riseAmount_{0.01f};
    std::atomic<float> riseTime_{0.3f};
    std::atomic<float> fallAmount_{0.01f};
    std::atomic<float> fallTime_{0.3f};
};
