/*
 * Holds the calibration and the block length in atomics and turns the scroll speed into frames per
 * entry. The setters refuse non-finite values and clamp the rest; init and setProperties go
 * through them too, each only after the base's version has succeeded.
 */
#include "meters/history/LeqMeter.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "meters/window/MeterWindowController.h"

#include <algorithm>
#include <cmath>

REGISTER_METER(LeqMeter)
REGISTER_METER_WINDOW_SIZE(LeqMeter, QSize(540, 320))

bool LeqMeter::init(ZEPErrorRef *error)
{
    if (!HistoryMeter::init(error))
        return false;
    setCalibration(-20);
    setAnalysisLength(1);
    return true;
}

void LeqMeter::setCalibration(float calibration)
{
    if (!std::isfinite(calibration))
        return;
    setAndAnnounce(calibration_, std::clamp(calibration, -calibrationBound, calibrationBound), Key::calibration);
}

void LeqMeter::setAnalysisLength(double seconds)
{
    if (!std::isfinite(seconds))
        return;
    // Setting the length already held announces nothing.
    setAndAnnounce(analysisLength_, std::clamp(seconds, shortestAnalysis, longestAnalysis), Key::analysisLength,
                   Announce::ifChanged);
}

quint64 LeqMeter::framesPerEntry() const noexcept
{
    return framesPerEntry(speed());
}

quint64 LeqMeter::framesPerEntry(double speed) noexcept
{
    // A speed that is not a number counts as 0, which gives 512 frames. Speed -3 gives 512 x 512 =
    // 262144 frames, speed 9 gives 512 / 512 = 1.
    const auto s = double(float(std::isnan(speed) ? 0.0 : std::clamp(speed, -3.0, 9.0)));
    const double frames = s > 0 ? 512 / std::pow(2.0, s) : 512 * std::pow(8.0, -s);
    return std::max<quint64>(1, quint64(frames));
}

QVariantMap LeqMeter::properties() const
{
    QVariantMap properties = HistoryMeter::properties();
    properties.insert(Key::calibration, calibration());
    properties.insert(Key::analysisLength, analysisLength());
    return properties;
}

bool LeqMeter::setProperties(const QVariantMap &properties, ZEPErrorRef *error)
{
    if (!HistoryMeter::setProperties(properties, error))
        return false;
    // Clamped while still a double, since a huge value may not fit the float it is narrowed to.
    if (auto calibration = ZEPPlist::number(properties, {Key::calibration}); calibration && std::isfinite(*calibration))
        setCalibration(float(std::clamp(*calibration, double(-calibrationBound), double(calibrationBound))));
    if (auto seconds = ZEPPlist::number(properties, {Key::analysisLength}))
        setAnalysisLength(*seconds);
    // Read last, so it wins when both keys are stored; 500 ms becomes 0.5 s.
    if (auto milliseconds = ZEPPlist::number(properties, {Key::legacyWindowLength}))
        setAnalysisLength(*milliseconds / 1000);
    return true;
}
