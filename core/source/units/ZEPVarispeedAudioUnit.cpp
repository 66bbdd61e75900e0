#include "units/ZEPVarispeedAudioUnit.h"

#include "units/ZEPAudioComponent.h"

#include <soxr.h>

#include <cmath>

ZEP_REGISTER_AUDIO_COMPONENT(ZEPVarispeedAudioUnit, "aufc", "vari", "appl", "Varispeed")

using namespace ZEPAudioUnit;

ZEPVarispeedAudioUnit::ZEPVarispeedAudioUnit(const ZEPAudioComponent &component) : ZEPResamplingAudioUnit(component)
{
    declareParameters(
        {{PlaybackRate, "playbackRate", UnitRate, 0.25f, 4, 1}, {Cents, "cents", UnitCents, -2400, 2400, 0}});
}

void ZEPVarispeedAudioUnit::parameterDidChange(ZEPAudioUnitParameterID changed) noexcept
{
    if (changed == PlaybackRate)
        publishParameter(Cents, float(1200 * std::log2(double(parameter(PlaybackRate)))));
    else if (changed == Cents)
        publishParameter(PlaybackRate, float(std::exp2(double(parameter(Cents)) / 1200)));
}

void ZEPVarispeedAudioUnit::willRenderBlock(soxr *resampler) noexcept
{
    soxr_set_io_ratio(resampler, double(parameter(PlaybackRate)), maximumFramesPerSlice());
}
