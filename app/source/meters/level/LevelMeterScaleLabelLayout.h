#pragma once

#include <vector>

/*
    Which labels of a scale are drawn. Labels are offered one by one in
    order of preference (the scales offer the loud end first); a label is
    kept when it lies wholly inside the scale and keeps at least `gap` from
    every label kept before it, so labels are dropped rather than drawn
    over each other or cut at an end. Only the extent along the scale
    counts: the text's width on a horizontal scale, its height on a
    vertical one, where the labels are turned. Pure geometry; any thread.
*/
class LevelMeterScaleLabelLayout
{
public:
    // The space between two kept labels, in points.
    static constexpr double defaultGap = 3;

    // A scale running from `start` to `end` along its length.
    LevelMeterScaleLabelLayout(double start, double end, double gap = defaultGap) noexcept;

    // Whether a label centred at `centre` with `extent` along the scale
    // fits; a label that fits is kept and pushes later ones away.
    bool place(double centre, double extent);

private:
    struct Span
    {
        double low;
        double high;
    };

    double start_;
    double end_;
    double gap_;
    std::vector<Span> kept_;
};
