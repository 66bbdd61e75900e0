#include "audio/ZEPFFTWisdom.h"

#include "audio/ZEPFFTWisdomScratch.h"
#include "foundation/dispatch/ZEPDispatchQueue.h"
#include "foundation/system/ZEPOwnFile.h"
#include "foundation/system/ZEPRegularFile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <fftw3.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <optional>

namespace {

// The living wisdom object, which measures what transforms ask for.
std::mutex &currentWisdomLock()
{
    static std::mutex lock;
    return lock;
}

ZEPFFTWisdom *&currentWisdom()
{
    static ZEPFFTWisdom *wisdom = nullptr;
    return wisdom;
}

// The file's bytes, when it is a regular file of at most `largest` bytes:
// a FIFO or a device left in the cache folder must not hold up the start.
QByteArray wisdomFileBytes(const QString &path, qint64 largest)
{
    if (path.isEmpty())
        return {};
    return ZEPRegularFile::contents(path, largest).value_or(QByteArray());
}

// Whether the text is wisdom exactly as FFTW writes it: its first line,
// one line per plan and the closing line. FFTW's own reader aborts the
// process on flags wider than its fields, so only such a text, with every
// field within FFTW's widths (20 bits of flags, 9 of time limit), is
// handed to it.
bool wisdomTextIsWellFormed(const QByteArray &text)
{
    static const QRegularExpression first(
        QStringLiteral(R"(^\(fftw-[0-9a-z.\-]{1,32} fftwf_wisdom( #x[0-9a-f]{1,8}){4}$)"));
    static const QRegularExpression plan(QStringLiteral(
        R"(^  \([A-Za-z0-9_]{1,64} [0-9]{1,4} #x([0-9a-f]{1,5}) #x([0-9a-f]{1,5}) #x([0-9a-f]{1,3})( #x[0-9a-f]{1,8}){4}\)$)"));
    if (!text.endsWith("\n"))
        return false;
    const QList<QByteArray> lines = text.left(text.size() - 1).split('\n');
    if (lines.size() < 2 || !first.match(QString::fromLatin1(lines.first())).hasMatch() || lines.last() != ")")
        return false;
    for (qsizetype index = 1; index + 1 < lines.size(); ++index) {
        const QRegularExpressionMatch match = plan.match(QString::fromLatin1(lines[index]));
        if (!match.hasMatch() || match.captured(1).toUInt(nullptr, 16) >= (1u << 20)
            || match.captured(2).toUInt(nullptr, 16) >= (1u << 20)
            || match.captured(3).toUInt(nullptr, 16) >= (1u << 9))
            return false;
    }
    return true;
}

// Replaces the cache file, never writing through a link planted at its
// path. A wisdom not written is measured again next run: nothing lost.
void saveWisdom(const QString &file, const QByteArray &wisdom)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    (void)ZEPOwnFile::write(file, wisdom);
}

// The measuring program's wisdom for the transform of N samples: its
// standard output when it exits normally with status 0 within the time,
// at most `largest` bytes; nothing when it fails, runs over its time or
// `stopping` is set (it is killed then).
std::optional<QByteArray> wisdomMeasuredElsewhere(const QString &program, ZEPFFTWisdom::Transform transform, int n,
                                                  std::chrono::milliseconds timeout, qint64 largest,
                                                  const std::atomic<bool> &stopping)
{
    if (program.isEmpty())
        return std::nullopt;
    QProcess child;
    child.setStandardInputFile(QProcess::nullDevice());
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(program,
                {transform == ZEPFFTWisdom::Transform::Forward ? QStringLiteral("forward") : QStringLiteral("inverse"),
                 QString::number(n)},
                QIODevice::ReadOnly);
    if (!child.waitForStarted())
        return std::nullopt;
    QByteArray output;
    // Short waits, so that a stop kills the program at once.
    constexpr int slice = 50;
    const QDeadlineTimer deadline(timeout);
    while (!stopping && !deadline.hasExpired() && output.size() <= largest) {
        const bool ready = child.waitForReadyRead(int(std::min<qint64>(slice, deadline.remainingTime())));
        output += child.readAllStandardOutput();
        if (!ready && child.state() == QProcess::NotRunning)
            break;
    }
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished();
        return std::nullopt;
    }
    output += child.readAllStandardOutput();
    if (stopping || output.size() > largest || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return std::nullopt;
    return output;
}

} // namespace

struct ZEPFFTWisdom::State
{
    QString file;
    QString measuringProgram;
    std::chrono::milliseconds timeout{};
    std::atomic<bool> stopping = false;

    // Without the planner lock while the measuring program runs: transforms
    // are made and destroyed meanwhile.
    void measure(Transform transform, int n) const
    {
        if (stopping)
            return;
        const ZEPFFTWisdomScratch scratch(n);
        const unsigned flags = measuredFlags(transform) | FFTW_WISDOM_ONLY;
        {
            std::lock_guard lock(plannerLock());
            if (scratch.canPlan(transform, flags))
                return; // measured before
        }
        const std::optional<QByteArray> measured =
            wisdomMeasuredElsewhere(measuringProgram, transform, n, timeout, largestFile, stopping);
        if (!measured || !wisdomTextIsWellFormed(*measured))
            return;
        {
            std::lock_guard lock(plannerLock());
            // All or nothing, as the file's; a wisdom without the plan
            // asked for is not written.
            if (!fftwf_import_wisdom_from_string(measured->constData()) || !scratch.canPlan(transform, flags))
                return;
        }
        if (file.isEmpty())
            return;
        QByteArray wisdom;
        {
            std::lock_guard lock(plannerLock());
            char *text = fftwf_export_wisdom_to_string();
            wisdom = QByteArray(text);
            std::free(text); // FFTW allocates it with malloc
        }
        saveWisdom(file, wisdom);
    }
};

QString ZEPFFTWisdom::defaultMeasuringProgram()
{
    // The library's own file, wherever it was loaded from.
    Dl_info library{};
    if (!dladdr(reinterpret_cast<void *>(&ZEPFFTWisdom::defaultMeasuringProgram), &library) || !library.dli_fname)
        return {};
    return QFileInfo(QFile::decodeName(library.dli_fname)).absolutePath() + QStringLiteral("/zepcore-fftw-measure");
}

ZEPFFTWisdom::ZEPFFTWisdom(const QString &file, const QString &measuringProgram, std::chrono::milliseconds timeout)
    : state_(std::make_shared<State>()), queue_(std::make_unique<ZEPDispatchQueue>(QStringLiteral("fftw wisdom")))
{
    state_->file = file;
    state_->measuringProgram = measuringProgram;
    state_->timeout = timeout;
    if (const QByteArray bytes = wisdomFileBytes(file, largestFile); wisdomTextIsWellFormed(bytes)) {
        std::lock_guard lock(plannerLock());
        // All or nothing: a text FFTW cannot read leaves its wisdom as it was.
        (void)fftwf_import_wisdom_from_string(bytes.constData());
    }
    std::lock_guard lock(currentWisdomLock());
    currentWisdom() = this;
}

ZEPFFTWisdom::~ZEPFFTWisdom()
{
    {
        std::lock_guard lock(currentWisdomLock());
        if (currentWisdom() == this)
            currentWisdom() = nullptr;
    }
    state_->stopping = true;
    queue_.reset(); // kills the measuring program that runs
}

std::mutex &ZEPFFTWisdom::plannerLock()
{
    static std::mutex lock;
    return lock;
}

unsigned ZEPFFTWisdom::measuredFlags(Transform transform) noexcept
{
    return ZEPFFTWisdomScratch::measuredFlags(transform);
}

bool ZEPFFTWisdom::holdsMeasuredPlan(Transform transform, int n)
{
    const ZEPFFTWisdomScratch scratch(n);
    std::lock_guard lock(plannerLock());
    return scratch.canPlan(transform, measuredFlags(transform) | FFTW_WISDOM_ONLY);
}

void ZEPFFTWisdom::forgetMeasuredPlans()
{
    std::lock_guard lock(plannerLock());
    fftwf_forget_wisdom();
}

void ZEPFFTWisdom::measureLater(Transform transform, int n)
{
    std::lock_guard lock(currentWisdomLock());
    if (ZEPFFTWisdom *wisdom = currentWisdom())
        wisdom->queue_->async([state = wisdom->state_, transform, n] { state->measure(transform, n); });
}

void ZEPFFTWisdom::waitForMeasurements()
{
    queue_->sync([] {});
}
