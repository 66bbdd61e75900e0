#include "ui/layers/ZEPLayerGLRenderer.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions_2_1>
#include <QOpenGLVersionFunctionsFactory>
#include <QPainter>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

QOpenGLFunctions_2_1 *functions(QOpenGLContext &context)
{
    return QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_2_1>(&context);
}

quint32 swappingRedAndBlue(quint32 pixel) noexcept
{
    return (pixel & 0xff00ff00U) | ((pixel >> 16) & 0xffU) | ((pixel & 0xffU) << 16);
}

// Copies RGBA pixels as BGRA ones (in place too), four at a time where
// the processor has SSE2.
void copySwappingRedAndBlue(quint32 *to, const quint32 *from, std::size_t pixels) noexcept
{
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i greenAndAlpha = _mm_set1_epi32(int(0xff00ff00U));
    const __m128i lowByte = _mm_set1_epi32(0xff);
    for (; i + 4 <= pixels; i += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i));
        const __m128i red = _mm_and_si128(_mm_srli_epi32(four, 16), lowByte);
        const __m128i blue = _mm_slli_epi32(_mm_and_si128(four, lowByte), 16);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i),
                         _mm_or_si128(_mm_and_si128(four, greenAndAlpha), _mm_or_si128(red, blue)));
    }
#endif
    for (; i < pixels; ++i)
        to[i] = swappingRedAndBlue(from[i]);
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

bool ZEPLayerGLRenderer::drawOver(QImage &image, QRect region, const std::function<void(QPoint)> &draw)
{
    region &= image.rect();
    if (region.isEmpty())
        return true;
    if (!isTarget(image))
        finish();
    if (!context_->makeCurrent(surface_.get()))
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
    if (framebuffer_ && context_->makeCurrent(surface_.get()))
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
    if (!drawn_.isEmpty() && context_->makeCurrent(surface_.get()))
        compose(*target_, drawn_.boundingRect());
    area_ = QRect();
    drawn_ = QRegion();
}

// Reads the region into the scratch image in bands (GL's bottom row
// first), turns it upright and draws it over the image: blending as
// ZEPOpenGLLayer::blendOver does leaves premultiplied pixels.
void ZEPLayerGLRenderer::compose(QImage &image, QRect region)
{
    ++readBackCount_;
    // A row more than the region: room to swap rows through.
    const QSize kept = scratchKept_.keep(QSize(region.width(), region.height() + 1));
    if (scratch_.size() != kept)
        scratch_ = QImage(kept, QImage::Format_ARGB32_Premultiplied);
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
    turnUpright(region.size());
    QImage over(image.bits() + qsizetype(region.y()) * image.bytesPerLine() + qsizetype(region.x()) * 4, region.width(),
                region.height(), image.bytesPerLine(), image.format());
    const QImage drawn(scratch_.constBits(), region.width(), region.height(), scratch_.bytesPerLine(),
                       QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&over);
    painter.drawImage(0, 0, drawn);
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
    while (gl->glGetError() != GL_NO_ERROR) {}
    readsRGBA_ = format == GL_RGBA && type == GL_UNSIGNED_BYTE;
}

void ZEPLayerGLRenderer::turnUpright(QSize size)
{
    const auto row = [&](int y) { return reinterpret_cast<quint32 *>(scratch_.scanLine(y)); };
    const auto width = std::size_t(size.width());
    const auto copy = [&](quint32 *to, const quint32 *from) {
        if (readsRGBA_)
            copySwappingRedAndBlue(to, from, width);
        else
            std::memcpy(to, from, width * 4);
    };
    quint32 *spare = row(scratch_.height() - 1); // below the region
    int top = 0;
    for (int bottom = size.height() - 1; top < bottom; ++top, --bottom) {
        copy(spare, row(top));
        copy(row(top), row(bottom));
        std::memcpy(row(bottom), spare, width * 4);
    }
    // The middle row of an odd height stays where it is.
    if (readsRGBA_ && top * 2 + 1 == size.height())
        copySwappingRedAndBlue(row(top), row(top), width);
}
