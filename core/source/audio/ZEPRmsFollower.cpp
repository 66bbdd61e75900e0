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
    std::array<double, integrationStages> meanSquare = state.meanSquare;
    double inner = state.inner;
    double shown = state.shown;
    // Each sample's time on the caller's clock, for the hold.
    const double start = hold.now - seconds;
    for (quint64 i = 0; i < frames; ++i) {
        double square = double(samples[i]) * double(samples[i]);
        for (double &stage : meanSquare) {
            stage += (square - stage) * state.integrationTake;
            square = stage;
        }
        const double root = std::sqrt(square);
        inner += (root - inner) * (root >= inner ? state.riseTake : state.fallTake);
        const double time = start + double(i + 1) * sampleSeconds;
        if (inner >= shown) {
            shown += (inner - shown) * state.riseTake;
            hold.peakTime = time;
        } else if (time > hold.peakTime + hold.holdTime) {
            shown += (inner - shown) * state.fallTake;
        }
    }
    // A sample that is not a number leaves the mean square none (so does
    // any sample after an infinite one): an overload, so the reading
    // stands at the ceiling, held as after a rise, and falls from there
    // (the hold must not keep the value shown before it).
    if (std::isnan(meanSquare.back()) || std::isnan(inner) || std::isnan(shown)) {
        state.meanSquare.fill(ceiling * ceiling);
        state.inner = ceiling;
        state.shown = ceiling;
        hold.peakTime = hold.now;
        return ceiling;
    }
    // Beyond the ceiling: the reading stands at it, as after an overload.
    for (double &stage : meanSquare)
        stage = std::min(stage, ceiling * ceiling);
    state.meanSquare = meanSquare;
    state.inner = std::min(inner, ceiling);
    state.shown = std::min(shown, ceiling);
    return state.shown;
}
