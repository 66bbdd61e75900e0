#pragma once

#include "ui/layers/ZEPKeptSize.h"

#include <QImage>
#include <QSize>

#include <memory>
#include <vector>

/*
    The one raster canvas a layer view paints its frame on, before showing
    it, where it cannot paint straight into its window's pixels: 32-bit
    opaque pixels at 72 dots per inch, so a point of a font size is one
    view unit, as in the layers' own images, and a layer may paint straight
    onto it instead of keeping an image (ZEPLayer).

        auto canvas = ZEPLayerCanvas::shared();
        QImage &frame = canvas->image(pixels, ratio);
        QPainter painter(&frame); // ... then draw `frame` into the widget

    Its memory grows to the largest frame asked for and shrinks again when
    no such frame was asked for a while (ZEPKeptSize); the last view going
    frees it. Main thread only.
*/
class ZEPLayerCanvas
{
public:
    // The canvas views share (made on first use).
    static std::shared_ptr<ZEPLayerCanvas> shared();

    ZEPLayerCanvas(const ZEPLayerCanvas &) = delete;
    ZEPLayerCanvas &operator=(const ZEPLayerCanvas &) = delete;
    ~ZEPLayerCanvas() = default;

    // The canvas for a frame of `size` device pixels with `ratio` its
    // pixel ratio: paint it and show it before the next view asks for it.
    QImage &image(QSize size, qreal ratio);

    // An image over `size` pixels of 32-bit opaque memory of someone
    // else's (rows `bytesPerLine` apart), set up as the canvas is: a view
    // paints its frame straight into the window's own pixels through it.
    static QImage frameOver(uchar *pixels, QSize size, qsizetype bytesPerLine, qreal ratio);

private:
    ZEPLayerCanvas() = default;

    std::vector<quint32> pixels_; // for the kept size
    QImage image_;
    ZEPKeptSize kept_;
};
