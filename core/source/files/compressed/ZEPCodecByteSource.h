#pragma once

#include <QtGlobal>

#include <cstdint>

class ZEPFileReader;

/*
    What the codec libraries' byte-source callbacks (vorbisfile, libmpg123,
    FFmpeg's I/O) share: reads that report the count they got, and
    stdio-style positioning (SEEK_SET, SEEK_CUR, SEEK_END) of a
    ZEPFileReader.
*/
namespace ZEPCodecByteSource {

// Reads up to `length` bytes; the count read (0 at the end or on a failure).
quint64 read(ZEPFileReader &reader, void *buffer, quint64 length);
// Moves to `offset` from the start, the current position or the end; the
// new position, or -1 when it is refused (before the start, another
// `whence`, a failed move).
qint64 seek(ZEPFileReader &reader, qint64 offset, int whence);

// FFmpeg's I/O callbacks over the ZEPFileReader given as `opaque`: the end
// of the file is AVERROR_EOF, and a seek also answers FFmpeg's size query.
int readForFFmpeg(void *opaque, std::uint8_t *buffer, int size);
std::int64_t seekForFFmpeg(void *opaque, std::int64_t offset, int whence);

} // namespace ZEPCodecByteSource
