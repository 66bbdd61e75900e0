/*
 * Scales the traces, ruler and crosshairs of the difference view by the meter's amplitude range.
 * The range is not kept here: compareSpectraRange() asks the meter at each use, and axisKeys()
 * adds the range's key to those of the base.
 */
#include "meters/transfer/CompareSpectraMeterViewController.h"

#include "meters/layers/frequency/AmplitudeRulerLayer.h"
#include "meters/transfer/CompareSpectraMeter.h"
#include "ui/layers/ZEPLayerView.h"

#include <cmath>

REGISTER_METER_VIEW_CONTROLLER(CompareSpectraMeterViewController)

namespace {

// Gives 0 for a null meter or one of another kind, which traceAxis() then turns into no axis.
double compareSpectraRange(const Meter *meter)
{
    const auto *compare = dynamic_cast<const CompareSpectraMeter *>(meter);
    return compare ? compare->amplitudeRange() : 0.0;
}

} // namespace

QStringList CompareSpectraMeterViewController::axisKeys() const
{
    return TransferMeterViewController::axisKeys() << CompareSpectraMeter::Key::amplitudeRange;
}

std::pair<double, double> CompareSpectraMeterViewController::amplitudeRange() const
{
    const double range = compareSpectraRange(meter());
    return {-range, range};
}

std::optional<std::pair<double, double>> CompareSpectraMeterViewController::traceAxis() const
{
    // The test is written as a negation so that NaN, which fails every comparison, is turned away
    // too.
    const double range = compareSpectraRange(meter());
    // A range of 0 (or none) has no scale to draw on.
    if (!(range > 0) || !std::isfinite(range))
        return std::nullopt;
    return std::pair{-range, range};
}

void CompareSpectraMeterViewController::prepareValueAxis(FrequencyGridLayer &grid, AmplitudeRulerLayer &ruler)
{
    (void)grid;
    // With a range of 24, position 0.75 gives 24 x 0.5 = 12 dB, and the step is 24 / 4 = 6 dB, one
    // eighth of the 48 dB axis. The range is read when a label's text is made, through the
    // captured controller, which must therefore still exist at that point.
    ruler.setLabels(8, [this](double position) {
        const double range = compareSpectraRange(meter());
        return RulerText::stepValueText(range * (2 * position - 1), range / 4) + QStringLiteral(" dB");
    });
}

QString CompareSpectraMeterViewController::stringForXPosition(double x) const
{
    return QString::asprintf("%.1f Hz", double(frequencyForPosition(x)));
}

QString CompareSpectraMeterViewController::stringForYPosition(double y) const
{
    const float difference = amplitudeForPosition(y);
    // The number is rounded but the letter follows the unrounded sign: 12.4 reads "12 [X]", -12.4
    // reads "12 [Y]" and 0.3 reads "0 [X]".
    return QString::asprintf("%.0f [%s]", double(std::abs(difference)), difference > 0 ? "X" : "Y");
}

QString CompareSpectraMeterViewController::stringForDeltaY1Position(double y1, double y2) const
{
    return QStringLiteral("\u0394 ")
           + QString::asprintf("%.0f", double(std::abs(amplitudeForPosition(y1) - amplitudeForPosition(y2))));
}
