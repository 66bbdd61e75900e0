#include "meters/spectrum/spectrogram/SpectrogramMeterBitmapLayer.h"

#include <QOpenGLFunctions_2_1>

void SpectrogramMeterBitmapLayer::setSpan(double bottom, double top)
{
    if (bottom == spanBottom_ && top == spanTop_)
        return;
    spanBottom_ = bottom;
    spanTop_ = top;
    setNeedsDisplay();
}

SpectrogramMeterBitmapLayer::Placement SpectrogramMeterBitmapLayer::placement(QSize size) const
{
    return {bounds().size(), spanBottom_, spanTop_, trace() ? trace()->pointsPerColumn() : 0, size};
}

void SpectrogramMeterBitmapLayer::update()
{
    const auto &drawn = trace();
    if (!drawn)
        return;
    const QSize size = drawn->copyBitmap(copied_);
    if (copied_ == pixels_ && placement(size) == drawn_)
        return;
    pixels_.swap(copied_);
    size_ = size;
    preparedForFrame_ = true;
    setNeedsDisplay();
}

void SpectrogramMeterBitmapLayer::drawGL(const QRectF &rectInPixels)
{
    const auto &drawn = trace();
    if (!drawn)
        return;
    if (!preparedForFrame_)
        size_ = drawn->copyBitmap(pixels_);
    preparedForFrame_ = false;
    const QSize size = size_;
    drawn_ = placement(size);
    const double columnPoints = drawn->pointsPerColumn();
    if (size.isEmpty() || !(columnPoints > 0) || !(spanTop_ > spanBottom_) || bounds().height() <= 0)
        return;
    // Framebuffer pixels per point, the same both ways for an upright layer.
    const double ratio = rectInPixels.height() / bounds().height();
    const double columnWidth = columnPoints * ratio;
    const double pictureHeight = (spanTop_ - spanBottom_) * rectInPixels.height();
    QOpenGLFunctions_2_1 *f = gl();
    blendOver();
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    f->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // A window position is valid wherever it lies; the scissor cuts the
    // picture to the layer.
    f->glWindowPos2d(rectInPixels.right() - columnWidth * size.width(),
                     rectInPixels.top() + spanBottom_ * rectInPixels.height());
    f->glPixelZoom(float(columnWidth), float(pictureHeight / size.height()));
    f->glDrawPixels(size.width(), size.height(), GL_RGBA, GL_UNSIGNED_SHORT, pixels_.data());
}
