#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include "support/TestTool.h"

#include <cmath>
#include <vector>

namespace soxtest {

// A number `sox stats` prints for the file ("Pk lev dB", "RMS lev dB",
// "Crest factor" ...); NaN when it prints none.
inline double soxStat(const QString &file, const QString &label)
{
    QProcess sox;
    TestTool::start(sox, QStringLiteral("/usr/bin/sox"), {file, QStringLiteral("-n"), QStringLiteral("stats")});
    sox.waitForFinished(30000);
    const QString text = QString::fromUtf8(sox.readAllStandardError());
    const auto match =
        QRegularExpression(QRegularExpression::escape(label) + QStringLiteral("\\s+(-?[0-9.]+)")).match(text);
    return match.hasMatch() ? match.captured(1).toDouble() : double(NAN);
}

// The file's samples as sox decodes them, in single precision.
inline std::vector<float> soxSamples(const QString &file)
{
    QProcess sox;
    TestTool::start(sox, QStringLiteral("/usr/bin/sox"),
                    {file, QStringLiteral("-t"), QStringLiteral("f32"), QStringLiteral("-")});
    sox.waitForFinished(30000);
    return TestTool::floats(sox.readAllStandardOutput());
}

// Interleaved samples that sox makes from nothing with the arguments
// after "-n" (rate, channels, "-t f32 -", then its effects: "synth ...").
inline std::vector<float> soxGenerated(const QStringList &arguments)
{
    QProcess sox;
    TestTool::start(sox, QStringLiteral("/usr/bin/sox"), QStringList{QStringLiteral("-n")} + arguments);
    sox.waitForFinished(60000);
    return TestTool::floats(sox.readAllStandardOutput());
}

} // namespace soxtest
