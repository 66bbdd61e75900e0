#include "ui/layers/ZEPLayerGLRenderer.h"

#include "ui/layers/ZEPPremultipliedRow.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions_2_1>
#include <QOpenGLVersionFunctionsFactory>
#include <QPainter>

#include <algorithm>

namespace {

QOpenGLFunctions_2_1 *functions(QOpenGLContext &context)
{
    return QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_2_1>(&context);
}

// Rows per band of a read-back: about 1 MiB of pixels, a few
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
    // The framebuffers go while their context is current.
    if (context_ && surface_ && context_->makeCurrent(surface_.get())) {
        framebuffers_.clear();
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

// The context stays current between the layers of a frame and from frame
// to frame (nothing else on the main thread draws with OpenGL), and
// making it current again calls into the driver for every layer.
bool ZEPLayerGLRenderer::makeCurrent()
{
    if (QOpenGLContext::currentContext() == context_.get() && context_->surface() == surface_.get())
        return true;
    return context_->makeCurrent(surface_.get());
}

bool ZEPLayerGLRenderer::drawOver(QImage &image, QRect region, const std::function<void(QPoint)> &draw)
{
    region &= image.rect();
    if (region.isEmpty())
        return true;
    if (!isTarget(image))
        finish();
    if (!makeCurrent())
        return false;
    if (!area_.contains(region))
        composeDrawn();
    if (area_.isEmpty() && !beginArea(image, region))
        return false;
    draw(QPoint(area_.x(), image.height() - area_.y() - area_.height()));
    drawn_ += region;
    return true;
}

// The framebuffer goes over the image from the region's top left corner
// on and is cleared whole: a clear of only part of it is drawn as a
// rectangle by software OpenGL, pixel by pixel, and cost as much as the
// layers' drawing.
bool ZEPLayerGLRenderer::beginArea(QImage &image, QRect region)
{
    framebuffer_ = framebuffers_.framebuffer(region.size());
    if (!framebuffer_)
        return false;
    target_ = &image;
    framebuffer_->bind();
    // Every framebuffer has the same format, so the driver's order is
    // asked for once (the query checks the framebuffer each time).
    if (!readOrderKnown_)
        readReadOrder();
    area_ = QRect(region.topLeft(), framebuffer_->size());
    ++clearCount_;
    QOpenGLFunctions_2_1 *gl = functions(*context_);
    gl->glPushAttrib(GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT);
    gl->glDisable(GL_SCISSOR_TEST);
    gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl->glClearColor(0, 0, 0, 0);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    gl->glPopAttrib();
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
        composeDrawn();
}

void ZEPLayerGLRenderer::finish()
{
    if (!target_)
        return;
    composeDrawn();
    if (framebuffer_ && makeCurrent())
        framebuffer_->release();
    target_ = nullptr;
}

bool ZEPLayerGLRenderer::isTarget(const QImage &image) const noexcept
{
    return target_ == &image && target_->constBits() == image.constBits();
}

// What OpenGL drew goes over the image at once (what lies between is
// transparent), and the next drawing clears the framebuffer again.
void ZEPLayerGLRenderer::composeDrawn()
{
    if (!drawn_.isEmpty() && makeCurrent())
        compose(*target_, drawn_.boundingRect());
    area_ = QRect();
    drawn_ = QRegion();
}

// Reads the region into the scratch image in bands, as GL gives it (its
// bottom row first, in the driver's order), and blends it over the
// image: blending as ZEPOpenGLLayer::blendOver does leaves premultiplied
// pixels.
void ZEPLayerGLRenderer::compose(QImage &image, QRect region)
{
    ++readBackCount_;
    const QSize kept = scratchKept_.keep(region.size());
    if (scratch_.size() != kept)
        scratch_ = QImage(kept, QImage::Format_ARGB32_Premultiplied);
    readBack(region);
    blendReadBackOver(image, region);
}

void ZEPLayerGLRenderer::readBack(QRect region)
{
    QOpenGLFunctions_2_1 *gl = functions(*context_);
    uchar *bits = scratch_.bits();
    gl->glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl->glPixelStorei(GL_PACK_ROW_LENGTH, GLint(scratch_.bytesPerLine() / 4));
    gl->glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    const int band = bandRows(region.width());
    // The framebuffer's bottom row is the area's.
    const int bottomInGL = area_.y() + area_.height() - region.y() - region.height();
    for (int done = 0; done < region.height(); done += band) {
        gl->glPixelStorei(GL_PACK_SKIP_ROWS, done);
        gl->glReadPixels(region.x() - area_.x(), bottomInGL + done, region.width(),
                         std::min(band, region.height() - done), readsRGBA_ ? GL_RGBA : GL_BGRA, GL_UNSIGNED_BYTE,
                         bits);
    }
    gl->glPopClientAttrib();
}

// Row by row, the scratch's last row over the region's first: no upright
// copy. An image of another format than the frames' (never one of a view)
// gets an upright copy through the painter.
void ZEPLayerGLRenderer::blendReadBackOver(QImage &image, QRect region)
{
    const std::size_t width = std::size_t(region.width());
    if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied) {
        for (int y = 0; y < region.height(); ++y)
            ZEPPremultipliedRow::blendOver(
                reinterpret_cast<quint32 *>(image.scanLine(region.y() + y)) + region.x(),
                reinterpret_cast<const quint32 *>(scratch_.constScanLine(region.height() - 1 - y)), width, readsRGBA_);
        return;
    }
    QImage drawn = QImage(scratch_.constBits(), region.width(), region.height(), scratch_.bytesPerLine(),
                          QImage::Format_ARGB32_Premultiplied)
                       .mirrored();
    if (readsRGBA_)
        drawn.rgbSwap();
    QImage over(image.bits() + qsizetype(region.y()) * image.bytesPerLine() + qsizetype(region.x()) * 4, region.width(),
                region.height(), image.bytesPerLine(), image.format());
    QPainter(&over).drawImage(0, 0, drawn);
}

// The order the driver reads the bound framebuffer's pixels in fastest;
// BGRA, the image's own, where it does not say (the query's error is
// taken so that it is not left for the layers' drawing).
void ZEPLayerGLRenderer::readReadOrder()
{
    QOpenGLFunctions_2_1 *gl = functions(*context_);
    GLint format = GL_BGRA;
    GLint type = GL_UNSIGNED_BYTE;
    gl->glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &format);
    gl->glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &type);
    // A lost context may say so on every call: a few tries, no more.
    for (int tries = 0; tries < 8 && gl->glGetError() != GL_NO_ERROR; ++tries) {}
    readsRGBA_ = format == GL_RGBA && type == GL_UNSIGNED_BYTE;
    readOrderKnown_ = true;
}
