#pragma once

#include "meters/loudness/LUScale.h"
#include "meters/measure/ScrollingHistoryMeter.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

/*
    The loudness history: the recent loudness of its traces
    (LUHistoryMeterTrace) scrolling from right to left, one point per
    100 ms (a fixed pace: no speed, no trace-name labels), on a linear LU
    axis of -18 to +9 LU ("plus9") or -36 to +18 LU ("plus18"), with a
    grid and rulers.

    Stored keys beyond the scrolling meter's: "scale" (the two names only;
    any other keeps the scale there was); an older document's
    "rangeDisplay" wins over it. Observable. Main thread.
*/
class LUHistoryMeter : public ScrollingHistoryMeter
{
    METER_CLASS(LUHistoryMeter)

public:
    struct Key : ScrollingHistoryMeter::Key
    {
        static inline const QString scale = QStringLiteral("scale");

        static inline const QString legacyRangeDisplay = QStringLiteral("rangeDisplay");
    };

    struct Names
    {
        static inline const QStringList &rulerSizes = ScrollingHistoryMeter::Names::sizes;
        static inline const QStringList &scales = LUScale::names;
    };

    LUHistoryMeter() : ScrollingHistoryMeter(Pace::fixedWithoutLabels) {}

    // The scrolling meter's construction (false with its error), then
    // "plus9".
    [[nodiscard]] bool init(ZEPErrorRef *error = nullptr) override;

    const QString &scale() const noexcept { return scale_; }
    // "plus9" or "plus18"; any other name is refused.
    void setScale(const QString &scale);

    QVariantMap properties() const override;

protected:
    void takeProperties(const QVariantMap &properties) override;

private:
    QString scale_;
};
