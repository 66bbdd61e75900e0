/*
 * Joins the channels of several input buses into one output buffer, laid end to end in bus order.
 * Initialisation gives each bus a buffer and a matching connection format, then checks that the
 * channel counts add up; render relies on that check and pulls each bus through its buffer.
 * Uninitialising drops the buffers, which makes render skip the buses.
 */
#include "stream/BusMergerAudioProcessor.h"

#include "stream/BusMergerInputAudioBus.h"

#include "audio/ZEPAudioBufferList.h"
#include "graph/ZEPAudioConnection.h"

ZEP_REGISTER_PROCESSOR(BusMergerAudioProcessor)

std::shared_ptr<ZEPAudioInputBus> BusMergerAudioProcessor::newInputBus()
{
    return std::make_shared<BusMergerInputAudioBus>(this);
}

// The cast is unchecked: it relies on the input buses having been made by newInputBus.
BusMergerInputAudioBus *BusMergerAudioProcessor::mergerBusAtIndex(quint64 index) const noexcept
{
    return static_cast<BusMergerInputAudioBus *>(inputBusAtIndex(index));
}

bool BusMergerAudioProcessor::initializeForRender(ZEPErrorRef *error)
{
    const ZEPAudioConnection *output = outputConnection();
    const double sampleRate = output ? output->sampleRate() : 0;
    const quint64 maxFrames = output ? output->maxFrames() : 0;
    quint64 channels = 0;
    for (quint64 index = 0; index < numberOfInputBuses(); ++index) {
        BusMergerInputAudioBus *bus = mergerBusAtIndex(index);
        // A bus without channels has nothing to hold, and a list of no
        // channels cannot be made: it simply gets no buffer.
        std::shared_ptr<ZEPAudioBufferList> buffer;
        if (bus->numberOfChannels() > 0) {
            buffer = ZEPAudioBufferList::create(bus->numberOfChannels(), maxFrames, error);
            if (!buffer)
                return false;
        }
        bus->setBuffer(std::move(buffer));
        if (ZEPAudioConnection *connection = bus->connection()) {
            connection->setSampleRate(sampleRate);
            connection->setNumberOfChannels(bus->numberOfChannels());
            connection->setMaxFrames(maxFrames);
        }
        channels += bus->numberOfChannels();
    }
    // Render ignores the results of its copies, so a mismatch has to stop here: a stereo and a
    // mono bus need an output of 3 channels. Without an output connection the sum must be 0. When
    // this fails, the buses keep the buffers and formats set above.
    if (channels != (output ? output->numberOfChannels() : 0))
        return BusMergerAudioProcessorError::report(error, BusMergerAudioProcessorError::ChannelsDoNotAddUp,
                                                    "BusMergerAudioProcessor_action_configuring");
    return true;
}

bool BusMergerAudioProcessor::uninitialize(ZEPErrorRef *)
{
    for (quint64 index = 0; index < numberOfInputBuses(); ++index)
        mergerBusAtIndex(index)->setBuffer(nullptr);
    return true;
}

void BusMergerAudioProcessor::render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &, ZEPAudioStreamRenderInfo &info)
{
    // Cleared first, so a bus that is skipped below leaves silence in its channels.
    buffer.clear();
    const quint64 frames = buffer.frames();
    quint64 first = 0;
    for (const auto &inputBus : inputBuses()) {
        auto &bus = static_cast<BusMergerInputAudioBus &>(*inputBus);
        ZEPAudioBufferList *source = bus.buffer().get();
        const quint64 channels = bus.numberOfChannels();
        // A block larger than the bus's buffer cannot be pulled; its
        // channels stay silent rather than carry an older block.
        if (source && source->setFrames(frames)) {
            bus.render(*source, info);
            for (quint64 channel = 0; channel < channels; ++channel)
                (void)buffer.copyChannel(channel, *source, first + channel); // channels add up (checked)
        }
        // Advances even for a skipped bus, so later buses keep their places: buses of 2, 1 and 2
        // channels start at 0, 2 and 3.
        first += channels;
    }
}
