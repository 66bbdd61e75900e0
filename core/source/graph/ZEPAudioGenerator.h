#pragma once

#include "graph/ZEPAudioProcessor.h"

/*
    A source: a processor with no input buses, one output bus and no
    parameters or channel configurations (its settings carry no
    "channelConfigurations").
*/
class ZEPAudioGenerator : public ZEPAudioProcessor
{
    ZEP_PROCESSOR_CLASS(ZEPAudioGenerator)

public:
    quint64 maximumNumberOfInputBuses() const override { return 0; }
    [[nodiscard]] bool init(ZEPErrorRef *error = nullptr) override;
};
