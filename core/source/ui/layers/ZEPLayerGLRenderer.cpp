#include "ui/layers/ZEPLayerGLRenderer.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions_2_1>
#include <QOpenGLVersionFunctionsFactory>

#include <algorithm>

namespace {

QOpenGLFunctions_2_1 *functions(QOpenGLContext &context)
{
    return QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_2_1>(&context);
}

// Rows per band of an upload or read-back: about 1 MiB of pixels, a few
// calls for a large window.
int bandRows(int width)
{
    constexpr int bandBytes = 1024 * 1024;
    return std::max(1, bandBytes / (4 * std::max(1, width)));
}

} // namespace

std::shared_ptr<ZEPLayerGLRenderer> ZEPLayerGLRenderer::shared()
{
    static std::weak_ptr<ZEPLayerGLRenderer> current;
    if (auto renderer = current.lock())
        return renderer;
    std::shared_ptr<ZEPLayerGLRenderer> renderer(new ZEPLayerGLRenderer);
    if (!renderer->create())
        return nullptr;
    current = renderer;
    return renderer;
}

QSurfaceFormat ZEPLayerGLRenderer::format()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setSwapInterval(0);
    return format;
}

ZEPLayerGLRenderer::~ZEPLayerGLRenderer()
{
    // The framebuffer goes while its context is current.
    if (context_ && surface_ && context_->makeCurrent(surface_.get())) {
        framebuffer_.reset();
        context_->doneCurrent();
    }
}

bool ZEPLayerGLRenderer::create()
{
    surface_ = std::make_unique<QOffscreenSurface>();
    surface_->setFormat(format());
    surface_->create();
    context_ = std::make_unique<QOpenGLContext>();
    context_->setFormat(format());
    return surface_->isValid() && context_->create() && context_->makeCurrent(surface_.get()) && functions(*context_);
}

bool ZEPLayerGLRenderer::fitFramebuffer(QSize size)
{
    const QSize kept = kept_.keep(size);
    if (framebuffer_ && framebuffer_->size() == kept)
        return true;
    framebuffer_.reset();
    framebuffer_ = std::make_unique<QOpenGLFramebufferObject>(kept);
    if (framebuffer_->isValid())
        return true;
    framebuffer_.reset();
    return false;
}

bool ZEPLayerGLRenderer::drawOver(QImage &image, QRect region, const std::function<void()> &draw)
{
    region &= image.rect();
    if (region.isEmpty())
        return true;
    if (!isTarget(image))
        finish();
    if (!context_->makeCurrent(surface_.get()))
        return false;
    if (!target_) {
        if (!fitFramebuffer(image.size()))
            return false;
        target_ = &image;
        framebuffer_->bind();
    }
    // Only what the framebuffer does not show yet crosses to it.
    const QRegion missing = QRegion(region) - shown_;
    for (const QRect &rect : missing)
        upload(image, rect);
    shown_ += missing;
    draw();
    drawn_ += region;
    return true;
}

void ZEPLayerGLRenderer::willPaint(const QImage &image, QRect rect)
{
    if (!target_)
        return;
    if (!isTarget(image)) {
        finish();
        return;
    }
    if (drawn_.intersects(rect))
        readBackDrawn();
    shown_ -= rect;
}

void ZEPLayerGLRenderer::finish()
{
    if (!target_)
        return;
    readBackDrawn();
    if (context_->makeCurrent(surface_.get()))
        framebuffer_->release();
    target_ = nullptr;
    shown_ = QRegion();
    drawn_ = QRegion();
}

bool ZEPLayerGLRenderer::isTarget(const QImage &image) const noexcept
{
    return target_ == &image && target_->constBits() == image.constBits();
}

// What OpenGL drew lies where the framebuffer shows the image: read back
// at once when its bounding rectangle does too, else rectangle by rectangle.
void ZEPLayerGLRenderer::readBackDrawn()
{
    if (drawn_.isEmpty() || !context_->makeCurrent(surface_.get()))
        return;
    const QRect bounding = drawn_.boundingRect();
    if ((QRegion(bounding) - shown_).isEmpty()) {
        readBack(*target_, bounding);
    } else {
        for (const QRect &rect : drawn_)
            readBack(*target_, rect);
    }
    drawn_ = QRegion();
}

// The image's rows run top-down, GL's bottom-up: drawn with a zoom of -1
// from each band's top. Band by band, so the driver's copy of what it is
// given (software OpenGL makes one per call) stays small.
void ZEPLayerGLRenderer::upload(const QImage &image, QRect region)
{
    ++uploadCount_;
    QOpenGLFunctions_2_1 *gl = functions(*context_);
    gl->glPushAttrib(GL_ALL_ATTRIB_BITS);
    gl->glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    gl->glUseProgram(0);
    gl->glDisable(GL_BLEND);
    gl->glDisable(GL_SCISSOR_TEST);
    gl->glDisable(GL_DEPTH_TEST);
    gl->glDisable(GL_STENCIL_TEST);
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(image.bytesPerLine() / 4));
    gl->glPixelStorei(GL_UNPACK_SKIP_PIXELS, region.x());
    gl->glPixelZoom(1, -1);
    const int band = bandRows(region.width());
    for (int top = region.top(); top <= region.bottom(); top += band) {
        const int rows = std::min(band, region.bottom() + 1 - top);
        gl->glPixelStorei(GL_UNPACK_SKIP_ROWS, top);
        gl->glWindowPos2i(region.x(), image.height() - top);
        gl->glDrawPixels(region.width(), rows, GL_BGRA, GL_UNSIGNED_BYTE, image.constBits());
    }
    gl->glPixelZoom(1, 1);
    gl->glPopClientAttrib();
    gl->glPopAttrib();
}

// Read straight into the region, GL's bottom row at the region's top, in
// bands as the upload, then turned upright in place. OpenGL's blending leaves alpha below one: the
// canvas is shown opaque.
void ZEPLayerGLRenderer::readBack(QImage &image, QRect region)
{
    ++readBackCount_;
    QOpenGLFunctions_2_1 *gl = functions(*context_);
    uchar *bits = image.bits();
    gl->glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl->glPixelStorei(GL_PACK_ROW_LENGTH, GLint(image.bytesPerLine() / 4));
    gl->glPixelStorei(GL_PACK_SKIP_PIXELS, region.x());
    // GL's rows from the region's bottom up land from its top down, a band at a time.
    const int band = bandRows(region.width());
    const int bottomInGL = image.height() - region.y() - region.height();
    for (int done = 0; done < region.height(); done += band) {
        gl->glPixelStorei(GL_PACK_SKIP_ROWS, region.y() + done);
        gl->glReadPixels(region.x(), bottomInGL + done, region.width(), std::min(band, region.height() - done), GL_BGRA,
                         GL_UNSIGNED_BYTE, bits);
    }
    gl->glPopClientAttrib();
    const auto row = [&](int y) {
        return reinterpret_cast<quint32 *>(bits + qsizetype(y) * image.bytesPerLine()) + region.x();
    };
    for (int top = region.top(), bottom = region.bottom(); top <= bottom; ++top, --bottom) {
        quint32 *upper = row(top);
        quint32 *lower = row(bottom);
        for (int i = 0; i < region.width(); ++i) {
            const quint32 swapped = upper[i] | 0xff000000U;
            upper[i] = lower[i] | 0xff000000U;
            lower[i] = swapped;
        }
    }
}
