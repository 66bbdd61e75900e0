#pragma once

#include "graph/ZEPAudioGenerator.h"

#include <atomic>
#include <mutex>
#include <semaphore>
#include <thread>

/*
    A generator whose sample at frame f of a block is the block's sample
    time + f, plus 1000 per channel, so every frame of a run is different
    and a delay shows as an offset. It counts its renders and remembers
    the thread and the timing of the last one. While a test holds `gate`
    (when set), renders wait for it; while `tokens` is set, each render
    first takes one, so a test paces upstream block by block.
*/
class RampGenerator : public ZEPAudioGenerator
{
    ZEP_PROCESSOR_CLASS(RampGenerator)

public:
    bool initializeForRender(ZEPErrorRef *error = nullptr) override;
    void render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &bus, ZEPAudioStreamRenderInfo &info) override;

    // The value at an absolute frame of channel 0.
    static float valueAt(qint64 frame) { return static_cast<float>(frame); }

    std::mutex *gate = nullptr;
    std::counting_semaphore<> *tokens = nullptr;
    std::atomic<int> renders{0};
    std::atomic<std::thread::id> lastThread{};
    std::atomic<quint64> lastHostTime{0};
};
