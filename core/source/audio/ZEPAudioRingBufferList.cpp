/*
 * Stores and fetches audio by absolute frame number in a buffer list used as a ring. Frame numbers
 * wrap by the ring's length, so in a ring of 1024 frames the numbers 5 and 1029 share a place and
 * the later store wins. The public methods check sizes first and then have forEachPiece() split
 * the range where the ring ends. No lock, position or fill level is kept in this code: a fetch
 * returns whatever its places hold.
 */
#include "audio/ZEPAudioRingBufferList.h"

#include <algorithm>

std::shared_ptr<ZEPAudioRingBufferList> ZEPAudioRingBufferList::create(quint64 channels, quint64 frames,
                                                                       ZEPErrorRef *error)
{
    std::shared_ptr<ZEPAudioRingBufferList> ring(new ZEPAudioRingBufferList);
    // A ring whose set-up fails is dropped, so the caller gets null and never a half-made one.
    return ring->initWithChannels(channels, frames, error) ? ring : nullptr;
}

template <class Copy>
void ZEPAudioRingBufferList::forEachPiece(qint64 frame, quint64 frames, Copy copy) const noexcept
{
    // A ring has fewer than 2^30 frames, so it fits a signed 64-bit value.
    const auto ringFrames = static_cast<qint64>(this->frames());
    if (ringFrames == 0)
        return;
    // The remainder of a negative frame is negative in C++, hence the second step: in a ring of
    // 1024, frame -24 gives -24, then 1000.
    auto position = static_cast<quint64>(((frame % ringFrames) + ringFrames) % ringFrames);
    quint64 done = 0;
    while (done < frames) {
        // 100 frames from position 1000 of 1024 become a piece of 24 at 1000 and one of 76 at 0.
        const quint64 n = std::min(frames - done, static_cast<quint64>(ringFrames) - position);
        copy(Piece{done, position, n});
        done += n;
        position = 0;
    }
}

void ZEPAudioRingBufferList::storeBuffer(const ZEPAudioBufferList &source, qint64 frame) noexcept
{
    // A source longer than the ring would overwrite its own first frames, so nothing is stored.
    if (source.numberOfChannels() != numberOfChannels() || source.frames() > frames())
        return;
    forEachPiece(frame, source.frames(), [&](const Piece &piece) {
        // The pieces lie within both lists (checked above): the copy cannot fail.
        (void)copyFrames(_NSLongRange{piece.otherFrame, piece.frames}, source, piece.ringFrame);
    });
}

void ZEPAudioRingBufferList::storeChannel(quint64 sourceChannel, const ZEPAudioBufferList &source, quint64 ringChannel,
                                          qint64 frame) noexcept
{
    if (source.frames() > frames())
        return;
    forEachPiece(frame, source.frames(), [&](const Piece &piece) {
        // Within both lists (checked above); a channel that does not exist is skipped.
        (void)copyFrames(_NSLongRange{piece.otherFrame, piece.frames}, sourceChannel, source, piece.ringFrame,
                         ringChannel);
    });
}

void ZEPAudioRingBufferList::clearFrames(qint64 frame, quint64 frames) noexcept
{
    if (frames > this->frames())
        return;
    forEachPiece(frame, frames, [&](const Piece &piece) { clearRange(_NSLongRange{piece.ringFrame, piece.frames}); });
}

void ZEPAudioRingBufferList::retrieveBuffer(ZEPAudioBufferList &destination, qint64 frame) const noexcept
{
    retrieveFrames(destination, 0, frame, destination.frames());
}

void ZEPAudioRingBufferList::retrieveFrames(ZEPAudioBufferList &destination, quint64 destinationFrame, qint64 frame,
                                            quint64 frames) const noexcept
{
    // Subtracting, once destinationFrame is known to be in range, avoids the overflow that
    // destinationFrame + frames could have.
    if (destination.numberOfChannels() != numberOfChannels() || frames > this->frames()
        || destinationFrame > destination.frames() || frames > destination.frames() - destinationFrame)
        return;
    forEachPiece(frame, frames, [&](const Piece &piece) {
        // The pieces lie within both lists (checked above): the copy cannot fail.
        (void)destination.copyFrames(_NSLongRange{piece.ringFrame, piece.frames}, *this,
                                     destinationFrame + piece.otherFrame);
    });
}

void ZEPAudioRingBufferList::retrieveChannel(quint64 ringChannel, quint64 destinationChannel,
                                             ZEPAudioBufferList &destination, qint64 frame) const noexcept
{
    // A destination longer than the ring would get the same frames twice, so it is left unchanged.
    if (destination.frames() > frames())
        return;
    forEachPiece(frame, destination.frames(), [&](const Piece &piece) {
        // Within both lists (checked above); a channel that does not exist is skipped.
        (void)destination.copyFrames(_NSLongRange{piece.ringFrame, piece.frames}, ringChannel, *this, piece.otherFrame,
                                     destinationChannel);
    });
}
