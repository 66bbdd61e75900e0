/*
 * Shows the trace's picture by copying its pixels, choosing a picture row for each framebuffer row
 * and drawing the result with its right edge on the layer's. The update method copies into a spare
 * buffer and asks for a drawing only on a change; drawGL then uses that copy, or takes its own
 * when none was prepared. The placement recorded at each drawing is what the next update compares
 * against.
 */
#include "meters/spectrum/spectrogram/SpectrogramMeterBitmapLayer.h"

#include <QOpenGLFunctions_2_1>

#include <algorithm>
#include <cmath>
#include <cstring>

void SpectrogramMeterBitmapLayer::setRows(std::vector<SpectrogramScale::RowSpan> rows)
{
    if (rows == rows_)
        return;
    rows_ = std::move(rows);
    // The counter stands for the spans in a Placement, so update can notice new spans without
    // keeping and comparing a second list.
    ++rowsVersion_;
    setNeedsDisplay();
}

SpectrogramMeterBitmapLayer::Placement SpectrogramMeterBitmapLayer::placement(QSize size) const
{
    return {bounds().size(), rowsVersion_, trace() ? trace()->pointsPerColumn() : 0, size};
}

void SpectrogramMeterBitmapLayer::update()
{
    const auto &drawn = trace();
    if (!drawn)
        return;
    const QSize size = drawn->copyBitmap(copied_);
    // Equal pixels are not enough to skip the frame: the bounds, spans, column width or size may
    // have changed since the last drawing.
    if (copied_ == pixels_ && placement(size) == drawn_)
        return;
    // The swap exchanges the two buffers without copying, and the old picture's storage serves the
    // next copy.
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
    // A redraw that update did not ask for, such as one after setRows, has no fresh copy waiting.
    if (!preparedForFrame_)
        size_ = drawn->copyBitmap(pixels_);
    preparedForFrame_ = false;
    const QSize size = size_;
    drawn_ = placement(size);
    const double columnPoints = drawn->pointsPerColumn();
    // The spans and the picture are set separately, so their row counts can differ for a while;
    // drawing then would index past the end of one of them.
    if (size.isEmpty() || !(columnPoints > 0) || std::size_t(size.height()) != rows_.size() || bounds().height() <= 0)
        return;
    // Framebuffer pixels per point, the same both ways for an upright layer.
    const double ratio = rectInPixels.height() / bounds().height();
    // With 16 points per column and 2 pixels per point a column is 32 pixels wide, so 40 columns
    // start 1280 pixels left of the right edge.
    const double columnWidth = columnPoints * ratio;
    const int first = int(std::floor(rectInPixels.top()));
    const int count = int(std::ceil(rectInPixels.bottom())) - first;
    const auto [from, to] = stagePixelRows(rectInPixels.top(), rectInPixels.height(), first, count);
    if (to <= from)
        return;
    QOpenGLFunctions_2_1 *f = gl();
    blendOver();
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    f->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // A window position is valid wherever it lies; the scissor cuts the
    // picture to the layer.
    f->glWindowPos2d(rectInPixels.right() - columnWidth * size.width(), first + from);
    f->glPixelZoom(float(columnWidth), 1.0f);
    f->glDrawPixels(size.width(), to - from, GL_RGBA, GL_UNSIGNED_SHORT,
                    staged_.data()
                        + std::size_t(from) * std::size_t(size.width()) * SpectrogramMeterTrace::valuesPerPixel);
}

SpectrogramMeterBitmapLayer::ShownLines SpectrogramMeterBitmapLayer::stagePixelRows(double bottom, double height,
                                                                                    int first, int count)
{
    const std::size_t rowValues = std::size_t(size_.width()) * SpectrogramMeterTrace::valuesPerPixel;
    // Zeroed values are transparent, which is what lines in a gap or beyond the rows keep.
    staged_.assign(std::size_t(std::max(count, 0)) * rowValues, 0);
    // Starting from an empty range, the caller's check for to at or below from also covers the
    // case where no line meets a row.
    ShownLines shown{count, 0};
    std::size_t row = 0;
    for (int line = 0; line < count; ++line) {
        // The fraction of the layer's height at the pixel row's centre.
        const double at = (double(first + line) + 0.5 - bottom) / height;
        // Both the lines and the spans must ascend: the row index only moves up, so one pass
        // serves the whole layer. A centre exactly on a row's top belongs to the row above.
        while (row < rows_.size() && !(at < rows_[row].top))
            ++row;
        if (row == rows_.size())
            break;
        if (!(rows_[row].bottom <= at))
            continue;
        std::memcpy(staged_.data() + std::size_t(line) * rowValues, pixels_.data() + row * rowValues,
                    rowValues * sizeof(quint16));
        shown.from = std::min(shown.from, line);
        shown.to = line + 1;
    }
    return shown;
}
