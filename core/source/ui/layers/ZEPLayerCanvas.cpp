/*
 * Hands out one QImage laid over a shared pixel buffer. The buffer has the size kept_ answers
 * with, while the image wraps only its front, its rows packed at the asked width, so a change of
 * frame size alone need not allocate.
 */
#include "ui/layers/ZEPLayerCanvas.h"

namespace {
constexpr int dotsPerMeterAt72 = 2835; // 72 / 0.0254
}

std::shared_ptr<ZEPLayerCanvas> ZEPLayerCanvas::shared()
{
    static std::weak_ptr<ZEPLayerCanvas> current;
    if (auto canvas = current.lock())
        return canvas;
    std::shared_ptr<ZEPLayerCanvas> canvas(new ZEPLayerCanvas);
    current = canvas;
    return canvas;
}

QImage &ZEPLayerCanvas::image(QSize size, qreal ratio)
{
    const QSize kept = kept_.keep(size);
    const auto keptPixels = std::size_t(kept.width()) * std::size_t(kept.height());
    if (pixels_.size() != keptPixels) {
        pixels_.assign(keptPixels, 0);
        // Assigning fewer pixels leaves the vector's capacity as it was; this asks for the surplus
        // back.
        pixels_.shrink_to_fit();
    }
    image_ = frameOver(reinterpret_cast<uchar *>(pixels_.data()), size, size.width() * 4, ratio);
    return image_;
}

QImage ZEPLayerCanvas::frameOver(uchar *pixels, QSize size, qsizetype bytesPerLine, qreal ratio)
{
    QImage frame(pixels, size.width(), size.height(), bytesPerLine, QImage::Format_RGB32);
    frame.setDevicePixelRatio(ratio);
    frame.setDotsPerMeterX(dotsPerMeterAt72);
    frame.setDotsPerMeterY(dotsPerMeterAt72);
    return frame;
}
