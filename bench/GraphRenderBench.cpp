// Render cost of one block through a chain of processors, pulled offline
// by a render head, and the allocations made per block (must be 0).

#include "support/AllocationCounter.h"
#include "support/OfflineHeads.h"
#include "support/TestProcessors.h"

#include "graph/ZEPAudioStream.h"

#include <benchmark/benchmark.h>

namespace {

// generator -> gain 1 -> ... -> gain N -> render head
std::shared_ptr<ZEPAudioStream> chain(int processors, qint64 channels, qint64 frames)
{
    // The order of the entries is not the order of the chain: the head comes second here, and the
    // connections below decide who feeds whom by identifier.
    QVariantList entries{QVariantMap{{"class", "ConstantGenerator"}, {"identifier", "p0"}, {"value", 0.25}},
                         QVariantMap{{"class", "OfflineRenderHead"},
                                     {"identifier", "out"},
                                     {"isRenderHead", true},
                                     {"numberOfChannels", channels},
                                     {"maxFrames", frames}}};
    QVariantList connections;
    // With 20 processors this links p0 to p1 up to p19 to p20; the connection after the loop joins
    // p20 to the head, 21 in all.
    for (int i = 1; i <= processors; ++i) {
        entries.append(
            QVariantMap{{"class", "TestGainProcessor"}, {"identifier", QStringLiteral("p%1").arg(i)}, {"gain", 1.0}});
        connections.append(
            QVariantMap{{"input", QStringLiteral("p%1").arg(i - 1)}, {"output", QStringLiteral("p%1").arg(i)}});
    }
    connections.append(QVariantMap{{"input", QStringLiteral("p%1").arg(processors)}, {"output", "out"}});
    auto stream = ZEPAudioStream::streamWithDescription({{"processors", entries}, {"connections", connections}});
    if (!stream || !stream->initialize() || !stream->start())
        return nullptr;
    return stream;
}

void renderChain(benchmark::State &state)
{
    const auto channels = state.range(0);
    auto stream = chain(20, channels, 512);
    auto *head = static_cast<OfflineRenderHead *>(stream->renderHeadProcessor());
    // One block is rendered before the counter exists, so that allocations made only by the first
    // render are not counted.
    head->renderBlock(512);
    AllocationCounter counter;
    for (auto _ : state)
        benchmark::DoNotOptimize(head->renderBlock(512).channel(0)[0]);
    // The total over all iterations, not an average, so a single allocating block is enough to
    // make it nonzero.
    state.counters["allocations"] = static_cast<double>(counter.count());
    // Items are frames, whatever the number of channels.
    state.SetItemsProcessed(state.iterations() * 512);
}

} // namespace

// The argument is the channel count.
BENCHMARK(renderChain)->Arg(2)->Arg(8)->Arg(48);
