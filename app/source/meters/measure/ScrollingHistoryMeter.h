#pragma once

#include "meters/layers/base/TraceAppearance.h"
#include "meters/model/HistoryEntries.h"
#include "meters/model/Meter.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>

/*
    A meter whose traces' recent values scroll across the trace area, one
    entry a point (the level history, Leq, power balance, waveform,
    correlation and loudness histories). The grid, the ruler and label
    sizes and the speed are the meter's; the speed sets how many frames an
    entry stands for and is kept within the member's range (HistoryEntries'
    unless the member names its own; a value that is no number counts as
    0), so an entry never stands for less than a frame or more than a trace
    can gather. `width` is the trace area's width in points, set by the
    view and read by the traces on the render thread.

    Stored keys beyond the base: "showGrid", "rulerSize", and for a member
    with a speed and labels "labelSize" and "speed"; older documents'
    "showRulers" and "showLabels" (with "textSize") win over the sizes, and
    "Speed" is read only without "speed". `width` is not stored. A member
    that scrolls at a fixed pace and names no traces stores neither speed
    nor label size, and offers an empty label size. Every setting is
    observable. Main thread.
*/
class ScrollingHistoryMeter : public Meter, public MeterLabelSizeProvider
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

    ~ScrollingHistoryMeter() override;

    // The base construction (false with its error), then a grid, no
    // rulers and (with labels) no labels.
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
    virtual double slowestSpeed() const noexcept { return HistoryEntries::slowestSpeed; }
    virtual double fastestSpeed() const noexcept { return HistoryEntries::fastestSpeed; }
    // Frames per entry at the meter's speed.
    virtual quint64 framesPerEntry() const noexcept { return HistoryEntries::framesPerEntry(speed()); }

    QVariantMap properties() const override;
    // The base first (false with its error), then the keys above and the
    // member's (`takeProperties`); true.
    [[nodiscard]] bool setProperties(const QVariantMap &properties, ZEPErrorRef *error = nullptr) override;

protected:
    // Whether the member scrolls at its own speed and labels its traces.
    enum class Pace
    {
        withSpeedAndLabels,
        fixedWithoutLabels
    };

    explicit ScrollingHistoryMeter(Pace pace = Pace::withSpeedAndLabels) noexcept : pace_(pace) {}

    // The member's own stored keys, from settings whose wrongly typed
    // values were replaced by the defaults'.
    virtual void takeProperties(const QVariantMap &properties);

private:
    bool hasSpeedAndLabels() const noexcept { return pace_ == Pace::withSpeedAndLabels; }

    Pace pace_;
    bool showGrid_ = false;
    QString rulerSize_;
    QString labelSize_;
    std::atomic<double> speed_{0.0};
    std::atomic<double> width_{0.0};
};
