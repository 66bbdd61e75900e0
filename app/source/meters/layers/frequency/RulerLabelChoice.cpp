#include "meters/layers/frequency/RulerLabelChoice.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

namespace RulerLabelChoice {

namespace {

// Above every rank a rule gives: the origin of a grid.
constexpr int originRank = 64;
// How far from a whole number of steps a value may lie and still be on
// the grid: rounding of the values' own arithmetic.
constexpr double gridTolerance = 1e-6;
// The finest cut of a decade a logarithmic line may lie on, and the rank
// of a cut line on a step of 1 Hz; the steps' powers of ten count from
// there, below every rank decadeRank gives.
constexpr int finestCut = 8;
constexpr int cutLineRankAtOneHertz = -16;
// How far from a whole number of steps a single-precision line may lie.
constexpr double lineTolerance = 1e-5;

struct Span
{
    double low;
    double high;
};

bool clears(const Span &a, const Span &b, double clearance) noexcept
{
    return a.low >= b.high + clearance || b.low >= a.high + clearance;
}

bool clearsAll(const Span &span, const std::vector<Span> &kept, double clearance) noexcept
{
    return std::all_of(kept.begin(), kept.end(), [&](const Span &other) { return clears(span, other, clearance); });
}

// The next coarser step after `stride` (a step of the grid's values).
double coarserStride(double stride) noexcept
{
    const double mantissa = stride / std::pow(10.0, std::floor(std::log10(stride) + gridTolerance));
    return std::abs(mantissa - 2) < gridTolerance ? stride * 5 : stride * 2;
}

// The labels of one grid drawn from the first offered on, up to the first
// that does not fit: the indices of the run.
std::vector<std::size_t> evenRun(const std::vector<Offer> &offers, int finestRank, double first, double last,
                                 double gap, const std::vector<Span> &standing)
{
    std::vector<std::size_t> run;
    std::vector<Span> kept = standing;
    for (std::size_t i = 0; i < offers.size(); ++i) {
        if (offers[i].rank < finestRank)
            continue;
        const Span span{offers[i].start, offers[i].start + offers[i].extent};
        if (span.low < first || span.high > last || !clearsAll(span, kept, gap))
            break;
        run.push_back(i);
        kept.push_back(span);
    }
    return run;
}

// The finest grid whose run reaches the roundest label after the first,
// else the one reaching furthest.
std::vector<bool> chooseEvenTowardsEnd(const std::vector<Offer> &offers, double first, double last, double gap,
                                       const std::vector<Span> &standing)
{
    std::vector<bool> drawn(offers.size(), false);
    if (offers.empty())
        return drawn;
    std::size_t target = 0;
    for (std::size_t i = 1; i < offers.size(); ++i)
        if (target == 0 || offers[i].rank > offers[target].rank)
            target = i;
    std::set<int> ranks;
    for (const Offer &offer : offers)
        ranks.insert(offer.rank);
    std::vector<std::size_t> best;
    for (const int rank : ranks) {
        std::vector<std::size_t> run = evenRun(offers, rank, first, last, gap, standing);
        const std::size_t reach = run.empty() ? 0 : run.back() + 1;
        const std::size_t bestReach = best.empty() ? 0 : best.back() + 1;
        if (reach > bestReach)
            best = std::move(run);
        if (reach > target)
            break;
    }
    for (const std::size_t i : best)
        drawn[i] = true;
    return drawn;
}

} // namespace

std::vector<bool> choose(const std::vector<Offer> &offers, double first, double last, double gap, Crowding crowding,
                         const std::vector<Offer> &standing)
{
    std::vector<bool> drawn(offers.size(), false);
    std::set<int, std::greater<>> ranks;
    for (const Offer &offer : offers)
        ranks.insert(offer.rank);
    std::vector<Span> before;
    before.reserve(standing.size());
    for (const Offer &offer : standing)
        before.push_back({offer.start, offer.start + offer.extent});
    if (crowding == Crowding::EvenTowardsEnd)
        return chooseEvenTowardsEnd(offers, first, last, gap, before);
    std::vector<Span> kept = before;
    // Whether the spans clear the kept labels and one another.
    const auto fits = [&](const std::vector<Span> &spans) {
        for (std::size_t i = 0; i < spans.size(); ++i) {
            if (!clearsAll(spans[i], kept, gap))
                return false;
            for (std::size_t j = 0; j < i; ++j)
                if (!clears(spans[i], spans[j], gap))
                    return false;
        }
        return true;
    };
    const auto keep = [&](std::size_t offer, const Span &span) {
        drawn[offer] = true;
        kept.push_back(span);
    };
    for (const int rank : ranks) {
        std::vector<std::size_t> members;
        std::vector<Span> spans;
        for (std::size_t i = 0; i < offers.size(); ++i) {
            const Span span{offers[i].start, offers[i].start + offers[i].extent};
            if (offers[i].rank == rank && span.low >= first && span.high <= last) {
                members.push_back(i);
                spans.push_back(span);
            }
        }
        if (crowding == Crowding::TowardsEnd) {
            // A label in the way of an earlier run's is passed over; one in
            // the way of this run's ends the rank, the ruler crowds from there.
            for (std::size_t i = 0; i < members.size(); ++i) {
                if (!clearsAll(spans[i], before, gap))
                    continue;
                if (!fits({spans[i]}))
                    break;
                keep(members[i], spans[i]);
            }
            continue;
        }
        // The roundest labels thin to every other, every fourth ... until
        // they fit; a rank below them stands whole or not at all.
        const std::size_t widest = kept.empty() ? std::max<std::size_t>(members.size(), 1) : 1;
        for (std::size_t stride = 1; stride <= widest; stride *= 2) {
            std::vector<Span> every;
            for (std::size_t i = 0; i < spans.size(); i += stride)
                every.push_back(spans[i]);
            if (!fits(every))
                continue;
            for (std::size_t i = 0; i < members.size(); i += stride)
                keep(members[i], spans[i]);
            break;
        }
    }
    return drawn;
}

int stepRank(double value, double origin, double step) noexcept
{
    if (!(step > 0) || !std::isfinite(step) || !std::isfinite(value) || !std::isfinite(origin))
        return offGrid;
    const double steps = std::round((value - origin) / step);
    if (std::abs(value - origin - steps * step) > gridTolerance * step)
        return offGrid;
    if (steps == 0)
        return originRank;
    const double distance = std::abs(steps * step);
    int rank = 0;
    for (double stride = coarserStride(step); stride <= distance * (1 + gridTolerance) && rank < originRank - 1;
         stride = coarserStride(stride)) {
        const double multiples = distance / stride;
        if (std::abs(multiples - std::round(multiples)) > gridTolerance * multiples + gridTolerance)
            break;
        ++rank;
    }
    return rank;
}

int decadeRank(double frequency) noexcept
{
    if (!(frequency > 0) || !std::isfinite(frequency))
        return offGrid;
    const double decade = std::pow(10.0, std::floor(std::log10(frequency) + gridTolerance));
    const double multiple = frequency / decade;
    const double whole = std::round(multiple);
    if (std::abs(multiple - whole) > 1e-4)
        return offGrid;
    if (whole == 1 || whole == 10)
        return 3;
    if (whole == 2)
        return 2;
    if (whole == 5)
        return 1;
    return 0;
}

int logLineRank(double frequency) noexcept
{
    const int rank = decadeRank(frequency);
    if (rank != offGrid || !(frequency > 0) || !std::isfinite(frequency))
        return rank;
    const double decade = std::floor(std::log10(frequency) + gridTolerance);
    for (int cut = 1; cut <= finestCut; ++cut) {
        const double power = decade - cut;
        const double multiple = frequency / std::pow(10.0, power);
        if (std::abs(multiple - std::round(multiple)) <= lineTolerance * multiple)
            return cutLineRankAtOneHertz + int(power);
    }
    return offGrid;
}

} // namespace RulerLabelChoice
