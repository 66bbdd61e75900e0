#include "ui/layers/ZEPPremultipliedRow.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// A premultiplied pixel: alpha first, no channel above it. Transparent and
// opaque ones come often, as in a trace's rectangle.
quint32 premultiplied(std::mt19937 &random)
{
    const int kind = int(random() % 4);
    const quint32 alpha = kind == 0 ? 0 : kind == 1 ? 255 : random() % 256;
    const auto channel = [&] { return alpha == 0 ? 0 : quint32(random() % (alpha + 1)); };
    return (alpha << 24) | (channel() << 16) | (channel() << 8) | channel();
}

quint32 asRGBABytes(quint32 pixel)
{
    return ZEPPremultipliedRow::fromRGBA(pixel); // the swap is its own inverse
}

// Every pixel the raster engine's source-over gives, for either order of
// the row blended and either frame format.
TEST(ZEPPremultipliedRowTest, BlendsAsThePainterDoesToTheBit)
{
    std::mt19937 random(7);
    constexpr int width = 61; // not a multiple of any vector width
    constexpr int height = 40;
    for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
        for (const bool rgba : {false, true}) {
            SCOPED_TRACE(testing::Message() << "format " << int(format) << (rgba ? ", RGBA row" : ", BGRA row"));
            QImage frame(width, height, format);
            QImage drawn(width, height, QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const quint32 below = premultiplied(random);
                    reinterpret_cast<quint32 *>(frame.scanLine(y))[x] =
                        format == QImage::Format_RGB32 ? below | 0xff000000U : below;
                    // Every other row mostly transparent, as a thin trace's.
                    reinterpret_cast<quint32 *>(drawn.scanLine(y))[x] =
                        y % 2 == 1 && x % 23 != 0 ? 0 : premultiplied(random);
                }
            QImage painted = frame.copy();
            QPainter(&painted).drawImage(0, 0, drawn);
            std::vector<quint32> row(width);
            for (int y = 0; y < height; ++y) {
                const auto *drawnRow = reinterpret_cast<const quint32 *>(drawn.constScanLine(y));
                for (int x = 0; x < width; ++x)
                    row[std::size_t(x)] = rgba ? asRGBABytes(drawnRow[x]) : drawnRow[x];
                ZEPPremultipliedRow::blendOver(reinterpret_cast<quint32 *>(frame.scanLine(y)), row.data(),
                                               std::size_t(width), rgba);
            }
            EXPECT_TRUE(frame == painted);
        }
    }
}

} // namespace
