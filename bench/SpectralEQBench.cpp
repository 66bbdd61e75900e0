// The spectral equaliser's filtering cost per channel at 48 kHz: one
// engine of 2^14 points filtering blocks of 512 samples in place, at full
// length (16383 taps) and at a quarter; `core_share` is the share of one
// core a channel takes in real time. Beside it, the direct form the
// engine no longer uses for long filters (one 16383-tap dot product per
// sample), and the cost of one design (an update's inverse FFT and
// windowing), which stays off the render thread.

#include "audio/ZEPVector.h"
#include "processors/qoq.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr unsigned spectralEQResolution = 14;
constexpr quint32 spectralEQBlock = 512;
constexpr double spectralEQRate = 48000;

std::vector<float> spectralEQShelf()
{
    std::vector<float> gains((1u << spectralEQResolution) / 2 + 1);
    for (std::size_t k = 0; k < gains.size(); ++k)
        gains[k] = float(0.5 + 0.5 / (1 + std::pow(double(k) / 400.0, 2)));
    return gains;
}

void filterBlocks(benchmark::State &state)
{
    const float fidelity = float(state.range(0)) / 100.0f;
    auto engine = qoq::create(spectralEQResolution, spectralEQBlock, 1.0f);
    const std::vector<float> gains = spectralEQShelf();
    engine->setRequestedScalars(gains.data());
    engine->setFidelity(fidelity);
    std::vector<float> block(spectralEQBlock);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = float(std::sin(double(i) * 0.01));
    for (auto _ : state) {
        engine->processInPlace(block.data(), spectralEQBlock);
        benchmark::DoNotOptimize(block[0]);
    }
    state.counters["taps"] = double(engine->length());
    state.counters["core_share"] = benchmark::Counter(double(state.iterations()) * spectralEQBlock / spectralEQRate,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * spectralEQBlock);
}

void directForm(benchmark::State &state)
{
    const quint32 taps = (1u << spectralEQResolution) - 1;
    const std::vector<float> coefficients(taps, 1.0f / float(taps));
    std::vector<float> history(taps + spectralEQBlock, 0.25f);
    std::vector<float> block(spectralEQBlock);
    for (auto _ : state) {
        for (quint32 i = 0; i < spectralEQBlock; ++i)
            block[i] = ZEPVector::dotProduct(coefficients.data(), history.data() + i, taps);
        benchmark::DoNotOptimize(block[0]);
    }
    state.counters["core_share"] = benchmark::Counter(double(state.iterations()) * spectralEQBlock / spectralEQRate,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void designFilter(benchmark::State &state)
{
    auto engine = qoq::create(spectralEQResolution, spectralEQBlock, 1.0f);
    const std::vector<float> gains = spectralEQShelf();
    for (auto _ : state)
        engine->setRequestedScalars(gains.data());
}

} // namespace

BENCHMARK(filterBlocks)->Arg(100)->Arg(25);
BENCHMARK(directForm);
BENCHMARK(designFilter);
