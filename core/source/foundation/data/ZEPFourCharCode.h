#pragma once

#include <QtGlobal>

/*
    Four-character codes as the numbers the audio layers use: the bytes
    read most significant first, so 'lpcm' is 0x6C70636D. Usable in
    constant expressions; no allocation, any thread.
*/

// Folds the first (up to) four of `count` bytes, first byte most
// significant; fewer bytes fill the low end, none give 0.
constexpr quint32 ZEPFourCharCodeFromBytes(const char *bytes, qsizetype count) noexcept
{
    quint32 code = 0;
    for (qsizetype i = 0; i < count && i < 4; ++i)
        code = code << 8 | quint8(bytes[i]);
    return code;
}

// The code of a four-letter literal: ZEPFourCharCode("lpcm") = 0x6C70636D.
constexpr quint32 ZEPFourCharCode(const char (&text)[5]) noexcept
{
    return ZEPFourCharCodeFromBytes(text, 4);
}

// Whether each of the code's four bytes is printable ASCII (0x20 to 0x7E),
// as a chunk's code in a RIFF or IFF file is.
constexpr bool ZEPFourCharCodeIsPrintable(quint32 code) noexcept
{
    for (int shift = 0; shift < 32; shift += 8) {
        const quint32 byte = (code >> shift) & 0xFF;
        if (byte < 0x20 || byte > 0x7E)
            return false;
    }
    return true;
}
