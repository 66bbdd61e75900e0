// The device heads' own cost per block, on virtual devices driven by hand:
// the render head pulling a constant generator and adding its channels
// onto the platform's buffers, against the generator rendered alone (the
// difference is the head's overhead); and the input head gathering the
// platform's channels and pushing them into a playthrough. Mono platform
// buffers are what the devices hand over; one interleaved buffer is the
// strided case. Allocations per block must be 0.

#include "support/AllocationCounter.h"
#include "support/TestProcessors.h"
#include "support/VirtualDevices.h"

#include "devices/ZEPAudioPlaythrough.h"
#include "devices/ZEPOSXHardwareAudioProcessor.h"
#include "graph/ZEPAudioStream.h"

#include <benchmark/benchmark.h>

namespace {

constexpr quint32 blockFrames = 512;

QVariantMap entry(const char *className, const char *identifier, QVariantMap extra = {})
{
    extra.insert("class", className);
    extra.insert("identifier", identifier);
    return extra;
}

// upstream -> device head on `device`, initialised.
std::shared_ptr<ZEPAudioStream> headGraph(const char *upstreamClass, const ScopedVirtualAudioDevice &device,
                                          bool renderHead)
{
    const QVariantList processors{
        entry(upstreamClass, "other", {{"value", 0.25}}),
        entry("ZEPHardwareAudioProcessor", "head", {{renderHead ? "isRenderHead" : "isInputHead", true}})};
    const QVariantMap link = renderHead ? QVariantMap{{"input", "other"}, {"output", "head"}}
                                        : QVariantMap{{"input", "head"}, {"output", "other"}};
    auto stream =
        ZEPAudioStream::streamWithDescription({{"processors", processors}, {"connections", QVariantList{link}}});
    auto *head =
        stream ? dynamic_cast<ZEPOSXHardwareAudioProcessor *>(stream->processorWithIdentifier("head")) : nullptr;
    if (!head || !head->setDevice(device.device()) || !stream->initialize())
        return nullptr;
    if (auto *playthrough = dynamic_cast<ZEPAudioPlaythrough *>(stream->processorWithIdentifier("other")))
        playthrough->setEnabled(true);
    return stream;
}

std::vector<quint32> layout(quint32 channels, bool interleaved)
{
    return interleaved ? std::vector<quint32>{channels} : std::vector<quint32>(channels, 1);
}

ZEPOSXHardwareAudioProcessor *head(const ZEPAudioStream &stream)
{
    return static_cast<ZEPOSXHardwareAudioProcessor *>(stream.processorWithIdentifier("head"));
}

// Runs one head block per iteration on a device of `channels` in the
// head's direction, with the platform's buffers mono or interleaved.
template <class Block>
void runHead(benchmark::State &state, const char *other, bool render, Block block)
{
    const auto channels = quint32(state.range(0));
    const bool interleaved = state.range(1) != 0;
    ScopedVirtualAudioDevice device(virtualDeviceConfiguration(
        render ? "bench:output" : "bench:input", render ? 0 : channels, render ? channels : 0, blockFrames));
    auto stream = headGraph(other, device, render);
    if (!stream) {
        state.SkipWithError("the graph did not initialise");
        return;
    }
    PlatformBuffers platform(layout(channels, interleaved), blockFrames, 0.25f);
    ZEPOSXHardwareAudioProcessor *deviceHead = head(*stream);
    double sampleTime = 0;
    AllocationCounter counter;
    for (auto _ : state) {
        block(*deviceHead, platform.list(), ZEPAudioTimeStampAt(sampleTime, 0));
        sampleTime += blockFrames;
        benchmark::DoNotOptimize(platform.samples(0)[0]);
    }
    state.counters["allocations"] = static_cast<double>(counter.count());
    state.SetItemsProcessed(state.iterations() * blockFrames);
}

void renderHead(benchmark::State &state)
{
    runHead(state, "ConstantGenerator", true,
            [](ZEPOSXHardwareAudioProcessor &head, AudioBufferList *platform, const ZEPAudioTimeStamp &now) {
                head.renderAudioToBuffer(platform, now);
            });
}

// The same generator work without a head, for the comparison.
void generatorAlone(benchmark::State &state)
{
    const auto channels = quint64(state.range(0));
    auto generator = ZEPAudioProcessor::make<ConstantGenerator>();
    auto buffer = ZEPAudioBufferList::create(channels, blockFrames);
    ZEPAudioStreamRenderInfo info;
    for (auto _ : state) {
        generator->render(*buffer, *generator->outputBus(), info);
        benchmark::DoNotOptimize(buffer->channel(0)[0]);
    }
    state.SetItemsProcessed(state.iterations() * blockFrames);
}

void inputHeadIntoPlaythrough(benchmark::State &state)
{
    runHead(state, "ZEPAudioPlaythrough", false,
            [](ZEPOSXHardwareAudioProcessor &head, AudioBufferList *platform, const ZEPAudioTimeStamp &now) {
                head.inputWithBuffer(platform, now);
            });
}

} // namespace

// Arguments: channels, interleaved (0 or 1).
BENCHMARK(renderHead)->Args({2, 0})->Args({2, 1})->Args({8, 0})->Args({8, 1});
BENCHMARK(generatorAlone)->Arg(2)->Arg(8);
BENCHMARK(inputHeadIntoPlaythrough)->Args({2, 0})->Args({8, 0})->Args({8, 1});
