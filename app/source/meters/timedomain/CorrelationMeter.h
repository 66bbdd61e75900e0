#pragma once

#include "meters/layers/TraceAppearance.h"
#include "meters/model/Meter.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>

/*
    The phase-correlation history: every trace's smoothed correlation of
    two signals, one value per block of frames and one value per point,
    scrolling from left to right (the newest at the right) or, turned a
    quarter, from top to bottom.

    Stored keys beyond the base: "showGrid", "rulerSize", "labelSize",
    "isVertical", "speed"; older documents' "showRulers"/"showLabels" with
    "textSize", "Orientation" (true for horizontal; applied after
    "isVertical") and "Speed". `historyLength` (the values the display
    shows) is set by the view and not stored. The speed is kept within the
    scrolling histories' range (HistoryEntries), so a block holds 1 to
    2048 frames. All observable. Main thread; the traces read the history
    length on the render thread.
*/
class CorrelationMeter : public Meter, public MeterLabelSizeProvider
{
    METER_CLASS(CorrelationMeter)

public:
    struct Key : Meter::Key
    {
        static inline const QString showGrid = QStringLiteral("showGrid");
        static inline const QString rulerSize = QStringLiteral("rulerSize");
        static inline const QString &labelSize = MeterLabelSizeProvider::Key::labelSize;
        static inline const QString vertical = QStringLiteral("isVertical");
        static inline const QString speed = QStringLiteral("speed");
        static inline const QString historyLength = QStringLiteral("historyLength");

        static inline const QString legacyOrientation = QStringLiteral("Orientation");
        static inline const QString legacySpeed = QStringLiteral("Speed");
    };

    struct Names
    {
        static inline const QStringList sizes{QStringLiteral("none"), QStringLiteral("small"), QStringLiteral("medium"),
                                              QStringLiteral("large")};
    };

    CorrelationMeter() = default;
    ~CorrelationMeter() override;

    // The base construction, then the grid, no rulers or labels.
    [[nodiscard]] bool init(ZEPErrorRef *error = nullptr) override;

    bool showGrid() const noexcept { return showGrid_; }
    void setShowGrid(bool show);
    const QString &rulerSize() const noexcept { return rulerSize_; }
    void setRulerSize(const QString &size);
    QString labelSize() const override { return labelSize_; }
    void setLabelSize(const QString &size);
    bool isVertical() const noexcept { return vertical_; }
    void setVertical(bool vertical);
    // Kept within HistoryEntries' speeds; NaN counts as 0.
    double speed() const noexcept { return speed_.load(std::memory_order_relaxed); }
    void setSpeed(double speed);
    double historyLength() const noexcept { return historyLength_.load(std::memory_order_relaxed); }
    void setHistoryLength(double length);

    // Frames per value at the meter's speed.
    quint64 framesPerEntry() const noexcept;

    QVariantMap properties() const override;
    // The base first (false with its error), then the keys above; true.
    [[nodiscard]] bool setProperties(const QVariantMap &properties, ZEPErrorRef *error = nullptr) override;

private:
    bool showGrid_ = true;
    QString rulerSize_;
    QString labelSize_;
    bool vertical_ = false;
    std::atomic<double> speed_{0.0};
    std::atomic<double> historyLength_{0.0};
};
