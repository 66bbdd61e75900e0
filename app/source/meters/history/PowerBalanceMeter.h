#pragma once

#include "meters/history/HistoryMeter.h"

#include <atomic>

/*
    The power balance meter: for each trace (PowerBalanceMeterTrace) the
    balance of power between two signals X and Y over the last seconds,
    as bars up (X stronger) or down (Y stronger) from a centre line. An
    entry stands for 512 / 2^speed frames above speed 0, 512 x 4^-speed at
    and below it; speeds run from -1 (2048 frames) to 9 (1 frame). The
    traces stand in lanes of their own, the first at the top, or all over
    the full height (`displaySeparate`); the bars are magnified 32^zoom
    times.

    Stored keys beyond the history meter's: "displaySeparate", "zoom"
    (kept within 0 to 1; a value that is no number is refused); an older
    document's "Combine Mode" (0 separate lanes, else together). Main
    thread; the view reads the zoom once per frame.
*/
class PowerBalanceMeter : public HistoryMeter
{
    METER_CLASS(PowerBalanceMeter)

public:
    struct Key : HistoryMeter::Key
    {
        static inline const QString displaySeparate = QStringLiteral("displaySeparate");
        static inline const QString zoom = QStringLiteral("zoom");

        static inline const QString legacyCombineMode = QStringLiteral("Combine Mode");
    };

    static constexpr double minimumZoom = 0;
    static constexpr double maximumZoom = 1;

    PowerBalanceMeter() = default;

    // The history meter's, then separate lanes.
    [[nodiscard]] bool init(ZEPErrorRef *error = nullptr) override;

    bool isDisplaySeparate() const noexcept { return displaySeparate_; }
    void setDisplaySeparate(bool separate);
    double zoom() const noexcept { return zoom_.load(std::memory_order_relaxed); }
    void setZoom(double zoom);
    // The vertical magnification: 32^zoom, in single precision.
    float magnification() const noexcept;

    QVariantMap properties() const override;
    [[nodiscard]] bool setProperties(const QVariantMap &properties, ZEPErrorRef *error = nullptr) override;

private:
    bool displaySeparate_ = false;
    std::atomic<double> zoom_{0.0};
};
