#pragma once

#include "foundation/archives/ZEPPropertyList.h"
#include "meters/layers/base/TraceAppearance.h"
#include "meters/measure/LegacyNames.h"
#include "meters/measure/SpectrumTraceNames.h"
#include "meters/measure/TraceColor.h"

#include <QString>
#include <QVariantMap>

/*
    The stored form of how a trace drawn as a spectrum looks, shared by
    the spectrum analysers' and the transfer traces: "style", "fill",
    "lineWidth", "color" ({"red", "green", "blue", "alpha"}), and older
    documents' "Style" and "Fill" (numbers in the order of the names'
    lists; others are ignored) and "Thick" (2 points, else 1); with the
    averaging ("averaging", else "Average") and overlap ("speed") keys
    both kinds store beside them.
*/
namespace SpectrumTraceDrawing {

struct Key
{
    static inline const QString averaging = QStringLiteral("averaging");
    static inline const QString speed = QStringLiteral("speed");
    static inline const QString style = QStringLiteral("style");
    static inline const QString fill = QStringLiteral("fill");
    static inline const QString lineWidth = QStringLiteral("lineWidth");
    static inline const QString &color = MeterTraceColorProvider::Key::color;
    // Announced when the number of bands shown changes.
    static inline const QString bandCount = QStringLiteral("bandCount");

    static inline const QString legacyAveraging = QStringLiteral("Average");
    static inline const QString legacyStyle = QStringLiteral("Style");
    static inline const QString legacyFill = QStringLiteral("Fill");
    static inline const QString legacyThick = QStringLiteral("Thick");
};

// Writes the trace's style, fill, line width and colour.
template <class Trace>
void addDrawing(const Trace &trace, QVariantMap &properties)
{
    properties.insert(Key::style, trace.style());
    properties.insert(Key::fill, trace.fill());
    properties.insert(Key::lineWidth, trace.lineWidth());
    properties.insert(Key::color, TraceColor::dictionaryForColor(trace.color()));
}

// Applies the stored keys that are present, the older ones after the
// current ones.
template <class Trace>
void readDrawing(Trace &trace, const QVariantMap &properties)
{
    if (auto style = ZEPPlist::string(properties, {Key::style}))
        trace.setStyle(*style);
    if (auto style = LegacyNames::nameForInteger(properties, Key::legacyStyle, SpectrumTraceNames::styles))
        trace.setStyle(*style);
    if (auto fill = ZEPPlist::string(properties, {Key::fill}))
        trace.setFill(*fill);
    if (auto fill = LegacyNames::nameForInteger(properties, Key::legacyFill, SpectrumTraceNames::fills))
        trace.setFill(*fill);
    if (auto lineWidth = ZEPPlist::number(properties, {Key::lineWidth}))
        trace.setLineWidth(*lineWidth);
    if (auto thick = ZEPPlist::boolean(properties, {Key::legacyThick}))
        trace.setLineWidth(*thick ? 2.0 : 1.0);
    if (auto dictionary = ZEPPlist::dictionary(properties, {Key::color}))
        if (auto color = TraceColor::colorForDictionary(*dictionary))
            trace.setColor(*color);
}

} // namespace SpectrumTraceDrawing
