/*
 * Turns the complexity property into a libsoxr quality: setUnitProperty stores one of three codes
 * and recipe() translates it for the resampling base class. The code changes only while the unit
 * is uninitialised, so the value reported stays the one the unit was initialised with. The scope
 * is ignored throughout.
 */
#include "units/ZEPConverterAudioUnit.h"

#include "units/ZEPAudioComponent.h"

#include <soxr.h>

ZEP_REGISTER_AUDIO_COMPONENT(ZEPConverterAudioUnit, "aufc", "conv", "appl", "Converter")

using namespace ZEPAudioUnit;

unsigned long ZEPConverterAudioUnit::recipe() const noexcept
{
    if (complexity_ == ComplexityLinear)
        return SOXR_QQ;
    if (complexity_ == ComplexityMastering)
        return SOXR_VHQ;
    // 'norm' is the code left over, since setUnitProperty admits no fourth.
    return ZEPResamplingAudioUnit::recipe();
}

ZEPAudioUnitStatus ZEPConverterAudioUnit::unitPropertyInfo(ZEPAudioUnitPropertyID property, ZEPAudioUnitScope,
                                                           quint32 *size, bool *writable) const
{
    if (property != SampleRateConverterComplexityProperty)
        return InvalidProperty;
    if (size)
        *size = sizeof(quint32);
    if (writable)
        *writable = true;
    return NoError;
}

ZEPAudioUnitStatus ZEPConverterAudioUnit::getUnitProperty(ZEPAudioUnitPropertyID property, ZEPAudioUnitScope,
                                                          void *data) const
{
    if (property != SampleRateConverterComplexityProperty)
        return InvalidProperty;
    *static_cast<quint32 *>(data) = complexity_;
    return NoError;
}

ZEPAudioUnitStatus ZEPConverterAudioUnit::setUnitProperty(ZEPAudioUnitPropertyID property, ZEPAudioUnitScope,
                                                          const void *data, quint32 size)
{
    if (property != SampleRateConverterComplexityProperty)
        return InvalidProperty;
    if (!data || size < sizeof(quint32))
        return ParameterError;
    const quint32 complexity = *static_cast<const quint32 *>(data);
    // Tested before the initialised state, so an unknown code gives InvalidPropertyValue even on
    // an initialised unit. Either refusal leaves complexity_ as it was.
    if (complexity != ComplexityLinear && complexity != ComplexityNormal && complexity != ComplexityMastering)
        return InvalidPropertyValue;
    if (isInitialized())
        return Initialized;
    complexity_ = complexity;
    return NoError;
}
