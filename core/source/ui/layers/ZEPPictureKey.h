#pragma once

#include <QColor>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

/*
    What a layer last drew, in numbers, so that a frame whose picture would
    be the same is not drawn: the layer describes the picture it is about
    to draw (every value and setting that reaches a pixel) and asks whether
    it differs from the last one described.

    Positions are given with the step below which the rasteriser cannot
    tell two of them apart (`position`): Qt's raster engine places edges
    on a grid of 1/64 pixel and Mesa's on one of 1/256, so positions equal
    to 1/1024 point draw the same pixels at every pixel ratio up to 4. A
    mark that stands for a measured value is moved, or keyed, only by what
    an eye can see (`visibleStep`, `held`, `visiblePosition`): a steady
    level wavers in its last bits and its ballistics' ripple by less.
    Everything else is compared exactly.

        key_.begin();
        key_.add(trace->color());
        for (QPointF p : points) key_.position(p);
        if (key_.changed()) setNeedsDisplay();

    Keeps two arrays, grown to the largest picture described. Main thread.
*/
class ZEPPictureKey
{
public:
    // Positions closer than this (in points) draw the same pixels.
    static constexpr double positionStep = 1.0 / 1024;

    // How far (in points) a mark that stands for a value (a needle's tip,
    // a figure's strokes) may lie from where the value would put it: an
    // eighth of a pixel, a quarter at twice the pixels. Its antialiased
    // edge then differs by a few levels of 255 at most, which no eye tells
    // apart, while a steady level wavering in its last bits or in its
    // ballistic's ripple leaves the mark, and the frame, as they were.
    static constexpr double visibleStep = 1.0 / 8;

    // Where to draw a mark drawn at `drawn` whose value now puts it at
    // `wanted`: where it is unless that lies farther than `step` away (a
    // mark not yet drawn, at NaN, goes where wanted).
    static double held(double drawn, double wanted, double step) noexcept
    {
        return std::abs(wanted - drawn) <= step ? drawn : wanted;
    }
    // A colour to the frame's precision (8 bits a channel): colours that
    // give the same pixels compare equal.
    static QColor framePrecision(const QColor &color) { return QColor::fromRgba(color.rgba()); }

    // Starts describing the next picture.
    void begin() noexcept { next_.clear(); }

    void add(qint64 value) { next_.push_back(value); }
    void add(bool value) { next_.push_back(value ? 1 : 0); }
    void add(double value) { next_.push_back(std::bit_cast<qint64>(value)); }
    void add(const QColor &color) { next_.push_back(qint64(color.rgba64())); }
    void add(const QString &text)
    {
        next_.push_back(text.size());
        for (const QChar c : text)
            next_.push_back(c.unicode());
    }
    // A coordinate in points, to the rasterisers' precision.
    void position(double value) { next_.push_back(quantized(value)); }
    // A coordinate in points, to what can be seen (`visibleStep`): for
    // many marks that move together by less (a spectrum's bands on a
    // steady tone), where a layer cannot hold each where it was drawn.
    void visiblePosition(double value) { next_.push_back(quantized(value, visibleStep)); }
    // A coordinate in points in steps of `positionStep`; every value that
    // is not a number gives the same.
    static qint64 quantized(double value) noexcept { return quantized(value, positionStep); }
    // The same in steps of `step` (a fraction of a pixel a layer chooses).
    static qint64 quantized(double value, double step) noexcept
    {
        constexpr double largest = 1e15;
        if (std::isnan(value))
            return std::numeric_limits<qint64>::min();
        return qint64(std::llround(std::clamp(value / step, -largest, largest)));
    }

    // Whether the picture described since `begin` differs from the last
    // one; it becomes the last one either way.
    bool changed()
    {
        const bool differs = !valid_ || next_ != last_;
        last_.swap(next_);
        valid_ = true;
        return differs;
    }
    // The next picture counts as changed whatever it is.
    void forget() noexcept { valid_ = false; }

private:
    std::vector<qint64> last_;
    std::vector<qint64> next_;
    bool valid_ = false;
};
