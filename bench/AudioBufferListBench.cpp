// Render-thread buffer operations on one graph block: 512 frames of 2
// (stereo) and 48 (a large interface) channels.
#include "audio/ZEPAudioBufferList.h"
#include "audio/ZEPAudioRingBufferList.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr quint64 blockFrames = 512;

std::shared_ptr<ZEPAudioBufferList> signalList(quint64 channels, quint64 frames = blockFrames)
{
    auto list = ZEPAudioBufferList::create(channels, frames);
    for (quint64 c = 0; c < channels; ++c)
        for (quint64 f = 0; f < frames; ++f)
            list->setValue(0.5f * std::sin(0.01f * float(f + c)), f, c);
    return list;
}

// The case's channel count, its argument.
quint64 channelCount(const benchmark::State &state)
{
    return quint64(state.range(0));
}

void setSamplesProcessed(benchmark::State &state)
{
    state.SetItemsProcessed(state.iterations() * state.range(0) * qint64(blockFrames));
}

void BM_Mix(benchmark::State &state)
{
    auto list = signalList(channelCount(state));
    auto source = signalList(channelCount(state));
    for (auto _ : state) {
        (void)list->mixAudioBufferList(*source); // same shapes: it cannot fail
        source->invert(); // keeps the sum bounded
        benchmark::DoNotOptimize(list->channel(0));
    }
    setSamplesProcessed(state);
}

void BM_Scale(benchmark::State &state)
{
    auto list = signalList(channelCount(state));
    // alternate gains so the samples neither fade into denormals nor grow
    float factor = 0.999f;
    for (auto _ : state) {
        list->scale(factor);
        factor = 1.0f / factor;
        benchmark::DoNotOptimize(list->channel(0));
    }
    setSamplesProcessed(state);
}

void BM_Ramp(benchmark::State &state)
{
    auto list = signalList(channelCount(state));
    bool down = true;
    for (auto _ : state) {
        list->scaleWithRampStart(down ? 1.001f : 0.999f, down ? 0.999f : 1.001f);
        down = !down;
        benchmark::DoNotOptimize(list->channel(0));
    }
    setSamplesProcessed(state);
}

void BM_Rms(benchmark::State &state)
{
    auto list = signalList(channelCount(state));
    for (auto _ : state)
        benchmark::DoNotOptimize(list->rms());
    setSamplesProcessed(state);
}

void BM_Magnitude(benchmark::State &state)
{
    auto list = signalList(channelCount(state));
    for (auto _ : state)
        benchmark::DoNotOptimize(list->magnitude());
    setSamplesProcessed(state);
}

// Stores and retrieves one block a cycle, a latency apart, wrapping every
// few blocks like a playthrough ring.
void BM_RingStoreRetrieve(benchmark::State &state)
{
    auto ring = ZEPAudioRingBufferList::create(channelCount(state), 4 * blockFrames + 100);
    auto input = signalList(channelCount(state));
    auto output = ZEPAudioBufferList::create(channelCount(state), blockFrames);
    qint64 sampleTime = 0;
    for (auto _ : state) {
        ring->storeBuffer(*input, sampleTime);
        ring->retrieveBuffer(*output, sampleTime - 3 * qint64(blockFrames));
        sampleTime += qint64(blockFrames);
        benchmark::DoNotOptimize(output->channel(0));
    }
    setSamplesProcessed(state);
}

} // namespace

BENCHMARK(BM_Mix)->Arg(2)->Arg(48);
BENCHMARK(BM_Scale)->Arg(2)->Arg(48);
BENCHMARK(BM_Ramp)->Arg(2)->Arg(48);
BENCHMARK(BM_Rms)->Arg(2)->Arg(48);
BENCHMARK(BM_Magnitude)->Arg(2)->Arg(48);
BENCHMARK(BM_RingStoreRetrieve)->Arg(2)->Arg(48);
