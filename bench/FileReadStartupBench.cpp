// The start of a small program that uses the framework only to read one
// audio file (bench/programs/ReadOneFile.cpp): wall time from its start to
// its end, and the shared objects it loaded. The framework loads FFmpeg's
// libraries on the first FFmpeg call, and the format detection hands a file
// to FFmpeg only when it begins as an MPEG-4 file does, so a program
// reading a WAVE, FLAC, Ogg Vorbis or MP3 file does not load them; reading
// an MPEG-4 file shows what they cost. The files (one second of 48 kHz
// stereo) are made once by sox, then flac, oggenc, lame and ffmpeg.
#include <QDir>
#include <QFileInfo>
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
        const QString suffix = QFileInfo(path).suffix();
        if (suffix == u"flac")
            QProcess::execute(QStringLiteral("/usr/bin/flac"),
                              {QStringLiteral("-s"), QStringLiteral("-o"), path, wave});
        else if (suffix == u"ogg")
            QProcess::execute(QStringLiteral("/usr/bin/oggenc"),
                              {QStringLiteral("-Q"), QStringLiteral("-o"), path, wave});
        else if (suffix == u"mp3")
            QProcess::execute(QStringLiteral("/usr/bin/lame"), {QStringLiteral("--quiet"), wave, path});
        else if (path != wave)
            QProcess::execute(QStringLiteral("/usr/bin/ffmpeg"),
                              {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-i"), wave, path});
    }
    return path;
}

// Runs the program on FILE once per iteration; the counters are the number
// of shared objects the program had loaded when it had read the file, and
// whether FFmpeg was among them (the case fails when that is not what the
// file's format should bring).
void ProgramStart(benchmark::State &state, const QString &file, bool loadsFFmpeg)
{
    const QString path = benchFile(file);
    double objects = 0;
    bool ffmpeg = false;
    for (auto _ : state) {
        QProcess program;
        program.start(QStringLiteral(MIROVAN_READ_ONE_FILE), {path});
        if (!program.waitForFinished(60000) || program.exitCode() != 0) {
            state.SkipWithError("the program did not read the file");
            return;
        }
        const QList<QByteArray> printed = program.readAllStandardOutput().trimmed().split(' ');
        objects = printed.value(0).toDouble();
        ffmpeg = printed.value(1) == "1";
    }
    if (ffmpeg != loadsFFmpeg) {
        state.SkipWithError(loadsFFmpeg ? "FFmpeg was not loaded" : "FFmpeg was loaded");
        return;
    }
    state.counters["sharedObjects"] = objects;
    state.counters["ffmpegLoaded"] = ffmpeg ? 1 : 0;
}

} // namespace

BENCHMARK_CAPTURE(ProgramStart, WAVE, QStringLiteral("tone.wav"), false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ProgramStart, FLAC, QStringLiteral("tone.flac"), false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ProgramStart, OggVorbis, QStringLiteral("tone.ogg"), false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(ProgramStart, MP3, QStringLiteral("tone.mp3"), false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ProgramStart, MPEG4, QStringLiteral("tone.m4a"), true)->Unit(benchmark::kMillisecond)->UseRealTime();
