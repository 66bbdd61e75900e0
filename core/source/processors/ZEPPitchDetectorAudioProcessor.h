#pragma once

#include "graph/ZEPAudioProcessor.h"

#include <atomic>
#include <cstdint>
#include <mutex>

struct qo_sst;

/*
    Passes its audio through unchanged and tracks the pitch of the first
    channel with the semitone tracker (processors/qo_sst.h), on either
    road of the graph (pulled for render, pushed from an input head). It
    publishes the pitch in semitones, 69 being the reference frequency (a
    MIDI note number with the default 440 Hz), and a power: 10^(v / 20)
    of the tracker's v, log2 of the mean square (0 for an unclear step).

    Semitone smoothing (on by default) keeps the last ten detections:
    their most frequent rounded value (the first met in ring order on a
    tie) gives a mean, which replaces the semitone, or, when it rounds to
    the semitone already shown, moves it half way. Power smoothing lets an
    old value decay to 1 % in 0.3 s.

    Threads: the step and the reference may be changed from any thread
    but the render thread; the new tracker is made there and handed over
    under a lock held only for the exchange, which the render thread only
    tries: a block that meets it busy goes unanalysed. `semitone` and
    `power` are atomic floats written by the analysing thread. Analysis
    allocates nothing.
*/
class ZEPPitchDetectorAudioProcessor : public ZEPAudioProcessor
{
    ZEP_PROCESSOR_CLASS(ZEPPitchDetectorAudioProcessor)

public:
    static constexpr int smoothingLength = 10;

    ZEPPitchDetectorAudioProcessor();
    ~ZEPPitchDetectorAudioProcessor() override;

    // The base's set-up; reference 440 Hz, steps of 1024 frames, semitone
    // smoothing on, power smoothing off.
    [[nodiscard]] bool init(ZEPErrorRef *error = nullptr) override;

    quint64 analysisFrames() const noexcept { return analysisFrames_.load(std::memory_order_relaxed); }
    // Starts the tracker over with the new step.
    void setAnalysisFrames(quint64 frames);
    double referenceFrequency() const noexcept { return referenceFrequency_.load(std::memory_order_relaxed); }
    // Starts the tracker over with the new reference.
    void setReferenceFrequency(double hertz);
    bool isSemitoneSmoothingEnabled() const noexcept { return semitoneSmoothing_.load(std::memory_order_relaxed); }
    void setSemitoneSmoothingEnabled(bool enabled) noexcept
    {
        semitoneSmoothing_.store(enabled, std::memory_order_relaxed);
    }
    bool isPowerSmoothingEnabled() const noexcept { return powerSmoothing_.load(std::memory_order_relaxed); }
    void setPowerSmoothingEnabled(bool enabled) noexcept { powerSmoothing_.store(enabled, std::memory_order_relaxed); }

    float semitone() const noexcept { return semitone_.load(std::memory_order_relaxed); }
    float power() const noexcept { return power_.load(std::memory_order_relaxed); }

    // A detection, as the tracker hands it (0 for an unclear step).
    // Analysing thread.
    void didDetectSemitone(float semitone) noexcept;
    void didDetectPower(float power) noexcept;

    // Conform the other side's connection and make the tracker at that
    // connection's rate (none at a rate of 0, or when it cannot be made:
    // the audio then passes unanalysed). Always true.
    [[nodiscard]] bool initializeForRender(ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool initializeForInput(ZEPErrorRef *error = nullptr) override;
    // Releases the tracker. Always true.
    [[nodiscard]] bool uninitialize(ZEPErrorRef *error = nullptr) override;
    // Starts the tracker over at the rate it was made for.
    [[nodiscard]] bool reset(ZEPErrorRef *error = nullptr) override;
    void render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &bus, ZEPAudioStreamRenderInfo &info) override;
    void input(ZEPAudioBufferList &buffer, ZEPAudioInputBus &bus, ZEPAudioStreamRenderInfo &info) override;

private:
    static int trackerCallback(void *user, int64_t timeStamp, uint32_t noteNumber, float semitone, float power);
    // Makes a tracker for the current step, reference and rate and swaps it
    // in; the old one is released outside the lock.
    void replaceTracker();
    void analyse(const ZEPAudioBufferList &buffer) noexcept;

    std::atomic<double> referenceFrequency_{440.0};
    std::atomic<quint64> analysisFrames_{1024};
    std::atomic<bool> semitoneSmoothing_{true};
    std::atomic<bool> powerSmoothing_{false};
    std::atomic<float> semitone_{0.0f};
    std::atomic<float> power_{0.0f};
    // The rate the tracker is made for; 0 while not initialised.
    std::atomic<double> sampleRate_{0.0};

    // Guards the tracker and the detections below; held by the
    // configuring side only to exchange the tracker.
    std::mutex trackerLock_;
    qo_sst *tracker_ = nullptr;
    float previousDetectedSemitones_[smoothingLength] = {};
    int cursor_ = 0;
    // Serialises the configuring side's replacements.
    std::mutex replaceLock_;
};
