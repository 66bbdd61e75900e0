#pragma once

#include "meters/loudness/LUScale.h"
#include "meters/model/Meter.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>

/*
    The loudness history: the recent loudness of its traces
    (LUHistoryMeterTrace) scrolling from right to left, one point per
    100 ms, on a linear LU axis of -18 to +9 LU ("plus9") or -36 to +18 LU
    ("plus18"), with a grid and rulers.

    Stored keys beyond the base: "showGrid", "rulerSize" ("none", "small",
    "medium", "large"), "scale" (the two names only; any other keeps the
    scale there was); older documents' "showRulers" with "textSize" and
    "rangeDisplay" win over "rulerSize" and "scale". `width`, the trace
    area's width in points that the view sets, is not stored; the traces
    read it on the render thread. Every setting is observable. Main thread.
*/
class LUHistoryMeter : public Meter
{
    METER_CLASS(LUHistoryMeter)

public:
    struct Key : Meter::Key
    {
        static inline const QString showGrid = QStringLiteral("showGrid");
        static inline const QString rulerSize = QStringLiteral("rulerSize");
        static inline const QString scale = QStringLiteral("scale");
        static inline const QString width = QStringLiteral("width");

        static inline const QString legacyShowRulers = QStringLiteral("showRulers");
        static inline const QString legacyTextSize = QStringLiteral("textSize");
        static inline const QString legacyRangeDisplay = QStringLiteral("rangeDisplay");
    };

    struct Names
    {
        static inline const QStringList rulerSizes{QStringLiteral("none"), QStringLiteral("small"),
                                                   QStringLiteral("medium"), QStringLiteral("large")};
        static inline const QStringList &scales = LUScale::names;
    };

    LUHistoryMeter() = default;

    // The base construction (false with its error), then a grid, no
    // rulers and "plus9".
    [[nodiscard]] bool init(ZEPErrorRef *error = nullptr) override;

    bool showGrid() const noexcept { return showGrid_; }
    void setShowGrid(bool showGrid);
    const QString &rulerSize() const noexcept { return rulerSize_; }
    void setRulerSize(const QString &rulerSize);
    const QString &scale() const noexcept { return scale_; }
    // "plus9" or "plus18"; any other name is refused.
    void setScale(const QString &scale);
    double width() const noexcept { return width_.load(std::memory_order_relaxed); }
    void setWidth(double width);

    QVariantMap properties() const override;
    // The base first (false with its error), then the keys above; true.
    [[nodiscard]] bool setProperties(const QVariantMap &properties, ZEPErrorRef *error = nullptr) override;

private:
    bool showGrid_ = false;
    QString rulerSize_;
    QString scale_;
    std::atomic<double> width_{0.0};
};
