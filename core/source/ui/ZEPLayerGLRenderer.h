#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QSurfaceFormat>

#include <functional>
#include <memory>
#include <vector>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;

/*
    What the layer views that show OpenGL layers share: one raster canvas
    their frames are painted on, and one offscreen OpenGL context
    (compatibility profile) with one framebuffer object, reused by every
    view, frame after frame. No window has a GL surface, a context or a
    framebuffer of its own.

    A view paints its tree on the canvas with the raster engine; an OpenGL
    layer hands its rectangle of the canvas to `drawOver`, which puts what
    the canvas shows there into the framebuffer, lets the layer draw over
    it with OpenGL and reads the rectangle back into the canvas. So OpenGL
    drawing blends over exactly the pixels the layers below painted, and
    plain layers never pass through OpenGL.

        auto renderer = ZEPLayerGLRenderer::shared();
        QImage &canvas = renderer->canvas(pixels, ratio);
        QPainter painter(&canvas); // ... an OpenGL layer calls drawOver

    The framebuffer and the canvas grow to the largest frame asked for and
    shrink again when no larger one was asked for a while. The renderer
    lives while a view holds it: the last view going frees the context,
    the framebuffer and the canvas. Main thread only.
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

    // The canvas for a frame of `size` device pixels (RGB32, `ratio` its
    // pixel ratio), shared by every view: paint it and show it before the
    // next view asks for it.
    QImage &canvas(QSize size, qreal ratio);

    // Draws over `region` (device pixels, y-down) of `image`: `draw` runs
    // with the context current and a framebuffer as large as the image
    // bound (GL's origin at its bottom left) that shows the image in the
    // region; the region is then read back into the image, opaque. False
    // when the framebuffer cannot be made.
    bool drawOver(QImage &image, QRect region, const std::function<void()> &draw);

private:
    ZEPLayerGLRenderer() = default;
    bool create();
    void keepSizeFor(QSize size);
    bool fitFramebuffer();
    void upload(const QImage &image, QRect region);
    void readBack(QImage &image, QRect region);

    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOpenGLFramebufferObject> framebuffer_;
    std::vector<quint32> pixels_; // the canvas's memory, for the kept size
    QImage canvas_;
    QSize kept_; // what the canvas and the framebuffer hold
    QSize largestRecent_; // the largest frame asked since the last check
    int framesSinceCheck_ = 0;
};
