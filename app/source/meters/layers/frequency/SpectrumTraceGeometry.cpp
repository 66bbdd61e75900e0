#include "meters/layers/frequency/SpectrumTraceGeometry.h"

#include "meters/model/MeterFunctions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace SpectrumTraceGeometry {

namespace {

constexpr std::array<float, 8> lineWeights{0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1.0f};
constexpr std::array<float, 8> curveWeights{0.028f, 0.105f, 0.266f, 0.5f, 0.733f, 0.895f, 0.972f, 1.0f};
// The level at which a "faded" top is fully transparent, whatever the
// meter's amplitude range.
constexpr float fadedFloor = 96;

void resize(Vertices &out, std::size_t count)
{
    out.positions.resize(2 * count);
    out.colors.resize(4 * count);
}

void put(Vertices &out, std::size_t vertex, float x, float y, Rgba color, float alpha) noexcept
{
    out.positions[2 * vertex] = x;
    out.positions[2 * vertex + 1] = y;
    float *rgba = &out.colors[4 * vertex];
    rgba[0] = color.red;
    rgba[1] = color.green;
    rgba[2] = color.blue;
    rgba[3] = alpha;
}

void setAlpha(Vertices &out, std::size_t vertex, float alpha) noexcept
{
    out.colors[4 * vertex + 3] = alpha;
}

// The outer ends fade out: both bottoms always, both tops for the fills
// that are not already a ramp.
void fadeEnds(Vertices &out, std::size_t firstBottom, std::size_t firstTop, std::size_t lastBottom, std::size_t lastTop,
              Fill fill) noexcept
{
    setAlpha(out, firstBottom, 0);
    setAlpha(out, lastBottom, 0);
    if (fill == Fill::Solid || fill == Fill::Translucent) {
        setAlpha(out, firstTop, 0);
        setAlpha(out, lastTop, 0);
    }
}

} // namespace

Style styleNamed(const QString &name) noexcept
{
    if (name == QLatin1String("bars"))
        return Style::Bars;
    if (name == QLatin1String("peakBars"))
        return Style::PeakBars;
    if (name == QLatin1String("lines"))
        return Style::Lines;
    if (name == QLatin1String("curves"))
        return Style::Curves;
    return Style::None;
}

Fill fillNamed(const QString &name) noexcept
{
    if (name == QLatin1String("solid"))
        return Fill::Solid;
    if (name == QLatin1String("translucent"))
        return Fill::Translucent;
    if (name == QLatin1String("faded"))
        return Fill::Faded;
    return Fill::None;
}

float positionForFrequency(double frequency, double minimum, double maximum) noexcept
{
    if (frequency == 0)
        return 0;
    const double low = std::log10(double(float(minimum)));
    const double high = std::log10(double(float(maximum)));
    return float((std::log10(frequency) - low) / (high - low));
}

float decibels(float magnitude, float baseline) noexcept
{
    if (magnitude == 0 || std::isnan(magnitude))
        return baseline;
    return 20.0f * std::log10(magnitude);
}

float topAlpha(Fill fill, float alpha, float y) noexcept
{
    switch (fill) {
    case Fill::Solid:
        return 1;
    case Fill::Translucent:
        return alpha * 0.5f;
    case Fill::Faded:
        return std::clamp((y + fadedFloor) / fadedFloor, 0.0f, 1.0f);
    case Fill::None:
        break;
    }
    return 0;
}

float bottomAlpha(Fill fill, float alpha) noexcept
{
    switch (fill) {
    case Fill::Solid:
        return 1;
    case Fill::Translucent:
        return alpha * 0.5f;
    case Fill::Faded:
    case Fill::None:
        break;
    }
    return 0;
}

void buildBars(const float *xs, const float *ys, std::size_t n, float baseline, Rgba color, Fill fill, Vertices &out)
{
    resize(out, 4 * n);
    if (n == 0)
        return;
    const float bottom = bottomAlpha(fill, color.alpha);
    auto edge = [xs](std::size_t band) { return band == 0 ? -1.0f : xs[band - 1] + (xs[band] - xs[band - 1]) * 0.5f; };
    for (std::size_t band = 0; band < n; ++band) {
        const float left = edge(band);
        const float right = band + 1 < n ? edge(band + 1) : 1.0f;
        const float top = topAlpha(fill, color.alpha, ys[band]);
        const std::size_t v = 4 * band;
        put(out, v, left, baseline, color, bottom);
        put(out, v + 1, left, ys[band], color, top);
        put(out, v + 2, right, ys[band], color, top);
        put(out, v + 3, right, baseline, color, bottom);
    }
    fadeEnds(out, 0, 1, 4 * n - 1, 4 * n - 2, fill);
}

void buildCurve(const float *xs, const float *ys, std::size_t n, float baseline, Rgba color, Fill fill, bool straight,
                Vertices &out)
{
    if (n == 0) {
        resize(out, 0);
        return;
    }
    const std::size_t pairs = 8 * n - 5;
    resize(out, 2 * pairs);
    const auto &weights = straight ? lineWeights : curveWeights;
    const float bottom = bottomAlpha(fill, color.alpha);
    std::size_t pair = 0;
    auto addPair = [&](float x, float y) {
        put(out, 2 * pair, x, baseline, color, bottom);
        put(out, 2 * pair + 1, x, y, color, topAlpha(fill, color.alpha, y));
        ++pair;
    };
    addPair(-1, ys[0]);
    addPair(xs[0], ys[0]);
    for (std::size_t band = 1; band < n; ++band) {
        const float step = (xs[band] - xs[band - 1]) * 0.125f;
        const float rise = ys[band] - ys[band - 1];
        for (std::size_t c = 1; c <= 8; ++c)
            addPair(xs[band - 1] + float(c) * step, ys[band - 1] + weights[c - 1] * rise);
    }
    addPair(1, ys[n - 1]);
    fadeEnds(out, 0, 1, 2 * pairs - 2, 2 * pairs - 1, fill);
}

namespace {

// The slopes (per unit of scaled x) an edge from one top may take and
// still pass within the tolerance of every top it has passed so far, in
// height and in alpha: each top narrows them, so a greedy walk along the
// curve tests each step once.
class EdgeSlopes
{
public:
    EdgeSlopes(const Vertices &curve, float xScale, float yScale, float tolerance) noexcept
        : curve_(curve), xScale_(xScale), yScale_(yScale), tolerance_(tolerance)
    {
    }

    void startAt(std::size_t pair) noexcept
    {
        from_ = 2 * pair + 1;
        height_ = {-infinity, infinity};
        alpha_ = {-infinity, infinity};
    }

    // Whether the edge to `pair` passes every top passed so far.
    bool reaches(std::size_t pair) const noexcept
    {
        const std::size_t to = 2 * pair + 1;
        const float run = (curve_.x(to) - curve_.x(from_)) * xScale_;
        if (!(run > 0))
            return false;
        return within(height_, rise(to) / run) && within(alpha_, (curve_.alpha(to) - curve_.alpha(from_)) / run);
    }

    // The edge passes `pair`'s top from now on.
    void pass(std::size_t pair) noexcept
    {
        constexpr float alphaTolerance = 0.5f / 255;
        const std::size_t to = 2 * pair + 1;
        const float run = (curve_.x(to) - curve_.x(from_)) * xScale_;
        narrow(height_, rise(to), tolerance_, run);
        narrow(alpha_, curve_.alpha(to) - curve_.alpha(from_), alphaTolerance, run);
    }

private:
    struct Range
    {
        float low;
        float high;
    };
    static constexpr float infinity = std::numeric_limits<float>::infinity();

    float rise(std::size_t to) const noexcept { return (curve_.y(to) - curve_.y(from_)) * yScale_; }
    static bool within(Range range, float slope) noexcept { return slope >= range.low && slope <= range.high; }
    static void narrow(Range &range, float rise, float tolerance, float run) noexcept
    {
        if (!(run > 0)) {
            // Straight above the start: no slope passes it unless it is the start.
            if (std::abs(rise) > tolerance)
                range = {infinity, -infinity};
            return;
        }
        range.low = std::max(range.low, (rise - tolerance) / run);
        range.high = std::min(range.high, (rise + tolerance) / run);
    }

    const Vertices &curve_;
    float xScale_;
    float yScale_;
    float tolerance_;
    std::size_t from_ = 1;
    Range height_{-infinity, infinity};
    Range alpha_{-infinity, infinity};
};

void copyPair(Vertices &curve, std::size_t from, std::size_t to) noexcept
{
    std::copy_n(curve.positions.begin() + std::ptrdiff_t(4 * from), 4,
                curve.positions.begin() + std::ptrdiff_t(4 * to));
    std::copy_n(curve.colors.begin() + std::ptrdiff_t(8 * from), 8, curve.colors.begin() + std::ptrdiff_t(8 * to));
}

} // namespace

void dropUnseenSteps(Vertices &curve, float xScale, float yScale, float tolerance) noexcept
{
    const std::size_t pairs = curve.count() / 2;
    if (pairs < 5)
        return;
    // Greedy: from each pair kept, the edge reaches as far as it passes
    // within the tolerance of every top it leaves out.
    std::size_t kept = 2; // pairs 0 and 1 stay
    const std::size_t last = pairs - 2; // the last two stay too
    EdgeSlopes slopes(curve, xScale, yScale, tolerance);
    std::size_t anchor = 1;
    slopes.startAt(anchor);
    for (std::size_t end = anchor + 1; end <= last; ++end) {
        if (end > anchor + 1 && !slopes.reaches(end)) {
            anchor = end - 1;
            copyPair(curve, anchor, kept++);
            slopes.startAt(anchor);
        }
        slopes.pass(end);
    }
    copyPair(curve, last, kept++);
    copyPair(curve, last + 1, kept++);
    resize(curve, 2 * kept);
}

void setOutlineAlpha(Vertices &vertices, float alpha) noexcept
{
    const std::size_t count = vertices.count();
    for (std::size_t vertex = 2; vertex + 2 < count; ++vertex)
        setAlpha(vertices, vertex, alpha);
}

float bandFrequency(quint64 band, unsigned grid, double sampleRate, unsigned resolution) noexcept
{
    auto tableEntry = [band](const QList<double> &table) {
        return band < quint64(table.size()) ? float(table[qsizetype(band)]) : 0.0f;
    };
    switch (grid) {
    case 0:
        return float(band) * float(sampleRate / double(std::exp2(float(resolution))));
    case 15:
        return tableEntry(twoThirdOctaveBandFrequencies());
    case 25:
        return tableEntry(criticalBandFrequencies());
    case 31:
        return tableEntry(thirdOctaveBandFrequencies());
    default:
        return octaveBandCentre(band, grid);
    }
}

} // namespace SpectrumTraceGeometry
