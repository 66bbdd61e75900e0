/*
 * Hosts the sample-rate converter unit and keeps two clocks: the downstream time expected next and
 * the upstream time handed to the input. Initialisation sets the unit's formats, sizes the input
 * connection and resets both clocks. For each block, render compares the block's time with the
 * expected one and decides whether to resynchronise and whether held audio is dropped. The unit
 * then pulls through renderCallback, which uses those decisions.
 */
#include "units/APLConverterAudioProcessor.h"

#include "audio/ZEPAudioBufferList.h"
#include "audio/ZEPAudioStreamRenderInfo.h"
#include "graph/ZEPAudioConnection.h"
#include "units/ZEPAudioComponentInstance.h"

#include <cmath>

ZEP_REGISTER_PROCESSOR(APLConverterAudioProcessor)

using namespace ZEPAudioUnit;

bool APLConverterAudioProcessor::init(ZEPErrorRef *error)
{
    return initWithComponent(TypeFormatConverter, ZEPFourCharCode("conv"), ManufacturerBuiltIn, error);
}

// Refused while initialised, because the unit's input format and the buffer sizes were derived
// from the old rate. The error is left unset.
bool APLConverterAudioProcessor::setInSampleRate(double sampleRate, ZEPErrorRef *)
{
    if (isInitialized())
        return false;
    inSampleRate_ = sampleRate;
    return true;
}

quint32 APLConverterAudioProcessor::complexity() const
{
    quint32 value = 0;
    return getUnsignedIntValue(value, SampleRateConverterComplexityProperty, GlobalScope, 0) ? value : 0;
}

void APLConverterAudioProcessor::setComplexity(quint32 complexity)
{
    // A complexity the converter does not know leaves its current one.
    (void)setUnsignedIntValue(complexity, SampleRateConverterComplexityProperty, GlobalScope, 0);
}

bool APLConverterAudioProcessor::initializeForRender(ZEPErrorRef *error)
{
    // A graph initialises a processor once for each path that reaches it
    // (through a splitter's outputs); the unit takes its formats again
    // only when uninitialised.
    if (isInitialized() && !uninitialize(error))
        return false;
    ZEPAudioConnection *output = outputConnection();
    // Without a usable output format there is nothing to configure, so this succeeds with the unit
    // left unconfigured. It also keeps a zero rate out of the division below.
    if (!output || output->numberOfChannels() == 0 || output->sampleRate() == 0)
        return true;
    if (!audioUnit())
        return reportStatus(error, Uninitialized, "APLAudioUnitAudioProcessor_action_initializing");
    const double outRate = output->sampleRate();
    const auto channels = quint32(output->numberOfChannels());
    const quint32 flags = FormatFlagIsFloat | FormatFlagIsNonInterleaved;
    // An unset input rate takes the output's, so no conversion is asked for. The value is stored
    // and stays for later initialisations.
    if (inSampleRate_ == 0)
        inSampleRate_ = outRate;
    // For 44100 Hz in, 48000 Hz out and 512 frames: 0.91875 x 512 x 1.1 = 517.44, cut to 517. The
    // extra tenth leaves room for pulls above the exact ratio.
    const quint64 inputMaxFrames = quint64(inSampleRate_ / outRate * double(output->maxFrames()) * 1.1);
    if (!configureUnit(ZEPCanonicalStreamFormat(outRate, channels, flags),
                       ZEPCanonicalStreamFormat(inSampleRate_, channels, flags), output->maxFrames(), error)
        || !prepareRenderBuffers(inputMaxFrames, error))
        return false;
    if (ZEPAudioConnection *input = inputConnection()) {
        input->setSampleRate(inSampleRate_);
        input->setNumberOfChannels(output->numberOfChannels());
        input->setMaxFrames(inputMaxFrames);
    }
    // The largest value stands for "no time known", so the first running block counts as a jump.
    nextConvertedSampleTime_ = std::numeric_limits<qint64>::max();
    expectedSampleTime_ = std::numeric_limits<qint64>::max();
    resynchronize_ = true;
    return true;
}

bool APLConverterAudioProcessor::initializeForInput(ZEPErrorRef *error)
{
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): the plain processor's refusal, not the unit's input set-up
    return ZEPAudioProcessor::initializeForInput(error);
}

void APLConverterAudioProcessor::render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &bus,
                                        ZEPAudioStreamRenderInfo &info)
{
    const bool running = info.isRunning();
    // At a stop, a start or a seek the audio the unit holds is of the place
    // left: it would play after the transport left it.
    discardHeld_ = running != wasRunning_ || (running && info.sampleTime() != expectedSampleTime_);
    // Updated only after the comparison above, which needs the previous block's state.
    wasRunning_ = running;
    if (running) {
        if (info.sampleTime() != expectedSampleTime_)
            resynchronize_ = true;
        // A 512-frame block at 1000 expects 1512 next; a block at 1512 plays on, while one at 5000
        // is a seek.
        expectedSampleTime_ = info.sampleTime() + qint64(buffer.frames());
    } else {
        expectedSampleTime_ = std::numeric_limits<qint64>::max();
    }
    APLAudioUnitAudioProcessor::render(buffer, bus, info);
}

ZEPAudioUnitRenderActionFlags APLConverterAudioProcessor::renderActionFlags() const noexcept
{
    return discardHeld_ ? ZEPAudioUnit::DiscardHeldInputFlag : 0;
}

void APLConverterAudioProcessor::renderCallback(ZEPAudioBufferList &buffer)
{
    ZEPAudioStreamRenderInfo *info = renderCallbackInfo();
    const ZEPAudioConnection *output = outputConnection();
    if (!info || !output || output->sampleRate() <= 0) {
        APLAudioUnitAudioProcessor::renderCallback(buffer);
        return;
    }
    if (info->isRunning() && resynchronize_) {
        // Sample time 96000 at 48000 Hz is two seconds, so the upstream time at 44100 Hz is 88200.
        // This must read the downstream time before the push below replaces it.
        const double converted = double(info->sampleTime()) / output->sampleRate() * inSampleRate_;
        nextConvertedSampleTime_ = std::llround(converted);
        resynchronize_ = false;
    }
    info->pushSampleTime(nextConvertedSampleTime_);
    APLAudioUnitAudioProcessor::renderCallback(buffer);
    // Every push is paired with a pop, so the downstream time is back in place when the unit
    // continues.
    info->popSampleTime();
    // Counting pulled frames instead of converting each time keeps upstream blocks contiguous,
    // without rounding gaps. While stopped the time stands still.
    if (info->isRunning())
        nextConvertedSampleTime_ += qint64(buffer.frames());
}
