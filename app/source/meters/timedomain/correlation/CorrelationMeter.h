#pragma once

#include "meters/measure/ScrollingHistoryMeter.h"

#include <QString>
#include <QVariantMap>

#include <atomic>

/*
    The phase-correlation history: every trace's smoothed correlation of
    two signals, one value per block of frames and one value per point,
    scrolling from left to right (the newest at the right) or, turned a
    quarter, from top to bottom.

    Stored keys beyond the scrolling meter's: "isVertical"; older
    documents' "Orientation" (true for horizontal; applied after
    "isVertical"). `historyLength` (the values the display shows) is set
    by the view and not stored. All observable. Main thread; the traces
    read the history length on the render thread.
*/
class CorrelationMeter : public ScrollingHistoryMeter
{
    METER_CLASS(CorrelationMeter)

public:
    struct Key : ScrollingHistoryMeter::Key
    {
        static inline const QString vertical = QStringLiteral("isVertical");
        static inline const QString historyLength = QStringLiteral("historyLength");

        static inline const QString legacyOrientation = QStringLiteral("Orientation");
    };

    CorrelationMeter() = default;
    ~CorrelationMeter() override;

    bool isVertical() const noexcept { return vertical_; }
    void setVertical(bool vertical);
    double historyLength() const noexcept { return historyLength_.load(std::memory_order_relaxed); }
    void setHistoryLength(double length);

    QVariantMap properties() const override;

protected:
    void takeProperties(const QVariantMap &properties) override;

private:
    bool vertical_ = false;
    std::atomic<double> historyLength_{0.0};
};
