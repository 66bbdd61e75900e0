/*
 * Produces each output block either by copying held input frames or by weighting 64 neighbouring
 * input frames per output frame, with weights from one shared table. The read position is a whole
 * frame plus a fraction, and both carry over between blocks along with the range of input held. A
 * block runs as need, filling the window, took and render, with the same frame count and ratio for
 * need and render, because render reads the range need worked out without checking it again.
 */
#include "devices/ZEPPlaythroughResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

// The Kaiser window's shape: its side lobes about 107 dB down with the
// taps above.
constexpr double kaiserBeta = 12.0;

// Sums the power series of the modified Bessel function I0, each term made from the one before.
// For x = 12 the terms stop growing at k = 6, so the last ones no longer change the sum.
double besselI0(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k) {
        const double factor = x / (2.0 * k);
        term *= factor * factor;
        sum += term;
    }
    return sum;
}

// Row r holds the taps for a position r / phases of a frame past the tap
// at index halfTaps - 1; phases + 1 rows, so that a phase interpolates
// between a row and the next. Each row sums to 1: a constant stays itself
// (in double, so that it does to the last bit of a float).
std::vector<double> makeKernel()
{
    constexpr qint64 half = ZEPPlaythroughResampler::halfTaps;
    constexpr quint64 phases = ZEPPlaythroughResampler::phases;
    std::vector<double> rows((phases + 1) * 2 * half);
    const double norm = besselI0(kaiserBeta);
    std::vector<double> row(2 * half);
    for (quint64 r = 0; r <= phases; ++r) {
        const double position = double(r) / double(phases);
        double sum = 0.0;
        for (qint64 k = 0; k < 2 * half; ++k) {
            // Distance from tap k to the wanted position. In row 0 tap 31 has t = 0 and tap 63 has
            // t = 32, where the window is 0; in row 512 these are tap 32 and tap 0.
            const double t = double(k - half + 1) - position;
            const double sinc = t == 0.0 ? 1.0 : std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
            const double u = t / double(half);
            const double window = u * u < 1.0 ? besselI0(kaiserBeta * std::sqrt(1.0 - u * u)) / norm : 0.0;
            row[std::size_t(k)] = sinc * window;
            sum += row[std::size_t(k)];
        }
        for (qint64 k = 0; k < 2 * half; ++k)
            rows[r * 2 * half + quint64(k)] = row[std::size_t(k)] / sum;
    }
    return rows;
}

const std::vector<double> &kernel()
{
    static const std::vector<double> rows = makeKernel();
    return rows;
}

} // namespace

bool ZEPPlaythroughResampler::prepare(quint64 channels, quint64 maxFrames)
{
    (void)kernel(); // made here, never on the render thread
    // With maxFrames = 512 this is 523 + 64 + 2 = 589 frames; an interpolated block at ratio 1.02
    // spans at most 586.
    const auto span = quint64(std::ceil(double(maxFrames) * (1.0 + maximumDeviation))) + 2 * halfTaps + 2;
    window_ = ZEPAudioBufferList::create(channels, span);
    maxFrames_ = maxFrames;
    placeAt(0);
    return window_ != nullptr;
}

void ZEPPlaythroughResampler::placeAt(qint64 frame) noexcept
{
    frame_ = frame;
    phase_ = 0.0;
    // An empty range that starts at the history, so that is fetched too: after placeAt(0) the next
    // need asks for frames from -31 on.
    heldStart_ = heldEnd_ = frame - halfTaps + 1;
}

ZEPPlaythroughResampler::Need ZEPPlaythroughResampler::need(quint64 frames, double ratio) noexcept
{
    const qint64 first = frame_ - halfTaps + 1;
    // At frame 100 and phase 0.5, 512 frames at ratio 1.01 end at position 616.61, whose last tap
    // is frame 648, so last is 649 (exclusive). A copied block would end at 612.
    const qint64 last = copiesFrames(ratio)
                            ? frame_ + qint64(frames)
                            : frame_ + qint64(std::floor(phase_ + double(frames - 1) * ratio)) + halfTaps + 1;
    if (first < heldStart_ || first > heldEnd_)
        heldStart_ = heldEnd_ = first; // moved away: nothing held serves
    else
        dropBefore(first);
    return Need{heldEnd_, std::max(last, heldEnd_), quint64(heldEnd_ - heldStart_)};
}

void ZEPPlaythroughResampler::dropBefore(qint64 frame) noexcept
{
    const auto dropped = quint64(frame - heldStart_);
    const auto kept = quint64(heldEnd_ - frame);
    if (dropped == 0)
        return;
    for (quint64 channel = 0; channel < window_->numberOfChannels(); ++channel) {
        float *samples = window_->channel(channel);
        std::memmove(samples, samples + dropped, kept * sizeof(float));
    }
    heldStart_ = frame;
}

void ZEPPlaythroughResampler::render(ZEPAudioBufferList &output, double ratio) noexcept
{
    if (!copiesFrames(ratio)) {
        interpolate(output, ratio);
        return;
    }
    const auto offset = quint64(frame_ - heldStart_);
    for (quint64 channel = 0; channel < output.numberOfChannels(); ++channel)
        std::memcpy(output.channel(channel), window_->channel(channel) + offset, output.frames() * sizeof(float));
    frame_ += qint64(output.frames());
}

void ZEPPlaythroughResampler::interpolate(ZEPAudioBufferList &output, double ratio) noexcept
{
    const double *rows = kernel().data();
    constexpr qint64 taps = 2 * halfTaps;
    static_assert(taps % 4 == 0, "the sums run four taps at a time");
    const quint64 channels = output.numberOfChannels();
    for (quint64 frame = 0; frame < output.frames(); ++frame) {
        const double position = phase_ * double(phases);
        // Phase 0.3 gives position 153.6: row 153 and 0.6 of the way to row 154. The cap keeps the
        // upper row inside the table.
        const auto row = std::min(quint64(position), phases - 1);
        const double between = position - double(row);
        const double *lower = rows + row * taps;
        const double *upper = lower + taps;
        for (qint64 k = 0; k < taps; ++k)
            taps_[k] = lower[k] + between * (upper[k] - lower[k]);
        const auto first = quint64(frame_ - halfTaps + 1 - heldStart_);
        for (quint64 channel = 0; channel < channels; ++channel) {
            const float *in = window_->channel(channel) + first;
            // Four sums side by side: the additions need not wait for each other.
            double sums[4] = {};
            for (qint64 k = 0; k < taps; k += 4) {
                for (qint64 lane = 0; lane < 4; ++lane)
                    sums[lane] += taps_[k + lane] * double(in[k + lane]);
            }
            output.channel(channel)[frame] = float((sums[0] + sums[1]) + (sums[2] + sums[3]));
        }
        // Keeps phase_ in [0, 1): 0.99 at ratio 1.02 becomes 2.01, which moves on two frames and
        // leaves 0.01.
        phase_ += ratio;
        const double whole = std::floor(phase_);
        frame_ += qint64(whole);
        phase_ -= whole;
    }
}
