#pragma once

#include "audio/ZEPAudioBufferList.h"

#include <QtGlobal>

#include <memory>

/*
    Reads a playthrough's input at the pace of its output: every output
    frame is the input at a position that moves on by `ratio` input frames
    a frame (the drift between the two devices' clocks), so the input is
    neither cut nor repeated but played a little faster or slower. Between
    input frames a frame is interpolated with a Kaiser-windowed sinc of
    2 x `halfTaps` taps (a table of `phases` phases, interpolated
    linearly), whose error stays about 107 dB below the signal up to 0.42
    of the rate, so the rate adaptation adds nothing a spectrum shows.
    While the ratio is exactly 1 and the position on a frame, frames are
    copied as they are.

    The input frames are held in a window: those the next block needs
    (from `halfTaps` - 1 frames before its first position, for the
    interpolation's history, to `halfTaps` after its last) are taken from
    the caller into the window's end; older ones are dropped.

        resampler.placeAt(frame);                        // at every alignment
        const Need need = resampler.need(frames, ratio);
        fill(resampler.window(), need.offset, need.from, need.to - need.from);
        resampler.took(need);
        resampler.render(output, ratio);

    `prepare` allocates (before the render thread starts); the rest runs
    on the render thread and allocates nothing.
*/
class ZEPPlaythroughResampler
{
public:
    static constexpr qint64 halfTaps = 32;
    static constexpr quint64 phases = 512;
    // The ratio is held within 1 +- this (a clock 2 % off is no clock).
    static constexpr double maximumDeviation = 0.02;

    // Where the frames a block needs go: input frames [from, to) at the
    // window's frame `offset`.
    struct Need
    {
        qint64 from = 0;
        qint64 to = 0;
        quint64 offset = 0;
    };

    // A window for `channels` channels and blocks of up to `maxFrames`
    // output frames; false when it cannot be made.
    [[nodiscard]] bool prepare(quint64 channels, quint64 maxFrames);
    // Whether a block of this shape fits the window.
    bool serves(const ZEPAudioBufferList &output) const noexcept
    {
        return window_ && output.numberOfChannels() == window_->numberOfChannels() && output.frames() <= maxFrames_;
    }

    // The next output frame is input frame `frame`; nothing is held.
    void placeAt(qint64 frame) noexcept;
    // Moves the position on by `frames` whole frames (a render clock that
    // skipped, or went back).
    void moveBy(qint64 frames) noexcept { frame_ += frames; }
    // The input frame of the next output frame (its whole part).
    qint64 frame() const noexcept { return frame_; }
    double phase() const noexcept { return phase_; }

    // The input frames the next block of `frames` at `ratio` needs that
    // the window does not hold yet; drops what it no longer needs.
    Need need(quint64 frames, double ratio) noexcept;
    ZEPAudioBufferList &window() noexcept { return *window_; }
    // The frames of `need` are in the window.
    void took(const Need &need) noexcept { heldEnd_ = need.to; }

    // Renders `output.frames()` frames from the window at `ratio` and moves
    // the position on.
    void render(ZEPAudioBufferList &output, double ratio) noexcept;

    // Whether a block at `ratio` is copied as it is rather than interpolated.
    bool copiesFrames(double ratio) const noexcept { return ratio == 1.0 && phase_ == 0.0; }

private:
    void dropBefore(qint64 frame) noexcept;
    void interpolate(ZEPAudioBufferList &output, double ratio) noexcept;

    std::shared_ptr<ZEPAudioBufferList> window_;
    quint64 maxFrames_ = 0;
    // The window holds input frames [heldStart_, heldEnd_) from its frame 0.
    qint64 heldStart_ = 0;
    qint64 heldEnd_ = 0;
    qint64 frame_ = 0;
    double phase_ = 0.0;
    // One output frame's taps, interpolated between two phases.
    double taps_[2 * halfTaps] = {};
};
