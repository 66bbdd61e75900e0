/*
 * Maps history entries, which are amplitudes, onto a linear LU axis, and pointer positions back to
 * LU and age. An entry becomes LU in gradientLevelForEntry, then a position from 0 at the bottom
 * to 1 at the top through the range of the meter's scale. That range is looked up again on each
 * call, so there is no copy to refresh when the scale changes. Without a loudness history as
 * meter, the methods that need the range return NaN, zero or an empty list.
 */
#include "meters/loudness/LUHistoryMeterViewController.h"

#include "foundation/text/ZEPFormat.h"
#include "meters/layers/frequency/RulerLabelChoice.h"
#include "meters/loudness/LUHistoryMeter.h"
#include "meters/model/MeterFunctions.h"

#include <cmath>
#include <limits>

REGISTER_METER_VIEW_CONTROLLER(LUHistoryMeterViewController)

namespace {
// Ten level lines divide the scale in nine steps; nine labels stand on
// all of them but the lowest.
constexpr int levelSteps = 9;
} // namespace

const LUHistoryMeter *LUHistoryMeterViewController::historyMeter() const
{
    return dynamic_cast<const LUHistoryMeter *>(meter());
}

std::optional<LUScale::Range> LUHistoryMeterViewController::range() const
{
    const LUHistoryMeter *history = historyMeter();
    return history ? LUScale::rangeNamed(history->scale()) : std::nullopt;
}

double LUHistoryMeterViewController::positionForEntry(float entry) const
{
    const auto scale = range();
    // Written as a negated test so that NaN is caught along with zero and negative entries.
    if (!scale || !(entry > 0))
        return std::numeric_limits<double>::quiet_NaN();
    // On plus9 an entry of 1 is 0 LU and lands at (0 + 18) / 27, two thirds of the way up.
    return scale->positionForValue(double(gradientLevelForEntry(entry)));
}

float LUHistoryMeterViewController::gradientLevelForEntry(float entry) const
{
    return 20 * std::log10(entry);
}

std::vector<double> LUHistoryMeterViewController::gridPositions() const
{
    std::vector<double> positions;
    for (int k = 0; k <= levelSteps; ++k)
        positions.push_back(double(k) / levelSteps);
    return positions;
}

std::vector<HistoryAxis::Label> LUHistoryMeterViewController::rulerLabels() const
{
    const auto scale = range();
    if (!scale)
        return {};
    std::vector<Label> labels;
    const double step = scale->span() / levelSteps;
    // On plus9 the step is 27 / 9 = 3 and the values run from -15 to +9; on plus18 it is 6 and
    // they run from -30 to +18. Both reach 0 at k = 6.
    for (int k = 1; k <= levelSteps; ++k) {
        const double value = scale->lowest + step * k;
        // The target reads "0": a sign only where there is one.
        const QString text =
            std::round(value) == 0 ? QStringLiteral("0") : ZEPStringWithFormat(QStringLiteral("%+.0f"), value);
        labels.push_back({text, double(k) / levelSteps, RulerLabelChoice::stepRank(value, 0, step)});
    }
    return labels;
}

bool LUHistoryMeterViewController::showsGrid() const
{
    const LUHistoryMeter *history = historyMeter();
    return history && history->showGrid();
}

double LUHistoryMeterViewController::timeForPosition(double x, double areaWidth)
{
    // The right edge is age 0; in an area 300 points wide, x = 250 is 50 entries back, or 5
    // seconds.
    return (areaWidth - x) / entriesPerSecond;
}

double LUHistoryMeterViewController::timeForPosition(double x) const
{
    return timeForPosition(x, meterLayer() ? meterLayer()->bounds().width() : 0.0);
}

float LUHistoryMeterViewController::levelForPosition(double y) const
{
    return decibelsForPosition(y, meterLayer() ? meterLayer()->bounds().height() : 0.0);
}

float LUHistoryMeterViewController::decibelsForPosition(double y, double areaHeight) const
{
    const auto scale = range();
    if (!scale || !(areaHeight > 0))
        return 0;
    return float(scale->valueForPosition(y / areaHeight));
}

double LUHistoryMeterViewController::rulerThickness() const
{
    const LUHistoryMeter *history = historyMeter();
    return history ? pointSizeForSizeName(history->rulerSize()) : 0.0;
}

QStringList LUHistoryMeterViewController::displayKeys() const
{
    return {LUHistoryMeter::Key::showGrid, LUHistoryMeter::Key::rulerSize, LUHistoryMeter::Key::scale};
}

void LUHistoryMeterViewController::traceAreaWidthDidChange(double width)
{
    // LUHistoryMeterTrace::didStep reads this width from the meter each time it appends an entry.
    if (auto *history = dynamic_cast<LUHistoryMeter *>(meter()))
        history->setWidth(width);
}
