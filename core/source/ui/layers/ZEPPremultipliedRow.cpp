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
    onto = pixel >= 0xff000000U ? pixel : pixel + ZEPPremultipliedRow::scaled(onto, 255 - (pixel >> 24));
}

// Whether the four pixels from `row` on are all transparent.
bool fourTransparent(const quint32 *row) noexcept
{
#if defined(__SSE2__)
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(four, _mm_setzero_si128())) == 0xffff;
#else
    return (row[0] | row[1] | row[2] | row[3]) == 0;
#endif
}

} // namespace

// Most of a trace's rectangle is transparent: four such pixels cost one
// test.
void ZEPPremultipliedRow::blendOver(quint32 *onto, const quint32 *row, std::size_t pixels, bool rgba) noexcept
{
    std::size_t i = 0;
    for (; i + 4 <= pixels; i += 4) {
        if (fourTransparent(row + i))
            continue;
        for (std::size_t j = i; j < i + 4; ++j)
            blendPixelOver(onto[j], row[j], rgba);
    }
    for (; i < pixels; ++i)
        blendPixelOver(onto[i], row[i], rgba);
}
