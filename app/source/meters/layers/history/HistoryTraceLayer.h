#pragma once

#include "foundation/observation/ZEPObservations.h"
#include "ui/layers/ZEPLayer.h"
#include "ui/layers/ZEPPictureKey.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <bit>
#include <memory>
#include <vector>

class Gradient;
class HistoryAxis;
class HistoryEntries;
class IndicatorLayer;
class MeterTrace;

/*
    One trace of a scrolling history display: the entries shown, one per
    point with the newest at the right edge, as a line (and a fill below
    it), coloured by the trace's gradient (a trace without one: its own
    colour, else white), and a marker just right of the area at the
    newest entry's level. Entries the axis cannot place are
    left out. It is shown while its trace is not hidden.

    `update` (once per display frame) takes the entries shown and marks
    the layer for drawing only when the picture changed (the entries'
    places and colour levels, the trace's fill, width and colours, the
    layer's size: a paused, silent or steady history draws no frame), and
    moves the marker; a newest entry the axis cannot place (nothing
    measured yet) leaves the marker where it is.

    The picture is kept in an image of the layer's own. When the entries
    only moved left (the history scrolled) by a whole number of pixels,
    the image is moved and only the columns at the right edge (and the few
    at the left that lost their neighbours) are drawn again, in the same
    order and with the same operations as the whole picture, so they come
    out the same; anything else draws the whole picture.

    A family that draws its entries otherwise derives it, without the
    marker, and gives its own drawing. The axis is not owned and outlives
    the layer. Main thread.
*/
class HistoryTraceLayer : public ZEPLayer
{
public:
    explicit HistoryTraceLayer(const HistoryAxis &axis);
    ~HistoryTraceLayer() override;

    const std::shared_ptr<MeterTrace> &trace() const noexcept { return trace_; }
    // Stops following the previous trace, keeps the new one (none for no
    // trace; a trace that is no history trace draws nothing) and follows
    // its hidden state.
    void setTrace(const std::shared_ptr<MeterTrace> &trace);
    // Null for a layer without the marker.
    const std::shared_ptr<IndicatorLayer> &indicator() const noexcept { return indicator_; }

    virtual void update();

protected:
    enum class Marker
    {
        Shown,
        None
    };
    HistoryTraceLayer(const HistoryAxis &axis, Marker marker);

    const HistoryAxis &axis() const noexcept { return axis_; }
    void draw(QPainter &painter) override;
    // Marks the layer for drawing when what it would draw now differs from
    // what it drew: the size, the background, the trace's colours, and
    // every shown entry's place on the axis (and its colour level, when
    // `colourLevels`).
    void redrawIfChanged(bool colourLevels);
    // The entries the layer shows: its history trace's; null for none.
    virtual const HistoryEntries *shownEntries() const;

private:
    // One shown entry as a frame draws it.
    struct Column
    {
        float entry = 0;
        double position = 0; // 0 bottom .. 1 top; not finite: left out
        float level = 0; // the gradient's level (0 without a gradient)
        qint64 place = 0; // its height in the layer, to the rasterisers' precision

        bool operator==(const Column &other) const noexcept
        {
            return place == other.place && std::bit_cast<quint32>(level) == std::bit_cast<quint32>(other.level);
        }
    };
    // What every column is drawn with.
    struct Pens
    {
        const Gradient *gradient;
        QColor plain;
        QString fill;
        qreal lineWidth;
    };

    // The settings' part of the picture; true when it changed.
    bool settingsChanged();
    void takeColumns(bool colourLevels);
    void updatePicture(qreal scale);
    // How many columns the entries moved left since the picture was drawn;
    // 0 when they did not only move.
    qsizetype scrolledColumns() const;
    void scrollPicture(int pixels);
    // Draws the columns from `first` to `end` (exclusive) as the whole
    // picture draws them, over cleared pixels, touching no others.
    void redrawColumns(qint64 first, qint64 end, qreal scale);
    void paintColumns(QPainter &painter, qint64 first, qint64 end, const Pens &pens);
    void paintFill(QPainter &painter, qint64 first, qint64 end, const Pens &pens);
    Pens pens(std::shared_ptr<Gradient> &gradient) const;
    // How many columns beside a column its line's ends and smoothing reach.
    qint64 lineReach() const;

    const HistoryAxis &axis_;
    std::shared_ptr<MeterTrace> trace_;
    std::shared_ptr<IndicatorLayer> indicator_;
    ZEPPictureKey settingsKey_;
    std::vector<Column> columns_; // taken by the last `update`
    std::vector<Column> previousColumns_; // by the one before
    bool columnsTaken_ = false;
    QImage picture_;
    QImage scratch_; // where the columns drawn again are drawn first
    qreal pictureScale_ = 0; // image pixels per point
    std::vector<Column> pictureColumns_; // what the image shows
    bool pictureStale_ = true; // the settings changed since it was drawn
    // Declared last: the observations end before anything they use goes.
    ZEPObservations observations_;
};
