#pragma once

#include "meters/layers/TraceAppearance.h"
#include "meters/model/Meter.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>

/*
    A meter of the history family: its traces' recent values scroll from
    right to left, one entry a point, at a speed that sets how many frames
    an entry stands for. The grid, the rulers, the trace-name labels and
    the speed are the meter's; `width` is the trace area's width in
    points, set by the view and read by the traces on the render thread.

    Stored keys beyond the base: "showGrid", "rulerSize" and "labelSize"
    (size names), "speed"; older documents' "showRulers" and "showLabels"
    (with "textSize") and "Speed" (read only without "speed"). `width` is
    not stored. A speed is kept within the family member's range (a value
    that is no number counts as 0), so an entry never stands for less than
    a frame or more than the trace can gather. Every setting is
    observable. Main thread.
*/
class HistoryMeter : public Meter, public MeterLabelSizeProvider
{
public:
    struct Key : Meter::Key
    {
        static inline const QString showGrid = QStringLiteral("showGrid");
        static inline const QString rulerSize = QStringLiteral("rulerSize");
        static inline const QString &labelSize = MeterLabelSizeProvider::Key::labelSize;
        static inline const QString speed = QStringLiteral("speed");
        static inline const QString width = QStringLiteral("width");

        static inline const QString legacySpeed = QStringLiteral("Speed");
    };

    struct Names
    {
        static inline const QStringList sizes{QStringLiteral("none"), QStringLiteral("small"), QStringLiteral("medium"),
                                              QStringLiteral("large")};
    };

    // The base construction (false with its error), then a grid, no
    // rulers, no labels.
    [[nodiscard]] bool init(ZEPErrorRef *error = nullptr) override;

    bool showGrid() const noexcept { return showGrid_; }
    void setShowGrid(bool showGrid);
    const QString &rulerSize() const noexcept { return rulerSize_; }
    void setRulerSize(const QString &rulerSize);
    QString labelSize() const override { return labelSize_; }
    void setLabelSize(const QString &labelSize);
    double speed() const noexcept { return speed_.load(std::memory_order_relaxed); }
    void setSpeed(double speed);
    double width() const noexcept { return width_.load(std::memory_order_relaxed); }
    void setWidth(double width);

    // The speeds this meter takes.
    virtual double slowestSpeed() const noexcept = 0;
    virtual double fastestSpeed() const noexcept = 0;
    // Frames per entry at the meter's speed.
    virtual quint64 framesPerEntry() const noexcept = 0;

    QVariantMap properties() const override;
    // The base first (false with its error), then the keys above; true.
    [[nodiscard]] bool setProperties(const QVariantMap &properties, ZEPErrorRef *error = nullptr) override;

private:
    bool showGrid_ = false;
    QString rulerSize_;
    QString labelSize_;
    std::atomic<double> speed_{0.0};
    std::atomic<double> width_{0.0};
};
