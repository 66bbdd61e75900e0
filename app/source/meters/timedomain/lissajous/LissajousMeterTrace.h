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

/*
    One figure of the goniometer: the two-signal input (TwoSignalTrace)
    in blocks of 512 frames, each block turned into the pair of display
    channels the layer draws: for "xy" and "vector" the X and Y blocks
    themselves, for the stereographs each frame's angle and radius
    (LissajousFigure). Each block overwrites the display; the last block
    of a render stays.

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

    // The figure of the newest block: two channels of 512 frames.
    const DisplayChannels &display() const noexcept { return display_; }
    // The figure's samples: two lists of numbers.
    QVariant value() const override { return display_.variantChannels(); }

    // Zeroes the figure too. The caller holds the traces lock (see MeterTrace).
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
    DisplayChannels display_{2, blockFrames};
    // The stereograph's angles and radii of one block (render thread).
    std::array<float, blockFrames> angles_{};
    std::array<float, blockFrames> radii_{};
};
