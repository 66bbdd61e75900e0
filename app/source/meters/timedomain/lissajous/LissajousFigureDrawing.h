#pragma once

#include "meters/timedomain/lissajous/LissajousPathFlattening.h"
#include "meters/timedomain/lissajous/LissajousPixelCoverage.h"

#include <QLineF>
#include <QPointF>

#include <vector>

/*
    What of a goniometer figure is drawn, and the device pixels it covers
    (what tells whether the figure changed). A span of many periods of a tone, or of
    quiet programme, retraces its own pixels over and over; drawing it
    whole costs its length, drawing what covers pixels none before it
    covered costs about the pixels it covers.

        drawing.begin(width, height, pixelRatio);    // device pixels
        drawing.moveTo(first);                       // a path of lines
        drawing.lineTo(next); ...
        drawing.addDot(at);                          // or dots
        drawing.finish();
        drawing.addTo(key);

    A path is drawn as line strips that follow it wherever it enters a
    pixel not covered before, and on over covered pixels for a short way
    (`coveredWay`), so that steps shorter than a pixel (a low tone's, a
    quiet figure's) join into one line instead of leaving each pixel a
    sliver too short to be drawn. A strip keeps the vertices its line needs
    to pass within a quarter of a pixel of every point of the path
    (LissajousPathFlattening): a smooth stretch of many short steps is a
    few lines, a corner keeps its vertex. A strip that stays within
    `shortestLine` across and down is too short a line to be drawn: it is
    drawn as a dot in its middle (a figure of -60 dBFS). A dot is drawn
    where no dot was drawn before in its pixel.

    The pixels covered are those the lines of a path pass through, and
    for dots those the lines from dot to dot pass through, whichever of
    them are drawn: a steady tone's next span, its samples from another
    phase, covers the same pixels, though its dots may fall in others.

    Whether the figure differs from the one the window shows is told with
    a tolerance (`nearness`): it differs when a pixel one of them covers
    lies farther than that from the other's lines. So a pixel's edge does
    not split a figure that moved by a hair: a steady tone's lines drawn
    between samples of other phases (997 Hz at 48 kHz: inside the curve
    by up to a tenth of a pixel at -20 dBFS in a large window), or a
    figure along a pixel's edge wavering in its last bits, cross other
    pixels beside the same ones, and no eye tells the frames apart. A
    figure that moved by more than a pixel and a quarter always differs.

        if (drawing.differsFromShown()) ...          // after finish
        drawing.keepAsShown();                       // when drawn

    Main thread (one layer's).
*/
class LissajousFigureDrawing
{
public:
    // How far, in device pixels, a path may run over covered pixels and
    // still be drawn as part of the strip it runs in.
    static constexpr double coveredWay = 2.0;
    // The least a strip spans across or down to be drawn as a line, in
    // device pixels.
    static constexpr double shortestLine = 1.0;
    // How far, in device pixels, a figure may lie from the one shown and
    // still count as the same picture.
    static constexpr double nearness = 0.25;

    // Starts a figure of `width` x `height` device pixels, none covered,
    // nothing drawn; what is drawn is given in points (device pixels
    // divided by `pixelRatio`).
    void begin(int width, int height, double pixelRatio);
    // Starts a path at a point, ending the path before.
    void moveTo(QPointF at);
    // A line from the path's last point.
    void lineTo(QPointF to);
    // A dot at a point; the figure's pixels are those of the line from the
    // dot before, since the last `moveTo` or `begin`.
    void addDot(QPointF at);
    // Ends the figure's last path.
    void finish();

    const LissajousPixelCoverage &coverage() const noexcept { return coverage_; }
    // Whether the figure differs from the one kept as shown (its size,
    // or a covered pixel of either farther than `nearness` from the
    // other's lines); a figure none was kept before differs. Works out
    // the pixels near the lines only when the covered ones differ, and
    // by less than a pixel.
    bool differsFromShown();
    // Keeps the figure as the one the window shows.
    void keepAsShown();

    // What to draw, in points from the picture's corner: x and y of each
    // vertex; strip i from vertex stripFirsts()[i], stripCounts()[i] of
    // them; the dots.
    const std::vector<float> &stripVertices() const noexcept { return stripVertices_; }
    const std::vector<int> &stripFirsts() const noexcept { return stripFirsts_; }
    const std::vector<int> &stripCounts() const noexcept { return stripCounts_; }
    const std::vector<float> &dotVertices() const noexcept { return dotVertices_; }
    bool isEmpty() const noexcept { return stripCounts_.empty() && dotVertices_.empty(); }

private:
    void openStrip(QPointF at);
    // Adds a vertex to the open strip, or puts it in place of the last.
    void addVertex(QPointF at);
    // Follows the path over covered pixels for `way` more device pixels:
    // on to `to` while the covered way stays within `coveredWay`, else the
    // strip ends.
    void followCovered(double way, QPointF to);
    void endStrip();
    void addDotVertex(QPointF at);
    // Covers the pixels that lie within `nearness` of the lines.
    static void coverNear(const std::vector<QLineF> &lines, LissajousPixelCoverage &near);
    int openCount() const noexcept { return int(stripVertices_.size() / 2) - stripFirsts_.back(); }

    LissajousPixelCoverage coverage_;
    LissajousPixelCoverage dotted_; // the pixels a dot was drawn in
    // The figure's lines (a dot: from the dot before, or a line within
    // itself), and the pixels within `nearness` of them once worked out.
    std::vector<QLineF> lines_;
    LissajousPixelCoverage near_;
    bool nearKnown_ = false;
    // The figure the window shows: the same.
    LissajousPixelCoverage shownCoverage_;
    std::vector<QLineF> shownLines_;
    LissajousPixelCoverage shownNear_;
    bool shownNearKnown_ = false;
    bool shown_ = false;
    double pointsPerPixel_ = 1;
    std::vector<float> stripVertices_;
    std::vector<int> stripFirsts_;
    std::vector<int> stripCounts_;
    std::vector<float> dotVertices_;
    QPointF at_; // the path's last point
    bool dotsGoOn_ = false; // whether a dot was added since the last moveTo
    bool open_ = false;
    double covered_ = 0; // the way the open strip ran over covered pixels since the last new one
    LissajousPathFlattening flattening_; // the open strip's vertices
    // The corners of the rectangle the open strip's vertices span, in
    // device pixels.
    QPointF lowest_;
    QPointF highest_;
};
