#pragma once

#include <vector>

/*
    Which labels of a scale are drawn. Labels come in runs, one label for
    each equal step of level, offered from the loud end down. A label is
    kept only when it lies wholly inside the scale and keeps at least `gap`
    from every label kept before it, so labels are never drawn over each
    other or cut at an end.

    Along a run the kept labels stay evenly spaced: two neighbours keep at
    least the length of the run's widest label free between them, and
    where the next label has no such room, every other label is dropped
    from there on (again and again while that is still too close). A run
    that is evenly crowded is thinned to every other label as a whole; a
    run that crowds towards its quiet end thins there in halves. No single
    label goes missing between two kept ones.

    Only the extent along the scale counts: the text's width on a
    horizontal scale, its height on a vertical one, where the labels are
    turned. Pure geometry; any thread.
*/
class LevelMeterScaleLabelLayout
{
public:
    // The space between two kept labels, in points.
    static constexpr double defaultGap = 3;

    // A scale running from `start` to `end` along its length.
    LevelMeterScaleLabelLayout(double start, double end, double gap = defaultGap) noexcept;

    // A label offered: centred at `centre`, `extent` long along the scale.
    struct Offer
    {
        double centre;
        double extent;
    };

    // Places a run of labels, offered in order; whether each one is kept.
    // Kept labels push the labels of later runs away.
    std::vector<bool> placeRun(const std::vector<Offer> &run);

private:
    struct Span
    {
        double low;
        double high;
    };

    bool liesInside(const Span &span) const noexcept;
    bool touchesKept(const Span &span) const noexcept;

    double start_;
    double end_;
    double gap_;
    std::vector<Span> kept_;
};
