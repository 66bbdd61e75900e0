/*
 * Runs two biquads in series from one published set of ten coefficients. updateCoefficients
 * designs both and publishes them as one set, process tries to take a new set at the start of each
 * block, and reset clears the sections' states but not the coefficients.
 */
#include "meters/filters/LeqKFilter.h"

#include "meters/filters/LeqRLBFilter.h"

REGISTER_FILTER(LeqKFilter)

BiquadFilter::Coefficients LeqKFilter::shelfCoefficientsForSampleRate(double sampleRate) noexcept
{
    return LeqRLBFilter::coefficientsOfStage(ZEPKWeighting::shelfAndHighpassDesign(sampleRate).shelf);
}

void LeqKFilter::updateCoefficients()
{
    if (!parameters())
        return;
    const auto shelf = shelfCoefficientsForSampleRate(traceSampleRate());
    const auto rlb = LeqRLBFilter::coefficientsForSampleRate(traceSampleRate());
    CoefficientExchange<10>::Values both;
    std::copy(shelf.begin(), shelf.end(), both.begin());
    // Values 0 to 4 are the shelf, 5 to 9 the high-pass; process splits the set at the same place.
    std::copy(rlb.begin(), rlb.end(), both.begin() + 5);
    exchange_.publish(both);
}

void LeqKFilter::process(float *samples, quint64 frames) noexcept
{
    exchange_.tryRead(active_);
    BiquadFilter::Coefficients shelf, rlb;
    std::copy(active_.begin(), active_.begin() + 5, shelf.begin());
    std::copy(active_.begin() + 5, active_.end(), rlb.begin());
    BiquadFilter::processSection(samples, frames, shelf, shelf_, isFilterEnabled());
    // The block is worked in place, so this section filters the shelf's output.
    BiquadFilter::processSection(samples, frames, rlb, rlb_, isFilterEnabled());
}

void LeqKFilter::reset() noexcept
{
    shelf_ = BiquadFilter::State();
    rlb_ = BiquadFilter::State();
}
