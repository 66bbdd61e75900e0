/*
 * Paints a magnifier at a chosen scale and wraps it as a cursor. zoomImageRep draws the lines,
 * spreads a copy of their alpha into a white halo and paints the sharp drawing over it; makeCursor
 * picks the scale from the primary screen and adds the hot spot. Each accessor keeps the cursor
 * from its first call, so a later change of screen does not redraw it.
 */
#include "ui/application/ZEPCursorExtension.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>

#include <cmath>

namespace ZEPCursorExtension {

namespace {

constexpr int imagePoints = 20;
constexpr QPoint hotSpot(7, 8);

// The magnifier's lines, in points of the y-down image.
QPainterPath circle()
{
    QPainterPath path;
    path.addEllipse(QRectF(2, 2, 12, 12));
    return path;
}

QPainterPath signAndHandle(bool plus)
{
    QPainterPath path;
    if (plus) {
        path.moveTo(8, 5);
        path.lineTo(8, 11);
    }
    path.moveTo(5, 8);
    path.lineTo(11, 8);
    // A new subpath, so the handle is not joined to the minus. It starts just inside the ring,
    // whose diagonal point lies near (12.24, 12.24), which leaves no gap.
    path.moveTo(12, 12);
    path.lineTo(18, 18);
    return path;
}

void paintMagnifier(QPainter &painter, bool plus, const QColor &ink, const QColor &glass)
{
    painter.fillPath(circle(), glass);
    painter.strokePath(circle(), QPen(ink, 1));
    painter.strokePath(signAndHandle(plus), QPen(ink, 2, Qt::SolidLine, Qt::FlatCap));
}

// Spreads the alpha of `image` over `radius` pixels with three box passes
// each way (close to a Gaussian), for the white halo under the drawing.
QImage blurred(const QImage &image, int radius)
{
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = result.width(), height = result.height();
    std::vector<int> line;
    auto pass = [&](bool horizontal) {
        const int count = horizontal ? width : height, lines = horizontal ? height : width;
        line.resize(std::size_t(count));
        for (int l = 0; l < lines; ++l) {
            auto pixel = [&](int i) -> QRgb & {
                return reinterpret_cast<QRgb *>(result.scanLine(horizontal ? l : i))[horizontal ? i : l];
            };
            // The line's alphas are copied first, because the loop below overwrites pixels that
            // its later sums still need.
            for (int i = 0; i < count; ++i)
                line[std::size_t(i)] = qAlpha(pixel(i));
            for (int i = 0; i < count; ++i) {
                int sum = 0;
                for (int k = -radius; k <= radius; ++k)
                    sum += (i + k >= 0 && i + k < count) ? line[std::size_t(i + k)] : 0;
                // Pixels beyond the edge count as transparent but the divisor stays the same, so
                // alpha fades at the border and cannot pass 255. With radius 1, the alphas 0, 255,
                // 0 become 85, 85, 85.
                const int alpha = sum / (2 * radius + 1);
                pixel(i) = qRgba(alpha, alpha, alpha, alpha); // white, premultiplied
            }
        }
    };
    for (int round = 0; round < 3; ++round) {
        pass(true);
        pass(false);
    }
    return result;
}

QCursor makeCursor(bool plus)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // A ratio of 1.5 still gets the 20-pixel image; anything above it gets the 40-pixel one.
    const double factor = screen && screen->devicePixelRatio() > 1.5 ? 2 : 1;
    return QCursor(QPixmap::fromImage(zoomImageRep(plus, factor)), hotSpot.x(), hotSpot.y());
}

} // namespace

QImage zoomImageRep(bool plus, double factor)
{
    // Written as a negated range so that NaN, which fails both comparisons, also becomes 1.
    if (!(factor >= 1 && factor <= 8))
        factor = 1;
    const int pixels = int(std::lround(imagePoints * factor));
    QImage drawing(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    drawing.fill(Qt::transparent);
    {
        QPainter painter(&drawing);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(factor, factor);
        paintMagnifier(painter, plus, Qt::black, Qt::white);
    }
    // A white shadow of blur radius 2 points keeps the cursor visible on
    // dark backgrounds.
    QImage image = blurred(drawing, std::max(1, int(std::lround(factor * 2 / 3))));
    {
        QPainter painter(&image);
        painter.drawImage(0, 0, drawing);
    }
    // Set last: a painter on an image with a ratio of 2 would scale its coordinates again and draw
    // the magnifier at double size.
    image.setDevicePixelRatio(factor);
    return image;
}

const QCursor &zoomInCursor()
{
    static const QCursor cursor = makeCursor(true);
    return cursor;
}

const QCursor &zoomOutCursor()
{
    static const QCursor cursor = makeCursor(false);
    return cursor;
}

} // namespace ZEPCursorExtension
