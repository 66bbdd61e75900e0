#pragma once

#include "meters/layers/base/TraceAppearance.h"
#include "meters/measure/DisplayChannels.h"
#include "meters/measure/TwoSignalTrace.h"
#include "meters/timedomain/lissajous/LissajousFigure.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <array>
#include <atomic>
#include <memory>

/*
    One figure of the goniometer: the two-signal input (TwoSignalTrace)
    in blocks of 512 frames, each block turned into the pair of display
    channels the layer draws: for "xy" and "vector" the X and Y blocks
    themselves, for the stereographs each frame's angle and radius
    (LissajousFigure). The display shows the newest span of frames, one
    period of the lowest tone shown (20 Hz) and a frame more, so that a
    steady tone from 20 Hz up draws its whole closed figure whatever its
    phase; one block is shorter than one period below 94 Hz at 48 kHz.
    The span is kept in a ring made for the rate, in which each block is
    written where the drawing does not read.

    Stored keys (besides the two-signal input's): "style" ("lines",
    "dots"; else an older "Type" 0 or 1), "mode" and "color"
    ({"red", "green", "blue", "alpha"}). All are observable; the mode is
    read on the render thread at the next block.
*/
class LissajousMeterTrace : public TwoSignalTrace, public MeterTraceColorProvider
{
    METER_TRACE_CLASS(LissajousMeterTrace)

public:
    struct Key : TwoSignalTrace::Key
    {
        static inline const QString mode = QStringLiteral("mode");
        static inline const QString style = QStringLiteral("style");
        static inline const QString &color = MeterTraceColorProvider::Key::color;

        static inline const QString legacyType = QStringLiteral("Type");
    };

    // The menus' names, in the order of the menus and of older documents'
    // numbers.
    struct Names : FilteredMeterTrace::Names
    {
        static inline const QStringList modes{QStringLiteral("xy"), QStringLiteral("vector"),
                                              QStringLiteral("stereograph"), QStringLiteral("invertedStereograph")};
        static inline const QStringList styles{QStringLiteral("lines"), QStringLiteral("dots")};
    };

    static constexpr quint64 blockFrames = 512;
    // The lowest tone whose whole period the display shows, in Hz.
    static constexpr double lowestFrequency = 20;
    // The frames shown at a rate: one period of the lowest tone and one
    // frame more (at least a block; 2,401 at 48 kHz).
    static quint64 spanForSampleRate(double sampleRate) noexcept;

    LissajousMeterTrace();
    ~LissajousMeterTrace() override;

    const QString &mode() const noexcept { return mode_; }
    // An unknown mode draws nothing.
    void setMode(const QString &mode);
    LissajousFigure::Mode parsedMode() const noexcept { return parsedMode_.load(std::memory_order_relaxed); }
    const QString &style() const noexcept { return style_; }
    void setStyle(const QString &style);
    QColor color() const override { return color_; }
    void setColor(const QColor &color);

    // The figure of the newest span: two channels of up to a span of
    // frames (fewer since the last clear or new rate), oldest first. Main
    // thread: a new rate makes it anew.
    const DisplayChannels &display() const noexcept { return *display_; }
    // The frames the display shows once the span is filled.
    quint64 spanFrames() const noexcept { return span_; }
    // The figure's samples: two lists of numbers.
    QVariant value() const override { return display_->variantChannels(); }

    // The input's initialisation, and a display of the rate's span.
    [[nodiscard]] bool initializeForSampleRate(double sampleRate, quint64 maxFrames,
                                               ZEPErrorRef *error = nullptr) override;
    // Empties the figure too. The caller holds the traces lock (see MeterTrace).
    void clear() override;

    QVariantMap properties() const override;
    void setProperties(const QVariantMap &properties) override;

protected:
    void takeBlocks(ZEPAudioBufferList &x, ZEPAudioBufferList &y) noexcept override;

private:
    QString mode_;
    std::atomic<LissajousFigure::Mode> parsedMode_{LissajousFigure::Mode::None};
    QString style_;
    QColor color_;
    // The span shown and its ring, one block longer (swapped under the
    // traces lock).
    quint64 span_;
    std::unique_ptr<DisplayChannels> display_;
    // The mode the span's frames were taken in (render thread).
    LissajousFigure::Mode spanMode_ = LissajousFigure::Mode::None;
    // The stereograph's angles and radii of one block (render thread).
    std::array<float, blockFrames> angles_{};
    std::array<float, blockFrames> radii_{};
};
