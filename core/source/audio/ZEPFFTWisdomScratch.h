#pragma once

#include "audio/ZEPFFTWisdom.h"

#include <string>

struct fftwf_plan_s;

/*
    Arrays of its own to plan the transform of N samples on: measuring a
    plan (FFTW_MEASURE) runs candidate transforms on its arrays and
    overwrites them, so it never plans on a transform's own.

        ZEPFFTWisdomScratch scratch(8192);
        const std::string wisdom = scratch.measuredWisdom(ZEPFFTWisdom::Transform::Forward);

    Every call plans with FFTW: in a process of several threads, hold
    `ZEPFFTWisdom::plannerLock` around it. The measuring program
    (core/programs/) measures with it alone in its process, so that
    measuring never holds that lock in the program that asked.
*/
class ZEPFFTWisdomScratch
{
public:
    explicit ZEPFFTWisdomScratch(int n);
    ~ZEPFFTWisdomScratch();
    ZEPFFTWisdomScratch(const ZEPFFTWisdomScratch &) = delete;
    ZEPFFTWisdomScratch &operator=(const ZEPFFTWisdomScratch &) = delete;

    // The flags of a measured plan of the transform.
    static unsigned measuredFlags(ZEPFFTWisdom::Transform transform) noexcept;

    // A plan of the transform, null when there are no arrays or FFTW makes
    // none (FFTW_WISDOM_ONLY: no wisdom for it).
    fftwf_plan_s *plan(ZEPFFTWisdom::Transform transform, unsigned flags) const;
    // Whether the plan could be made; it is destroyed at once.
    bool canPlan(ZEPFFTWisdom::Transform transform, unsigned flags) const;
    // Measures the transform (seconds at the longest lengths) and returns
    // the process's wisdom as FFTW writes it; empty when there is no plan.
    std::string measuredWisdom(ZEPFFTWisdom::Transform transform) const;

private:
    int n_;
    float *real_;
    float (*complex_)[2];
};
