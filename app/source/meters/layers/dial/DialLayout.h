#pragma once

#include <QColor>
#include <QString>
#include <QVariant>

#include <vector>

/*
    A dial layout: the arcs of a needle dial with their ticks, read from a
    property-list array of arc dictionaries ("widthScalar", "startValue",
    "endValue", "color" {"red", "green", "blue", "alpha"}, "ticks"), each
    tick a dictionary ("value", "widthScalar", "lengthScalar",
    "titleScalar", "subtitleScalar", "title", "subtitle"). Values are in the
    dial's units; scalars are fractions of the dial width.

    Layouts are resources but still read defensively: entries of the
    wrong type are skipped, a missing or mistyped number reads as 0 and a
    string as no text, scalars and colour components are clamped to 0-1,
    values that are not finite read as 0, and the counts of arcs and ticks
    are capped. Main thread (reads resources).
*/
namespace DialLayout {

constexpr qsizetype maximumArcs = 64;
constexpr qsizetype maximumTicksPerArc = 256;

struct Tick
{
    double value = 0;
    double widthScalar = 0;
    double lengthScalar = 0;
    double titleScalar = 0;
    double subtitleScalar = 0;
    QString title;
    QString subtitle;
};

struct Arc
{
    double widthScalar = 0;
    double startValue = 0;
    double endValue = 0;
    QColor color = Qt::black;
    std::vector<Tick> ticks;
};

// The arcs of a parsed property list; none when it is not an array.
std::vector<Arc> arcsFromPropertyList(const QVariant &propertyList);

// The arcs of the application resource "<name>.plist"; none when it is
// missing, unreadable or not an array.
std::vector<Arc> arcsFromResource(const QString &name);

} // namespace DialLayout
