#pragma once

#include "meters/model/Meter.h"

#include <QVariantMap>

/*
    The numerical meter: one large number per NumericalMeterTrace. It adds
    no fields to the base; restoring it also applies an older document's
    meter-wide clip settings ("clipSamples", "clipComparator" as a bool,
    "clipThreshold" as a linear amplitude, "decibelFractionDigits") to every
    trace, and grows the window, keeping its top edge, until every row fits.
    Main thread.
*/
class NumericalMeter : public Meter
{
    METER_CLASS(NumericalMeter)

public:
    struct Key : Meter::Key
    {
        static inline const QString legacyClipSamples = QStringLiteral("clipSamples");
        static inline const QString legacyClipComparator = QStringLiteral("clipComparator");
        static inline const QString legacyClipThreshold = QStringLiteral("clipThreshold");
        static inline const QString legacyDecibelFractionDigits = QStringLiteral("decibelFractionDigits");
    };

    NumericalMeter() = default;

    // The base (false with its error), the older meter keys, then the
    // window height.
    [[nodiscard]] bool setProperties(const QVariantMap &properties, ZEPErrorRef *error = nullptr) override;

    // The window height that shows every row: 39 plus each trace's row.
    double neededHeight() const noexcept;

private:
    void applyLegacyClipSettings(const QVariantMap &properties);
    void growWindowToRows();
};
