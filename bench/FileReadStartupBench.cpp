// The start of a small program that uses the framework only to read one
// audio file (bench/programs/ReadOneFile.cpp): wall time from its start to
// its end, and the shared objects it loaded. The framework loads FFmpeg's
// libraries on the first FFmpeg call, so a program reading a WAVE file
// does not load them; reading an MPEG-4 file shows what they cost. The
// files (one second of 48 kHz stereo) are made once by sox and ffmpeg.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QString benchFile(const QString &name)
{
    static QTemporaryDir folder;
    QString path = folder.filePath(name);
    if (!QFile::exists(path)) {
        const QString wave = folder.filePath(QStringLiteral("tone.wav"));
        QProcess::execute(QStringLiteral("/usr/bin/sox"),
                          {QStringLiteral("-D"), QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"),
                           QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), wave,
                           QStringLiteral("synth"), QStringLiteral("1"), QStringLiteral("sine"),
                           QStringLiteral("1000")});
        if (path != wave)
            QProcess::execute(QStringLiteral("/usr/bin/ffmpeg"),
                              {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-i"), wave, path});
    }
    return path;
}

// Runs the program on FILE once per iteration; the counter is the number
// of shared objects the program had loaded when it had read the file.
void ProgramStart(benchmark::State &state, const QString &file)
{
    const QString path = benchFile(file);
    double objects = 0;
    for (auto _ : state) {
        QProcess program;
        program.start(QStringLiteral(MIROVAN_READ_ONE_FILE), {path});
        if (!program.waitForFinished(60000) || program.exitCode() != 0) {
            state.SkipWithError("the program did not read the file");
            return;
        }
        objects = program.readAllStandardOutput().trimmed().toDouble();
    }
    state.counters["sharedObjects"] = objects;
}

} // namespace

BENCHMARK_CAPTURE(ProgramStart, WAVE, QStringLiteral("tone.wav"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ProgramStart, MPEG4, QStringLiteral("tone.m4a"))->Unit(benchmark::kMillisecond)->UseRealTime();
