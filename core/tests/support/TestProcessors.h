#pragma once

#include "audio/ZEPAudioBufferList.h"
#include "graph/ZEPAudioConnection.h"
#include "graph/ZEPAudioGenerator.h"
#include "graph/ZEPAudioProcessor.h"

#include <vector>

/*
    Small processors for graph tests, registered by name so descriptions can
    use them.

    ConstantGenerator fills channel c with `value + c` ("value" setting).
    TestGainProcessor pulls its input and multiplies it by "gain"; it passes
    the format between its connections as processors on either side do, and
    counts how often each side was initialised.
    TestSinkProcessor records the first sample of every block pushed to it.
*/
class ConstantGenerator : public ZEPAudioGenerator
{
    ZEP_PROCESSOR_CLASS(ConstantGenerator)

public:
    bool setSettings(const QVariantMap &settings, ZEPErrorRef *error = nullptr) override;
    bool initializeForRender(ZEPErrorRef *error = nullptr) override;
    void render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &bus, ZEPAudioStreamRenderInfo &info) override;

    float value = 1.0f;
};

class TestGainProcessor : public ZEPAudioProcessor
{
    ZEP_PROCESSOR_CLASS(TestGainProcessor)

public:
    // Two of each, so tests can build forks.
    quint64 maximumNumberOfInputBuses() const override { return 2; }
    quint64 maximumNumberOfOutputBuses() const override { return 2; }
    bool setSettings(const QVariantMap &settings, ZEPErrorRef *error = nullptr) override;
    QVariantMap settings() const override;
    bool initializeForRender(ZEPErrorRef *error = nullptr) override;
    bool initializeForInput(ZEPErrorRef *error = nullptr) override;
    void render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &bus, ZEPAudioStreamRenderInfo &info) override;
    void input(ZEPAudioBufferList &buffer, ZEPAudioInputBus &bus, ZEPAudioStreamRenderInfo &info) override;

    float gain = 1.0f;
    int renderInitializations = 0;
    int inputInitializations = 0;
};

class TestSinkProcessor : public ZEPAudioProcessor
{
    ZEP_PROCESSOR_CLASS(TestSinkProcessor)

public:
    bool initializeForInput(ZEPErrorRef *error = nullptr) override;
    void input(ZEPAudioBufferList &buffer, ZEPAudioInputBus &bus, ZEPAudioStreamRenderInfo &info) override;

    std::vector<float> firstSamples;
};
