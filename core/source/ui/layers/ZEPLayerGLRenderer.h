#pragma once

#include "ui/layers/ZEPKeptSize.h"

#include <QImage>
#include <QRect>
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
    OpenGL layer hands its rectangle of the frame to `drawOver`, which puts
    what the frame shows there into the framebuffer, lets the layer draw
    over it with OpenGL and reads the rectangle back into the frame, a band
    of rows at a time so the driver's copies stay small. So OpenGL drawing blends over exactly
    the pixels the layers below painted, and plain layers never pass
    through OpenGL.

        auto renderer = ZEPLayerGLRenderer::shared();
        renderer->drawOver(canvas, region, [&] { ... });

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
    // region; the region is then read back into the image, opaque. False
    // when the framebuffer cannot be made.
    bool drawOver(QImage &image, QRect region, const std::function<void()> &draw);

private:
    ZEPLayerGLRenderer() = default;
    bool create();
    bool fitFramebuffer(QSize size);
    void upload(const QImage &image, QRect region);
    void readBack(QImage &image, QRect region);

    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOpenGLFramebufferObject> framebuffer_;
    ZEPKeptSize kept_; // what the framebuffer holds
};
