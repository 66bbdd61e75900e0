/*
 * Turns each loudness step of the base trace into one history entry and keeps the two drawing
 * settings. Entries are stored as amplitudes, and LUHistoryMeterViewController takes the logarithm
 * again to place them. Stored settings pass through the same setters as live changes and so meet
 * the same checks.
 */
#include "meters/loudness/LUHistoryMeterTrace.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "meters/loudness/LUHistoryMeter.h"

#include <algorithm>
#include <cmath>

REGISTER_METER_TRACE(LUHistoryMeterTrace)

LUHistoryMeterTrace::LUHistoryMeterTrace() : LoudnessTrace(QStringLiteral("green")), fill_(Names::fills.first()) {}

void LUHistoryMeterTrace::setFill(const QString &fill)
{
    if (!Names::fills.contains(fill))
        return;
    setAndAnnounce(fill_, fill, Key::fill);
}

void LUHistoryMeterTrace::setLineWidth(double lineWidth)
{
    // std::clamp would let a NaN through, since comparisons with it are false.
    if (std::isnan(lineWidth))
        return;
    setAndAnnounce(lineWidth_, std::clamp(lineWidth, 0.0, widestLine), Key::lineWidth);
}

void LUHistoryMeterTrace::clear()
{
    LoudnessTrace::clear();
    history_.clear();
}

void LUHistoryMeterTrace::didStep(float loudness) noexcept
{
    const auto *historyMeter = dynamic_cast<const LUHistoryMeter *>(meter());
    // 0 LU gives 1, -20 LU gives 0.1, and minus infinity gives 0, which the display leaves out.
    const float entry = std::pow(10.0f, loudness / 20);
    history_.append(entry, historyMeter ? historyMeter->width() : 0.0);
}

QVariantMap LUHistoryMeterTrace::properties() const
{
    QVariantMap properties = LoudnessTrace::properties();
    properties.insert(Key::fill, fill_);
    properties.insert(Key::lineWidth, lineWidth_);
    return properties;
}

void LUHistoryMeterTrace::setProperties(const QVariantMap &properties)
{
    LoudnessTrace::setProperties(properties);
    if (auto fill = ZEPPlist::string(properties, {Key::fill}))
        setFill(*fill);
    else if (auto number = ZEPPlist::integer(properties, {Key::fill}); number && *number >= 0 && *number < 4)
        setFill(Names::fills[qsizetype(*number)]);
    if (auto lineWidth = ZEPPlist::number(properties, {Key::lineWidth}))
        setLineWidth(double(float(*lineWidth)));
    // With "lineWidth" 5 and "Thick" true stored, the width is set to 5 and then to 2.
    if (auto thick = ZEPPlist::boolean(properties, {Key::legacyThick}))
        setLineWidth(*thick ? 2.0 : 1.0);
}
