#pragma once

#include "meters/layers/frequency/SpectrumTraceGeometry.h"
#include "ui/layers/ZEPOpenGLLayer.h"
#include "ui/layers/ZEPPictureKey.h"

#include <QColor>
#include <QString>

#include <array>
#include <optional>
#include <vector>

class MeterTrace;

/*
    Draws one spectrum as a filled area under its band levels with an
    outline on top, with fixed-function OpenGL. The view controller calls
    `update` every display frame, which marks the layer for drawing only
    when what it would draw differs from what it drew (a spectrum that
    stands still, or a hidden trace, costs no frame). A family's layer
    says what to draw (`drawing`: the band values, their style and the
    amplitude axis) and where band k lies across the plot
    (`bandPosition`); the drawing is shared.

    The plot runs from 0 (left) to 1 (right) across the layer and from
    the minimum to the maximum amplitude (dB) up it; the minimum is also
    the baseline of the fill. Values drawn as they are (a level
    difference, a coherence, a phase) stand on a baseline of 0 instead.
    Levels beyond the plot are held just out of sight (what the layer
    draws and keys is what could reach a pixel), and bands beyond its
    sides are cut off by the layer's rectangle. Equal amplitude bounds
    draw nothing. A curve's steps that lie within a visible step
    (ZEPPictureKey::visibleStep) of the straight edge past them are left
    out: software OpenGL pays for every segment and quad it sets up, and
    eight steps a band are finer than the pixels on most of a plot.

    The vertex arrays are kept between frames and grow with the band
    count only. The band positions are worked out again only when the
    band count or what a family says they depend on (`bandLayout`)
    changes, every frame for a family that does not say. The band values
    are read without a lock while the audio thread writes them: a frame
    may show bands of two analyses. Main thread only.
*/
class SpectrumTraceLayer : public ZEPOpenGLLayer
{
public:
    struct Drawing
    {
        const float *bands = nullptr; // linear magnitudes, or values as they are
        quint64 count = 0;
        // Bands drawn as they are (not in dB) over a baseline of 0; a value
        // that is not a number sits on the baseline.
        bool asValues = false;
        QString style;
        QString fill;
        double lineWidth = 1; // points
        QColor color;
        double minimumAmplitude = 0; // dB
        double maximumAmplitude = 0;
    };

    // The band levels (dB) and positions of the last frame drawn, for
    // tests and readouts.
    const std::vector<float> &levels() const noexcept { return levels_; }
    const std::vector<float> &positions() const noexcept { return positions_; }
    const SpectrumTraceGeometry::Vertices &vertices() const noexcept { return vertices_; }

    // The trace drawn (null for none), and letting it go: the layer then
    // observes nothing and draws nothing.
    virtual const MeterTrace *drawnTrace() const noexcept = 0;
    virtual void detach() = 0;

    // Builds the vertices of the current frame; false when there is
    // nothing to draw. `drawGL` calls it; tests call it without a GL
    // context.
    bool prepare();
    // Prepares the current frame and marks the layer for drawing when its
    // picture (band positions and levels, colours, style, fill, line
    // width, amplitude range, size) differs from the last one.
    void update();

protected:
    // What to draw now; false when there is no trace or meter.
    virtual bool drawing(Drawing &drawing) const = 0;
    // The horizontal plot position of band k.
    virtual float bandPosition(quint64 band) const = 0;
    // Everything `bandPosition` reads besides the band (the grid, the
    // rate, the frequency range), when the family can say; none works the
    // positions out anew every frame. Asked after `drawing` succeeded.
    using BandLayout = std::array<double, 5>;
    virtual std::optional<BandLayout> bandLayout() const { return std::nullopt; }

    void drawGL(const QRectF &rectInPixels) override;

private:
    // The heights drawn: levels beyond the plot are held just out of
    // sight, so that what moves there changes no picture.
    struct HeldRange
    {
        float low = 0;
        float high = 0;
    };
    HeldRange heldRange() const;
    // Whether the band and both its neighbours lie beyond one side of the
    // plot (its height then reaches no pixel).
    bool isBeyondThePlot(std::size_t band) const;

    Drawing drawing_;
    SpectrumTraceGeometry::Style style_ = SpectrumTraceGeometry::Style::None;
    std::vector<float> levels_;
    std::vector<float> positions_;
    std::optional<BandLayout> positionsLayout_; // what the positions were worked out for
    SpectrumTraceGeometry::Vertices vertices_;
    ZEPPictureKey key_;
    // Whether `update` prepared the frame about to be drawn, and with
    // something to draw.
    bool preparedForFrame_ = false;
    bool drawable_ = false;
};
