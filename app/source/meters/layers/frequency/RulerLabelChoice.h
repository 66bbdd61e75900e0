#pragma once

#include <vector>

/*
    Which labels a ruler draws, for every kind of ruler: the spectrum and
    transfer views' frequency and value rulers, the scrolling histories'
    level rulers and the bar meter's scales.

    A ruler offers its labels with their span along it and a rank: how
    round the value is (a decade of a frequency axis, 0 dB, every other
    line of an even grid). Ranks are taken from the highest down, so the
    round values stand first and the others fill in where there is room.
    A label is drawn only when it lies wholly on the ruler and keeps a
    gap from every label drawn, so no two labels touch.

    On an axis whose labels of one rank are spread alike (linear and
    logarithmic axes), a rank is drawn whole or not at all, so the labels
    keep equal steps; only the roundest labels, where even they crowd,
    thin to every other one, every fourth ... On an axis that crowds towards one end (the level
    laws that squeeze the quiet end), a rank is drawn in the order
    offered up to its first label that has no room (labels in the way of
    an earlier run's are passed over): equal steps from the roomy end on,
    wider ones further down. On such an axis whose labels must still keep
    equal steps (the histories' level rulers), a grid (the labels of one
    rank and every rounder one) is drawn from the first label offered
    while each fits, and stops at the first that does not: the finest
    grid whose run reaches the roundest label after the first is drawn
    (0, -12, -24, -36, -48 where -6 steps end above -48), else the grid
    that reaches furthest, the finer one of two that reach as far.

    Pure functions; any thread.
*/
namespace RulerLabelChoice {

struct Offer
{
    double start = 0; // along the ruler, points
    double extent = 0; // length along the ruler, points
    int rank = 0; // higher ranks are drawn first
};

enum class Crowding
{
    Even,
    TowardsEnd,
    EvenTowardsEnd
};

// The room the spectrum, transfer and history rulers keep between labels.
constexpr double clearance = 15;

// The rank of a value that no rank rule places.
constexpr int offGrid = -1;

// Whether each offer is drawn, on a ruler from `first` to `last` points,
// clear of the labels `standing` there already (a run of the same ruler
// chosen before, whose ranks do not count here).
std::vector<bool> choose(const std::vector<Offer> &offers, double first, double last, double gap, Crowding crowding,
                         const std::vector<Offer> &standing = {});

// How round `value` is on an even grid of `step` through `origin`: 0 on
// the grid's lines, one more for each coarser grid it also lies on, the
// steps growing 1, 2, 10, 20, 100 ... times a power of ten (from 5: 5, 10,
// 20, 100 ...), or doubling for any other step (6, 12, 24, 48 ...); the
// origin itself ranks above them all. `offGrid` off the grid.
int stepRank(double value, double origin, double step) noexcept;

// How round a frequency is on a logarithmic axis: decades highest, then
// 2 and 5 times a decade, then the other whole multiples; `offGrid` for
// the lines between them (125 Hz).
int decadeRank(double frequency) noexcept;

// How round a line of a logarithmic grid is: the whole multiples of a
// decade as decadeRank gives; the lines of a cut gap below them all, a
// line on a coarser step above one on a finer (1.1k, on a step of 100 Hz,
// above 610, on a step of 10 Hz), so a narrow range labels its lines of
// one step across the axis; `offGrid` for any other frequency.
int logLineRank(double frequency) noexcept;

} // namespace RulerLabelChoice
