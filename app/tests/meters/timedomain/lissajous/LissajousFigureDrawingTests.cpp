#include "meters/timedomain/lissajous/LissajousFigureDrawing.h"

#include <gtest/gtest.h>

#include <QLineF>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr int drawingSide = 200;
constexpr QPointF drawingCentre(100.3, 99.6);

// An ellipse with semi-axes `a` and `b` device pixels, traced `turns` times
// in steps of `step` radians from the phase given.
std::vector<QPointF> drawingEllipse(double a, double b, double step, double turns, double phase = 0)
{
    std::vector<QPointF> points;
    for (double angle = phase; angle <= phase + turns * 2 * std::numbers::pi; angle += step)
        points.push_back(drawingCentre + QPointF(a * std::cos(angle), b * std::sin(angle)));
    return points;
}

// Draws a path through the points as the drawing's next figure, at one
// pixel a point.
void drawPath(LissajousFigureDrawing &drawing, const std::vector<QPointF> &points, int side = drawingSide)
{
    drawing.begin(side, side, 1);
    drawing.moveTo(points.front());
    for (std::size_t i = 1; i < points.size(); ++i)
        drawing.lineTo(points[i]);
    drawing.finish();
}

// The drawing of a path through the points.
LissajousFigureDrawing drawnPath(const std::vector<QPointF> &points)
{
    LissajousFigureDrawing drawing;
    drawPath(drawing, points);
    return drawing;
}

// The points moved by `by`.
std::vector<QPointF> moved(std::vector<QPointF> points, QPointF by)
{
    for (QPointF &point : points)
        point += by;
    return points;
}

// The drawing's strips as lines.
std::vector<QLineF> drawnLines(const LissajousFigureDrawing &drawing)
{
    std::vector<QLineF> lines;
    const std::vector<float> &v = drawing.stripVertices();
    for (std::size_t s = 0; s < drawing.stripCounts().size(); ++s) {
        const auto first = std::size_t(drawing.stripFirsts()[s]);
        for (std::size_t i = first + 1; i < first + std::size_t(drawing.stripCounts()[s]); ++i)
            lines.emplace_back(double(v[2 * i - 2]), double(v[2 * i - 1]), double(v[2 * i]), double(v[2 * i + 1]));
    }
    return lines;
}

double drawnLength(const std::vector<QLineF> &lines)
{
    double length = 0;
    for (const QLineF &line : lines)
        length += line.length();
    return length;
}

// How far the point lies from the nearest of the lines.
double distanceToLines(QPointF point, const std::vector<QLineF> &lines)
{
    double nearest = HUGE_VAL;
    for (const QLineF &line : lines) {
        const QPointF along = line.p2() - line.p1();
        const double squared = QPointF::dotProduct(along, along);
        const double t =
            squared > 0 ? std::clamp(QPointF::dotProduct(point - line.p1(), along) / squared, 0.0, 1.0) : 0.0;
        nearest = std::min(nearest, QLineF(point, line.p1() + along * t).length());
    }
    return nearest;
}

} // namespace

// The same ellipse (semi-axes 12 and 21 pixels, as a -20 dBFS tone with
// the sides 60 degrees apart in a goniometer's own window) traced in the
// steps of tones from 20 Hz to 5 kHz at 48 kHz, over the span's periods:
// it is drawn as lines through every point of it (none lies more than a
// pixel from them: where the path runs over pixels a line drawn before
// covers, that line stands for it), with a vertex every few pixels where
// the line bends little, not one a point (a period of 20 Hz is 2,400),
// and once round, not once a period: about its perimeter, 105 pixels,
// where its points lie closer than a pixel or fall on the same few
// phases (997 Hz); at 5 kHz each of its 48 phases draws other chords, so
// more.
TEST(LissajousFigureDrawingTest, AnEllipseIsDrawnWholeOnceRoundInStepsOfEveryTone)
{
    const double perimeter = 105.0;
    const struct
    {
        double tone;
        double longest; // times the perimeter
    } rows[] = {{20, 1.2}, {50, 1.2}, {997, 1.2}, {5000, 2.5}};
    for (const auto &row : rows) {
        const double step = 2 * std::numbers::pi * row.tone / 48000;
        const double turns = std::max(1.0, 2400 * row.tone / 48000);
        const std::vector<QPointF> points = drawingEllipse(12, 21, step, turns, 0.3);
        const LissajousFigureDrawing drawing = drawnPath(points);
        const std::vector<QLineF> lines = drawnLines(drawing);
        ASSERT_FALSE(lines.empty()) << row.tone << " Hz";
        double farthest = 0;
        for (const QPointF &point : points)
            farthest = std::max(farthest, distanceToLines(point, lines));
        EXPECT_LE(farthest, 1.0) << row.tone << " Hz: a point far from the lines";
        const double length = drawnLength(lines);
        EXPECT_GE(length, 0.9 * perimeter) << row.tone << " Hz";
        EXPECT_LE(length, row.longest * perimeter) << row.tone << " Hz";
        const double strips = double(drawing.stripCounts().size());
        const double vertices = double(drawing.stripVertices().size()) / 2;
        EXPECT_LE(vertices, length / 4 + 2 * strips) << row.tone << " Hz: more vertices than a smooth line needs";
    }
}

// A high tone's few points a period are its figure's corners: a tone of
// 20 kHz at 48 kHz (a period every 2.4 samples, its points 12 apart in
// phase) keeps every one, no point dropped for another.
TEST(LissajousFigureDrawingTest, StepsLongerThanAPixelKeepEveryPoint)
{
    const std::vector<QPointF> points = drawingEllipse(12, 21, 2 * std::numbers::pi * 20000 / 48000, 2);
    const LissajousFigureDrawing drawing = drawnPath(points);
    const std::vector<QLineF> lines = drawnLines(drawing);
    for (const QPointF &point : points) {
        const bool vertex = std::any_of(lines.begin(), lines.end(), [&](const QLineF &line) {
            return QLineF(line.p1(), point).length() < 1e-3 || QLineF(line.p2(), point).length() < 1e-3;
        });
        EXPECT_TRUE(vertex) << point.x() << ", " << point.y();
    }
}

// A figure within a pixel (a -60 dBFS tone) is too short a line to be
// drawn: it is drawn as a dot, in that pixel; a dot over a covered pixel
// draws nothing more.
TEST(LissajousFigureDrawingTest, AFigureWithinAPixelIsADot)
{
    for (const double tone : {20.0, 5000.0}) {
        const LissajousFigureDrawing drawing =
            drawnPath(drawingEllipse(0.12, 0.21, 2 * std::numbers::pi * tone / 48000, 2400 * tone / 48000));
        EXPECT_TRUE(drawing.stripCounts().empty()) << tone << " Hz";
        ASSERT_EQ(drawing.dotVertices().size(), 2u) << tone << " Hz";
        EXPECT_NEAR(double(drawing.dotVertices()[0]), drawingCentre.x(), 0.5) << tone << " Hz";
        EXPECT_NEAR(double(drawing.dotVertices()[1]), drawingCentre.y(), 0.5) << tone << " Hz";
    }
    LissajousFigureDrawing dots;
    dots.begin(drawingSide, drawingSide, 2);
    dots.addDot({10.5, 10.5});
    dots.addDot({10.7, 10.2});
    dots.addDot({11.5, 10.5});
    dots.finish();
    EXPECT_EQ(dots.dotVertices(), (std::vector<float>{5.25f, 5.25f, 5.75f, 5.25f})) << "in points, at 2 pixels a point";
}

// A figure counts as the one shown while no pixel either covers lies
// farther than a quarter of a pixel from the other's lines: an ellipse
// moved by a fifth of a pixel, traced from other phases, or a mono line
// on a pixel's edge wavering across it, is the same picture; one moved
// by more than a pixel and a quarter, grown by two pixels (a level up), or
// in a picture of another size, is not; nor is a first figure.
TEST(LissajousFigureDrawingTest, AFigureDiffersFromTheShownOneOnlyWhenItMovedFarther)
{
    const std::vector<QPointF> ellipse = drawingEllipse(60, 35, 0.13, 1);
    const std::vector<QPointF> line{{100.0, 60}, {100.01, 80}, {99.99, 120}, {100.0, 140}};
    const struct
    {
        const char *what;
        std::vector<QPointF> shown;
        std::vector<QPointF> next;
        bool differs;
        int side = drawingSide;
    } rows[] = {
        {"the same ellipse", ellipse, ellipse, false},
        {"moved a fifth of a pixel across", ellipse, moved(ellipse, {0.2, 0}), false},
        {"moved a fifth of a pixel up", ellipse, moved(ellipse, {0, -0.2}), false},
        {"moved diagonally by less than a quarter", ellipse, moved(ellipse, {0.17, -0.17}), false},
        {"traced from other phases", ellipse, drawingEllipse(60, 35, 0.13, 1, 0.05), false},
        {"a mono line wavering across a pixel's edge", line, moved(line, {0.02, 0}), false},
        {"the mono line back", moved(line, {-0.02, 0}), line, false},
        {"moved 1.3 pixels across", ellipse, moved(ellipse, {1.3, 0}), true},
        {"moved 1.3 pixels down", ellipse, moved(ellipse, {0, 1.3}), true},
        {"moved 1.3 pixels diagonally", ellipse, moved(ellipse, {-1.3, 1.3}), true},
        {"grown by two pixels", ellipse, drawingEllipse(62, 37, 0.13, 1), true},
        {"shrunk by two pixels", ellipse, drawingEllipse(58, 33, 0.13, 1), true},
        {"the mono line 1.3 pixels longer", line, moved(line, {0, 1.3}), true},
        {"in a larger picture", ellipse, ellipse, true, drawingSide + 1},
    };
    for (const auto &row : rows) {
        LissajousFigureDrawing drawing;
        drawPath(drawing, row.shown);
        EXPECT_TRUE(drawing.differsFromShown()) << row.what << ": a first figure";
        drawing.keepAsShown();
        EXPECT_FALSE(drawing.differsFromShown()) << row.what << ": the figure shown";
        drawPath(drawing, row.next, row.side);
        EXPECT_EQ(drawing.differsFromShown(), row.differs) << row.what;
    }
}
