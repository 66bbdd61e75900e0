#pragma once

#include "meters/layers/frequency/RulerLabelChoice.h"

#include <QRectF>
#include <QString>

#include <vector>

class QPainter;

// A label a ruler draws: its text and where it starts along the ruler,
// in points.
struct RulerLabel
{
    QString text;
    double start = 0;
};

/*
    How the spectrum and transfer views' rulers write their labels: grey,
    in the system font of `fontSize` points, each starting at its `start`
    on a pixel centre. Main thread.
*/
namespace RulerText {

// The most decimals a value ruler's label shows.
constexpr int mostDecimals = 3;

// A value on a ruler whose lines stand `step` apart, with the decimals
// the step needs (at most mostDecimals; -18.75 on steps of 3.75, -20 on
// steps of 2.5), no trailing zeros, and no sign on zero.
QString stepValueText(double value, double step);

// The labels RulerLabelChoice draws of `labels`, each offered as the offer
// of the same index, on a ruler from `first` to `last` points.
std::vector<RulerLabel> chosen(std::vector<RulerLabel> labels, const std::vector<RulerLabelChoice::Offer> &offers,
                               double first, double last, RulerLabelChoice::Crowding crowding,
                               double gap = RulerLabelChoice::clearance);

// Upward along the right edge of a strip of `bounds` (y up), from its
// bottom, each text's baseline a half point inside that edge.
void drawUpward(QPainter &painter, const QRectF &bounds, double fontSize, const std::vector<RulerLabel> &labels);

// Along the bottom of a strip of `bounds` (y up), from its left edge,
// each text's baseline a half point above the descent of the font.
void drawAlong(QPainter &painter, const QRectF &bounds, double fontSize, const std::vector<RulerLabel> &labels);

} // namespace RulerText
