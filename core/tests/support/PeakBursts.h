#pragma once

#include "support/TestTool.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstring>
#include <vector>

// The tone bursts peak programme meters are tried with, placed at every
// block size and onset, and what a peak reading that rises sample by
// sample makes of them (scripts/test/peak_rise_reference.py): the table
// every reader of peaks is checked against.
namespace PeakBursts {

constexpr double sampleRate = 48000;

// Burst lengths in seconds, as sox takes them.
inline const char *const durations[] = {"0.010", "0.005", "0.0015"};

// A 5 kHz sine 6 dB below full scale lasting `duration` seconds, written
// by sox into `file` as raw mono 32-bit floats at 48 kHz; its samples.
inline std::vector<float> soxBurst(const QString &file, const char *duration)
{
    TestTool::run(QStringLiteral("/usr/bin/sox"), {"-n", "-t", "f32", "-r", "48000", "-c", "1", file, "synth",
                                                   QString::fromLatin1(duration), "sine", "5000", "gain", "-6"});
    QFile data(file);
    if (!data.open(QIODevice::ReadOnly))
        return {};
    return TestTool::floats(data.readAll());
}

// The highest value the rise shows for the raw file (capped at 1.0); NaN
// when the script fails.
inline double referenceReading(const QString &file, double riseAmount, double riseTime)
{
    const QJsonDocument result = QJsonDocument::fromJson(TestTool::script(
        QStringLiteral("peak_rise_reference.py"),
        {file, QString::number(sampleRate), QString::number(riseAmount, 'g', 17), QString::number(riseTime, 'g', 17)}));
    return result.object().value(QStringLiteral("reading")).toDouble(NAN);
}

// Where a burst falls: blocks of 64 to 4096 frames, the burst starting at
// the first block's start, one frame in, a third in, or 7 frames before
// its end.
struct Placement
{
    quint64 frames;
    quint64 onset;
};

inline std::vector<Placement> placements()
{
    std::vector<Placement> all;
    for (quint64 frames = 64; frames <= 4096; frames *= 2)
        for (const quint64 onset : {quint64(0), quint64(1), frames / 3, frames - 7})
            all.push_back({frames, onset});
    return all;
}

// The burst after `onset` frames of silence.
inline std::vector<float> placed(const std::vector<float> &burst, quint64 onset)
{
    std::vector<float> signal(onset, 0.0f);
    signal.insert(signal.end(), burst.begin(), burst.end());
    return signal;
}

inline double decibels(double value)
{
    return 20 * std::log10(value);
}

} // namespace PeakBursts
