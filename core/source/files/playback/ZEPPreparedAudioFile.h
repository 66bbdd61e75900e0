#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

class ZEPAudioBufferList;
class ZEPAudioFileReader;

/*
    A file made ready to play by the file playback generator, by a thread
    that may wait on its volume, so that the thread that then gives it to
    the generator (`ZEPAudioFileAudioGenerator::setAudioFile`) touches no
    disk: the reader, the length of the generator's buffers its volume
    gives, and the audio of its first buffer, which the generator plays
    from instead of reading it again. Each step reads the file on the
    calling thread:

        ZEPPreparedAudioFile prepared(std::move(reader));
        prepared.askVolume();
        prepared.readFirstBuffer();
*/
class ZEPPreparedAudioFile
{
public:
    static constexpr double localBufferLength = 1.0;
    static constexpr double remoteBufferLength = 10.0;

    ZEPPreparedAudioFile() = default;
    explicit ZEPPreparedAudioFile(std::shared_ptr<ZEPAudioFileReader> reader);

    const std::shared_ptr<ZEPAudioFileReader> &reader() const noexcept { return reader_; }
    // Takes the reader out, with the first buffer: what the caller holds
    // is then the only hold this gave, so it chooses where the file closes.
    std::shared_ptr<ZEPAudioFileReader> takeReader() noexcept;
    // Seconds of audio in each of the generator's buffers: 1 on a local
    // volume, else 10 (also before the volume is asked).
    double bufferLength() const noexcept { return bufferLength_; }
    // The audio from frame 0, one buffer long at the file's rate, its
    // channels in the file's order; null before it is read or when it
    // could not be.
    const std::shared_ptr<const ZEPAudioBufferList> &firstBuffer() const noexcept { return firstBuffer_; }

    // Asks the volume of the open file (ZEPFileReader::isOnLocalVolume)
    // for the buffer length; a file read through no file reader is
    // remote.
    void askVolume();
    // Reads the first buffer, as long as the buffer length says (so after
    // `askVolume`); a read that fails leaves none. It is read in pieces of
    // `firstBufferPieceFrames`, `betweenPieces` (may be null) running
    // after each piece that another follows: a caller sees a slow volume
    // still delivering.
    static constexpr quint64 firstBufferPieceFrames = 4096;
    void readFirstBuffer(const std::function<void()> &betweenPieces = {});

private:
    std::shared_ptr<ZEPAudioFileReader> reader_;
    double bufferLength_ = remoteBufferLength;
    std::shared_ptr<const ZEPAudioBufferList> firstBuffer_;
};
