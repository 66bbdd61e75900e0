/*
 * Computes candidate frequencies for grids and rulers, their place on a log axis, and the texts
 * and note ranks of labels, keeping no state between calls. The logarithmic grid grows by
 * recursive cutting, the musical one by repeated multiplication, and both size their steps with
 * logPosition. Candidates may lie outside the range asked for, so callers must filter them or
 * accept positions beyond 0 to 1.
 */
#include "meters/layers/frequency/FrequencyScale.h"

#include <array>
#include <cmath>

namespace FrequencyScale {

namespace {

// Enough lines for any plot a screen holds; a guard, never reached in use.
constexpr std::size_t lineLimit = 8192;
// Squaring the semitone this often reaches steps far wider than any plot.
constexpr int musicalSquaringLimit = 12;
// Twelve of these steps double a frequency.
constexpr double semitone = 1.0594630943592953;

struct LogarithmicGrid
{
    double minimum;
    double maximum;
    double width;
    bool floatDecades;
    std::vector<float> lines;

    bool isWholeDecade(float start, float end) const noexcept
    {
        if (floatDecades)
            return std::log10(end) == std::log10(start) + 1.0f;
        return std::log10(double(end)) == std::log10(double(start)) + 1.0;
    }

    bool shouldCut(float from, float to, int depth) const noexcept
    {
        // At 1000 points for 20 Hz to 20 kHz a decade is 333 points: 100 to 200 Hz spans about
        // 100.3 and is cut, 200 to 300 Hz about 59 and is not. A gap too small for floats to tell
        // its ends apart stops here too.
        if (depth >= maximumDepth || !(to > from) || double(to) <= minimum || double(from) >= maximum)
            return false;
        return (logPosition(double(to), minimum, maximum) - logPosition(double(from), minimum, maximum)) * width
               > subdivisionGap;
    }

    void addInterval(float start, float end, int depth)
    {
        // A whole decade steps by its start, so 100 to 1000 gives 100, 200 and on to 1000, the
        // next decade's first line as well. Another gap steps by a tenth: 100 to 200 gives 100,
        // 110 and on to 190.
        const float step = isWholeDecade(start, end) ? start : (end - start) / 10;
        for (int i = 0; i < 10 && lines.size() < lineLimit; ++i) {
            const float line = start + float(i) * step;
            lines.push_back(line);
            const float next = start + float(i + 1) * step;
            if (shouldCut(line, next, depth))
                addInterval(line, next, depth + 1);
        }
    }
};

} // namespace

bool isUsableRange(double minimum, double maximum) noexcept
{
    return std::isfinite(minimum) && std::isfinite(maximum) && minimum > 0 && minimum < maximum;
}

double logPosition(double frequency, double minimum, double maximum) noexcept
{
    // The range must be usable, or the logarithms and the division break down. On 20 Hz to 20 kHz,
    // 200 Hz lies at 1/3.
    const double low = std::log10(minimum);
    return (std::log10(frequency) - low) / (std::log10(maximum) - low);
}

std::vector<float> logarithmicFrequencies(double minimum, double maximum, double width, bool floatDecades)
{
    if (!isUsableRange(minimum, maximum) || !(width > 0))
        return {};
    LogarithmicGrid grid{minimum, maximum, width, floatDecades, {}};
    float decade = 1;
    // Starts at 1, 10, 100, 1000 and 10000 Hz, whatever the range.
    for (int i = 0; i < 5; ++i, decade *= 10)
        grid.addInterval(decade, decade * 10, 0);
    return std::move(grid.lines);
}

std::vector<float> musicalFrequencies(double minimum, double maximum, double width)
{
    if (!isUsableRange(minimum, maximum) || !(width > 0))
        return {};
    const auto low = double(float(minimum));
    const double start = logPosition(low, minimum, maximum) * width;
    // Squaring doubles the semitones in a step. At 1000 points for 20 Hz to 20 kHz one semitone is
    // about 8.4 points, so a single squaring gives two semitones and 16.7 points.
    double ratio = semitone;
    for (int i = 0;
         i < musicalSquaringLimit && logPosition(low * ratio, minimum, maximum) * width - start < musicalStepWidth; ++i)
        ratio *= ratio;
    // A minimum of 1000 Hz is 14 semitones above 440, one whole octave, so the lines start at 880.
    const auto semitones = long(std::round(12 * std::log2(minimum / 440)));
    // Whole octaves from 440 Hz, toward zero: the first line is an A.
    const long octaves = semitones / 12;
    auto frequency = float(440 * std::pow(2.0, double(octaves)));
    std::vector<float> lines;
    while (maximum > double(frequency) && lines.size() < lineLimit) {
        lines.push_back(frequency);
        frequency = float(double(frequency) * ratio);
    }
    return lines;
}

std::vector<float> evenFrequencies(float end, float step, bool includeEnd)
{
    std::vector<float> lines;
    if (!(end > 0) || !(step > 0) || !std::isfinite(end))
        return lines;
    // Multiplying by the index avoids the rounding error a running sum would gather, and the limit
    // bounds a tiny step. End 100 and step 25 give 0 to 75, or 0 to 100 with includeEnd.
    for (std::size_t i = 0; lines.size() < lineLimit; ++i) {
        const float frequency = float(i) * step;
        if (includeEnd ? frequency > end : frequency >= end)
            break;
        lines.push_back(frequency);
    }
    return lines;
}

QString frequencyText(float frequency)
{
    if (frequency < 1000)
        return QString::asprintf("%.0f", double(frequency));
    return QString::asprintf("%.1fk", double(frequency / 1000.0f));
}

QString noteText(float frequency)
{
    static const std::array<const char *, 12> names{"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
    const double semitones = std::round(12 * std::log2(double(frequency) / 440));
    // Zero and NaN fail the finite test, and a negative sum would index before the names.
    if (!std::isfinite(semitones) || semitones + 57 < 0 || semitones > 1e6)
        return {};
    // Counts semitones from the lowest C: 440 Hz is 57, so name 9 is "A" and the octave is 57 / 12
    // - 4 = 0.
    const auto note = long(semitones) + 57;
    return QString::fromLatin1(names[std::size_t(note % 12)]) + QString::number(note / 12 - 4);
}

int noteRank(float frequency)
{
    // fmod keeps the sign, but only zero counts: 220 Hz is -12 semitones and ranks 1.
    const double semitones = std::round(12 * std::log2(double(frequency) / 440));
    return std::isfinite(semitones) && std::fmod(semitones, 12) == 0 ? 1 : 0;
}

double snapped(double position, double contentsScale) noexcept
{
    // Half a device pixel past the whole point centres a line one device pixel wide: 100.7 becomes
    // 100.5 at scale 1 and 100.25 at scale 2.
    return std::trunc(position) + 0.5 / contentsScale;
}

} // namespace FrequencyScale
