#include "audio/ZEPFFTWisdom.h"

#include "foundation/dispatch/ZEPDispatchQueue.h"
#include "foundation/system/ZEPOwnFile.h"
#include "foundation/system/ZEPRegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fftw3.h>

#include <atomic>
#include <cstdlib>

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

// Arrays of their own to plan the transform of N samples on: measuring
// runs the transform on them.
class WisdomScratch
{
public:
    explicit WisdomScratch(int n)
        : n_(n), real_(fftwf_alloc_real(std::size_t(n))), complex_(fftwf_alloc_complex(std::size_t(n / 2 + 1)))
    {
    }
    ~WisdomScratch()
    {
        fftwf_free(complex_);
        fftwf_free(real_);
    }
    WisdomScratch(const WisdomScratch &) = delete;
    WisdomScratch &operator=(const WisdomScratch &) = delete;

    // With the planner lock held: a plan of the transform, null when there
    // are no arrays or FFTW makes none (FFTW_WISDOM_ONLY: no wisdom for it).
    fftwf_plan plan(ZEPFFTWisdom::Transform transform, unsigned flags) const
    {
        if (!real_ || !complex_)
            return nullptr;
        return transform == ZEPFFTWisdom::Transform::Forward ? fftwf_plan_dft_r2c_1d(n_, real_, complex_, flags)
                                                             : fftwf_plan_dft_c2r_1d(n_, complex_, real_, flags);
    }

    // With the planner lock held: whether the plan could be made; it is
    // destroyed at once.
    bool canPlan(ZEPFFTWisdom::Transform transform, unsigned flags) const
    {
        fftwf_plan made = plan(transform, flags);
        if (!made)
            return false;
        fftwf_destroy_plan(made);
        return true;
    }

private:
    int n_;
    float *real_;
    fftwf_complex *complex_;
};

} // namespace

struct ZEPFFTWisdom::State
{
    QString file;
    std::atomic<bool> stopping = false;

    void measure(Transform transform, int n) const
    {
        if (stopping)
            return;
        const WisdomScratch scratch(n);
        const unsigned flags = measuredFlags(transform);
        {
            std::lock_guard lock(plannerLock());
            if (scratch.canPlan(transform, flags | FFTW_WISDOM_ONLY) || !scratch.canPlan(transform, flags))
                return; // measured before, or no plan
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

ZEPFFTWisdom::ZEPFFTWisdom(const QString &file)
    : state_(std::make_shared<State>()), queue_(std::make_unique<ZEPDispatchQueue>(QStringLiteral("fftw wisdom")))
{
    state_->file = file;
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
    queue_.reset(); // waits for the measurement that runs
}

std::mutex &ZEPFFTWisdom::plannerLock()
{
    static std::mutex lock;
    return lock;
}

unsigned ZEPFFTWisdom::measuredFlags(Transform transform) noexcept
{
    return transform == Transform::Forward ? FFTW_MEASURE | FFTW_PRESERVE_INPUT : FFTW_MEASURE;
}

bool ZEPFFTWisdom::holdsMeasuredPlan(Transform transform, int n)
{
    const WisdomScratch scratch(n);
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
