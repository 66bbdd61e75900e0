/*
 * Draws a scrolling trace from a kept image, so that a frame in which the history moved on by a
 * few entries repaints only narrow strips. `update` takes the entries into `columns_`, one per
 * point of width, and asks for a draw when they or the settings changed. `draw` then brings the
 * image up to date by leaving it, scrolling it or painting it whole, and shows it upright.
 * `pictureColumns_` holds what the image shows, which may lag behind `columns_` when several
 * updates pass before a draw.
 */
#include "meters/layers/history/HistoryTraceLayer.h"

#include "meters/layers/base/TraceAppearance.h"
#include "meters/layers/history/HistoryAxis.h"
#include "meters/layers/history/HistoryTrace.h"
#include "meters/layers/history/IndicatorLayer.h"
#include "meters/model/HistoryEntries.h"
#include "meters/model/MeterTrace.h"
#include "meters/settings/Gradient.h"
#include "meters/settings/GradientStop.h"
#include "ui/layers/ZEPLayerGeometry.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

HistoryTraceLayer::HistoryTraceLayer(const HistoryAxis &axis) : HistoryTraceLayer(axis, Marker::Shown) {}

HistoryTraceLayer::HistoryTraceLayer(const HistoryAxis &axis, Marker marker) : axis_(axis)
{
    // Without a marker `indicator_` stays null, which `update` checks before it places one.
    if (marker == Marker::None)
        return;
    indicator_ = std::make_shared<IndicatorLayer>();
    addSublayer(indicator_);
}

HistoryTraceLayer::~HistoryTraceLayer() = default;

void HistoryTraceLayer::setTrace(const std::shared_ptr<MeterTrace> &trace)
{
    if (trace == trace_)
        return;
    // The old trace's observation goes first, so that its hidden state can no longer reach the
    // layer once another trace is set.
    observations_.clear();
    trace_ = trace;
    if (!trace_)
        return;
    setHidden(trace_->isHidden());
    observations_.observe(*trace_, MeterTrace::Key::hidden,
                          [this](const ZEPObservedChange &) { setHidden(trace_ && trace_->isHidden()); });
}

void HistoryTraceLayer::update()
{
    // The cast gives null both for no trace and for a trace that keeps no history.
    const auto *history = dynamic_cast<const HistoryTrace *>(trace_.get());
    if (!history)
        return;
    // The layer only shows its own image.
    setPaintsOnFrame(true);
    redrawIfChanged(true);
    if (!indicator_)
        return;
    const float newest = history->history().newestEntry();
    const double position = axis_.positionForEntry(newest);
    // An entry the axis cannot show leaves the marker where it was, in its last colour.
    if (!std::isfinite(position))
        return;
    indicator_->setPosition({bounds().right() + IndicatorLayer::width / 2, position * bounds().height()});
    if (const auto *graded = dynamic_cast<const MeterTraceGradientProvider *>(trace_.get())) {
        if (const std::shared_ptr<Gradient> gradient = graded->gradient())
            indicator_->setFillColor(gradient->colorForLevel(axis_.markerLevelForEntry(newest)));
    } else if (const auto *coloured = dynamic_cast<const MeterTraceColorProvider *>(trace_.get())) {
        indicator_->setFillColor(coloured->color());
    }
}

const HistoryEntries *HistoryTraceLayer::shownEntries() const
{
    const auto *history = dynamic_cast<const HistoryTrace *>(trace_.get());
    return history ? &history->history() : nullptr;
}

void HistoryTraceLayer::redrawIfChanged(bool colourLevels)
{
    const bool settings = settingsChanged();
    // The mark is only added to here and cleared in `updatePicture`: a settings change followed by
    // an unchanged update before the next draw must still repaint the whole image.
    pictureStale_ = pictureStale_ || settings;
    // The swap keeps the last columns for the comparison below and reuses the storage of both
    // vectors; `takeColumns` then overwrites every column it keeps.
    previousColumns_.swap(columns_);
    takeColumns(colourLevels);
    if (settings || columns_ != previousColumns_)
        setNeedsDisplay();
}

bool HistoryTraceLayer::settingsChanged()
{
    const QSizeF size = bounds().size();
    settingsKey_.begin();
    settingsKey_.add(size.width());
    settingsKey_.add(size.height());
    settingsKey_.add(backgroundColor());
    if (const auto *history = dynamic_cast<const HistoryTrace *>(trace_.get())) {
        settingsKey_.add(history->fill());
        settingsKey_.add(history->lineWidth());
    }
    if (const auto *coloured = dynamic_cast<const MeterTraceColorProvider *>(trace_.get()))
        settingsKey_.add(coloured->color());
    const auto *graded = dynamic_cast<const MeterTraceGradientProvider *>(trace_.get());
    const std::shared_ptr<Gradient> gradient = graded ? graded->gradient() : nullptr;
    // Tells a trace without a gradient from one whose gradient has no stops.
    settingsKey_.add(bool(gradient));
    if (gradient) {
        // The stops' values go into the key rather than the gradient's address, so that a stop
        // edited in place counts as a change.
        for (const auto &stop : gradient->stops())
            for (const double value : {stop->red(), stop->green(), stop->blue(), stop->alpha(), stop->level(),
                                       stop->midpoint(), double(stop->blend())})
                settingsKey_.add(value);
    }
    return settingsKey_.changed();
}

void HistoryTraceLayer::takeColumns(bool colourLevels)
{
    columnsTaken_ = true;
    const HistoryEntries *shown = shownEntries();
    if (!shown) {
        columns_.clear();
        return;
    }
    const auto *graded = dynamic_cast<const MeterTraceGradientProvider *>(trace_.get());
    // Without a gradient the level stays 0 in every column, since the plain colour does not depend
    // on it.
    const bool levels = colourLevels && graded && graded->gradient();
    const HistoryEntries &entries = *shown;
    const qreal height = bounds().height();
    // One column stands for one point, and a part of a point gets none: 500 entries on a width of
    // 300.5 give 300 columns.
    const quint64 count = std::min(entries.displayCount(), quint64(std::max(0.0, bounds().width())));
    columns_.resize(count);
    for (quint64 i = 0; i < count; ++i) {
        Column &column = columns_[i];
        column.entry = entries.displayEntry(i);
        column.position = axis_.positionForEntry(column.entry);
        column.level = levels ? axis_.gradientLevelForEntry(column.entry) : 0.0f;
        column.place = ZEPPictureKey::quantized(column.position * height);
    }
}

namespace {

// A trace without a gradient draws in its own colour, else in white.
QColor historyColor(const Gradient *gradient, float level, const QColor &plain)
{
    if (!gradient)
        return plain;
    double red = 0, green = 0, blue = 0, alpha = 0;
    gradient->getColorRed(red, green, blue, alpha, level);
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}

// The stretch a one-point line from the bottom to `top` covers with its
// square caps: half a point beyond both ends.
QRectF columnRect(quint64 column, qreal top)
{
    // A top of 40 covers -0.5 to 40.5; a top of -3, below the bottom, covers -3.5 to 0.5.
    return QRectF(qreal(column), std::min(top, 0.0) - 0.5, 1, std::abs(top) + 1);
}

// One column of a faded fill on its own: from `top` in the colour at the
// alpha given down to nothing at the bottom.
void fadeColumn(QPainter &painter, quint64 column, qreal top, QColor color, qreal topAlpha)
{
    const qreal x = qreal(column) + 0.5;
    QColor bottom = color;
    color.setAlphaF(float(topAlpha));
    bottom.setAlphaF(0);
    QLinearGradient gradient(x, top, x, 0);
    gradient.setColorAt(0, color);
    gradient.setColorAt(1, bottom);
    painter.fillRect(columnRect(column, top), QBrush(gradient));
}

} // namespace

HistoryTraceLayer::Pens HistoryTraceLayer::pens(std::shared_ptr<Gradient> &gradient) const
{
    const auto *history = dynamic_cast<const HistoryTrace *>(trace_.get());
    const auto *graded = dynamic_cast<const MeterTraceGradientProvider *>(trace_.get());
    // `Pens` holds only a bare pointer to the gradient. The caller's shared pointer keeps it alive
    // and must last until the painting is done.
    gradient = graded ? graded->gradient() : nullptr;
    const auto *coloured = dynamic_cast<const MeterTraceColorProvider *>(trace_.get());
    return {gradient.get(), coloured ? coloured->color() : QColor(Qt::white),
            history ? history->fill() : HistoryTrace::Names::fills.first(), history ? history->lineWidth() : 1.0};
}

qint64 HistoryTraceLayer::lineReach() const
{
    const auto *history = dynamic_cast<const HistoryTrace *>(trace_.get());
    const double width = history ? std::clamp(history->lineWidth(), 0.0, HistoryTrace::widestLine) : 1.0;
    // Half the line's width in whole columns, and two more to spare: a width of 3 reaches 4
    // columns, the widest line of 16 reaches 10.
    return qint64(std::ceil(width / 2)) + 2;
}

/*
    Each column is one flat rectangle in its entry's colour, from the bottom
    to the entry. A faded column fades from the alpha of its height (0 at
    the bottom of the layer, 1 at the top) to nothing at the bottom: its
    alpha at every height is that height's share of the layer's, the same
    in every column, so the columns are drawn opaque on the transparent
    image and one gradient fades them all. Columns above the top, and the
    fill of a layer with a background, fade one by one.
*/
void HistoryTraceLayer::paintFill(QPainter &painter, qint64 first, qint64 end, const Pens &pens)
{
    const qreal height = bounds().height();
    const bool faded = pens.fill == QLatin1String("faded");
    const bool translucent = pens.fill == QLatin1String("translucent");
    // The shared fade multiplies whatever the image already holds, so it is used only where no
    // background is set, and it needs a height to run over.
    const bool fadeTogether = faded && backgroundColor().alpha() == 0 && height > 0;
    std::vector<std::pair<quint64, const Column *>> alone; // faded columns drawn on their own
    for (qint64 i = first; i < end; ++i) {
        const Column &column = columns_[std::size_t(i)];
        if (!std::isfinite(column.position))
            continue;
        QColor color = historyColor(pens.gradient, column.level, pens.plain);
        // A column at position 1.5 fades over its own height, from 1 at its top, and so has less
        // alpha at a given height than the shared gradient would give it.
        if (faded && (!fadeTogether || column.position > 1)) {
            alone.emplace_back(quint64(i), &column);
            continue;
        }
        if (translucent)
            color.setAlphaF(color.alphaF() * 0.5f);
        else if (faded)
            color.setAlphaF(1);
        painter.fillRect(columnRect(quint64(i), column.position * height), color);
    }
    // DestinationIn keeps what is painted and scales its alpha by the gradient's: on a height of
    // 100, a pixel at 40 keeps 0.4. This has to come before the columns drawn alone, which carry
    // their own fade, and before the line, which is not to fade.
    if (fadeTogether) {
        QLinearGradient fade(0, 0, 0, height);
        fade.setColorAt(0, Qt::transparent);
        fade.setColorAt(1, Qt::black);
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.fillRect(QRectF(0, -1, qreal(columns_.size()) + 1, height + 2), QBrush(fade));
        painter.restore();
    }
    for (const auto &[index, column] : alone) {
        const QColor color = historyColor(pens.gradient, column->level, pens.plain);
        fadeColumn(painter, index, column->position * height, color, std::clamp(column->position, 0.0, 1.0));
    }
}

void HistoryTraceLayer::paintColumns(QPainter &painter, qint64 first, qint64 end, const Pens &pens)
{
    const auto count = qint64(columns_.size());
    // `end` may lie past the last column, as callers ask for everything up to the image's edge.
    // Clamping it from `first` keeps the range ordered, and empty when there are no columns.
    first = std::clamp<qint64>(first, 0, count);
    end = std::clamp<qint64>(end, first, count);
    painter.setRenderHint(QPainter::Antialiasing);
    if (pens.fill != HistoryTrace::Names::fills.first())
        paintFill(painter, first, end, pens);

    // Every segment whose line reaches into the columns, in order.
    const qint64 reach = lineReach();
    const qreal height = bounds().height();
    bool drawing = false;
    QPointF last;
    // The first point only starts the line, so the segment leading to it is not drawn; the spare
    // columns in the reach keep that gap away from the columns asked for.
    for (qint64 i = std::max<qint64>(0, first - reach); i < std::min(count, end + reach); ++i) {
        const Column &column = columns_[std::size_t(i)];
        // An entry that cannot be shown breaks the line, which starts anew at the next finite
        // point. A single point between two breaks has no segment.
        if (!std::isfinite(column.position)) {
            drawing = false;
            continue;
        }
        const QPointF point(qreal(i) + 0.5, column.position * height);
        if (drawing) {
            // Each segment takes the colour of its newer end, the point to the right.
            painter.setPen(QPen(historyColor(pens.gradient, column.level, pens.plain), pens.lineWidth));
            painter.drawLine(last, point);
        }
        last = point;
        drawing = true;
    }
}

void HistoryTraceLayer::draw(QPainter &painter)
{
    if (!dynamic_cast<const HistoryTrace *>(trace_.get()))
        return;
    // A draw may come before the first `update`; the columns are then taken here.
    if (!columnsTaken_) {
        settingsChanged();
        takeColumns(true);
    }
    // Device pixels per point; the absolute value is needed because a painter whose y runs upwards
    // has a negative factor.
    const qreal scale = std::abs(painter.deviceTransform().m22());
    updatePicture(scale);
    if (picture_.isNull())
        return;
    // The image is stored y-down: flip it upright inside the bounds.
    const QRectF area = bounds();
    painter.save();
    painter.setTransform(ZEPLayerGeometry::flipVertically(area), true);
    painter.drawImage(QRectF(area.topLeft(), QSizeF(picture_.size()) / scale), picture_);
    painter.restore();
}

void HistoryTraceLayer::updatePicture(qreal scale)
{
    const QSizeF area = bounds().size() * scale;
    // The small allowance keeps rounding noise from adding a pixel: 300.0000001 gives 300, while
    // 300.4 still gives 301.
    const QSize size(int(std::ceil(area.width() - 1e-6)), int(std::ceil(area.height() - 1e-6)));
    if (!(scale > 0) || size.isEmpty()) {
        picture_ = QImage();
        return;
    }
    const qint64 count = qint64(columns_.size());
    const qsizetype scrolled =
        picture_.size() == size && scale == pictureScale_ && !pictureStale_ ? scrolledColumns() : 0;
    // Tested before any scrolling: a flat history also matches itself one column on, and would
    // otherwise be scrolled and partly repainted for nothing.
    const bool unchanged =
        picture_.size() == size && scale == pictureScale_ && !pictureStale_ && columns_ == pictureColumns_;
    if (unchanged)
        return;
    const qint64 reach = lineReach();
    // Whole pixels per point: the columns and their moves fall on pixels.
    if (scrolled > 0 && scale == std::floor(scale) && scrolled < count) {
        scrollPicture(int(scrolled) * int(scale));
        // The moved image still holds line ends from columns that have left on the left, so the
        // first columns are painted again without them.
        redrawColumns(0, std::min(reach, count), scale);
        // The new columns, and those before them that the new segments reach into. With 300
        // columns on a width of 300, a move of 2 and a reach of 3, this repaints from 295 to the
        // image's edge.
        redrawColumns(std::max<qint64>(0, count - scrolled - reach), qint64(std::ceil(bounds().width())) + 1, scale);
    } else {
        if (picture_.size() != size)
            picture_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
        pictureScale_ = scale;
        redrawColumns(0, qint64(std::ceil(bounds().width())) + 1, scale);
    }
    // Recorded only once the image is painted, so the next move is measured from what it shows.
    pictureColumns_ = columns_;
    pictureStale_ = false;
}

qsizetype HistoryTraceLayer::scrolledColumns() const
{
    const auto count = qsizetype(columns_.size());
    if (qsizetype(pictureColumns_.size()) != count)
        return 0;
    // Beyond half the columns, drawing them all costs about the same.
    for (qsizetype shift = 1; shift <= count / 2; ++shift)
        if (std::equal(columns_.begin(), columns_.end() - shift, pictureColumns_.begin() + shift))
            return shift;
    return 0;
}

void HistoryTraceLayer::scrollPicture(int pixels)
{
    const int width = picture_.width();
    const auto bytes = std::size_t(width - pixels) * sizeof(quint32);
    for (int y = 0; y < picture_.height(); ++y) {
        auto *row = reinterpret_cast<quint32 *>(picture_.scanLine(y));
        // Source and target overlap, hence `memmove`. The last `pixels` of the row keep their old
        // content until `redrawColumns` replaces them.
        std::memmove(row, row + pixels, bytes);
    }
}

void HistoryTraceLayer::redrawColumns(qint64 first, qint64 end, qreal scale)
{
    const int left = int(std::lround(double(first) * scale));
    const int right = std::min(picture_.width(), int(std::lround(double(end) * scale)));
    if (right <= left)
        return;
    const QRectF area = bounds();
    std::shared_ptr<Gradient> gradient;
    const Pens drawnWith = pens(gradient);
    const auto painterOn = [&](QPaintDevice &device, qint64 fromColumn) {
        auto painter = std::make_unique<QPainter>(&device);
        // Qt applies the leftmost factor first: flip in points, move `fromColumn` to the left
        // edge, then scale to pixels.
        painter->setTransform(ZEPLayerGeometry::flipVertically(area)
                              * QTransform::fromTranslate(-area.x() - double(fromColumn), -area.y())
                              * QTransform::fromScale(scale, scale));
        return painter;
    };
    if (left == 0 && right == picture_.width()) {
        picture_.fill(Qt::transparent);
        paintColumns(*painterOn(picture_, 0), first, end, drawnWith);
        return;
    }
    // Drawn on an image of their own that reaches a few columns beyond
    // them on both sides (up to the picture's edges, which it shares),
    // then copied in: a clip or an edge of the image where they meet the
    // kept columns would cut the lines there otherwise than the whole
    // picture does.
    const int reach = int(std::lround(double(lineReach() + 1) * scale));
    // At a scale of 2 with a line reach of 3 the margin is 8 pixels. Repainting pixels 590 to 600
    // of an image 600 wide takes 8 before and none after: a scratch image 18 wide that starts at
    // column 291.
    const int before = std::min(reach, left);
    const int after = std::min(reach, picture_.width() - right);
    const QSize size(before + right - left + after, picture_.height());
    if (scratch_.size() != size)
        scratch_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
    scratch_.fill(Qt::transparent);
    paintColumns(*painterOn(scratch_, first - qint64(std::lround(before / scale))), first, end, drawnWith);
    // Only the middle is copied; the margins served to draw the lines whole and are dropped.
    const auto bytes = std::size_t(right - left) * sizeof(quint32);
    for (int y = 0; y < picture_.height(); ++y)
        std::memcpy(reinterpret_cast<quint32 *>(picture_.scanLine(y)) + left,
                    reinterpret_cast<const quint32 *>(scratch_.constScanLine(y)) + before, bytes);
}
