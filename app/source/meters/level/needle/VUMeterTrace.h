#pragma once

#include "meters/level/needle/NeedleMeterTrace.h"

#include <QString>
#include <QVariantMap>

/*
    The trace of the VU meter: RMS with the "VU" ballistic by default, and a
    `type`: "needle" (shown as a needle pair on the dial) or "led" (colours
    the lamp in the dial's upper right corner). Traces added by the user
    are needle traces.

    Stored keys beyond the road's: "type"; an older document's integer
    "type" (0 needle, 1 led, which also takes the gradient
    "optoPeakTight" unless the dictionary names a "gradient"). Main thread
    except `analyze`.
*/
class VUMeterTrace : public NeedleMeterTrace
{
    METER_TRACE_CLASS(VUMeterTrace)

public:
    struct Key : NeedleMeterTrace::Key
    {
        static inline const QString type = QStringLiteral("type");
    };

    VUMeterTrace();

    const QString &type() const noexcept { return type_; }
    void setType(const QString &type);
    bool isLED() const noexcept { return type_ == QLatin1String("led"); }
    bool isNeedle() const noexcept { return type_ == QLatin1String("needle"); }

    QVariantMap properties() const override;
    // "type" first (so a "gradient" key wins over an older LED type's), then the road's keys.
    void setProperties(const QVariantMap &properties) override;

private:
    void readType(const QVariantMap &properties);

    QString type_ = QStringLiteral("needle");
};
