/*
 * Implements a constant source, a gain and a recording sink for graphs that run in either
 * direction. When pulled, the gain has its input bus fill the buffer and then scales it; when
 * pushed, it scales the buffer and hands it on to its output bus, where a sink may end the path.
 * Settings go through the base class first, and a refusal there leaves the processor's own value
 * untouched.
 */
#include "TestProcessors.h"

#include "foundation/archives/ZEPPropertyList.h"

ZEP_REGISTER_PROCESSOR(ConstantGenerator)
ZEP_REGISTER_PROCESSOR(TestGainProcessor)
ZEP_REGISTER_PROCESSOR(TestSinkProcessor)

bool ConstantGenerator::setSettings(const QVariantMap &settings, ZEPErrorRef *error)
{
    if (!ZEPAudioGenerator::setSettings(settings, error))
        return false;
    // Settings without a number under this key keep the current value, so a partial map does not
    // reset it.
    value = static_cast<float>(ZEPPlist::number(settings, {QStringLiteral("value")}).value_or(value));
    return true;
}

bool ConstantGenerator::initializeForRender(ZEPErrorRef *)
{
    return true;
}

void ConstantGenerator::render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &, ZEPAudioStreamRenderInfo &)
{
    for (quint64 c = 0; c < buffer.numberOfChannels(); ++c)
        for (quint64 f = 0; f < buffer.frames(); ++f)
            buffer.channel(c)[f] = value + static_cast<float>(c);
}

bool TestGainProcessor::setSettings(const QVariantMap &settings, ZEPErrorRef *error)
{
    if (!ZEPAudioProcessor::setSettings(settings, error))
        return false;
    gain = static_cast<float>(ZEPPlist::number(settings, {QStringLiteral("gain")}).value_or(gain));
    return true;
}

QVariantMap TestGainProcessor::settings() const
{
    QVariantMap settings = ZEPAudioProcessor::settings();
    settings.insert(QStringLiteral("gain"), static_cast<double>(gain));
    return settings;
}

bool TestGainProcessor::initializeForRender(ZEPErrorRef *)
{
    ++renderInitializations;
    // When pulled, the format comes from the output side and is passed upstream;
    // initializeForInput() passes it the other way. A side with no connection is skipped.
    if (ZEPAudioConnection *input = inputConnection())
        input->conformToConnection(outputConnection());
    return true;
}

bool TestGainProcessor::initializeForInput(ZEPErrorRef *)
{
    ++inputInitializations;
    if (ZEPAudioConnection *output = outputConnection())
        output->conformToConnection(inputConnection());
    return true;
}

void TestGainProcessor::render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &, ZEPAudioStreamRenderInfo &info)
{
    // The pull must come before the scaling, since it supplies the samples. With no input bus,
    // whatever the buffer already holds is scaled.
    if (ZEPAudioInputBus *bus = inputBus())
        bus->render(buffer, info);
    buffer.scale(gain);
}

void TestGainProcessor::input(ZEPAudioBufferList &buffer, ZEPAudioInputBus &, ZEPAudioStreamRenderInfo &info)
{
    // Scales the caller's buffer in place, so the caller finds it changed afterwards.
    buffer.scale(gain);
    if (ZEPAudioOutputBus *bus = outputBus())
        bus->input(buffer, info);
}

bool TestSinkProcessor::initializeForInput(ZEPErrorRef *)
{
    // Room for 1024 blocks, so that many pushes need no allocation. Earlier records are kept.
    firstSamples.reserve(1024);
    return true;
}

void TestSinkProcessor::input(ZEPAudioBufferList &buffer, ZEPAudioInputBus &, ZEPAudioStreamRenderInfo &)
{
    firstSamples.push_back(buffer.valueAtFrame(0));
}
