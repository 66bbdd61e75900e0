/*
 * Translates older window codes to names through a table of its own. Its order differs from that
 * of windowTypes, so neither can index the other: code 1 is "blackman" here but "hanning" there.
 */
#include "meters/measure/SpectrumTraceNames.h"

QString SpectrumTraceNames::windowTypeForLegacyCode(qint64 code)
{
    // Codes 1, 8 and 9 all give "blackman", so a name cannot be turned back into one code.
    static const QStringList codes{
        QStringLiteral("rectangular"),     QStringLiteral("blackman"),        QStringLiteral("hamming"),
        QStringLiteral("hanning"),         QStringLiteral("gaussian"),        QStringLiteral("bartlett"),
        QStringLiteral("triangular"),      QStringLiteral("bartlettHanning"), QStringLiteral("blackman"),
        QStringLiteral("blackman"),        QStringLiteral("nuttall"),         QStringLiteral("blackmanHarris"),
        QStringLiteral("blackmanNuttall"), QStringLiteral("flatTop"),         QStringLiteral("bohman")};
    return code >= 0 && code < codes.size() ? codes[qsizetype(code)] : QStringLiteral("blackman");
}
