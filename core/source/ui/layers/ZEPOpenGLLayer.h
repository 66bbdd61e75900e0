#pragma once

#include "ui/layers/ZEPLayer.h"

#include <QPoint>
#include <QRectF>

class QOpenGLFunctions_2_1;

/*
    A layer that draws with fixed-function OpenGL: a subclass overrides
    `drawGL`, which the view calls on every frame it paints, after the
    layer's background and before its sublayers.

    While `drawGL` runs, the projection and model-view matrices map the
    layer's own y-up bounds coordinates (turned and moved as the layer is),
    drawing is clipped to the layer's rectangle by the scissor test, and
    `gl()` gives the functions of the compatibility-profile context all
    views share (ZEPLayerGLRenderer). Its framebuffer is transparent in the
    layer's rectangle but for what OpenGL layers just below drew there, and
    what `drawGL` draws goes over the view's frame before a layer above
    paints over it with the raster engine, so OpenGL layers one after
    another share one trip to OpenGL and back. Drawing that does not cover
    its pixels blends with `blendOver`, which keeps the framebuffer's
    pixels premultiplied; opaque drawing may replace them.
    Everything `drawGL` changes in the GL state is put back afterwards. The
    layer's opacity does not reach OpenGL drawing. Main thread only.

        void drawGL(const QRectF &) override
        {
            gl()->glColor3f(0, 1, 0);
            gl()->glRectd(0, 0, bounds().width(), level_);
        }
*/
class ZEPOpenGLLayer : public ZEPLayer
{
public:
    bool drawsWithOpenGL() const noexcept override { return true; }

protected:
    // Draws the layer; `rectInPixels` is its rectangle in framebuffer
    // pixels with the origin at the framebuffer's bottom left, as
    // glViewport, glScissor and glWindowPos count.
    virtual void drawGL(const QRectF &rectInPixels) = 0;
    // The GL functions; valid only inside drawGL.
    QOpenGLFunctions_2_1 *gl() const noexcept { return gl_; }
    // Switches on blending of what follows over what lies below in the
    // framebuffer, as the raster engine's source-over; inside drawGL only.
    void blendOver() const;

    bool drawsWithPainter() const noexcept override { return false; }
    void renderSelf(QPainter &painter, const ZEPLayerRenderContext &context, const QTransform &toView) override;

private:
    QRectF pixelRect(const ZEPLayerRenderContext &context, const QTransform &toView) const;
    void drawInContext(const ZEPLayerRenderContext &context, const QTransform &toView, QPoint origin);

    QOpenGLFunctions_2_1 *gl_ = nullptr;
};
