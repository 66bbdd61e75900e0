#include "meters/timedomain/lissajous/LissajousPixelCoverage.h"

#include "ui/layers/ZEPPictureKey.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

namespace {

// Cuts the line to the rectangle [0, width] x [0, height] (Liang and
// Barsky's clipping); false when no part of it lies inside.
bool clipToPicture(QPointF &from, QPointF &to, double width, double height) noexcept
{
    const double dx = to.x() - from.x();
    const double dy = to.y() - from.y();
    double enter = 0;
    double leave = 1;
    // Each edge: how the line moves towards it (p) and how far inside the
    // start lies (q).
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {from.x(), width - from.x(), from.y(), height - from.y()};
    for (int edge = 0; edge < 4; ++edge) {
        if (p[edge] == 0) {
            if (q[edge] < 0)
                return false;
            continue;
        }
        const double t = q[edge] / p[edge];
        if (p[edge] < 0)
            enter = std::max(enter, t);
        else
            leave = std::min(leave, t);
    }
    if (enter > leave)
        return false;
    const QPointF start = from;
    from = start + QPointF(dx, dy) * enter;
    to = start + QPointF(dx, dy) * leave;
    return true;
}

// The cell of a position in the picture, edges included, or a rounding
// error outside after clipping: there the truncation is the floor.
int cellOf(double position, int cells) noexcept
{
    return std::clamp(int(position), 0, cells - 1);
}

bool isFinite(QPointF point) noexcept
{
    return std::isfinite(point.x()) && std::isfinite(point.y());
}

} // namespace

void LissajousPixelCoverage::begin(int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width != width_ || height != height_) {
        width_ = width;
        height_ = height;
        words_.assign(std::size_t(wordsPerRow()) * std::size_t(height_), 0);
    } else {
        for (int row = firstRow_; row <= lastRow_; ++row) {
            auto first = words_.begin() + std::ptrdiff_t(row * wordsPerRow());
            std::fill(first + firstWord_, first + lastWord_ + 1, 0);
        }
    }
    firstRow_ = firstWord_ = std::numeric_limits<int>::max();
    lastRow_ = lastWord_ = -1;
}

bool LissajousPixelCoverage::cover(int x, int y) noexcept
{
    quint64 &bits = words_[std::size_t(y * wordsPerRow() + x / 64)];
    const quint64 bit = quint64(1) << (x % 64);
    if (bits & bit)
        return false;
    bits |= bit;
    extendBounds(x, y);
    return true;
}

bool LissajousPixelCoverage::addPoint(QPointF at)
{
    if (!isFinite(at) || !inside(at) || width_ == 0 || height_ == 0)
        return false;
    return cover(cellOf(at.x(), width_), cellOf(at.y(), height_));
}

std::optional<QLineF> LissajousPixelCoverage::addLine(QPointF from, QPointF to)
{
    if (width_ == 0 || height_ == 0)
        return std::nullopt;
    // Ends inside the picture need no more checks: no comparison with an
    // end that is not a number holds.
    if (!(inside(from) && inside(to))
        && (!isFinite(from) || !isFinite(to) || !clipToPicture(from, to, double(width_), double(height_))))
        return std::nullopt;
    int x = cellOf(from.x(), width_);
    int y = cellOf(from.y(), height_);
    const int lastX = cellOf(to.x(), width_);
    const int lastY = cellOf(to.y(), height_);
    // A step within one pixel walks nothing.
    if (x == lastX && y == lastY) {
        if (!cover(x, y))
            return std::nullopt;
        return QLineF(from, to);
    }
    return walk(from.x(), from.y(), to.x(), to.y(), x, y, lastX, lastY);
}

std::optional<QLineF> LissajousPixelCoverage::walk(double fromX, double fromY, double toX, double toY, int x, int y,
                                                   int lastX, int lastY) noexcept
{
    // Amanatides and Woo's walk: from cell to cell, across whichever grid
    // line the centre line meets first, until the last cell. `enter` is
    // where along the line (0 ... 1) it entered the cell it is in. The
    // loop runs for every sample of a figure, a few cells each: it keeps
    // the row's words at hand rather than working out each cell's index,
    // compares the crossings only while both columns and rows remain, and
    // works out where a cell ends only for a cell not covered before.
    const double dx = toX - fromX;
    const double dy = toY - fromY;
    const int stepX = dx > 0 ? 1 : -1;
    const int stepY = dy > 0 ? 1 : -1;
    constexpr double never = std::numeric_limits<double>::infinity();
    const double perX = dx != 0 ? 1 / dx : never;
    const double perY = dy != 0 ? 1 / dy : never;
    double nextX = dx != 0 ? (double(x + (dx > 0 ? 1 : 0)) - fromX) * perX : never;
    double nextY = dy != 0 ? (double(y + (dy > 0 ? 1 : 0)) - fromY) * perY : never;
    const double acrossX = std::abs(perX);
    const double acrossY = std::abs(perY);
    const std::ptrdiff_t rowStep = std::ptrdiff_t(stepY) * wordsPerRow();
    quint64 *row = words_.data() + std::ptrdiff_t(y) * wordsPerRow();
    const int firstX = x;
    double enter = 0;
    // Where the first cell not covered before begins and the last ends.
    double freshFrom = -1;
    double freshTo = -1;
    // Covers the cell the walk is in, which the line leaves at `leave`.
    const auto coverCell = [&](double leave) {
        quint64 &bits = row[unsigned(x) / 64];
        const quint64 bit = quint64(1) << (unsigned(x) % 64);
        if (bits & bit)
            return;
        bits |= bit;
        if (freshFrom < 0)
            freshFrom = enter;
        freshTo = leave;
    };
    const auto acrossAColumn = [&] {
        coverCell(nextX);
        enter = nextX;
        x += stepX;
        nextX += acrossX;
    };
    const auto acrossARow = [&] {
        coverCell(nextY);
        enter = nextY;
        row += rowStep;
        nextY += acrossY;
    };
    int columns = std::abs(lastX - x);
    int rows = std::abs(lastY - y);
    while (columns > 0 && rows > 0) {
        if (nextX < nextY) {
            acrossAColumn();
            --columns;
        } else {
            acrossARow();
            --rows;
        }
    }
    // In the last column or row the walk goes straight on.
    for (; columns > 0; --columns)
        acrossAColumn();
    for (; rows > 0; --rows)
        acrossARow();
    coverCell(1.0);
    if (freshFrom < 0)
        return std::nullopt;
    // Every cell of the walk lies between its end cells, now covered.
    extendBounds(std::min(firstX, lastX), std::min(y, lastY));
    extendBounds(std::max(firstX, lastX), std::max(y, lastY));
    // Rounding may put a crossing a little outside the line.
    freshFrom = std::clamp(freshFrom, 0.0, 1.0);
    freshTo = std::clamp(freshTo, freshFrom, 1.0);
    // The ends themselves where the part reaches them, so that the parts of
    // consecutive lines meet exactly.
    const auto at = [&](double t) { return QPointF(fromX + dx * t, fromY + dy * t); };
    return QLineF(freshFrom == 0 ? QPointF(fromX, fromY) : at(freshFrom),
                  freshTo == 1 ? QPointF(toX, toY) : at(freshTo));
}

void LissajousPixelCoverage::addTo(ZEPPictureKey &key) const
{
    key.add(qint64(width_));
    key.add(qint64(height_));
    if (lastRow_ < firstRow_)
        return;
    key.add(qint64(firstRow_));
    key.add(qint64(lastRow_));
    key.add(qint64(firstWord_));
    key.add(qint64(lastWord_));
    for (int row = firstRow_; row <= lastRow_; ++row)
        for (int word = firstWord_; word <= lastWord_; ++word)
            key.add(qint64(words_[std::size_t(row * wordsPerRow() + word)]));
}

bool LissajousPixelCoverage::covers(int x, int y) const noexcept
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return false;
    return (words_[std::size_t(y * wordsPerRow() + x / 64)] >> (x % 64)) & 1;
}

bool LissajousPixelCoverage::coversAllOf(const LissajousPixelCoverage &other) const noexcept
{
    if (other.width_ != width_ || other.height_ != height_)
        return false;
    for (int row = other.firstRow_; row <= other.lastRow_; ++row)
        for (int word = other.firstWord_; word <= other.lastWord_; ++word) {
            const std::size_t at = std::size_t(row * wordsPerRow() + word);
            if (other.words_[at] & ~words_[at])
                return false;
        }
    return true;
}

quint64 LissajousPixelCoverage::widened(int row, int word) const noexcept
{
    const quint64 *words = words_.data() + std::ptrdiff_t(row * wordsPerRow());
    // Bit i is pixel 64 word + i: the pixel before a word's first is the
    // last of the word before, the one after its last the first of the next.
    const quint64 before = word > 0 ? words[word - 1] >> 63 : 0;
    const quint64 after = word + 1 < wordsPerRow() ? words[word + 1] << 63 : 0;
    return words[word] | words[word] << 1 | before | words[word] >> 1 | after;
}

bool LissajousPixelCoverage::nearlyCoversAllOf(const LissajousPixelCoverage &other) const noexcept
{
    if (other.width_ != width_ || other.height_ != height_)
        return false;
    for (int row = other.firstRow_; row <= other.lastRow_; ++row)
        for (int word = other.firstWord_; word <= other.lastWord_; ++word) {
            const quint64 covered = other.words_[std::size_t(row * wordsPerRow() + word)];
            if (!covered)
                continue;
            quint64 near = widened(row, word);
            if (row > 0)
                near |= widened(row - 1, word);
            if (row + 1 < height_)
                near |= widened(row + 1, word);
            if (covered & ~near)
                return false;
        }
    return true;
}

void LissajousPixelCoverage::copyFrom(const LissajousPixelCoverage &other)
{
    begin(other.width_, other.height_);
    for (int row = other.firstRow_; row <= other.lastRow_; ++row) {
        const std::ptrdiff_t start = std::ptrdiff_t(row * wordsPerRow());
        std::copy(other.words_.begin() + start + other.firstWord_, other.words_.begin() + start + other.lastWord_ + 1,
                  words_.begin() + start + other.firstWord_);
    }
    firstRow_ = other.firstRow_;
    lastRow_ = other.lastRow_;
    firstWord_ = other.firstWord_;
    lastWord_ = other.lastWord_;
}
