#pragma once

#include <QString>
#include <QStringList>

class HistoryEntries;

/*
    A trace drawn by a scrolling history display: its entries, the fill
    below its line ("none", "solid", "faded", "translucent") and the
    line's width in points. Colours come from its gradient
    (MeterTraceGradientProvider). Observable keys: "fill", "lineWidth".
*/
class HistoryTrace
{
public:
    struct Key
    {
        static inline const QString fill = QStringLiteral("fill");
        static inline const QString lineWidth = QStringLiteral("lineWidth");
    };
    struct Names
    {
        // The fills, in menu order and in older documents' numbering.
        static inline const QStringList fills{QStringLiteral("none"), QStringLiteral("solid"), QStringLiteral("faded"),
                                              QStringLiteral("translucent")};
    };

    // The widest line a trace draws, in points.
    static constexpr double widestLine = 16;

    virtual ~HistoryTrace() = default;
    virtual const HistoryEntries &history() const = 0;
    virtual QString fill() const = 0;
    virtual double lineWidth() const = 0;
};
