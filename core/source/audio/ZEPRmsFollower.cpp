#include "audio/ZEPRmsFollower.h"

#include <algorithm>
#include <cmath>

namespace {

// The step of two equal first-order stages from silence leaves
// (1 + x) e^-x of it after x of their time constants: the x that leaves
// `amount`, by Newton's method on ln(1 + x) - x = ln(amount): its left
// side is concave and falling, so steps that start right of the root (as
// this start does for every amount below 1) stay there and close in.
double stageConstants(double amount) noexcept
{
    const double target = std::log(amount);
    double x = 1.0 - target + std::log(1.0 - target);
    for (int i = 0; i < 50; ++i) {
        const double next = x - (std::log1p(x) - x - target) * (1.0 + x) / -x;
        if (std::fabs(next - x) <= 1e-12 * x)
            return next;
        x = next;
    }
    return x;
}

} // namespace

double ZEPRmsFollower::stageTake(double amount, double time, double sampleSeconds) noexcept
{
    if (!(time > 0.0) || !(amount > 0.0))
        return 1.0;
    if (amount >= 1.0)
        return 0.0;
    return -std::expm1(-stageConstants(amount) * sampleSeconds / time);
}

void ZEPRmsFollower::updateShares(State &state, double sampleSeconds) const noexcept
{
    if (state.sampleSeconds == sampleSeconds && state.riseAmount == riseAmount_ && state.riseTime == riseTime_
        && state.fallAmount == fallAmount_ && state.fallTime == fallTime_)
        return;
    state.sampleSeconds = sampleSeconds;
    state.riseAmount = riseAmount_;
    state.riseTime = riseTime_;
    state.fallAmount = fallAmount_;
    state.fallTime = fallTime_;
    state.integrationTake = -std::expm1(-sampleSeconds / integrationTime);
    state.riseTake = stageTake(riseAmount_, riseTime_ - riseLag, sampleSeconds);
    state.fallTake = stageTake(fallAmount_, fallTime_ - fallLag, sampleSeconds);
}

double ZEPRmsFollower::valueAfterBlock(State &state, const float *samples, quint64 frames, double seconds, Hold hold,
                                       double ceiling) const noexcept
{
    if (frames == 0 || !samples || !(seconds > 0.0))
        return std::min(state.shown, ceiling);
    const double sampleSeconds = seconds / double(frames);
    updateShares(state, sampleSeconds);
    double meanSquare = state.meanSquare;
    double inner = state.inner;
    double shown = state.shown;
    // Each sample's time on the caller's clock, for the hold.
    const double start = hold.now - seconds;
    for (quint64 i = 0; i < frames; ++i) {
        const double sample = samples[i];
        meanSquare += (sample * sample - meanSquare) * state.integrationTake;
        const double root = std::sqrt(meanSquare);
        inner += (root - inner) * (root >= inner ? state.riseTake : state.fallTake);
        const double time = start + double(i + 1) * sampleSeconds;
        if (inner >= shown) {
            shown += (inner - shown) * state.riseTake;
            hold.peakTime = time;
        } else if (time > hold.peakTime + hold.holdTime) {
            shown += (inner - shown) * state.fallTake;
        }
    }
    // Not a number or beyond the ceiling: the reading stands at the
    // ceiling and falls from there, as it does after an overload.
    const auto capped = [](double value, double cap) { return std::isnan(value) ? cap : std::min(value, cap); };
    state.meanSquare = capped(meanSquare, ceiling * ceiling);
    state.inner = capped(inner, ceiling);
    state.shown = capped(shown, ceiling);
    return state.shown;
}
