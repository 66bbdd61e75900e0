// Describing a file from its header (ZEPAudioFileInfo) when its chunks run
// into zeros, as a recorder that stopped mid-file leaves them: one second
// of 48 kHz stereo WAVE and AIFF made by sox, then 64 MiB of zeros (a
// sparse file) covered by the container's size. The walk ends at the first
// code that is not four printable characters; the goal is well under a
// second. Each case checks that the file is described with sox's 48,000
// frames before it reports.
//
// Describing and opening (ZEPAudioFileReader, as the player does) Wave64
// and CAF files no recorder writes: one second of 48 kHz stereo by ffmpeg
// followed by empty chunks up to 64 MiB, or by 64 MiB of zeros (sparse),
// and Apple Lossless CAFs (sparse) whose packet table lists 80,000,000
// packets in 80 MiB (more than the file holds), or 64 Mi packets of a byte
// in 128 MiB and 4 KiB (table and data each half: more than a real file of
// that length needs, and an index of 1.5 GiB in FFmpeg's demuxer). The walks
// read at most the most chunk headers and the packet tables are refused
// from the header; the goal is well under a second and a few MiB. Each case first checks that its file was made as
// it says (ffmpeg's file described with 48,000 frames before its tail was
// added, the file as long as the case says), then labels what the
// description or the opening gave ("frames N", or "refused").
#include "files/formats/ZEPAudioFileInfo.h"
#include "files/formats/ZEPAudioFileReader.h"
#include "support/HostileChunkFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <functional>
#include <optional>
#include <string>
#include <sys/resource.h>

namespace {

// sox's file with the zeros appended; empty when it could not be made.
QString zeroTailedFile(const QString &suffix)
{
    static QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("tail.") + suffix);
    if (QFile::exists(path))
        return path;
    QProcess::execute(QStringLiteral("/usr/bin/sox"),
                      {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
                       QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), path, QStringLiteral("synth"),
                       QStringLiteral("1"), QStringLiteral("sine"), QStringLiteral("1000")});
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.resize(file.size() + (qint64(64) << 20)))
        return {};
    uchar size[4];
    if (suffix == u"wav")
        qToLittleEndian(quint32(file.size() - 8), size);
    else
        qToBigEndian(quint32(file.size() - 8), size);
    if (!file.seek(4) || file.write(reinterpret_cast<const char *>(size), 4) != 4)
        return {};
    return path;
}

void InfoOfZeroTailedFile(benchmark::State &state, const QString &suffix)
{
    const QString path = zeroTailedFile(suffix);
    const QUrl url = QUrl::fromLocalFile(path);
    const auto info = path.isEmpty() ? nullptr : ZEPAudioFileInfo::infoWithURL(url);
    if (!info || info->frames() != 48000) {
        state.SkipWithError("the file is not described as sox wrote it");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(ZEPAudioFileInfo::infoWithURL(url));
}
BENCHMARK_CAPTURE(InfoOfZeroTailedFile, WAVE, QStringLiteral("wav"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InfoOfZeroTailedFile, AIFF, QStringLiteral("aiff"))->Unit(benchmark::kMillisecond);

// ---- Wave64 and CAF files no recorder writes ----

enum class HostileTail
{
    emptyChunks,
    zeros,
    packetTable,
    packetTableAndData,
};

constexpr qint64 hostileTailLength = qint64(64) << 20;

// The case's file; empty when it could not be made as the case says.
QString hostileFile(const QString &suffix, HostileTail tail)
{
    static QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("hostile%1.%2").arg(int(tail)).arg(suffix));
    if (QFile::exists(path))
        return path;
    if (tail == HostileTail::packetTable || tail == HostileTail::packetTableAndData) {
        using Layout = HostileChunkFiles::PacketTableLayout;
        const bool fills = tail == HostileTail::packetTable;
        const qint64 size = fills ? qint64(80) << 20 : (qint64(128) << 20) + 4096;
        return HostileChunkFiles::writePacketTableCAF(path, fills ? 80000000 : quint64(64) << 20, size,
                                                      fills ? Layout::tableFillsTheFile
                                                            : Layout::tableAndDataShareTheFile)
                       && QFileInfo(path).size() == size
                   ? path
                   : QString();
    }
    QProcess::execute(QStringLiteral("/usr/bin/ffmpeg"),
                      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                       QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("sine=frequency=1000:sample_rate=48000:duration=1"), QStringLiteral("-ac"),
                       QStringLiteral("2"), QStringLiteral("-c:a"),
                       suffix == u"w64" ? QStringLiteral("pcm_s16le") : QStringLiteral("pcm_s16be"), path});
    const auto made = ZEPAudioFileInfo::infoWithURL(QUrl::fromLocalFile(path));
    if (!made || made->frames() != 48000)
        return {};
    const qint64 size = QFileInfo(path).size() + hostileTailLength;
    if (tail == HostileTail::zeros) {
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite) || !file.resize(size))
            return {};
    } else if (!HostileChunkFiles::appendEmptyChunksUpTo(path, size)) {
        return {};
    }
    return QFileInfo(path).size() > size - 24 ? path : QString();
}

// The process's highest resident memory so far.
long peakResidentKiB()
{
    rusage usage{};
    return ::getrusage(RUSAGE_SELF, &usage) == 0 ? usage.ru_maxrss : 0;
}

// Times `open` on the case's file and labels the frames of its last
// result; counts by how much the case raised the process's highest
// resident memory (peakGrowthMiB).
void TimeOpeningHostileFile(benchmark::State &state, const QString &suffix, HostileTail tail,
                            const std::function<std::optional<quint64>(const QUrl &)> &open)
{
    const QString path = hostileFile(suffix, tail);
    if (path.isEmpty()) {
        state.SkipWithError("the file was not made as the case says");
        return;
    }
    const QUrl url = QUrl::fromLocalFile(path);
    std::optional<quint64> frames;
    const long peakBefore = peakResidentKiB();
    for (auto _ : state)
        benchmark::DoNotOptimize(frames = open(url));
    state.counters["peakGrowthMiB"] = double(peakResidentKiB() - peakBefore) / 1024.0;
    state.SetLabel(frames ? "frames " + std::to_string(*frames) : std::string("refused"));
}

void InfoOfHostileFile(benchmark::State &state, const QString &suffix, HostileTail tail)
{
    TimeOpeningHostileFile(state, suffix, tail, [](const QUrl &url) -> std::optional<quint64> {
        const auto info = ZEPAudioFileInfo::infoWithURL(url);
        return info ? std::optional(info->frames()) : std::nullopt;
    });
}
BENCHMARK_CAPTURE(InfoOfHostileFile, Wave64EmptyChunks, QStringLiteral("w64"), HostileTail::emptyChunks)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InfoOfHostileFile, CAFEmptyChunks, QStringLiteral("caf"), HostileTail::emptyChunks)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InfoOfHostileFile, CAFZeros, QStringLiteral("caf"), HostileTail::zeros)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InfoOfHostileFile, CAFPacketTable, QStringLiteral("caf"), HostileTail::packetTable)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InfoOfHostileFile, CAFPacketTableAndData, QStringLiteral("caf"), HostileTail::packetTableAndData)
    ->Unit(benchmark::kMillisecond);

void ReaderOfHostileFile(benchmark::State &state, const QString &suffix, HostileTail tail)
{
    TimeOpeningHostileFile(state, suffix, tail, [](const QUrl &url) -> std::optional<quint64> {
        const auto reader = ZEPAudioFileReader::readerWithURL(url);
        return reader ? std::optional(reader->frames()) : std::nullopt;
    });
}
BENCHMARK_CAPTURE(ReaderOfHostileFile, Wave64EmptyChunks, QStringLiteral("w64"), HostileTail::emptyChunks)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReaderOfHostileFile, CAFEmptyChunks, QStringLiteral("caf"), HostileTail::emptyChunks)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReaderOfHostileFile, CAFZeros, QStringLiteral("caf"), HostileTail::zeros)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReaderOfHostileFile, CAFPacketTable, QStringLiteral("caf"), HostileTail::packetTable)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReaderOfHostileFile, CAFPacketTableAndData, QStringLiteral("caf"), HostileTail::packetTableAndData)
    ->Unit(benchmark::kMillisecond);

} // namespace
