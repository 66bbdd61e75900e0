#pragma once

#include "audio/ZEPAudioBufferList.h"

/*
    An audio buffer list used as a ring addressed by absolute frame number
    (usually the render info's sample time): absolute frame f lives at ring
    position f mod frames, the non-negative remainder, so negative frames
    wrap from the end. The ring's length is its current frame count, not
    its capacity, and it keeps no read or write position of its own.

    It carries audio across a thread boundary without a lock: one thread
    stores, another retrieves frames a latency behind; a reader that
    overtakes the writer gets older samples, and torn samples or blocks are
    accepted. No operation allocates, locks or reports: a transfer that does
    not fit (another channel count, more frames than the ring, a missing
    channel) is silently skipped.

        ring->storeBuffer(*input, info.sampleTime());
        ring->retrieveBuffer(*output, info.sampleTime() - latency);
*/
class ZEPAudioRingBufferList : public ZEPAudioBufferList
{
public:
    // A ring of channels x frames zeroed samples; null on failure (codes 1-4).
    [[nodiscard]] static std::shared_ptr<ZEPAudioRingBufferList> create(quint64 channels, quint64 frames,
                                                                        ZEPErrorRef *error = nullptr);

    // Writes all source frames from the ring position of the frame on,
    // wrapping; only when the channel counts match and the source has no
    // more frames than the ring.
    void storeBuffer(const ZEPAudioBufferList &source, qint64 frame) noexcept;
    // Same for one channel; only the frame count is tested.
    void storeChannel(quint64 sourceChannel, const ZEPAudioBufferList &source, quint64 ringChannel,
                      qint64 frame) noexcept;

    // Zeroes `frames` frames from the ring position of the frame on,
    // wrapping; only when they are no more than the ring holds.
    void clearFrames(qint64 frame, quint64 frames) noexcept;

    // Fills all destination frames from the ring position of the frame on,
    // wrapping; only when the channel counts match and the destination has
    // no more frames than the ring.
    void retrieveBuffer(ZEPAudioBufferList &destination, qint64 frame) const noexcept;
    // Same for `frames` frames written into the destination from
    // `destinationFrame` on; only when they lie within the destination's
    // frames.
    void retrieveFrames(ZEPAudioBufferList &destination, quint64 destinationFrame, qint64 frame,
                        quint64 frames) const noexcept;
    // Same for one channel; only the frame count is tested.
    void retrieveChannel(quint64 ringChannel, quint64 destinationChannel, ZEPAudioBufferList &destination,
                         qint64 frame) const noexcept;

protected:
    ZEPAudioRingBufferList() = default;

private:
    // One contiguous piece of a transfer: `frames` frames at `otherFrame`
    // of the other list and at `ringFrame` of the ring.
    struct Piece
    {
        quint64 otherFrame;
        quint64 ringFrame;
        quint64 frames;
    };

    // Calls copy(piece) for the at most two pieces that move `frames`
    // frames starting at the ring position of `frame`.
    template <class Copy>
    void forEachPiece(qint64 frame, quint64 frames, Copy copy) const noexcept;
};
