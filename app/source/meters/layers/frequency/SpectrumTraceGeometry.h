#pragma once

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

/*
    The vertices of one spectrum trace as the trace layers draw it: pure
    functions from band positions (x, 0 left to 1 right of the plot) and
    band levels (y, dB) to a vertex array of (x, y) pairs and a colour
    array of (red, green, blue, alpha) quadruples, tightly packed for the
    fixed-function client arrays.

    Bars give four corners a band (bottom left, top left, top right,
    bottom right); band 0 reaches one plot width left of the plot and the
    last band ends at the right edge. Curves give bottom/top pairs: one
    flat pair at -1, one at the first band, eight steps between each two
    bands (straight for "lines", an ease that is flat at every band for
    "curves") and one flat pair at the right edge, 8n - 5 pairs. The
    outer ends fade out: both arrays come with the fill's alphas, and
    `setOutlineAlpha` turns them into the outline's afterwards.

    The arrays are kept by the caller and reused, so a frame of the same
    band count allocates nothing; they grow without zeroing what they gain
    (every builder writes every vertex it sizes them for), since a curve
    thinned by `dropUnseenSteps` grows back to its full size on the next
    frame. Any thread.
*/
namespace SpectrumTraceGeometry {

enum class Style
{
    None,
    Bars,
    PeakBars,
    Lines,
    Curves
};

enum class Fill
{
    None,
    Solid,
    Translucent,
    Faded
};

// "bars", "peakBars", "lines", "curves"; any other name draws nothing.
Style styleNamed(const QString &name) noexcept;
// "solid", "translucent", "faded"; any other name draws like "none".
Fill fillNamed(const QString &name) noexcept;

struct Rgba
{
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 1;
};

// Leaves the floats a vector grows by unset, for arrays whose every
// element is written after they are sized.
template <class T>
struct UnsetGrowth : std::allocator<T>
{
    template <class U>
    struct rebind
    {
        using other = UnsetGrowth<U>;
    };
    UnsetGrowth() = default;
    template <class U>
    UnsetGrowth(const UnsetGrowth<U> &) noexcept
    {
    }
    template <class U>
    void construct(U *place) noexcept
    {
        ::new (static_cast<void *>(place)) U;
    }
    template <class U, class... Arguments>
    void construct(U *place, Arguments &&...arguments)
    {
        ::new (static_cast<void *>(place)) U(std::forward<Arguments>(arguments)...);
    }
};

using VertexArray = std::vector<float, UnsetGrowth<float>>;

struct Vertices
{
    VertexArray positions; // x, y
    VertexArray colors; // red, green, blue, alpha
    std::size_t count() const noexcept { return positions.size() / 2; }
    float x(std::size_t vertex) const noexcept { return positions[2 * vertex]; }
    float y(std::size_t vertex) const noexcept { return positions[2 * vertex + 1]; }
    float alpha(std::size_t vertex) const noexcept { return colors[4 * vertex + 3]; }
};

// The position of a frequency on a log10 axis from minimum to maximum; 0
// for exactly 0 Hz. Not clamped.
float positionForFrequency(double frequency, double minimum, double maximum) noexcept;
// 20 log10 of a linear magnitude; the baseline for 0 or not a number.
float decibels(float magnitude, float baseline) noexcept;
// The frequency at which band k of a grid ("interpolation": 0 raw bins of
// an FFT of 2^resolution samples at the rate, 15, 25, 31 the band tables,
// else c bands per octave) is drawn: the middle of what it measures (a
// bin, a table's centre, a fractional-octave band's centre on the log
// axis), so that the bars' shared edges fall on the bands' own edges; 0
// past a table's end.
float bandFrequency(quint64 band, unsigned grid, double sampleRate, unsigned resolution) noexcept;

// The fill alpha of the band tops and bottoms at level y dB.
float topAlpha(Fill fill, float alpha, float y) noexcept;
float bottomAlpha(Fill fill, float alpha) noexcept;

// 4n vertices; nothing for n = 0.
void buildBars(const float *xs, const float *ys, std::size_t n, float baseline, Rgba color, Fill fill, Vertices &out);
// 16n - 10 vertices; nothing for n = 0.
void buildCurve(const float *xs, const float *ys, std::size_t n, float baseline, Rgba color, Fill fill, bool straight,
                Vertices &out);
// Drops the steps of a curve that no eye could tell from the straight
// edge between the steps on either side: a pair goes when its top lies
// within `tolerance` of that edge, measured upright in the units that
// `xScale` and `yScale` (a unit of x and a dB of y) make of the curve, and
// its alpha within half of an 8-bit level. The first two and the last two
// pairs stay. Curves only: bars have no steps.
void dropUnseenSteps(Vertices &curve, float xScale, float yScale, float tolerance) noexcept;
// Every vertex but the first two and the last two takes the alpha: for
// bars from band 0's top right to the last band's top left, for curves
// from the second pair to the last pair but one.
void setOutlineAlpha(Vertices &vertices, float alpha) noexcept;

} // namespace SpectrumTraceGeometry
