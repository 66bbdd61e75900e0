/*
 * Adapts a ZEPFileReader to byte-source callbacks. Both FFmpeg entry points cast `opaque` back to
 * the reader and go through the same read and seek helpers, which work on the reader's own
 * position.
 */
#include "files/compressed/ZEPCodecByteSource.h"

#include "files/bytes/ZEPFileReader.h"

#include <algorithm>
#include <cstdio>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

quint64 ZEPCodecByteSource::read(ZEPFileReader &reader, void *buffer, quint64 length)
{
    (void)reader.getBuffer(buffer, length); // a short read leaves its count in `length`
    return length;
}

qint64 ZEPCodecByteSource::seek(ZEPFileReader &reader, qint64 offset, int whence)
{
    quint64 base = 0;
    switch (whence) {
    case SEEK_SET:
        break;
    case SEEK_CUR:
        if (!reader.getPosition(base))
            return -1;
        break;
    case SEEK_END:
        base = reader.length();
        break;
    default:
        return -1;
    }
    if (offset < 0 && quint64(-offset) > base)
        return -1;
    // Unsigned wrap-around does the subtraction: base 100 with offset -30 gives 70. The check
    // above has already refused a negative offset larger than the base.
    const quint64 target = base + quint64(offset);
    if (target > quint64(INT64_MAX) || !reader.setPosition(target))
        return -1;
    return qint64(target);
}

int ZEPCodecByteSource::readForFFmpeg(void *opaque, std::uint8_t *buffer, int size)
{
    const quint64 length = read(*static_cast<ZEPFileReader *>(opaque), buffer, quint64(std::max(size, 0)));
    return length == 0 ? AVERROR_EOF : int(length);
}

std::int64_t ZEPCodecByteSource::seekForFFmpeg(void *opaque, std::int64_t offset, int whence)
{
    auto &reader = *static_cast<ZEPFileReader *>(opaque);
    if (whence & AVSEEK_SIZE)
        return std::int64_t(reader.length());
    // AVSEEK_FORCE is a flag added to `whence`; left in, it would match no case of the switch.
    return seek(reader, offset, whence & ~AVSEEK_FORCE);
}
