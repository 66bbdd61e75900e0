// Decoding a 60-second stereo file of each compressed format into float
// samples, whole, in 44100-frame blocks (the read facade's one-second
// reads), beside the reference decoder of the same format on the same file
// writing to /dev/null: `flac -d`, `oggdec`, `mpg123` and `ffmpeg` (AAC).
// The files are made once by the encoders in the temporary folder. The
// goal: ours within 1.1 times the reference's time. The references run as
// programs, so their figures include starting the program (a few ms).
#include "files/formats/ZEPAudioFileContent.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>

namespace {

// One second of the 44100 Hz source that benchFile makes, so a 60-second file of 2,646,000 frames
// takes 60 reads.
constexpr quint64 blockFrames = 44100;

// One row of the table. The encode half is run once by benchFile; the decode half is run by
// BM_ReferenceDecode in every iteration, on the same file our decoder reads.
struct Format
{
    const char *file;
    QStringList encode; // arguments after the program, with %1 = source, %2 = file
    QString encoder;
    QString decoder;
    QStringList decode; // with %2 = file
};

// Keyed by the name the benchmarks are registered with. The table is built on the first call and
// lives until the program ends, so references to its rows stay valid.
const std::map<std::string, Format> &formats()
{
    static const std::map<std::string, Format> table{
        {"FLAC",
         {"minute.flac",
          {"-s", "-f", "-o", "%2", "%1"},
          "/usr/bin/flac",
          "/usr/bin/flac",
          {"-s", "-d", "-f", "-o", "/dev/null", "%2"}}},
        {"Vorbis",
         {"minute.ogg",
          {"-Q", "-q", "4", "-o", "%2", "%1"},
          "/usr/bin/oggenc",
          "/usr/bin/oggdec",
          {"-Q", "-o", "/dev/null", "%2"}}},
        {"MP3",
         {"minute.mp3",
          {"--quiet", "-V", "2", "%1", "%2"},
          "/usr/bin/lame",
          "/usr/bin/mpg123",
          {"-q", "-e", "f32", "-w", "/dev/null", "%2"}}},
        {"AAC",
         {"minute.m4a",
          {"-v", "error", "-y", "-i", "%1", "-c:a", "aac", "%2"},
          "/usr/bin/ffmpeg",
          "/usr/bin/ffmpeg",
          {"-v", "error", "-i", "%2", "-f", "f32le", "-y", "/dev/null"}}},
    };
    return table;
}

// Works on a copy of each argument, so the shared table keeps its placeholders for the next call.
// An argument with neither placeholder passes through unchanged.
QStringList filled(const QStringList &arguments, const QString &source, const QString &file)
{
    QStringList out;
    for (const QString &argument : arguments)
        out.append(QString(argument).replace(QStringLiteral("%1"), source).replace(QStringLiteral("%2"), file));
    return out;
}

// The format's file, made on first use.
QString benchFile(const std::string &name)
{
    // Static, so the folder outlives the single benchmark: ours and the reference of one format
    // decode the same encoded file, and the folder goes when the program exits.
    static QTemporaryDir folder;
    static std::map<std::string, QString> made;
    if (made.count(name))
        return made[name];
    const QString source = folder.filePath(QStringLiteral("minute.wav"));
    // All the encoders start from this one WAVE file, so it is made only for the first format
    // asked for.
    if (!QFile::exists(source))
        QProcess::execute(QStringLiteral("/usr/bin/sox"),
                          {QStringLiteral("-D"), QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                           QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"),
                           source, QStringLiteral("synth"), QStringLiteral("60"), QStringLiteral("pinknoise"),
                           QStringLiteral("gain"), QStringLiteral("-12")});
    const Format &format = formats().at(name);
    const QString file = folder.filePath(QLatin1String(format.file));
    QProcess::execute(format.encoder, filled(format.encode, source, file));
    return made[name] = file;
}

// Finds the file's content class, parses the file once, then reads it from frame 0 to the end in
// each iteration. Encoding, opening and parsing stay outside the timed loop, while the reference's
// time includes its own opening of the file.
void BM_OurDecode(benchmark::State &state, const std::string &name)
{
    const QUrl url = QUrl::fromLocalFile(benchFile(name));
    auto content = ZEPAudioFileContent::contentOfClass(ZEPAudioFileContent::fileContentClassAtURL(url));
    if (!content) {
        state.SkipWithError("the file is not recognised");
        return;
    }
    // The content needs its URL before it can parse, and the channel and frame counts used below
    // are read only after parsing succeeded.
    content->setURL(url);
    if (!content->parse()) {
        state.SkipWithError("the file could not be read");
        return;
    }
    auto block = ZEPAudioBufferList::create(content->numberOfChannels(), blockFrames);
    for (auto _ : state) {
        // The last read may start with less than a block left: with 2,650,000 frames the 61st read
        // starts at 2,646,000, where 4,000 remain, and still asks for 44100.
        for (quint64 frame = 0; frame < content->frames(); frame += blockFrames) {
            (void)block->setFrames(blockFrames); // within the capacity
            if (!content->getAudio(*block, frame)) {
                state.SkipWithError("a read failed");
                return;
            }
            benchmark::DoNotOptimize(block->channel(0));
        }
    }
    // Items are frames, so the reported rate is frames per second.
    state.SetItemsProcessed(state.iterations() * qint64(content->frames()));
}

void BM_ReferenceDecode(benchmark::State &state, const std::string &name)
{
    const QString file = benchFile(name);
    const Format &format = formats().at(name);
    // The source is empty because no decode list contains %1.
    const QStringList arguments = filled(format.decode, QString(), file);
    // The decoding happens in a child process, whose work this process's own CPU time would not
    // show; hence the manual wall time from start to exit.
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Blocks until the program ends. A program that cannot be started or that crashes gives a
        // negative result, so this test catches those as well as a failing exit code.
        if (QProcess::execute(format.decoder, arguments) != 0) {
            state.SkipWithError("the reference decoder failed");
            return;
        }
        // Nanoseconds to the seconds the library expects: 1,500,000,000 becomes 1.5.
        state.SetIterationTime(double(timer.nsecsElapsed()) * 1e-9);
    }
}

} // namespace

// The string must be a key of formats(), since at() throws for an unknown name.
BENCHMARK_CAPTURE(BM_OurDecode, FLAC, std::string("FLAC"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReferenceDecode, FLAC, std::string("FLAC"))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OurDecode, Vorbis, std::string("Vorbis"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReferenceDecode, Vorbis, std::string("Vorbis"))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OurDecode, MP3, std::string("MP3"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReferenceDecode, MP3, std::string("MP3"))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OurDecode, AAC, std::string("AAC"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReferenceDecode, AAC, std::string("AAC"))->UseManualTime()->Unit(benchmark::kMillisecond);
