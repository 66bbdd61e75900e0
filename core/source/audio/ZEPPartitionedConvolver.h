#pragma once

#include <QtGlobal>

#include <memory>
#include <vector>

class ZEPRealFFT;

/*
    Convolution with a long causal FIR filter, sample by sample, with no
    delay of its own and at a fraction of the direct cost: the first P taps
    apply directly, the others partition by partition in the frequency
    domain (uniformly partitioned overlap-save, FFTs of 2P points), the
    tail's output for a block of P samples being computed when the block
    before it is complete. The output equals the direct convolution within
    float rounding.

        auto convolver = ZEPPartitionedConvolver::create(16383, 8);
        auto taps = convolver->makeTaps();              // any thread; allocates
        convolver->transform(coefficients, taps);       // one thread at a time
        if (convolver->atBlockStart())                  // filtering thread
            convolver->exchange(taps);
        float y = convolver->filter(x);

    Taps are transformed off the filtering thread and exchanged at the
    start of a block, so that every output sample comes from one whole set.
    Filtering and exchanging allocate nothing and take no lock.
*/
class ZEPPartitionedConvolver
{
public:
    // Transformed taps: the first P reversed, then each later partition's
    // spectrum.
    struct Taps
    {
        std::vector<float> headReversed;
        std::vector<float> spectra;
    };

    // For `length` taps (at least 1) in partitions of 2^log2Partition
    // (1 to 16); null when a transform cannot be made. Filters with zero
    // taps until the first exchange.
    [[nodiscard]] static std::unique_ptr<ZEPPartitionedConvolver> create(quint32 length, unsigned log2Partition);
    ~ZEPPartitionedConvolver();
    ZEPPartitionedConvolver(const ZEPPartitionedConvolver &) = delete;
    ZEPPartitionedConvolver &operator=(const ZEPPartitionedConvolver &) = delete;

    quint32 length() const noexcept { return length_; }
    quint32 partition() const noexcept { return partition_; }

    // A set of zero taps of the right sizes.
    Taps makeTaps() const;
    // `length` taps into `out` (made by makeTaps). One thread at a time.
    void transform(const float *taps, Taps &out);

    // Whether the next sample starts a block: the moment to exchange.
    bool atBlockStart() const noexcept { return (count_ & (partition_ - 1)) == 0; }
    // Swaps `taps` in; the previous set goes out through it.
    void exchange(Taps &taps) noexcept;
    // The output for the next input sample.
    float filter(float sample) noexcept;

private:
    ZEPPartitionedConvolver(quint32 length, quint32 partition);
    void startBlock() noexcept;

    const quint32 length_;
    const quint32 partition_;
    // Partitions after the first.
    const quint32 tailPartitions_;
    std::unique_ptr<ZEPRealFFT> transformFFT_;
    std::unique_ptr<ZEPRealFFT> blockFFT_;
    Taps active_;
    // The newest 2P input samples.
    std::vector<float> ring_;
    // The spectra of the last blocks, newest at `newest_`.
    std::vector<float> history_;
    quint32 newest_ = 0;
    std::vector<float> sum_;
    std::vector<float> blockOutput_;
    quint32 count_ = 0;
};
