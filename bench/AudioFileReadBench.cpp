// Reading a 60-second 48 kHz stereo file of each format into float
// samples, whole, in 4096-frame blocks: our read facade (ZEPAudioFileReader)
// against libsndfile in the same process on the same file. Every iteration
// reads the file once with each, one after the other, and times both by the
// thread's CPU time, so the two see the same load; the counters give ours,
// libsndfile's (ms a read) and the ratio libsndfile / ours (goal: at least
// 1, ours as fast or faster). The files are made once in a temporary folder
// by sox (uncompressed formats), flac, oggenc and lame; both read through
// the system's file cache, so the figures compare the readers, not the disk.
// Run it pinned to one core: taskset -c 2 build-bench/bench/AudioFileReadBench
#include "files/formats/ZEPAudioFileReader.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <ctime>
#include <vector>

namespace {

constexpr quint64 blockFrames = 4096;

struct Format
{
    const char *file;
    QString program; // makes the file from the source with %1 = source, %2 = file
    QStringList arguments;
    const char *source = "minute.wav"; // the 16-bit source; "minute24.wav" for 24 bits
};

// The source: pink noise, 16 or 24 bits, undithered.
QString sourceFile(QTemporaryDir &folder, const char *name)
{
    QString file = folder.filePath(QLatin1String(name));
    if (!QFile::exists(file)) {
        const QString bits =
            QLatin1String(name) == QLatin1String("minute24.wav") ? QStringLiteral("24") : QStringLiteral("16");
        QProcess::execute(QStringLiteral("/usr/bin/sox"),
                          {QStringLiteral("-D"), QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"),
                           QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"), bits, file,
                           QStringLiteral("synth"), QStringLiteral("60"), QStringLiteral("pinknoise"),
                           QStringLiteral("gain"), QStringLiteral("-6")});
    }
    return file;
}

// The format's file, made on first use.
QString benchFile(const Format &format)
{
    static QTemporaryDir folder;
    QString file = folder.filePath(QLatin1String(format.file));
    if (QFile::exists(file))
        return file;
    const QString source = sourceFile(folder, format.source);
    QStringList arguments;
    for (const QString &argument : format.arguments)
        arguments.append(QString(argument).replace(QStringLiteral("%1"), source).replace(QStringLiteral("%2"), file));
    QProcess::execute(format.program, arguments);
    return file;
}

Format soxFile(const char *file, QStringList options, const char *source = "minute.wav")
{
    options.prepend(QStringLiteral("%1"));
    options.prepend(QStringLiteral("-D"));
    options.append(QStringLiteral("%2"));
    return {file, QStringLiteral("/usr/bin/sox"), options, source};
}

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// One whole read by our facade; false when a read failed.
bool readOurs(ZEPAudioFileReader &reader, ZEPAudioBufferList &block)
{
    for (quint64 frame = 0; frame < reader.frames(); frame += blockFrames) {
        (void)block.setFrames(blockFrames); // within the capacity
        if (!reader.getAudio(block, qint64(frame)))
            return false;
        benchmark::DoNotOptimize(block.channel(0));
    }
    return true;
}

void readPeer(SNDFILE *file, std::vector<float> &block)
{
    sf_seek(file, 0, SEEK_SET);
    while (sf_readf_float(file, block.data(), sf_count_t(blockFrames)) > 0)
        benchmark::DoNotOptimize(block.data());
}

void BM_FileRead(benchmark::State &state, const Format &format)
{
    const QString path = benchFile(format);
    ZEPErrorRef error;
    auto reader = ZEPAudioFileReader::readerWithURL(QUrl::fromLocalFile(path), &error);
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!reader || !file) {
        state.SkipWithError(reader ? "libsndfile could not read the file" : "we could not read the file");
        if (file)
            sf_close(file);
        return;
    }
    auto block = ZEPAudioBufferList::create(reader->numberOfChannels(), blockFrames);
    std::vector<float> peerBlock(std::size_t(blockFrames) * std::size_t(info.channels));
    double ours = 0.0;
    double peer = 0.0;
    for (auto _ : state) {
        const double start = threadSeconds();
        if (!readOurs(*reader, *block)) {
            state.SkipWithError("a read failed");
            break;
        }
        const double middle = threadSeconds();
        readPeer(file, peerBlock);
        const double end = threadSeconds();
        ours += middle - start;
        peer += end - middle;
        state.SetIterationTime(middle - start);
    }
    sf_close(file);
    const double iterations = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["ours_ms"] = ours / iterations * 1e3;
    state.counters["libsndfile_ms"] = peer / iterations * 1e3;
    state.counters["ratio"] = ours > 0.0 ? peer / ours : 0.0;
    state.SetItemsProcessed(state.iterations() * qint64(reader->frames()));
}

const QString flac = QStringLiteral("/usr/bin/flac");
const QString oggenc = QStringLiteral("/usr/bin/oggenc");
const QString lame = QStringLiteral("/usr/bin/lame");

const Format wave16 = soxFile("16.wav", {QStringLiteral("-b"), QStringLiteral("16")});
const Format wave24 = soxFile("24.wav", {QStringLiteral("-b"), QStringLiteral("24")}, "minute24.wav");
const Format waveFloat = soxFile(
    "float.wav", {QStringLiteral("-e"), QStringLiteral("floating-point"), QStringLiteral("-b"), QStringLiteral("32")},
    "minute24.wav");
const Format aiff16 = soxFile("16.aiff", {QStringLiteral("-b"), QStringLiteral("16")});
const Format aiff24 = soxFile("24.aiff", {QStringLiteral("-b"), QStringLiteral("24")}, "minute24.wav");
const Format au16 = soxFile("16.au", {QStringLiteral("-b"), QStringLiteral("16")});
const Format wave64 = soxFile("16.w64", {QStringLiteral("-b"), QStringLiteral("16")});
const Format caf16 = soxFile("16.caf", {QStringLiteral("-b"), QStringLiteral("16")});
const Format flac16{
    "16.flac",
    flac,
    {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("%2"), QStringLiteral("%1")}};
const Format flac24{
    "24.flac",
    flac,
    {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("%2"), QStringLiteral("%1")},
    "minute24.wav"};
const Format vorbis{"q4.ogg",
                    oggenc,
                    {QStringLiteral("-Q"), QStringLiteral("-q"), QStringLiteral("4"), QStringLiteral("-o"),
                     QStringLiteral("%2"), QStringLiteral("%1")}};
const Format mp3CBR{"cbr.mp3",
                    lame,
                    {QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("192"), QStringLiteral("%1"),
                     QStringLiteral("%2")}};
const Format mp3VBR{
    "vbr.mp3",
    lame,
    {QStringLiteral("--quiet"), QStringLiteral("-V"), QStringLiteral("2"), QStringLiteral("%1"), QStringLiteral("%2")}};

} // namespace

BENCHMARK_CAPTURE(BM_FileRead, WAVE16, wave16)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FileRead, WAVE24, wave24)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FileRead, WAVEFloat, waveFloat)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FileRead, AIFF16, aiff16)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FileRead, AIFF24, aiff24)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FileRead, AU16, au16)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FileRead, Wave64_16, wave64)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FileRead, CAF16, caf16)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FileRead, FLAC16, flac16)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FileRead, FLAC24, flac24)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FileRead, Vorbis, vorbis)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FileRead, MP3CBR, mp3CBR)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FileRead, MP3VBR, mp3VBR)->UseManualTime()->Unit(benchmark::kMillisecond);
