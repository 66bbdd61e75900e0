#pragma once

#include "meters/loudness/LUScale.h"
#include "meters/model/Meter.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

/*
    The loudness dial: one LUMeterTrace shown by a needle on a scale of
    -18 to +9 LU ("plus9") or -36 to +18 LU ("plus18").

    Stored keys beyond the base: "scale"; an older document's
    "rangeDisplay" (non-zero "plus18", zero "plus9") wins over it. Only the
    two scale names are taken; any other keeps the scale there was.
    "scale" is observable. Main thread.
*/
class LUMeter : public Meter
{
    METER_CLASS(LUMeter)

public:
    struct Key : Meter::Key
    {
        static inline const QString scale = QStringLiteral("scale");

        static inline const QString legacyRangeDisplay = QStringLiteral("rangeDisplay");
    };

    struct Names
    {
        static inline const QStringList &scales = LUScale::names;
    };

    LUMeter() = default;

    // The base construction (false with its error), then "plus9".
    [[nodiscard]] bool init(ZEPErrorRef *error = nullptr) override;

    const QString &scale() const noexcept { return scale_; }
    // "plus9" or "plus18"; any other name is refused.
    void setScale(const QString &scale);

    QVariantMap properties() const override;
    // The base first (false with its error), then the keys above; true.
    [[nodiscard]] bool setProperties(const QVariantMap &properties, ZEPErrorRef *error = nullptr) override;

    // The scale an older document's "rangeDisplay" stands for; none when absent.
    static std::optional<QString> scaleForLegacyRange(const QVariantMap &properties);

private:
    QString scale_;
};
