#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

/*
    The names every trace drawn as a spectrum offers in its menus, in the
    order older documents number them: the analysis windows, the drawing
    styles and the fills; and the window an older document's meter-wide
    "Window" code stands for.
*/
namespace SpectrumTraceNames {

inline const QStringList windowTypes{
    QStringLiteral("rectangular"),     QStringLiteral("hanning"),         QStringLiteral("hamming"),
    QStringLiteral("gaussian"),        QStringLiteral("bartlett"),        QStringLiteral("triangular"),
    QStringLiteral("bartlettHanning"), QStringLiteral("blackman"),        QStringLiteral("nuttall"),
    QStringLiteral("blackmanHarris"),  QStringLiteral("blackmanNuttall"), QStringLiteral("flatTop"),
    QStringLiteral("bohman")};
inline const QStringList styles{QStringLiteral("lines"), QStringLiteral("curves"), QStringLiteral("bars"),
                                QStringLiteral("peakBars")};
inline const QStringList fills{QStringLiteral("none"), QStringLiteral("solid"), QStringLiteral("faded"),
                               QStringLiteral("translucent")};
inline const QStringList weightings{QStringLiteral("pink"), QStringLiteral("white")};

// Codes 0 .. 14 as older documents wrote them; unknown codes give "blackman".
QString windowTypeForLegacyCode(qint64 code);

} // namespace SpectrumTraceNames
