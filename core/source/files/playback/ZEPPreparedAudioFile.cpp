/*
 * Gathers what playback needs from an audio file before it is handed over: the open reader, a
 * buffer length chosen by volume, and the audio of the first buffer. askVolume must come before
 * readFirstBuffer, which sizes its read by the length chosen.
 */
#include "files/playback/ZEPPreparedAudioFile.h"

#include "audio/ZEPAudioBufferList.h"
#include "files/bytes/ZEPFileReader.h"
#include "files/formats/ZEPAudioFileReader.h"

#include <algorithm>
#include <cmath>
#include <utility>

ZEPPreparedAudioFile::ZEPPreparedAudioFile(std::shared_ptr<ZEPAudioFileReader> reader) : reader_(std::move(reader)) {}

// The reader is moved out, so a later readFirstBuffer returns without reading.
std::shared_ptr<ZEPAudioFileReader> ZEPPreparedAudioFile::takeReader() noexcept
{
    firstBuffer_.reset();
    return std::exchange(reader_, nullptr);
}

void ZEPPreparedAudioFile::askVolume()
{
    const ZEPFileReader *file = reader_ && reader_->fileContent() ? reader_->fileContent()->fileReader() : nullptr;
    bufferLength_ = file && file->isOnLocalVolume() ? localBufferLength : remoteBufferLength;
}

void ZEPPreparedAudioFile::readFirstBuffer(const std::function<void()> &betweenPieces)
{
    // Dropped up front, so that each early return below leaves no audio from an earlier read.
    firstBuffer_.reset();
    if (!reader_ || reader_->numberOfChannels() == 0)
        return;
    // The generator's buffers hold this many frames when it plays at the
    // file's rate; a buffer of another length reads from the file.
    const double frames = std::trunc(reader_->sampleRate() * bufferLength_);
    // Written as a negation so that a rate that is no number is turned away too. A rate of 44100
    // on a remote volume gives 441000 frames.
    if (!(frames >= 1.0))
        return;
    std::shared_ptr<ZEPAudioBufferList> audio =
        ZEPAudioBufferList::create(reader_->numberOfChannels(), quint64(frames));
    std::shared_ptr<ZEPAudioBufferList> piece =
        ZEPAudioBufferList::create(reader_->numberOfChannels(), std::min(firstBufferPieceFrames, quint64(frames)));
    if (!audio || !piece)
        return;
    const auto goOn = [&betweenPieces] {
        if (betweenPieces)
            betweenPieces();
        return true;
    };
    // Kept only after the whole read succeeds, so a partly filled buffer is not handed out.
    if (reader_->getAudioInPieces(*audio, 0, *piece, goOn))
        firstBuffer_ = std::move(audio);
}
