#pragma once

#include "meters/measure/ScrollingHistoryMeter.h"

#include <QString>
#include <QVariantMap>

#include <atomic>

/*
    The scrolling waveform: every trace's envelope, one entry (an upper
    and a lower value) per block of frames and one entry per point, the
    newest at the right edge, drawn around a centre line or rectified from
    the bottom edge, linear or over 60 dB, each trace in a lane of its own
    or all overlaid, magnified 32^zoom.

    Stored keys beyond the scrolling meter's: "rectified", "logarithmic",
    "displaySeparate", "zoom"; older documents' "Rectified", "Scale Type"
    and "Combine Mode" (0 separate lanes, else one; applied after
    "displaySeparate"). The scrolling meter's `width` is the drawn
    columns. All observable. Main thread; the traces read the width on
    the render thread, the layers the scale every frame.
*/
class WaveformMeter : public ScrollingHistoryMeter
{
    METER_CLASS(WaveformMeter)

public:
    struct Key : ScrollingHistoryMeter::Key
    {
        static inline const QString rectified = QStringLiteral("rectified");
        static inline const QString logarithmic = QStringLiteral("logarithmic");
        static inline const QString displaySeparate = QStringLiteral("displaySeparate");
        static inline const QString zoom = QStringLiteral("zoom");

        static inline const QString legacyRectified = QStringLiteral("Rectified");
        static inline const QString legacyScaleType = QStringLiteral("Scale Type");
        static inline const QString legacyCombineMode = QStringLiteral("Combine Mode");
    };

    // The magnifications the view offers: 32^zoom.
    static constexpr double minimumZoom = 0;
    static constexpr double maximumZoom = 2;
    // The range of a logarithmic lane, in dB.
    static constexpr float logarithmicRange = 60;

    WaveformMeter() = default;
    ~WaveformMeter() override;

    // The scrolling meter's construction, then separate lanes.
    [[nodiscard]] bool init(ZEPErrorRef *error = nullptr) override;

    bool isRectified() const noexcept { return rectified_.load(std::memory_order_relaxed); }
    void setRectified(bool rectified);
    bool isLogarithmic() const noexcept { return logarithmic_.load(std::memory_order_relaxed); }
    void setLogarithmic(bool logarithmic);
    bool isDisplaySeparate() const noexcept { return displaySeparate_; }
    void setDisplaySeparate(bool separate);
    // Kept within minimumZoom ... maximumZoom; NaN is ignored.
    double zoom() const noexcept { return zoom_.load(std::memory_order_relaxed); }
    void setZoom(double zoom);

    QVariantMap properties() const override;

protected:
    void takeProperties(const QVariantMap &properties) override;

private:
    std::atomic<bool> rectified_{false};
    std::atomic<bool> logarithmic_{false};
    bool displaySeparate_ = true;
    std::atomic<double> zoom_{0.0};
};
