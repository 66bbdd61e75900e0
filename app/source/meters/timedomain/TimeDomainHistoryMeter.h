#pragma once

#include "meters/layers/TraceAppearance.h"
#include "meters/model/Meter.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>

/*
    A scrolling meter of the time-domain family (the waveform, the
    correlation history): one entry per block of frames, one entry per
    point. The grid, the ruler and label sizes and the speed are the
    meter's; the speed is kept within the scrolling histories' range
    (HistoryEntries), so a block holds 1 to 2048 frames.

    Stored keys beyond the base: "showGrid", "rulerSize", "labelSize",
    "speed"; older documents' "showRulers"/"showLabels" with "textSize"
    and "Speed" (read only without "speed"). All observable. Main thread;
    the traces read the speed on the render thread.
*/
class TimeDomainHistoryMeter : public Meter, public MeterLabelSizeProvider
{
public:
    struct Key : Meter::Key
    {
        static inline const QString showGrid = QStringLiteral("showGrid");
        static inline const QString rulerSize = QStringLiteral("rulerSize");
        static inline const QString &labelSize = MeterLabelSizeProvider::Key::labelSize;
        static inline const QString speed = QStringLiteral("speed");

        static inline const QString legacySpeed = QStringLiteral("Speed");
    };

    struct Names
    {
        static inline const QStringList sizes{QStringLiteral("none"), QStringLiteral("small"), QStringLiteral("medium"),
                                              QStringLiteral("large")};
    };

    ~TimeDomainHistoryMeter() override;

    // The base construction, then the grid, no rulers or labels.
    [[nodiscard]] bool init(ZEPErrorRef *error = nullptr) override;

    bool showGrid() const noexcept { return showGrid_; }
    void setShowGrid(bool show);
    const QString &rulerSize() const noexcept { return rulerSize_; }
    void setRulerSize(const QString &size);
    QString labelSize() const override { return labelSize_; }
    void setLabelSize(const QString &size);
    // Kept within HistoryEntries' speeds; NaN counts as 0.
    double speed() const noexcept { return speed_.load(std::memory_order_relaxed); }
    void setSpeed(double speed);

    // Frames per entry at the meter's speed.
    quint64 framesPerEntry() const noexcept;

    QVariantMap properties() const override;
    // The base first (false with its error), then the keys above and the
    // family member's (`takeProperties`); true.
    [[nodiscard]] bool setProperties(const QVariantMap &properties, ZEPErrorRef *error = nullptr) final;

protected:
    TimeDomainHistoryMeter() = default;

    // The member's own stored keys, from settings whose wrongly typed
    // values were replaced by the defaults'.
    virtual void takeProperties(const QVariantMap &properties) = 0;

private:
    bool showGrid_ = true;
    QString rulerSize_;
    QString labelSize_;
    std::atomic<double> speed_{0.0};
};
