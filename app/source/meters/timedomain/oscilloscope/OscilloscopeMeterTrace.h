#pragma once

#include "meters/layers/base/TraceAppearance.h"
#include "meters/measure/BundleSignalTrace.h"
#include "meters/measure/DisplayChannels.h"

#include <QColor>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>

class OscilloscopeMeter;
class ZEPAudioRingBufferList;

/*
    One trace of the oscilloscope: its bundle's signal (combined, gained,
    filtered) kept in a ring of the newest 8192 frames, from which every
    block picks the window of the meter's width (at most 2048 frames) that
    the view draws: the newest frames with the trigger off; with it on,
    the frames after the latest threshold crossing that has a whole window
    behind it (OscilloscopeTriggerSearch), or, when another trace of the
    meter is the sync master and has searched this block, the frames at
    the master's cursor. A sync master that searched sets the meter's
    cursor to its window's first frame, also when it found no crossing.

    Frames are counted from initialisation or the last clear; until 8192
    have been stored the ring's older part reads zeros. A width of 0 shows
    nothing and searches nothing.

    Stored keys (besides the signal's): "triggerSyncMaster" (else an older
    "isSyncMaster"), "lineWidth" (else an older "Thick": 2 or 1),
    "color" ({"red", "green", "blue", "alpha"}). All are observable.
*/
class OscilloscopeMeterTrace : public BundleSignalTrace, public MeterTraceColorProvider
{
    METER_TRACE_CLASS(OscilloscopeMeterTrace)

public:
    struct Key : BundleSignalTrace::Key
    {
        static inline const QString triggerSyncMaster = QStringLiteral("triggerSyncMaster");
        static inline const QString lineWidth = QStringLiteral("lineWidth");
        static inline const QString &color = MeterTraceColorProvider::Key::color;

        static inline const QString legacyTriggerSyncMaster = QStringLiteral("isSyncMaster");
        static inline const QString legacyThick = QStringLiteral("Thick");
    };

    static constexpr quint64 ringLength = 8192;
    static constexpr quint64 displayCapacity = 2048;
    static constexpr double maximumLineWidth = 10;

    OscilloscopeMeterTrace();
    ~OscilloscopeMeterTrace() override;

    bool isTriggerSyncMaster() const noexcept { return triggerSyncMaster_.load(std::memory_order_relaxed); }
    void setTriggerSyncMaster(bool master);
    // Points, kept within 0 ... maximumLineWidth; NaN is ignored.
    double lineWidth() const noexcept { return lineWidth_; }
    void setLineWidth(double width);
    QColor color() const override { return color_; }
    void setColor(const QColor &color);

    // The window the view draws (one channel).
    const DisplayChannels &display() const noexcept { return display_; }
    // The window's samples: a list of one list of numbers.
    QVariant value() const override { return display_.variantChannels(); }
    // Frames stored since initialisation or the last clear.
    qint64 ringBufferCursor() const noexcept { return ringBufferCursor_; }

    // The signal's buffers, then the ring, the search copy and the window.
    [[nodiscard]] bool initializeForSampleRate(double sampleRate, quint64 maxFrames,
                                               ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool uninitialize(ZEPErrorRef *error = nullptr) override;
    // Zeroes the window and the ring and restarts the count. The caller
    // holds the traces lock (see MeterTrace).
    void clear() override;

    QVariantMap properties() const override;
    void setProperties(const QVariantMap &properties) override;

protected:
    void takeSignal(ZEPAudioBufferList &signal, double interval) noexcept override;

private:
    // Copies `width` ring frames from the absolute frame on into the window.
    void showFrames(qint64 firstFrame, quint64 width) noexcept;

    std::atomic<bool> triggerSyncMaster_{false};
    double lineWidth_ = 1.0;
    QColor color_;
    DisplayChannels display_{1, displayCapacity};

    // Render thread, or the main thread under the traces lock.
    std::shared_ptr<ZEPAudioRingBufferList> ring_;
    std::shared_ptr<ZEPAudioBufferList> search_;
    std::shared_ptr<ZEPAudioBufferList> window_;
    qint64 ringBufferCursor_ = 0;
};
