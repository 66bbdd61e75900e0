#pragma once

#include "audio/ZEPLoudnessMeasurement.h"
#include "graph/ZEPAudioProcessor.h"

#include <QString>

#include <atomic>
#include <limits>

// The measurement types a client passes to setMeasurementType.
extern const QString ZEPLUMeterMeasurementTypeMomentary; // "momentary": the last 400 ms
extern const QString ZEPLUMeterMeasurementTypeShortTerm; // "shortTerm": the last 3 s
extern const QString ZEPLUMeterMeasurementTypeIntegrated; // "integrated": gated, since the last reset

/*
    Passes its audio through unchanged and measures its loudness with the
    framework's loudness measurement (ZEPLoudnessMeasurement): the
    standard's K weighting, channel weights (1 for L, R, C; 1.41 for Ls,
    Rs), a window of 400 ms or 3 s measured every 100 ms, and for
    integrated loudness the absolute (-70 LUFS) and relative (-10 LU) gates
    over every complete 400 ms block since the last reset, however long
    the programme. `level` is in LU relative to -23 LUFS.

    Channel roles come from the channel count at initialisation (L, R; C
    from three channels; Ls, Rs from five; later channels are ignored); a
    client may set other roles after initialisation. The window starts
    silent after initialisation, a reset or a type change, so the first
    momentary and short-term readings include that silence; a block counts
    towards integrated loudness only once it is complete. Silence reads -73
    (momentary and short term); integrated loudness stays at -96 until a
    block passes the gate. Another measurement type text measures nothing
    and leaves `level`.

    Threads: the type and roles may be set from any thread without a lock;
    the render thread takes a new type over at its next block (restarting
    the window there, so a window never changes under it). `level` is one
    atomic float, published at the end of every render. Render allocates
    nothing.
*/
class ZEPLUMeterAudioProcessor : public ZEPAudioProcessor
{
    ZEP_PROCESSOR_CLASS(ZEPLUMeterAudioProcessor)

public:
    static constexpr qint64 notFound = std::numeric_limits<qint64>::max();

    ZEPLUMeterAudioProcessor();
    ~ZEPLUMeterAudioProcessor() override;

    // The base's set-up, then the short-term type.
    [[nodiscard]] bool init(ZEPErrorRef *error = nullptr) override;

    const QString &measurementType() const noexcept { return measurementType_; }
    // An equal text does nothing; another one takes effect (with a cleared
    // window) at the next block. Main thread.
    void setMeasurementType(const QString &type);

    qint64 leftChannelIndex() const noexcept { return roles_[0].load(std::memory_order_relaxed); }
    qint64 rightChannelIndex() const noexcept { return roles_[1].load(std::memory_order_relaxed); }
    qint64 centerChannelIndex() const noexcept { return roles_[2].load(std::memory_order_relaxed); }
    qint64 leftSurroundChannelIndex() const noexcept { return roles_[3].load(std::memory_order_relaxed); }
    qint64 rightSurroundChannelIndex() const noexcept { return roles_[4].load(std::memory_order_relaxed); }
    void setLeftChannelIndex(qint64 index) noexcept { roles_[0].store(index, std::memory_order_relaxed); }
    void setRightChannelIndex(qint64 index) noexcept { roles_[1].store(index, std::memory_order_relaxed); }
    void setCenterChannelIndex(qint64 index) noexcept { roles_[2].store(index, std::memory_order_relaxed); }
    void setLeftSurroundChannelIndex(qint64 index) noexcept { roles_[3].store(index, std::memory_order_relaxed); }
    void setRightSurroundChannelIndex(qint64 index) noexcept { roles_[4].store(index, std::memory_order_relaxed); }

    // The latest measurement in LU (0 = -23 LUFS); -96 when none.
    float level() const noexcept { return level_.load(std::memory_order_relaxed); }
    void setLevel(float level) noexcept { level_.store(level, std::memory_order_relaxed); }

    // Conforms the input connection to the output, prepares the
    // measurement for the sample rate and assigns the roles. A connection
    // of no frames, or a rate too low for a 100 ms step, prepares nothing
    // (rendering then measures nothing). Always true.
    [[nodiscard]] bool initializeForRender(ZEPErrorRef *error = nullptr) override;
    // Releases the measurement; level -96. Always true.
    [[nodiscard]] bool uninitialize(ZEPErrorRef *error = nullptr) override;
    // Starts over: level -96, clear filters and window, no gated blocks.
    // Always true. Not while rendering.
    [[nodiscard]] bool reset(ZEPErrorRef *error = nullptr) override;

    void render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &bus, ZEPAudioStreamRenderInfo &info) override;

private:
    enum class Kind
    {
        Momentary,
        ShortTerm,
        Integrated,
        None
    };
    static constexpr int roleCount = 5;

    static Kind kindOfType(const QString &type) noexcept;
    // Takes over the type the client asked for, with an empty window.
    // Render thread, or while not rendering.
    void takeRequestedKind() noexcept;
    // What the measurement runs as; with no type it keeps its filters
    // running (momentary) and its value unread.
    ZEPLoudnessMeasurement::Kind measuredKind() const noexcept;

    QString measurementType_;
    std::atomic<Kind> requestedKind_{Kind::ShortTerm};
    Kind kind_ = Kind::ShortTerm;
    std::atomic<qint64> roles_[roleCount];

    ZEPLoudnessMeasurement measurement_;
    float actualLevel_ = -96.0f;
    std::atomic<float> level_{-96.0f};
};
