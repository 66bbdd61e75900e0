#pragma once

#include "ui/layers/ZEPKeptSize.h"
#include "ui/layers/ZEPLayerFramebuffers.h"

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
    places the framebuffer over the frame from the rectangle's top left
    corner on, clears it whole to transparent (software OpenGL clears a
    whole framebuffer as a fill of memory, but part of one as a rectangle
    drawn pixel by pixel) and lets the layer draw with OpenGL, blending as
    ZEPOpenGLLayer::blendOver does so that the framebuffer holds
    premultiplied pixels. What OpenGL drew stays in the framebuffer until
    a layer is about to paint over it with the raster engine (`willPaint`),
    an OpenGL layer outside the framebuffer's place comes, or the frame is
    done (`finish`), and is then read back and drawn over the frame: the
    picture blending over the frame's pixels in OpenGL gives. So the
    frame's pixels never go to OpenGL (software OpenGL made a texture of
    them and drew it for every upload), plain layers never pass through
    OpenGL, and OpenGL layers that follow each other (the traces of one
    plot) share one clear and one read-back: each read-back waits for the
    driver. Pixels come back in bands of rows so the driver's copies stay
    small.

        auto renderer = ZEPLayerGLRenderer::shared();
        renderer->drawOver(frame, region, [&](QPoint origin) { ... });
        renderer->willPaint(frame, rectOfTheNextRasterLayer);
        ...
        renderer->finish(); // before the frame is shown

    A framebuffer is the size of the rectangle drawn in, one for each
    size in use (ZEPLayerFramebuffers): a clear covers the whole
    framebuffer, so one framebuffer kept at the largest size made every
    smaller rectangle pay for clearing the largest, and a read-back of
    part of a framebuffer costs more than one of all of it. Pixels come
    back in the order the driver keeps them
    (`GL_IMPLEMENTATION_COLOR_READ_FORMAT`: Mesa's software renderer keeps
    RGBA, and converting to BGRA as it reads cost it more than the read
    itself) and go over the frame row by row as they came, bottom row
    first (ZEPPremultipliedRow), with no upright copy. The renderer lives
    while a view holds it: the last view going frees the context and the
    framebuffers. Main thread only.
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
    // with the context current and the framebuffer bound, transparent in
    // the region but for what OpenGL layers drew there since the last
    // read-back, and is given where the framebuffer's bottom left pixel
    // lies in the image's pixels counted from its bottom left, as GL
    // counts (its viewport and scissor are the image's moved by that).
    // What it draws goes over the image by the next `willPaint` over it
    // or `finish`; the image must stay where it is until then. False when
    // the framebuffer cannot be made.
    bool drawOver(QImage &image, QRect region, const std::function<void(QPoint)> &draw);
    // The raster engine is about to paint `rect` (device pixels, y-down)
    // of `image`: OpenGL drawing there lands in the image first. Any other
    // image takes all OpenGL drawing to its image.
    void willPaint(const QImage &image, QRect rect);
    // Draws whatever OpenGL drew over its image and forgets the image:
    // before an image drawn over is shown, copied or freed.
    void finish();

    // How often the framebuffer was cleared for drawing, and rectangles
    // read back from it (each maybe in several bands), so far, for tests.
    quint64 clearCount() const noexcept { return clearCount_; }
    quint64 readBackCount() const noexcept { return readBackCount_; }

private:
    ZEPLayerGLRenderer() = default;
    bool create();
    bool makeCurrent();
    bool isTarget(const QImage &image) const noexcept;
    bool beginArea(QImage &image, QRect region);
    void composeDrawn();
    void compose(QImage &image, QRect region);
    void readReadOrder();
    void readBack(QRect region);
    void blendReadBackOver(QImage &image, QRect region);

    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLContext> context_;
    ZEPLayerFramebuffers framebuffers_;
    QOpenGLFramebufferObject *framebuffer_ = nullptr; // the current area's
    bool readsRGBA_ = false; // the driver gives its pixels as RGBA fastest
    bool readOrderKnown_ = false;

    // The image drawn over since the last `finish`, the rectangle of it
    // the framebuffer covers (from its top left corner; empty while
    // nothing is drawn), and what OpenGL drew there that the image does
    // not have yet.
    QImage *target_ = nullptr;
    QRect area_;
    QRegion drawn_;
    QImage scratch_; // what is read back, before it goes over the image
    ZEPKeptSize scratchKept_;
    quint64 clearCount_ = 0;
    quint64 readBackCount_ = 0;
};
