#pragma once

#include "support/TestTool.h"

#include <QProcess>
#include <QRegularExpression>
#include <QString>

#include <vector>

// Per 512-frame block of the file (the last one short, not padded): the
// number ffmpeg's astats prints under the key ("Peak_level", "RMS_level"
// in dB, "Min_level", "Max_level" as samples).
inline std::vector<double> ffmpegBlockStats(const QString &file, const QString &key)
{
    QProcess ffmpeg;
    TestTool::start(ffmpeg, QStringLiteral("/usr/bin/ffmpeg"),
                    {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-i"), file,
                     QStringLiteral("-af"),
                     QStringLiteral("asetnsamples=n=512:p=0,astats=metadata=1:reset=1,ametadata=mode=print:file=-"),
                     QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    ffmpeg.waitForFinished(30000);
    std::vector<double> values;
    const QString text = QString::fromUtf8(ffmpeg.readAllStandardOutput());
    const QRegularExpression line(QStringLiteral("lavfi\\.astats\\.1\\.") + key
                                  + QStringLiteral("=(-?[0-9.e+-]+|-inf)"));
    for (auto it = line.globalMatch(text); it.hasNext();)
        values.push_back(it.next().captured(1).toDouble());
    return values;
}
