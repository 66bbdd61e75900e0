#pragma once

#include <QLineF>
#include <QPointF>
#include <QtGlobal>

#include <algorithm>
#include <optional>
#include <vector>

class ZEPPictureKey;

/*
    Which device pixels a figure's lines and dots pass through: what the
    goniometer compares between frames (LissajousFigureDrawing). A steady tone whose
    period is no whole number of samples (440 Hz, 997 Hz at 48 kHz) draws
    each block from other samples along the same figure: the lines differ,
    the pixels they cover do not, and neither does the picture.

        coverage.begin(width, height);               // in device pixels
        coverage.addLine(from, to);                  // y down or up alike
        coverage.addTo(key);

    A line is walked cell by cell through the pixel grid (every pixel its
    centre line enters), clipped to the picture; a line or dot with an end
    that is not a number covers nothing. Only the rows and words the last
    picture covered are cleared, so a small figure in a large window costs
    little. Main thread (one layer's).
*/
class LissajousPixelCoverage
{
public:
    // Starts a picture of `width` x `height` pixels with none covered.
    void begin(int width, int height);

    // Covers the pixels the line's centre passes through, ends included.
    // Gives the part of the line from where it enters the first of them
    // not covered before to where it leaves the last; none when it
    // covered no pixel anew (a line over covered pixels alone adds nothing
    // to the picture, and its covered ends add little).
    std::optional<QLineF> addLine(QPointF from, QPointF to);
    // Covers the pixel under the point; whether it was not covered before.
    bool addPoint(QPointF at);

    // Adds the picture's size and its covered pixels to the key.
    void addTo(ZEPPictureKey &key) const;

    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    // Whether the pixel (x, y) is covered (false outside the picture).
    bool covers(int x, int y) const noexcept;
    // Whether every pixel `other` covers is covered here, in pictures of
    // the same size.
    bool coversAllOf(const LissajousPixelCoverage &other) const noexcept;
    // The same, or beside a pixel covered here (one of the eight around).
    bool nearlyCoversAllOf(const LissajousPixelCoverage &other) const noexcept;
    // Covers what `other` covers and nothing else; allocates only when
    // the picture's size changed.
    void copyFrom(const LissajousPixelCoverage &other);

private:
    // Whether the pixel was not covered before; the covered rows and words
    // are extended apart.
    bool cover(int x, int y) noexcept;
    // The covered rows and words take in a pixel.
    void extendBounds(int x, int y) noexcept
    {
        firstRow_ = std::min(firstRow_, y);
        lastRow_ = std::max(lastRow_, y);
        firstWord_ = std::min(firstWord_, x / 64);
        lastWord_ = std::max(lastWord_, x / 64);
    }
    // Covers the cells of a line inside the picture from the cell (x, y) of
    // its start to that of its end, which differ; gives addLine's part.
    // The ends come as plain numbers: points passed by value are put
    // together in memory and read back as pairs, which stalls the
    // processor, and the walk runs for every sample.
    std::optional<QLineF> walk(double fromX, double fromY, double toX, double toY, int x, int y, int lastX,
                               int lastY) noexcept;
    int wordsPerRow() const noexcept { return (width_ + 63) / 64; }
    // The pixels of the word covered here or beside one covered in the
    // same row.
    quint64 widened(int row, int word) const noexcept;
    // Whether the point lies in the picture, its edges included.
    bool inside(QPointF at) const noexcept
    {
        return at.x() >= 0 && at.y() >= 0 && at.x() <= width_ && at.y() <= height_;
    }

    int width_ = 0;
    int height_ = 0;
    std::vector<quint64> words_; // row after row, a bit a pixel
    // The covered rows and words of a row: [first, last], empty when first > last.
    int firstRow_ = 0;
    int lastRow_ = -1;
    int firstWord_ = 0;
    int lastWord_ = -1;
};
