/*
 * Owns a real and a complex array and makes single-precision FFTW plans on them, to test whether a
 * plan is possible or to measure one and export the wisdom as text. measuredWisdom goes through
 * canPlan to plan; no plan outlives that call, since FFTW keeps the wisdom apart from the plan.
 */
#include "audio/ZEPFFTWisdomScratch.h"

#include <fftw3.h>

#include <cstdlib>

// A real transform of n samples has n / 2 + 1 distinct complex bins: 8192 samples need 4097.
ZEPFFTWisdomScratch::ZEPFFTWisdomScratch(int n)
    : n_(n), real_(fftwf_alloc_real(std::size_t(n))), complex_(fftwf_alloc_complex(std::size_t(n / 2 + 1)))
{
}

ZEPFFTWisdomScratch::~ZEPFFTWisdomScratch()
{
    fftwf_free(complex_);
    fftwf_free(real_);
}

unsigned ZEPFFTWisdomScratch::measuredFlags(ZEPFFTWisdom::Transform transform) noexcept
{
    return transform == ZEPFFTWisdom::Transform::Forward ? FFTW_MEASURE | FFTW_PRESERVE_INPUT : FFTW_MEASURE;
}

fftwf_plan ZEPFFTWisdomScratch::plan(ZEPFFTWisdom::Transform transform, unsigned flags) const
{
    if (!real_ || !complex_)
        return nullptr;
    return transform == ZEPFFTWisdom::Transform::Forward ? fftwf_plan_dft_r2c_1d(n_, real_, complex_, flags)
                                                         : fftwf_plan_dft_c2r_1d(n_, complex_, real_, flags);
}

bool ZEPFFTWisdomScratch::canPlan(ZEPFFTWisdom::Transform transform, unsigned flags) const
{
    fftwf_plan made = plan(transform, flags);
    if (!made)
        return false;
    fftwf_destroy_plan(made);
    return true;
}

std::string ZEPFFTWisdomScratch::measuredWisdom(ZEPFFTWisdom::Transform transform) const
{
    if (!canPlan(transform, measuredFlags(transform)))
        return {};
    char *text = fftwf_export_wisdom_to_string();
    if (!text)
        return {};
    std::string wisdom(text);
    std::free(text); // FFTW allocates it with malloc
    return wisdom;
}
