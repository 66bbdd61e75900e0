#pragma once

#include "units/ZEPResamplingAudioUnit.h"

/*
    The format-converter unit ('aufc' / 'conv' / 'appl'): converts the
    input rate to the output rate with libsoxr at a fixed ratio. The
    converter-complexity property takes the codes 'line' (quick cubic),
    'norm' (by render quality) and 'bats' (very high quality); set it
    before initialising. No parameters, no latency reported.
*/
class ZEPConverterAudioUnit : public ZEPResamplingAudioUnit
{
public:
    explicit ZEPConverterAudioUnit(const ZEPAudioComponent &component) : ZEPResamplingAudioUnit(component) {}

protected:
    unsigned long recipe() const noexcept override;
    [[nodiscard]] ZEPAudioUnitStatus unitPropertyInfo(ZEPAudioUnitPropertyID property, ZEPAudioUnitScope scope,
                                                      quint32 *size, bool *writable) const override;
    [[nodiscard]] ZEPAudioUnitStatus getUnitProperty(ZEPAudioUnitPropertyID property, ZEPAudioUnitScope scope,
                                                     void *data) const override;
    [[nodiscard]] ZEPAudioUnitStatus setUnitProperty(ZEPAudioUnitPropertyID property, ZEPAudioUnitScope scope,
                                                     const void *data, quint32 size) override;

private:
    quint32 complexity_ = ZEPAudioUnit::ComplexityNormal;
};
