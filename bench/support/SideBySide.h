#pragma once

#include "support/AllocationCounter.h"
#include "support/ThreadTime.h"

#include <benchmark/benchmark.h>

#include <cstddef>

/*
    Our code and a peer timed the same way in one run: in turns on the
    calling thread, each side's CPU time (threadSeconds) summed apart, so
    that both see the same machine and neither is charged for the other
    programs on it. Our side's allocations are counted too.

        SideBySide timing;
        for (auto _ : state)
            for (int turn = 0; turn < 100; ++turn)
                timing.turn([&] { oursOneSecond(); }, [&] { peerOneSecond(); });
        timing.report(state, "fftw");               // "ours", "fftw", "ratio"
*/
class SideBySide
{
public:
    template <class Ours, class Peer>
    void turn(Ours &&ours, Peer &&peer)
    {
        const std::size_t allocations = counter_.count();
        const double start = threadSeconds();
        ours();
        const double middle = threadSeconds();
        allocations_ += counter_.count() - allocations;
        peer();
        const double end = threadSeconds();
        ours_ += middle - start;
        peer_ += end - middle;
    }

    // Counters: "ours" and the peer's CPU seconds per iteration, "ratio"
    // (ours over the peer's), and "allocationsPerBlock" over `blocks`
    // blocks of ours per iteration.
    void report(benchmark::State &state, const char *peerName, double blocks) const
    {
        const auto iterations = double(state.iterations());
        state.counters["ours"] = ours_ / iterations;
        state.counters[peerName] = peer_ / iterations;
        state.counters["ratio"] = peer_ > 0 ? ours_ / peer_ : 0;
        state.counters["allocationsPerBlock"] = double(allocations_) / (iterations * blocks);
    }

private:
    AllocationCounter counter_;
    double ours_ = 0;
    double peer_ = 0;
    std::size_t allocations_ = 0;
};
