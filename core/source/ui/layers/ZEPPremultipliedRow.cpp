/*
 * Blends a row of premultiplied pixels over another in runs of sixteen, passing over a wholly
 * transparent run after one test and taking the other runs and the leftover tail pixel by pixel.
 */
#include "ui/layers/ZEPPremultipliedRow.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

void blendPixelOver(quint32 &onto, quint32 pixel, bool rgba) noexcept
{
    if (pixel == 0)
        return;
    if (rgba)
        pixel = ZEPPremultipliedRow::fromRGBA(pixel);
    // No byte carries into the next, as a premultiplied channel never exceeds its alpha:
    // 0x80400000 over 0xffffffff adds 0x7f7f7f7f and gives 0xffbf7f7f.
    onto = pixel >= 0xff000000U ? pixel : pixel + ZEPPremultipliedRow::scaled(onto, 255 - (pixel >> 24));
}

// Whether the sixteen pixels from `row` on are all transparent.
bool sixteenTransparent(const quint32 *row) noexcept
{
#if defined(__SSE2__)
    const auto four = [&](int at) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + at)); };
    const __m128i any = _mm_or_si128(_mm_or_si128(four(0), four(4)), _mm_or_si128(four(8), four(12)));
    // A mask bit stands for one byte, so 0xffff means all four ORed words were zero.
    return _mm_movemask_epi8(_mm_cmpeq_epi32(any, _mm_setzero_si128())) == 0xffff;
#else
    quint32 any = 0;
    for (int i = 0; i < 16; ++i)
        any |= row[i];
    return any == 0;
#endif
}

} // namespace

// Most of a trace's rectangle is transparent: sixteen such pixels cost
// one test.
void ZEPPremultipliedRow::blendOver(quint32 *onto, const quint32 *row, std::size_t pixels, bool rgba) noexcept
{
    constexpr std::size_t run = 16;
    std::size_t i = 0;
    for (; i + run <= pixels; i += run) {
        if (sixteenTransparent(row + i))
            continue;
        for (std::size_t j = i; j < i + run; ++j)
            blendPixelOver(onto[j], row[j], rgba);
    }
    for (; i < pixels; ++i)
        blendPixelOver(onto[i], row[i], rgba);
}
