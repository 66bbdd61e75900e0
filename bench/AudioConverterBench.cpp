// Reading 24-bit big-endian stereo file bytes into the engine's float
// channels, the conversion every AIFF reader runs: input megabytes a second.
//
// For comparison, sox doing the same conversion (raw in, raw float out,
// to /dev/null) on 200 s of noise:
//
//   sox -n -r 48000 -c 2 -b 24 -e signed -B -t raw /tmp/noise.s24be synth 200 whitenoise
//   time sox -D -t raw -r 48000 -c 2 -b 24 -e signed -B /tmp/noise.s24be -t raw -e floating-point -b 32 /dev/null
//
// MB/s = 57.6 MB / the elapsed time (sox also reads the file and writes
// interleaved floats, so it is an upper bound of its conversion cost).
// On the development machine: this benchmark about 1.9 GB/s for 4096-frame
// blocks; sox 0.12 s, about 470 MB/s.
#include "audio/ZEPAudioConverter.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_Read24BitBigEndianToFloat(benchmark::State &state)
{
    const quint64 frames = quint64(state.range(0));
    ZEPAudioStreamDescription file(48000, 2);
    file.setFlags(kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked | kAudioFormatFlagIsBigEndian);
    file.setBitDepth(24);
    auto converter = ZEPAudioConverter::converterWithSourceFormat(file, ZEPAudioStreamDescription(48000, 2));
    std::vector<unsigned char> bytes(frames * 6);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 131 + 7);
    auto channels = ZEPAudioBufferList::create(2, frames);
    for (auto _ : state) {
        if (!converter->convertInput(bytes.data(), bytes.size(), *channels)) {
            state.SkipWithError("the conversion failed");
            return;
        }
        benchmark::DoNotOptimize(channels->channel(0));
    }
    state.SetBytesProcessed(state.iterations() * qint64(bytes.size()));
}

} // namespace

BENCHMARK(BM_Read24BitBigEndianToFloat)->Arg(512)->Arg(4096)->Arg(65536);
