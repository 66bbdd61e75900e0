/*
 * Fills blocks with a ramp that follows the stream's sample time, after any wait a test imposes,
 * then publishes the render's thread, host time and count through atomics.
 */
#include "RampGenerator.h"

#include "audio/ZEPAudioBufferList.h"
#include "audio/ZEPAudioStreamRenderInfo.h"

ZEP_REGISTER_PROCESSOR(RampGenerator)

bool RampGenerator::initializeForRender(ZEPErrorRef *)
{
    return true;
}

void RampGenerator::render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &, ZEPAudioStreamRenderInfo &info)
{
    if (gate) { // wait while a test holds it
        // Released at once: the render only waits for the holder and does not keep the test out
        // while it fills the buffer.
        gate->lock();
        gate->unlock();
    }
    if (tokens)
        tokens->acquire();
    for (quint64 c = 0; c < buffer.numberOfChannels(); ++c)
        for (quint64 f = 0; f < buffer.frames(); ++f)
            buffer.channel(c)[f] =
                valueAt(info.sampleTime() + static_cast<qint64>(f)) + 1000.0f * static_cast<float>(c);
    lastThread.store(std::this_thread::get_id());
    lastHostTime.store(info.hostTime());
    // Counted last, so a test that sees the new count also sees the thread and host time stored
    // before it.
    renders.fetch_add(1);
}
