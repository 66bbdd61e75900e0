#pragma once

#include <QtGlobal>

#include <cstddef>

/*
    Rows of premultiplied 32-bit pixels (0xAARRGGBB words, Qt's
    ARGB32_Premultiplied and RGB32), blended without a painter: what the
    OpenGL renderer reads back goes over the frame row by row, straight
    from the order OpenGL gives it (bottom row first, maybe RGBA), with no
    upright copy and no painter in between.

        ZEPPremultipliedRow::blendOver(frameRow, readRow, width, readsRGBA);

    The result is the raster engine's source-over, to the bit: a pixel
    wholly transparent leaves the frame as it is, an opaque one replaces
    it, the others add to the frame's pixel scaled by one less their alpha
    with the raster engine's rounding.
*/
class ZEPPremultipliedRow
{
public:
    // Blends `pixels` pixels of `row` over `onto`; with `rgba`, `row`'s
    // pixels are R, G, B, A bytes (OpenGL's RGBA) rather than 0xAARRGGBB
    // words.
    static void blendOver(quint32 *onto, const quint32 *row, std::size_t pixels, bool rgba) noexcept;

    // The 0xAARRGGBB word of a pixel read as R, G, B, A bytes.
    static quint32 fromRGBA(quint32 pixel) noexcept
    {
        return (pixel & 0xff00ff00U) | ((pixel >> 16) & 0xffU) | ((pixel & 0xffU) << 16);
    }
    // Each byte of a word times `alpha` / 255, rounded as the raster
    // engine rounds.
    static quint32 scaled(quint32 pixel, quint32 alpha) noexcept
    {
        quint32 redAndBlue = (pixel & 0xff00ffU) * alpha;
        redAndBlue = ((redAndBlue + ((redAndBlue >> 8) & 0xff00ffU) + 0x800080U) >> 8) & 0xff00ffU;
        quint32 alphaAndGreen = ((pixel >> 8) & 0xff00ffU) * alpha;
        alphaAndGreen = (alphaAndGreen + ((alphaAndGreen >> 8) & 0xff00ffU) + 0x800080U) & 0xff00ff00U;
        return alphaAndGreen | redAndBlue;
    }
};
