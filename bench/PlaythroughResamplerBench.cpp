// What taking up the drift between two devices' clocks costs the render
// thread: one 512-frame block of `channels` read through the playthrough's
// resampler, copied as it is (the clocks agree) or interpolated at a
// thousandth fast (the window's new frames are filled in each block too).
// Allocations per block must be 0.

#include "support/AllocationCounter.h"

#include "devices/ZEPPlaythroughResampler.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr quint64 blockFrames = 512;

void ResamplerBlock(benchmark::State &state)
{
    const auto channels = quint64(state.range(0));
    const double ratio = state.range(1) == 0 ? 1.0 : 1.001;
    ZEPPlaythroughResampler resampler;
    if (!resampler.prepare(channels, blockFrames)) {
        state.SkipWithError("no window");
        return;
    }
    auto output = ZEPAudioBufferList::create(channels, blockFrames);
    resampler.placeAt(0);
    const auto fill = [&] {
        const ZEPPlaythroughResampler::Need need = resampler.need(blockFrames, ratio);
        ZEPAudioBufferList &window = resampler.window();
        for (quint64 channel = 0; channel < channels; ++channel)
            for (qint64 frame = need.from; frame < need.to; ++frame)
                window.channel(channel)[need.offset + quint64(frame - need.from)] = float(frame % 97) * 1e-3f;
        resampler.took(need);
    };
    quint64 allocations = 0;
    for (auto _ : state) {
        fill();
        AllocationCounter counter;
        resampler.render(*output, ratio);
        allocations += counter.count();
        benchmark::DoNotOptimize(output->channel(0)[blockFrames - 1]);
    }
    // The premise: the block carries the input read (not silence), and
    // rendering it allocated nothing.
    float peak = 0.0f;
    for (quint64 channel = 0; channel < channels; ++channel)
        for (quint64 frame = 0; frame < blockFrames; ++frame)
            peak = std::max(peak, std::abs(output->channel(channel)[frame]));
    if (peak == 0.0f)
        state.SkipWithError("the resampler rendered silence");
    else if (allocations != 0)
        state.SkipWithError("rendering allocated");
    state.counters["allocations"] = double(allocations);
    state.SetItemsProcessed(state.iterations() * qint64(blockFrames));
}

} // namespace

BENCHMARK(ResamplerBlock)->ArgsProduct({{2, 8, 64}, {0, 1}})->ArgNames({"channels", "drifting"});
