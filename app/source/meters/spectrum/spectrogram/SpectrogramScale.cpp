/*
 * Converts between frequencies or times and positions by arithmetic alone, with no state kept. Row
 * spans and frequency lines rest on logPosition, which does not check its bounds, so its callers
 * here do that first. The time functions work from a points-per-second figure, where 0 means that
 * there is no usable time axis.
 */
#include "meters/spectrum/spectrogram/SpectrogramScale.h"

#include "meters/layers/frequency/FrequencyScale.h"
#include "meters/measure/SpectrumBandGrid.h"
#include "meters/spectrum/spectrogram/SpectrogramMeter.h"

#include <cmath>

namespace SpectrogramScale {

namespace {

double singleLog(double value) noexcept
{
    return double(std::log10(float(value)));
}

} // namespace

// From 10 to 1000 Hz, 100 Hz gives (2 - 1) / (3 - 1) = 0.5. Equal bounds would divide by zero, and
// a frequency of 0 gives minus infinity.
double logPosition(double frequency, double minimum, double maximum) noexcept
{
    const auto low = float(singleLog(minimum));
    const auto high = float(singleLog(maximum));
    return double((float(singleLog(frequency)) - low) / (high - low));
}

double pointsPerSecond(double sampleRate, double speed) noexcept
{
    const quint64 samples = SpectrogramMeter::samplesPerPoint(double(float(speed)));
    // The negated comparison also turns away NaN, which a plain "<= 0" would let through.
    if (!(sampleRate > 0) || !std::isfinite(sampleRate) || samples == 0)
        return 0;
    return sampleRate / double(samples);
}

std::vector<RowSpan> rowSpans(double minimum, double maximum, double sampleRate, unsigned grid,
                              unsigned long long fftLength, unsigned long long rows)
{
    std::vector<RowSpan> spans;
    if (!FrequencyScale::isUsableRange(minimum, maximum) || !(sampleRate > 0) || !std::isfinite(sampleRate))
        return spans;
    spans.reserve(rows);
    for (unsigned long long k = 0; k < rows; ++k) {
        // Bands outside the bounds keep their entry, with fractions below 0 or above 1, so that
        // entry k stays with picture row k.
        const SpectrumBandGrid::Band band = SpectrumBandGrid::bandEdges(grid, k, sampleRate, fftLength);
        spans.push_back(
            {logPosition(double(band.start), minimum, maximum), logPosition(double(band.end), minimum, maximum)});
    }
    return spans;
}

std::vector<double> timeLines(double width, double pointsPerSecond)
{
    std::vector<double> lines;
    if (!(pointsPerSecond > 0) || !(width > 0))
        return lines;
    // Each line from its own index: a step too small to move x by
    // subtraction still ends.
    for (int k = 0; k < mostTimeMarks; ++k) {
        // Width 250 at 100 points per second gives 250, 150 and 50; the next, -50, ends the loop.
        const double x = width - k * pointsPerSecond;
        if (!(x > 0))
            break;
        lines.push_back(x);
    }
    return lines;
}

std::vector<double> frequencyLines(double height, double minimum, double maximum, double sampleRate)
{
    std::vector<double> lines;
    if (!FrequencyScale::isUsableRange(minimum, maximum) || !(sampleRate > 0))
        return lines;
    for (int multiple = 1; multiple <= 10; ++multiple) {
        float decade = 1;
        for (int i = 0; i <= 4; ++i, decade *= 10) {
            const float frequency = float(multiple) * decade;
            // At a rate of 48000, 20 kHz stays and 30 kHz is dropped. The list is not sorted and
            // holds repeats, as 10 x 1 Hz equals 1 x 10 Hz.
            if (double(frequency) <= sampleRate / 2)
                lines.push_back(height * logPosition(double(frequency), minimum, maximum));
        }
    }
    return lines;
}

std::vector<TimeMark> timeMarks(double width, double pointsPerSecond)
{
    std::vector<TimeMark> marks;
    if (!(pointsPerSecond > 0))
        return marks;
    for (int k = 1; k <= mostTimeMarks; ++k) {
        const double centre = width - k * pointsPerSecond;
        // Goes on a little past the left edge, where a centred text can still reach into view.
        if (!(centre > -30))
            break;
        marks.push_back({static_cast<unsigned long>(k), centre});
    }
    return marks;
}

double secondsForPosition(double x, double width, double sampleRate, double speed) noexcept
{
    const double perSecond = pointsPerSecond(sampleRate, speed);
    // With width 600 and 100 points per second, x = 350 reads 2.5 seconds.
    return perSecond > 0 ? (width - x) / perSecond : 0.0;
}

double panelFraction(double y, double height, unsigned long long panels) noexcept
{
    const double u = height > 0 ? y / height : 0.0;
    // The very top must skip the folding below, which would turn it into 0, the bottom of a panel.
    // With two panels in 400 points, y = 300 gives 0.75, scaled to 1.5, so 0.5; the inner border y
    // = 200 gives 0, the upper panel's bottom.
    if (u == 1 || panels < 2)
        return u;
    // The part of the panel under the pointer, from its bottom.
    const double scaled = u * double(panels);
    return scaled - std::floor(scaled);
}

float frequencyForPosition(double y, double height, unsigned long long panels, double minimum, double maximum) noexcept
{
    if (!FrequencyScale::isUsableRange(minimum, maximum))
        return 0;
    const double low = std::log10(double(float(minimum)));
    const double high = std::log10(double(float(maximum)));
    // Undoes logPosition: halfway between 10 and 1000 Hz is 10 to the power 2, so 100 Hz.
    return float(std::pow(10.0, low + (high - low) * panelFraction(y, height, panels)));
}

} // namespace SpectrogramScale
