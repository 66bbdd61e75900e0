/*
 * Splits a long filter between a direct dot product for the first P taps and spectral products for
 * the rest. filter runs startBlock on the first sample of a block, which transforms the last 2P
 * inputs, keeps that spectrum in a ring and computes the tail for the whole coming block. New taps
 * are prepared by transform with its own FFT object, apart from the one used in filtering, and
 * reach the filter through exchange.
 */
#include "audio/ZEPPartitionedConvolver.h"

#include "audio/ZEPRealFFT.h"
#include "audio/ZEPVector.h"

#include <algorithm>

std::unique_ptr<ZEPPartitionedConvolver> ZEPPartitionedConvolver::create(quint32 length, unsigned log2Partition)
{
    // A length of 0 would wrap length - 1 in the constructor to a huge partition count.
    if (length == 0 || log2Partition < 1 || log2Partition > 16)
        return nullptr;
    std::unique_ptr<ZEPPartitionedConvolver> convolver(
        new ZEPPartitionedConvolver(length, quint32(1) << log2Partition));
    convolver->transformFFT_ = ZEPRealFFT::create(log2Partition + 1);
    convolver->blockFFT_ = ZEPRealFFT::createWithInverse(log2Partition + 1);
    if (!convolver->transformFFT_ || !convolver->blockFFT_)
        return nullptr;
    return convolver;
}

// With 16383 taps and P = 256 there are 16382 / 256 = 63 tail partitions; with 256 taps or fewer
// there are none and the direct part does all the work.
ZEPPartitionedConvolver::ZEPPartitionedConvolver(quint32 length, quint32 partition)
    : length_(length),
      partition_(partition),
      tailPartitions_((length - 1) / partition),
      active_(makeTaps()),
      ring_(2 * partition),
      history_(std::size_t(tailPartitions_) * 2 * partition),
      sum_(2 * partition),
      blockOutput_(2 * partition)
{
}

ZEPPartitionedConvolver::~ZEPPartitionedConvolver() = default;

ZEPPartitionedConvolver::Taps ZEPPartitionedConvolver::makeTaps() const
{
    return {std::vector<float>(partition_), std::vector<float>(std::size_t(tailPartitions_) * 2 * partition_)};
}

void ZEPPartitionedConvolver::transform(const float *taps, Taps &out)
{
    const quint32 P = partition_;
    for (quint32 j = 0; j < P; ++j)
        out.headReversed[j] = P - 1 - j < length_ ? taps[P - 1 - j] : 0.0f;
    float *input = transformFFT_->input();
    for (quint32 k = 1; k <= tailPartitions_; ++k) {
        // The last partition may be short: for 16383 taps, k = 63 starts at 16128 and copies 255.
        // The zeros around the copy pad it to the 2P points that overlap-save needs.
        const quint32 first = k * P, count = std::min(P, length_ - first);
        std::fill(input, input + 2 * P, 0.0f);
        std::copy(taps + first, taps + first + count, input);
        transformFFT_->forward();
        // Halved, so that a product of two packed spectra is packed alike.
        float *spectrum = out.spectra.data() + std::size_t(k - 1) * 2 * P;
        for (quint32 i = 0; i < P; ++i) {
            spectrum[i] = 0.5f * transformFFT_->realp()[i];
            spectrum[P + i] = 0.5f * transformFFT_->imagp()[i];
        }
    }
}

// In the middle of a block the head would change at once while the tail already computed still
// came from the old taps, so call this when atBlockStart holds.
void ZEPPartitionedConvolver::exchange(Taps &taps) noexcept
{
    active_.headReversed.swap(taps.headReversed);
    active_.spectra.swap(taps.spectra);
}

void ZEPPartitionedConvolver::startBlock() noexcept
{
    const quint32 P = partition_, ringMask = 2 * P - 1;
    if (tailPartitions_ == 0)
        return;
    // The spectrum of the last two blocks, oldest sample first.
    float *input = blockFFT_->input();
    // At a block start count_ & ringMask is the slot written longest ago, the next to be
    // overwritten.
    for (quint32 i = 0; i < 2 * P; ++i)
        input[i] = ring_[(count_ + i) & ringMask];
    blockFFT_->forward();
    newest_ = (newest_ + 1) % tailPartitions_;
    float *newest = history_.data() + std::size_t(newest_) * 2 * P;
    std::copy(blockFFT_->realp(), blockFFT_->realp() + P, newest);
    std::copy(blockFFT_->imagp(), blockFFT_->imagp() + P, newest + P);
    // The tail for the block to come: partition k meets the blocks k back.
    float *realSum = sum_.data(), *imagSum = sum_.data() + P;
    std::fill(sum_.begin(), sum_.end(), 0.0f);
    for (quint32 k = 1; k <= tailPartitions_; ++k) {
        // Walks back from the newest spectrum: with 3 partitions and newest_ at 0, k = 1, 2, 3
        // read slots 0, 2, 1.
        const quint32 slot = (newest_ + tailPartitions_ - (k - 1)) % tailPartitions_;
        const float *x = history_.data() + std::size_t(slot) * 2 * P;
        const float *g = active_.spectra.data() + std::size_t(k - 1) * 2 * P;
        // The packed DC and Nyquist terms are real.
        realSum[0] += x[0] * g[0];
        imagSum[0] += x[P] * g[P];
        for (quint32 i = 1; i < P; ++i) {
            realSum[i] += x[i] * g[i] - x[P + i] * g[P + i];
            imagSum[i] += x[i] * g[P + i] + x[P + i] * g[i];
        }
    }
    blockFFT_->inverse(realSum, imagSum, blockOutput_.data());
}

float ZEPPartitionedConvolver::filter(float sample) noexcept
{
    const quint32 P = partition_, ringMask = 2 * P - 1;
    if (atBlockStart())
        startBlock();
    ring_[count_ & ringMask] = sample;
    ++count_;
    // The first P taps on the newest P samples, oldest first.
    const quint32 start = (count_ - P) & ringMask;
    // The newest P samples may wrap round the ring's end: with P = 256 and count_ = 100, start is
    // 356, so 156 samples come from the end and 100 from the beginning.
    const quint32 first = std::min(P, 2 * P - start);
    const float *head = active_.headReversed.data();
    const float direct = ZEPVector::dotProduct(head, ring_.data() + start, first)
                         + ZEPVector::dotProduct(head + first, ring_.data(), P - first);
    // The first P outputs of the inverse are spoilt by circular wrap, so the second half is read.
    // count_ has already moved on, hence the - 1.
    const float tail = tailPartitions_ ? blockOutput_[P + ((count_ - 1) & (P - 1))] : 0.0f;
    return direct + tail;
}
