#pragma once

#include "meters/layers/TraceAppearance.h"
#include "meters/model/Meter.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>

/*
    The scrolling waveform: every trace's envelope, one entry (an upper
    and a lower value) per block of frames and one entry per point, the
    newest at the right edge, drawn around a centre line or rectified from
    the bottom edge, linear or over 60 dB, each trace in a lane of its own
    or all overlaid, magnified 32^zoom.

    Stored keys beyond the base: "showGrid", "rulerSize", "labelSize",
    "rectified", "logarithmic", "displaySeparate", "speed", "zoom"; older
    documents' "showRulers"/"showLabels" with "textSize", "Rectified",
    "Scale Type", "Combine Mode" (0 separate lanes, else one) and "Speed".
    `width` (the drawn columns) is set by the view and not stored. The
    speed is kept within the scrolling histories' range (HistoryEntries),
    so a block holds 1 to 2048 frames. All observable. Main thread; the
    traces read the speed and width on the render thread.
*/
class WaveformMeter : public Meter, public MeterLabelSizeProvider
{
    METER_CLASS(WaveformMeter)

public:
    struct Key : Meter::Key
    {
        static inline const QString showGrid = QStringLiteral("showGrid");
        static inline const QString rulerSize = QStringLiteral("rulerSize");
        static inline const QString &labelSize = MeterLabelSizeProvider::Key::labelSize;
        static inline const QString rectified = QStringLiteral("rectified");
        static inline const QString logarithmic = QStringLiteral("logarithmic");
        static inline const QString displaySeparate = QStringLiteral("displaySeparate");
        static inline const QString speed = QStringLiteral("speed");
        static inline const QString zoom = QStringLiteral("zoom");
        static inline const QString width = QStringLiteral("width");

        static inline const QString legacyRectified = QStringLiteral("Rectified");
        static inline const QString legacyScaleType = QStringLiteral("Scale Type");
        static inline const QString legacyCombineMode = QStringLiteral("Combine Mode");
        static inline const QString legacySpeed = QStringLiteral("Speed");
    };

    struct Names
    {
        static inline const QStringList sizes{QStringLiteral("none"), QStringLiteral("small"), QStringLiteral("medium"),
                                              QStringLiteral("large")};
    };

    // The magnifications the view offers: 32^zoom.
    static constexpr double minimumZoom = 0;
    static constexpr double maximumZoom = 2;
    // The range of a logarithmic lane, in dB.
    static constexpr float logarithmicRange = 60;

    WaveformMeter() = default;
    ~WaveformMeter() override;

    // The base construction, then the grid, separate lanes, no rulers or labels.
    [[nodiscard]] bool init(ZEPErrorRef *error = nullptr) override;

    bool showGrid() const noexcept { return showGrid_; }
    void setShowGrid(bool show);
    const QString &rulerSize() const noexcept { return rulerSize_; }
    void setRulerSize(const QString &size);
    QString labelSize() const override { return labelSize_; }
    void setLabelSize(const QString &size);
    bool isRectified() const noexcept { return rectified_.load(std::memory_order_relaxed); }
    void setRectified(bool rectified);
    bool isLogarithmic() const noexcept { return logarithmic_.load(std::memory_order_relaxed); }
    void setLogarithmic(bool logarithmic);
    bool isDisplaySeparate() const noexcept { return displaySeparate_; }
    void setDisplaySeparate(bool separate);
    // Kept within HistoryEntries' speeds; NaN counts as 0.
    double speed() const noexcept { return speed_.load(std::memory_order_relaxed); }
    void setSpeed(double speed);
    // Kept within minimumZoom ... maximumZoom; NaN is ignored.
    double zoom() const noexcept { return zoom_.load(std::memory_order_relaxed); }
    void setZoom(double zoom);
    double width() const noexcept { return width_.load(std::memory_order_relaxed); }
    void setWidth(double width);

    // Frames per entry at the meter's speed.
    quint64 framesPerEntry() const noexcept;

    QVariantMap properties() const override;
    // The base first (false with its error), then the keys above; true.
    [[nodiscard]] bool setProperties(const QVariantMap &properties, ZEPErrorRef *error = nullptr) override;

private:
    bool showGrid_ = true;
    QString rulerSize_;
    QString labelSize_;
    std::atomic<bool> rectified_{false};
    std::atomic<bool> logarithmic_{false};
    bool displaySeparate_ = true;
    std::atomic<double> speed_{0.0};
    std::atomic<double> zoom_{0.0};
    std::atomic<double> width_{0.0};
};
