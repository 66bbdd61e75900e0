#include "ui/layers/ZEPOpenGLLayer.h"

#include "ui/layers/ZEPLayerGLRenderer.h"

#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>
#include <QOpenGLVersionFunctionsFactory>
#include <QPainter>

#include <cmath>

namespace {

// A 2D affine transform as a column-major 4x4 GL matrix.
void loadAffine(QOpenGLFunctions_2_1 *gl, const QTransform &t)
{
    const GLdouble matrix[16] = {t.m11(), t.m12(), 0, 0, t.m21(), t.m22(), 0, 0, 0, 0, 1, 0, t.dx(), t.dy(), 0, 1};
    gl->glLoadMatrixd(matrix);
}

} // namespace

void ZEPOpenGLLayer::renderSelf(QPainter &painter, const ZEPLayerRenderContext &context, const QTransform &toView)
{
    ZEPLayer::renderSelf(painter, context, toView);
    // A view paints a tree with OpenGL layers on the renderer's canvas; one
    // without OpenGL (none could be had) paints the rest.
    if (bounds().isEmpty() || painter.device()->devType() != QInternal::Image)
        return;
    // Painted outside a view, the layer's drawing lands at once.
    std::shared_ptr<ZEPLayerGLRenderer> ownRenderer;
    ZEPLayerGLRenderer *renderer = context.glRenderer;
    if (!renderer) {
        ownRenderer = ZEPLayerGLRenderer::shared();
        renderer = ownRenderer.get();
    }
    if (!renderer)
        return;
    auto &image = static_cast<QImage &>(*painter.device());
    const QRect inPixels = pixelRect(context, toView).toAlignedRect(); // y-up
    const QRect region(inPixels.x(), image.height() - inPixels.y() - inPixels.height(), inPixels.width(),
                       inPixels.height());
    renderer->drawOver(image, region, [&](QPoint origin) {
        gl_ = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_2_1>(QOpenGLContext::currentContext());
        if (gl_)
            drawInContext(context, toView, origin);
        gl_ = nullptr;
    });
    if (ownRenderer)
        ownRenderer->finish();
}

// The colour blends by its alpha; the alpha adds up as coverage does, so
// the framebuffer, transparent at first, holds premultiplied pixels that
// go over the frame with the same picture as drawing on it.
void ZEPOpenGLLayer::blendOver() const
{
    gl_->glEnable(GL_BLEND);
    gl_->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

QRectF ZEPOpenGLLayer::pixelRect(const ZEPLayerRenderContext &context, const QTransform &toView) const
{
    const QRectF viewRect = toView.mapRect(bounds());
    const qreal ratio = context.pixelRatio;
    return {viewRect.x() * ratio, viewRect.y() * ratio, viewRect.width() * ratio, viewRect.height() * ratio};
}

// The framebuffer lies over the frame from `origin` on (GL's pixels, from
// the bottom left): the view's pixels are moved by it.
void ZEPOpenGLLayer::drawInContext(const ZEPLayerRenderContext &context, const QTransform &toView, QPoint origin)
{
    const qreal ratio = context.pixelRatio;
    const QRectF rectInPixels = pixelRect(context, toView).translated(-origin);

    gl_->glPushAttrib(GL_ALL_ATTRIB_BITS);
    gl_->glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    gl_->glUseProgram(0);
    gl_->glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl_->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl_->glDisable(GL_DEPTH_TEST);
    gl_->glDisable(GL_STENCIL_TEST);
    gl_->glViewport(-origin.x(), -origin.y(), GLsizei(std::lround(context.viewSize.width() * ratio)),
                    GLsizei(std::lround(context.viewSize.height() * ratio)));
    gl_->glEnable(GL_SCISSOR_TEST);
    const QRect scissor = rectInPixels.toAlignedRect();
    gl_->glScissor(scissor.x(), scissor.y(), scissor.width(), scissor.height());

    // View coordinates are y-up like GL's window coordinates.
    gl_->glMatrixMode(GL_PROJECTION);
    gl_->glPushMatrix();
    gl_->glLoadIdentity();
    gl_->glOrtho(0, context.viewSize.width(), 0, context.viewSize.height(), -1, 1);
    gl_->glMatrixMode(GL_MODELVIEW);
    gl_->glPushMatrix();
    loadAffine(gl_, toView);

    drawGL(rectInPixels);

    gl_->glMatrixMode(GL_PROJECTION);
    gl_->glPopMatrix();
    gl_->glMatrixMode(GL_MODELVIEW);
    gl_->glPopMatrix();
    gl_->glPopClientAttrib();
    gl_->glPopAttrib();
}
