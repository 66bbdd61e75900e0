// Reading the user's settings at start and writing them back at quit
// (ZEPUserDefaults) when the file holds one large value under many
// references: settings of 1 MiB whose one 1 MiB data value is referenced
// 1,000 times, made by scripts/test/hostile_plist.py (kind
// shared-data-binary) when the case starts. Each iteration reads a fresh
// copy of that file as the program does at start, changes one setting and
// saves as the program does at quit (the whole map is written). Before it
// reports, the case checks that the store read the 1,000 references to the
// one value and that the save wrote a file. It reports the time of the read
// and the save, the size of the file written, whether a next start reads
// that file with every setting kept (1) or sets it aside (0), and the
// process's peak resident memory.
#include "foundation/observation/ZEPUserDefaults.h"

#include "support/CoreApplication.h"
#include "support/TestToolSpawn.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>

namespace {

constexpr qsizetype sharedValueBytes = qsizetype(1) << 20;
constexpr qsizetype references = 1000;

// The hostile settings file, made once; empty when it could not be made.
QString sharedDataSettings(const QTemporaryDir &folder)
{
    const int status =
        QProcess::execute(QStringLiteral("/usr/bin/python3"), {TestTool::scriptPath(QStringLiteral("hostile_plist.py")),
                                                               folder.path(), QStringLiteral("shared-data-binary")});
    const QString path = folder.filePath(QStringLiteral("shared-data-binary.plist"));
    return status == 0 && QFile::exists(path) ? path : QString();
}

// Whether the store holds the one value under every reference.
bool holdsTheSharedValue(const ZEPUserDefaults &defaults)
{
    const std::optional<QVariantList> blobs = defaults.arrayForKey(QStringLiteral("Blobs"));
    if (!blobs || blobs->size() != references || blobs->front().toByteArray().size() != sharedValueBytes)
        return false;
    const QByteArray first = blobs->front().toByteArray();
    return std::all_of(blobs->cbegin(), blobs->cend(),
                       [&](const QVariant &blob) { return blob.toByteArray() == first; });
}

// Whether a next start reads the file at `path` with every setting kept.
bool readBackWhole(const QString &path)
{
    const ZEPUserDefaults next(path);
    return !next.loadProblem() && next.integerForKey(QStringLiteral("Rate")) == 60 && holdsTheSharedValue(next);
}

double peakResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024; // kilobytes on Linux
}

void SharedDataReadAndSaved(benchmark::State &state)
{
    coreapplication::application("UserDefaultsSaveBench");
    const QTemporaryDir folder;
    const QString original = sharedDataSettings(folder);
    if (original.isEmpty() || QFileInfo(original).size() > 2 * sharedValueBytes) {
        state.SkipWithError("hostile_plist.py did not make settings of about 1 MiB");
        return;
    }
    const QString path = folder.filePath(QStringLiteral("Settings.plist"));
    qint64 written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(path);
        const bool copied = QFile::copy(original, path);
        state.ResumeTiming();
        ZEPUserDefaults defaults(path);
        state.PauseTiming();
        if (!copied || defaults.loadProblem() || !holdsTheSharedValue(defaults)) {
            state.SkipWithError("the settings read do not hold the one value 1,000 times");
            return;
        }
        state.ResumeTiming();
        const bool changed = defaults.setObject(60, QStringLiteral("Rate"));
        const bool saved = changed && defaults.synchronize();
        state.PauseTiming();
        written = QFileInfo(path).size();
        if (!saved || defaults.saveCount() != 1 || written <= 0) {
            state.SkipWithError("the settings were not written");
            return;
        }
        state.ResumeTiming();
    }
    state.counters["read_bytes"] = double(QFileInfo(original).size());
    state.counters["written_bytes"] = double(written);
    state.counters["read_back"] = readBackWhole(path) ? 1 : 0;
    state.counters["peak_MiB"] = peakResidentMiB();
}
BENCHMARK(SharedDataReadAndSaved)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
