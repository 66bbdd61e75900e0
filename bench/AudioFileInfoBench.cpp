// Describing a file from its header (ZEPAudioFileInfo) when its chunks run
// into zeros, as a recorder that stopped mid-file leaves them: one second
// of 48 kHz stereo WAVE and AIFF made by sox, then 64 MiB of zeros (a
// sparse file) covered by the container's size. The walk ends at the first
// code that is not four printable characters; the goal is well under a
// second. Each case checks that the file is described with sox's 48,000
// frames before it reports.
#include "files/formats/ZEPAudioFileInfo.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QtEndian>

#include <benchmark/benchmark.h>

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

} // namespace
