#include "audio/ZEPFFTWisdom.h"

#include "audio/ZEPFFTWisdomScratch.h"
#include "foundation/dispatch/ZEPDispatchQueue.h"
#include "foundation/system/ZEPOwnFile.h"
#include "foundation/system/ZEPRegularFile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <fftw3.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

// The measuring program, started with posix_spawn rather than QProcess:
// glibc spawns without fork() (no copy of a large program's page tables),
// and ThreadSanitizer's runtime, which intercepts the clone() QProcess
// forks with, crashes in a child forked from a process with threads.
// Its standard output is a pipe read here; nothing comes in, errors go.
class MeasuringChild
{
public:
    MeasuringChild(const QString &program, const QStringList &arguments)
    {
        int pipe[2];
        if (pipe2(pipe, O_CLOEXEC) != 0)
            return;
        output_ = pipe[0];
        const QByteArray path = QFile::encodeName(program);
        std::vector<QByteArray> words{path};
        for (const QString &argument : arguments)
            words.push_back(argument.toLocal8Bit());
        std::vector<char *> argv;
        argv.reserve(words.size() + 1);
        for (QByteArray &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // A process group of its own, which ends with it: whatever the
        // program starts dies with it.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        spawnFailure_ = posix_spawn(&pid_, path.constData(), &actions, &attributes, argv.data(), environ);
        if (spawnFailure_ != 0)
            pid_ = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[1]);
    }
    // The group goes before its leader is waited for: until then the
    // group's number cannot be taken by another process.
    ~MeasuringChild()
    {
        if (output_ >= 0)
            ::close(output_);
        if (pid_ > 0) {
            ::kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    MeasuringChild(const MeasuringChild &) = delete;
    MeasuringChild &operator=(const MeasuringChild &) = delete;

    bool started() const { return pid_ > 0; }
    // Why it could not be started (an errno value); 0 when it was.
    int spawnFailure() const { return spawnFailure_; }

    // Appends what the program printed within `milliseconds`; false at
    // the end of its output.
    bool read(QByteArray &output, int milliseconds)
    {
        pollfd ready{output_, POLLIN, 0};
        if (poll(&ready, 1, milliseconds) <= 0)
            return true;
        char buffer[4096];
        const ssize_t got = ::read(output_, buffer, sizeof buffer);
        if (got < 0)
            return errno == EINTR || errno == EAGAIN;
        output.append(buffer, got);
        return got > 0;
    }

    // Whether the program has ended with status 0; false while it runs.
    // It is left to be waited for once its group is gone.
    bool succeeded()
    {
        siginfo_t status{};
        if (waitid(P_PID, id_t(pid_), &status, WEXITED | WNOHANG | WNOWAIT) != 0 || status.si_pid != pid_)
            return false;
        exited_ = true;
        return status.si_code == CLD_EXITED && status.si_status == 0;
    }
    bool exited() const { return exited_; }

private:
    pid_t pid_ = -1;
    int spawnFailure_ = 0;
    int output_ = -1;
    bool exited_ = false;
};

// The measuring program's wisdom for the transform of N samples: its
// standard output when it exits normally with status 0 within the time,
// at most `largest` bytes; nothing when it fails, runs over its time or
// `stopping` is set (it is killed then), or cannot be started
// (`spawnFailure` then says why).
std::optional<QByteArray> wisdomMeasuredElsewhere(const QString &program, ZEPFFTWisdom::Transform transform, int n,
                                                  std::chrono::milliseconds timeout, qint64 largest,
                                                  const std::atomic<bool> &stopping, int &spawnFailure)
{
    spawnFailure = program.isEmpty() ? ENOENT : 0;
    if (program.isEmpty())
        return std::nullopt;
    MeasuringChild child(
        program, {transform == ZEPFFTWisdom::Transform::Forward ? QStringLiteral("forward") : QStringLiteral("inverse"),
                  QString::number(n)});
    spawnFailure = child.spawnFailure();
    if (!child.started())
        return std::nullopt;
    QByteArray output;
    // Short waits, so that a stop kills the program at once.
    constexpr int slice = 50;
    const QDeadlineTimer deadline(timeout);
    bool printing = true;
    while (!stopping && !deadline.hasExpired() && output.size() <= largest) {
        const int wait = int(std::min<qint64>(slice, deadline.remainingTime()));
        if (printing) {
            printing = child.read(output, wait);
            continue;
        }
        // Its output ended: wait for it to end too.
        if (child.succeeded())
            return output;
        if (child.exited())
            return std::nullopt;
        poll(nullptr, 0, wait);
    }
    return std::nullopt; // the child is killed on the way out
}

bool wisdomMakesMeasuredPlan(const ZEPFFTWisdomScratch &scratch, ZEPFFTWisdom::Transform transform)
{
    return scratch.canPlan(transform, ZEPFFTWisdom::measuredFlags(transform) | FFTW_WISDOM_ONLY);
}

// With the planner lock held: whether the wisdom read on its own into an
// empty wisdom makes the measured plan.
bool wisdomAloneMakesMeasuredPlan(const QByteArray &wisdom, const ZEPFFTWisdomScratch &scratch,
                                  ZEPFFTWisdom::Transform transform)
{
    fftwf_forget_wisdom();
    return fftwf_import_wisdom_from_string(wisdom.constData()) && wisdomMakesMeasuredPlan(scratch, transform);
}

// With the planner lock held: whether the well-formed wisdom holds the
// measured plan of the transform asked for and nothing else, whatever
// length, kind or flags the rest would be for: on its own (read into an
// empty wisdom, the process's put back after) it makes the plan, and no
// longer does without any one of its plan lines. FFTW writes only the
// solutions of the plans it made, so what the measuring program prints
// of its one plan is needed whole; a program that prints more would have
// the rest kept and written to the file with every later measurement.
bool wisdomHoldsTheAskedPlanAlone(const QByteArray &wisdom, const ZEPFFTWisdomScratch &asked,
                                  ZEPFFTWisdom::Transform transform)
{
    char *kept = fftwf_export_wisdom_to_string();
    if (!kept)
        return false;
    const QList<QByteArray> lines = wisdom.split('\n'); // the first, one per plan line, ")", ""
    bool alone = wisdomAloneMakesMeasuredPlan(wisdom, asked, transform);
    for (qsizetype left = 1; alone && left + 2 < lines.size(); ++left) {
        QList<QByteArray> others = lines;
        others.removeAt(left);
        alone = !wisdomAloneMakesMeasuredPlan(others.join('\n'), asked, transform);
    }
    fftwf_forget_wisdom();
    (void)fftwf_import_wisdom_from_string(kept); // FFTW's own text, read back whole
    std::free(kept); // FFTW allocates it with malloc
    return alone;
}

} // namespace

struct ZEPFFTWisdom::State
{
    QString file;
    QString measuringProgram;
    std::chrono::milliseconds timeout{};
    std::atomic<bool> stopping = false;
    // On the queue alone.
    bool reportedProgramMissing = false;

    // Without the planner lock while the measuring program runs: transforms
    // are made and destroyed meanwhile.
    void measure(Transform transform, int n)
    {
        if (stopping)
            return;
        const ZEPFFTWisdomScratch scratch(n);
        {
            std::lock_guard lock(plannerLock());
            if (wisdomMakesMeasuredPlan(scratch, transform))
                return; // measured before
        }
        int spawnFailure = 0;
        const std::optional<QByteArray> measured =
            wisdomMeasuredElsewhere(measuringProgram, transform, n, timeout, largestFile, stopping, spawnFailure);
        if (spawnFailure != 0)
            reportProgramMissing(spawnFailure);
        if (!measured || !wisdomTextIsWellFormed(*measured))
            return;
        {
            std::lock_guard lock(plannerLock());
            // All or nothing, as the file's: a wisdom without the plan asked
            // for, or with more, is neither kept nor written.
            if (!wisdomHoldsTheAskedPlanAlone(*measured, scratch, transform)
                || !fftwf_import_wisdom_from_string(measured->constData()))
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

    // A program missing where the library is (a packaging fault) leaves
    // every length estimated: said once, not once per length.
    void reportProgramMissing(int failure)
    {
        if (reportedProgramMissing)
            return;
        reportedProgramMissing = true;
        qWarning("ZEPFFTWisdom: the measuring program \"%s\" cannot be started (%s); no transform length is measured, "
                 "every one keeps its estimated plan",
                 qPrintable(measuringProgram), std::strerror(failure));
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
    return wisdomMakesMeasuredPlan(scratch, transform);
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
