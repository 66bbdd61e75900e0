/*
 * Adapts a ZEPFileReader to read and seek calls in the style of C stdio, where a short read
 * returns its count and a failed seek returns -1.
 */
#include "files/ZEPCodecByteSource.h"

#include "files/ZEPFileReader.h"

#include <cstdio>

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
    // A negative offset wraps when made unsigned and the sum wraps back: base 100 with offset -30
    // gives 70.
    const quint64 target = base + quint64(offset);
    if (target > quint64(INT64_MAX) || !reader.setPosition(target))
        return -1;
    return qint64(target);
}
