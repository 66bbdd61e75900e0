#pragma once

#include "ui/layers/ZEPKeptSize.h"

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QSurfaceFormat>

#include <functional>
#include <memory>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;

/*
    What the layer views that show OpenGL layers share: one offscreen
    OpenGL context (compatibility profile) with one framebuffer object,
    reused by every view, frame after frame. No window has a GL surface, a
    context or a framebuffer of its own.

    A view paints its tree on its frame (the window's own pixels, or the
    canvas all views share, ZEPLayerCanvas) with the raster engine; an
    OpenGL layer hands its rectangle of the frame to `drawOver`, which
    makes sure the framebuffer shows what the frame shows there and lets
    the layer draw over it with OpenGL. What OpenGL drew stays in the
    framebuffer until a layer is about to paint over it with the raster
    engine (`willPaint`) or the frame is done (`finish`), and is then read
    back into the frame. So OpenGL drawing blends over exactly the pixels
    the layers below painted, plain layers never pass through OpenGL, and
    OpenGL layers that follow each other (the traces of one plot) share one
    upload and one read-back: each crossing waits for the driver's
    threads, and that waiting, not the pixels, is what a frame paid for.
    Pixels cross in bands of rows so the driver's copies stay small.

        auto renderer = ZEPLayerGLRenderer::shared();
        renderer->drawOver(frame, region, [&] { ... });
        renderer->willPaint(frame, rectOfTheNextRasterLayer);
        ...
        renderer->finish(); // before the frame is shown

    The framebuffer grows to the largest image drawn over and shrinks again
    when no such image came for a while (ZEPKeptSize). The renderer lives
    while a view holds it: the last view going frees the context and the
    framebuffer. Main thread only.
*/
class ZEPLayerGLRenderer
{
public:
    // The renderer views share (made on first use); null when no OpenGL
    // context can be made.
    static std::shared_ptr<ZEPLayerGLRenderer> shared();

    ZEPLayerGLRenderer(const ZEPLayerGLRenderer &) = delete;
    ZEPLayerGLRenderer &operator=(const ZEPLayerGLRenderer &) = delete;
    ~ZEPLayerGLRenderer();

    // OpenGL 2.1, compatibility profile, swap interval 0.
    static QSurfaceFormat format();

    // Draws over `region` (device pixels, y-down) of `image`: `draw` runs
    // with the context current and a framebuffer as large as the image
    // bound (GL's origin at its bottom left) that shows the image in the
    // region. The region reaches the image, opaque, by the next
    // `willPaint` over it or `finish`; the image must stay where it is
    // until then. False when the framebuffer cannot be made.
    bool drawOver(QImage &image, QRect region, const std::function<void()> &draw);
    // The raster engine is about to paint `rect` (device pixels, y-down)
    // of `image`: OpenGL drawing there lands in the image first, and the
    // framebuffer no longer shows the image there. Any other image takes
    // all OpenGL drawing to its image.
    void willPaint(const QImage &image, QRect rect);
    // Reads back whatever OpenGL drew into its image and forgets the
    // image: before an image drawn over is shown, copied or freed.
    void finish();

    // Rectangles uploaded to and read back from the framebuffer so far
    // (each maybe in several bands), for tests.
    quint64 uploadCount() const noexcept { return uploadCount_; }
    quint64 readBackCount() const noexcept { return readBackCount_; }

private:
    ZEPLayerGLRenderer() = default;
    bool create();
    bool fitFramebuffer(QSize size);
    bool isTarget(const QImage &image) const noexcept;
    void readBackDrawn();
    void upload(const QImage &image, QRect region);
    void readBack(QImage &image, QRect region);

    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOpenGLFramebufferObject> framebuffer_;
    ZEPKeptSize kept_; // what the framebuffer holds

    // The image drawn over since the last `finish`, what of it the
    // framebuffer shows as the image has it, and what OpenGL drew there
    // that the image does not have yet.
    QImage *target_ = nullptr;
    QRegion shown_;
    QRegion drawn_;
    quint64 uploadCount_ = 0;
    quint64 readBackCount_ = 0;
};
