#pragma once

#include "audio/ZEPAudioBufferList.h"
#include "foundation/system/ZEPError.h"

#include <memory>

class ZEPFileReader;

ZEP_DECLARE_ERROR_WITH_CODES(ZEPFFmpegAudioDecoderError, OpeningError = 1, NoAudioStreamError = 2, DecodingError = 3)

/*
    The first audio stream of a compressed file decoded by FFmpeg into
    float channels. The bytes come through a ZEPFileReader (a file, or
    bytes in memory), so FFmpeg never opens a path; only the demuxers and
    decoders the caller names may run (FFmpeg's whitelists; one named
    demuxer runs without probing), so a file cannot steer it into another
    container or codec.

    Positions are the stream's time stamps in samples: from its first
    packet, or from where an edit list starts it (AAC's priming left out). A packet that does not decode is passed over, leaving its
    samples silent, as players do; only running out of memory fails a
    read. A read that starts where the last one ended continues the
    decoding; any other seeks, by the demuxer's index, one packet ahead of
    the packet that holds the position (AAC's output overlaps the packet
    before; near the start the container is opened again) and decodes up to
    it with a new decoder, so a jump back to the start reads as the first
    pass did. Past the end of the
    stream the rest of a read stays silent.

        auto decoder = ZEPFFmpegAudioDecoder::decoderWithReader(*reader, "caf", "alac,aac", &error);
        decoder->read(buffer, 0, &error);

    Not thread-safe: one thread at a time (the caller locks); the reader
    is not owned and must outlive the decoder, which moves it.
*/
class ZEPFFmpegAudioDecoder
{
public:
    // Null with the error when FFmpeg cannot open the bytes with those
    // demuxers, they hold no audio stream or no decoder of those opens it.
    [[nodiscard]] static std::unique_ptr<ZEPFFmpegAudioDecoder>
    decoderWithReader(ZEPFileReader &reader, const char *demuxers, const char *decoders, ZEPErrorRef *error = nullptr);
    ~ZEPFFmpegAudioDecoder();

    ZEPFFmpegAudioDecoder(const ZEPFFmpegAudioDecoder &) = delete;
    ZEPFFmpegAudioDecoder &operator=(const ZEPFFmpegAudioDecoder &) = delete;

    // Keeps FFmpeg's libraries from writing to standard error (a damaged
    // file is reported through our errors, not the terminal); once per
    // process, from any user of FFmpeg.
    static void silenceLibraryLog();

    quint64 numberOfChannels() const noexcept;
    // The stream's speakers as WAVE's channel mask names them, the
    // decoded channels in ascending bit order; 0 when FFmpeg does not
    // know them.
    quint32 channelMask() const noexcept;
    double sampleRate() const noexcept;

    // Fills the buffer's frames with the samples from `position` on; the
    // buffer's channels must be the stream's (else DecodingError). False
    // only when memory runs out; samples not decoded stay silent.
    [[nodiscard]] bool read(ZEPAudioBufferList &buffer, quint64 position, ZEPErrorRef *error = nullptr);

private:
    struct State;
    explicit ZEPFFmpegAudioDecoder(std::unique_ptr<State> state);

    [[nodiscard]] bool seek(quint64 position);
    // Where a seek to `position` lands, in the stream's time base: a
    // packet ahead of the one that holds it; 0 or less opens the
    // container again.
    qint64 seekTarget(quint64 position) const;
    // The next decoded frame into the state's frame; false at the end of
    // the stream or on an error (`failed` tells which).
    [[nodiscard]] bool decodeNextFrame(bool &failed);

    std::unique_ptr<State> state_;
};
