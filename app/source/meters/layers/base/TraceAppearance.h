#pragma once

#include <QColor>
#include <QString>

#include <memory>

class Gradient;
class Meter;
class MeterTrace;

/*
    What the shared layers may ask of a meter or a trace beyond the base
    classes. A family's class offers a property by deriving from the
    matching interface; the layers test for it with dynamic_cast, so a
    trace without `color` or `gradient` still works (its tags are white).
    Each property is observable under the key named in its comment.
*/

// A trace drawn in one colour of its own ("color").
class MeterTraceColorProvider
{
public:
    struct Key
    {
        static inline const QString color = QStringLiteral("color");
    };

    virtual ~MeterTraceColorProvider() = default;
    virtual QColor color() const = 0;
};

// A trace coloured by a gradient ("gradient"); the gradient may be null.
class MeterTraceGradientProvider
{
public:
    struct Key
    {
        static inline const QString gradient = QStringLiteral("gradient");
    };

    virtual ~MeterTraceGradientProvider() = default;
    virtual std::shared_ptr<Gradient> gradient() const = 0;
};

// A meter that shows trace labels ("labelSize": "none", "small",
// "medium" or "large").
class MeterLabelSizeProvider
{
public:
    struct Key
    {
        static inline const QString labelSize = QStringLiteral("labelSize");
    };

    virtual ~MeterLabelSizeProvider() = default;
    virtual QString labelSize() const = 0;
};

namespace TraceAppearance {

// The colour that names a trace: its `color`, else its gradient's colour at
// full scale (level 1.0), else white. Main thread.
QColor tagColor(const MeterTrace &trace);

// The meter's label size; empty when the meter offers none.
QString labelSize(const Meter *meter);

} // namespace TraceAppearance
