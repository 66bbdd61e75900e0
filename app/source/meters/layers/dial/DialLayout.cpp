/*
 * Turns a property list into plain arcs and ticks whose numbers are finite and whose scalars are
 * within 0-1. `arcsFromResource` reads the list and passes it to `arcsFromPropertyList`, which
 * builds each arc through `arcFrom`, and that in turn its colour and ticks. Bad input is skipped
 * or read as 0 without any report, so a caller cannot tell an unreadable layout from an empty one.
 */
#include "meters/layers/dial/DialLayout.h"

#include "foundation/archives/ZEPPropertyList.h"

#include <algorithm>
#include <cmath>

namespace {

// The finite check must come before the clamp in `unitNumber`, because `std::clamp` lets
// not-a-number through.
double finiteNumber(const QVariantMap &dictionary, const QString &key)
{
    const double number = ZEPPlist::number(dictionary, {key}).value_or(0);
    return std::isfinite(number) ? number : 0;
}

// A fraction of the dial width or a colour component.
double unitNumber(const QVariantMap &dictionary, const QString &key)
{
    return std::clamp(finiteNumber(dictionary, key), 0.0, 1.0);
}

// With no colour dictionary all four components read as 0, alpha included, so the arc is fully
// transparent and does not keep the struct's default black.
QColor colorFrom(const QVariantMap &arc)
{
    const QVariantMap color = ZEPPlist::dictionary(arc, {QStringLiteral("color")}).value_or(QVariantMap());
    return QColor::fromRgbF(
        float(unitNumber(color, QStringLiteral("red"))), float(unitNumber(color, QStringLiteral("green"))),
        float(unitNumber(color, QStringLiteral("blue"))), float(unitNumber(color, QStringLiteral("alpha"))));
}

// Only the value stays unclamped, since it is in the dial's units.
DialLayout::Tick tickFrom(const QVariantMap &tick)
{
    DialLayout::Tick result;
    result.value = finiteNumber(tick, QStringLiteral("value"));
    result.widthScalar = unitNumber(tick, QStringLiteral("widthScalar"));
    result.lengthScalar = unitNumber(tick, QStringLiteral("lengthScalar"));
    result.titleScalar = unitNumber(tick, QStringLiteral("titleScalar"));
    result.subtitleScalar = unitNumber(tick, QStringLiteral("subtitleScalar"));
    result.title = ZEPPlist::string(tick, {QStringLiteral("title")}).value_or(QString());
    result.subtitle = ZEPPlist::string(tick, {QStringLiteral("subtitle")}).value_or(QString());
    return result;
}

// The start and end values are kept as they come; neither is required to be the larger.
DialLayout::Arc arcFrom(const QVariantMap &arc)
{
    DialLayout::Arc result;
    result.widthScalar = unitNumber(arc, QStringLiteral("widthScalar"));
    result.startValue = finiteNumber(arc, QStringLiteral("startValue"));
    result.endValue = finiteNumber(arc, QStringLiteral("endValue"));
    result.color = colorFrom(arc);
    const QVariantList ticks = ZEPPlist::array(arc, {QStringLiteral("ticks")}).value_or(QVariantList());
    for (const QVariant &tick : ticks) {
        // Counts the ticks kept, not the entries seen, so skipped entries use up none of the
        // allowance.
        if (qsizetype(result.ticks.size()) == DialLayout::maximumTicksPerArc)
            break;
        if (ZEPPlist::isDictionary(tick))
            result.ticks.push_back(tickFrom(tick.toMap()));
    }
    return result;
}

} // namespace

std::vector<DialLayout::Arc> DialLayout::arcsFromPropertyList(const QVariant &propertyList)
{
    std::vector<Arc> arcs;
    if (!ZEPPlist::isArray(propertyList))
        return arcs;
    for (const QVariant &arc : propertyList.toList()) {
        // Tested before adding, so the result never exceeds the cap; later arcs are dropped.
        if (qsizetype(arcs.size()) == maximumArcs)
            break;
        if (ZEPPlist::isDictionary(arc))
            arcs.push_back(arcFrom(arc.toMap()));
    }
    return arcs;
}

std::vector<DialLayout::Arc> DialLayout::arcsFromResource(const QString &name)
{
    // A slash could lead the lookup out of the resource folder, so such names give no arcs.
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return {};
    return arcsFromPropertyList(ZEPPropertyList::readFile(QStringLiteral(":/app/%1.plist").arg(name)));
}
