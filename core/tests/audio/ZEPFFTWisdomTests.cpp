#include "audio/ZEPFFTWisdom.h"
#include "audio/ZEPRealFFT.h"
#include "support/EventLoopWait.h"
#include "support/FuzzInputs.h"
#include "support/HostileFiles.h"
#include "support/TestTool.h"
#include "support/WarningLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <mutex>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <vector>

namespace {

using Transform = ZEPFFTWisdom::Transform;

std::vector<float> wisdomTestNoise(std::size_t count)
{
    std::mt19937 generator(7);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> samples(count);
    for (float &sample : samples)
        sample = uniform(generator);
    return samples;
}

class ZEPFFTWisdomTest : public ::testing::Test
{
protected:
    static constexpr unsigned log2Length = 10;
    static constexpr int n = 1 << log2Length;

    // Every test starts and ends with no wisdom in the process: FFTW's
    // wisdom is global, and other tests' transforms would plan from it.
    void SetUp() override { forgetWisdom(); }
    void TearDown() override { forgetWisdom(); }

    static void forgetWisdom() { ZEPFFTWisdom::forgetMeasuredPlans(); }

    QString file() const { return folder_.filePath(QStringLiteral("cache/fftw-wisdom")); }
    void writeFile(const QByteArray &bytes) const
    {
        QFile out(folder_.filePath(QStringLiteral("cache/fftw-wisdom")));
        ASSERT_TRUE(QDir().mkpath(folder_.filePath(QStringLiteral("cache"))));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    QByteArray readFile() const
    {
        QFile in(file());
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    QString path(const char *name) const { return folder_.filePath(QString::fromLatin1(name)); }
    // A shell script standing in for the measuring program; "$REAL" in it
    // names the real one, "$DIR" the test's folder.
    QString measuringScript(const char *name, const QByteArray &body) const
    {
        QFile script(path(name));
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nREAL='" + QFile::encodeName(ZEPFFTWisdom::defaultMeasuringProgram()) + "'\nDIR='"
                     + QFile::encodeName(folder_.path()) + "'\n" + body + "\n");
        script.close();
        EXPECT_TRUE(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        return script.fileName();
    }

    // A transform made now transforms noise as the estimated plan of the
    // first transform did, and its inverse gives the noise back.
    static void expectTransformsNoise(const std::vector<float> &reference)
    {
        auto fft = ZEPRealFFT::createWithInverse(log2Length);
        ASSERT_TRUE(fft);
        const std::vector<float> noise = wisdomTestNoise(n);
        std::copy(noise.begin(), noise.end(), fft->input());
        fft->forward();
        for (int k = 0; k < n / 2; ++k) {
            ASSERT_NEAR(fft->realp()[k], reference[std::size_t(k)], 1e-3) << k;
            ASSERT_NEAR(fft->imagp()[k], reference[std::size_t(n / 2 + k)], 1e-3) << k;
        }
        std::vector<float> back(n);
        fft->inverse(fft->realp(), fft->imagp(), back.data());
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(back[std::size_t(i)], noise[std::size_t(i)], 1e-5) << i;
    }

    // The packed spectrum of the noise by an estimated plan (no wisdom).
    static std::vector<float> estimatedSpectrum()
    {
        auto fft = ZEPRealFFT::create(log2Length);
        const std::vector<float> noise = wisdomTestNoise(n);
        std::copy(noise.begin(), noise.end(), fft->input());
        fft->forward();
        std::vector<float> packed(fft->realp(), fft->realp() + n / 2);
        packed.insert(packed.end(), fft->imagp(), fft->imagp() + n / 2);
        return packed;
    }

    QTemporaryDir folder_;
};

TEST_F(ZEPFFTWisdomTest, WithoutWisdomEveryPlanIsEstimatedAndNothingMeasured)
{
    const std::vector<float> reference = estimatedSpectrum();
    expectTransformsNoise(reference);
    EXPECT_FALSE(ZEPFFTWisdom::holdsMeasuredPlan(Transform::Forward, n));
    EXPECT_FALSE(ZEPFFTWisdom::holdsMeasuredPlan(Transform::Inverse, n));
}

TEST_F(ZEPFFTWisdomTest, MeasuresWhatTransformsAskForKeepsItInTheFileAndReadsItNextRun)
{
    const std::vector<float> reference = estimatedSpectrum();
    {
        ZEPFFTWisdom wisdom(file()); // no file yet
        expectTransformsNoise(reference); // estimated, both ways measured later
        wisdom.waitForMeasurements();
        EXPECT_TRUE(ZEPFFTWisdom::holdsMeasuredPlan(Transform::Forward, n));
        EXPECT_TRUE(ZEPFFTWisdom::holdsMeasuredPlan(Transform::Inverse, n));
        expectTransformsNoise(reference); // now from the measured plans
    }
    EXPECT_TRUE(readFile().startsWith("(fftw-3")) << readFile().left(80).toStdString();

    // The next run: the file's plans are there before any transform asks.
    forgetWisdom();
    ZEPFFTWisdom next(file());
    EXPECT_TRUE(ZEPFFTWisdom::holdsMeasuredPlan(Transform::Forward, n));
    EXPECT_TRUE(ZEPFFTWisdom::holdsMeasuredPlan(Transform::Inverse, n));
}

TEST_F(ZEPFFTWisdomTest, ADamagedOrOversizedFileCostsOnlyPlansMeasuredAfresh)
{
    const std::vector<float> reference = estimatedSpectrum();
    {
        ZEPFFTWisdom wisdom(file());
        expectTransformsNoise(reference);
        wisdom.waitForMeasurements();
    }
    const QByteArray good = readFile();
    ASSERT_TRUE(good.endsWith(")\n"));
    QByteArray randomBytes(4096, '\0');
    std::mt19937 generator(3);
    for (char &byte : randomBytes)
        byte = char(generator());
    const QByteArray badLast = good.left(good.size() - 2) + "  (fftwf_codelet_r2cf_32 9999 #x0 #x0 #x0 #x1 #x2)\n)\n";
    // Flags wider than FFTW's 20-bit field in the first plan: FFTW's
    // reader aborts the process on them.
    QString widened = QString::fromLatin1(good);
    widened.replace(
        QRegularExpression(QStringLiteral(R"(^(  \(\w+ \d+ )#x[0-9a-f]+)"), QRegularExpression::MultilineOption),
        QStringLiteral("\\1#x100000"));
    const QByteArray wideFlags = widened.toLatin1();
    ASSERT_NE(wideFlags, good);
    QByteArray oversized = good;
    oversized.append(QByteArray(int(ZEPFFTWisdom::largestFile), ' '));
    struct Case
    {
        const char *what;
        QByteArray bytes;
    };
    for (const Case &test :
         {Case{"random bytes", randomBytes}, Case{"cut in the middle", good.left(good.size() / 2)},
          Case{"a good file with one bad entry", badLast}, Case{"beyond the largest file read", oversized}}) {
        SCOPED_TRACE(test.what);
        forgetWisdom();
        writeFile(test.bytes);
        ZEPFFTWisdom wisdom(file());
        EXPECT_FALSE(ZEPFFTWisdom::holdsMeasuredPlan(Transform::Forward, n)) << "nothing of the file taken";
        expectTransformsNoise(reference);
        wisdom.waitForMeasurements();
        EXPECT_TRUE(ZEPFFTWisdom::holdsMeasuredPlan(Transform::Forward, n));
        EXPECT_TRUE(readFile().startsWith("(fftw-3")) << "the file made good";
    }
}

// A link planted at the cache file's path (to a user's file, or to a
// device when the program runs as root) is replaced by the wisdom; what
// it named is never written.
TEST_F(ZEPFFTWisdomTest, ALinkAtThePathIsReplacedByTheWisdomNeverWrittenThrough)
{
    const QString theirs = folder_.filePath(QStringLiteral("theirs"));
    const QByteArray theirBytes = "the user's own file\n";
    {
        QFile out(theirs);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(theirBytes);
    }
    ASSERT_TRUE(QDir().mkpath(folder_.filePath(QStringLiteral("cache"))));
    ASSERT_TRUE(QFile::link(theirs, file()));
    {
        ZEPFFTWisdom wisdom(file());
        ASSERT_TRUE(ZEPRealFFT::create(log2Length));
        wisdom.waitForMeasurements();
        ASSERT_TRUE(ZEPFFTWisdom::holdsMeasuredPlan(Transform::Forward, n));
    }
    QFile kept(theirs);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), theirBytes);
    EXPECT_FALSE(QFileInfo(file()).isSymLink());
    EXPECT_TRUE(readFile().startsWith("(fftw-3")) << readFile().left(80).toStdString();
}

// FFTW's planner runs in one thread of a process at a time: were the
// longest length measured here, every transform made or destroyed
// meanwhile (the old one when a window changes its length) would wait a
// second or more for it. The measuring program is held at its start
// until the transforms are made and gone.
TEST_F(ZEPFFTWisdomTest, TransformsAreMadeAndDestroyedAtOnceWhileTheLongestLengthIsMeasured)
{
    constexpr unsigned longest = ZEPRealFFT::maximumLog2Length;
    ASSERT_EQ(mkfifo(QFile::encodeName(path("release")).constData(), 0600), 0);
    // Only the first measurement waits; the ones asked for meanwhile run
    // the real program at once.
    const QString gated = measuringScript("gated", R"(if mkdir "$DIR/gate" 2>/dev/null; then
    : > "$DIR/started"
    read line < "$DIR/release"
fi
exec "$REAL" "$@")");
    ZEPFFTWisdom wisdom(file(), gated);
    auto first = ZEPRealFFT::create(longest);
    ASSERT_TRUE(first);
    ASSERT_TRUE(spinMainLoopUntil([this] { return QFile::exists(path("started")); }));

    bool plannerFree = false;
    {
        std::unique_lock planner(ZEPFFTWisdom::plannerLock(), std::try_to_lock);
        plannerFree = planner.owns_lock();
    }
    EXPECT_TRUE(plannerFree) << "the planner is held while the length is measured";
    // Else any planner call would wait for a measurement that waits for us.
    if (plannerFree) {
        first.reset();
        for (const unsigned made : {log2Length, longest})
            EXPECT_TRUE(ZEPRealFFT::createWithInverse(made)) << made;
        EXPECT_FALSE(ZEPFFTWisdom::holdsMeasuredPlan(Transform::Forward, 1 << longest)) << "measured before its time";
    }

    QFile release(path("release"));
    ASSERT_TRUE(release.open(QIODevice::WriteOnly));
    release.write("go\n");
    release.close();
    wisdom.waitForMeasurements();
    EXPECT_TRUE(ZEPFFTWisdom::holdsMeasuredPlan(Transform::Forward, 1 << longest));
    EXPECT_TRUE(ZEPFFTWisdom::holdsMeasuredPlan(Transform::Inverse, 1 << longest));
    EXPECT_TRUE(ZEPFFTWisdom::holdsMeasuredPlan(Transform::Inverse, n));
    EXPECT_TRUE(readFile().startsWith("(fftw-3"));
}

// The measuring program's output is outside input, and the program may
// fail, hang or be killed: each costs the measured plan (the length stays
// estimated) and nothing else.
TEST_F(ZEPFFTWisdomTest, AMeasuringProgramThatFailsHangsOrPrintsWhatIsNotItsWisdomCostsOnlyTheMeasuredPlan)
{
    using namespace std::chrono_literals;
    const std::vector<float> reference = estimatedSpectrum();
    struct Case
    {
        const char *what;
        QByteArray script;
        std::chrono::milliseconds timeout = ZEPFFTWisdom::measuringTime;
    };
    const Case cases[] = {
        {"exits with failure after its wisdom", R"("$REAL" "$@"; exit 1)"},
        {"is killed", R"(kill -9 $$)"},
        {"hangs past its time", R"(exec sleep 1000)", 200ms},
        {"prints what is not wisdom", R"(echo '(fftw-3.3 fftwf_wisdom')"},
        {"prints without end", R"(exec yes '  (fftwf_codelet_r2cf_32 0 #x0 #x0 #x0 #x1 #x2 #x3 #x4)')"},
        {"prints the wisdom of another length", R"(exec "$REAL" "$1" 64)"},
        {"prints its wisdom and another length's", R"({ "$REAL" "$@" | sed '$d'; "$REAL" "$1" 64 | sed 1d; })"},
        {"prints its wisdom and the other transform's",
         R"({ "$REAL" forward "$2" | sed '$d'; "$REAL" inverse "$2" | sed 1d; })"},
        // Plans the framework never makes, by FFTW's own tool.
        {"prints its wisdom and a length the framework does not use",
         R"({ "$REAL" "$@" | sed '$d'; fftwf-wisdom -n -m rof768 | sed 1d; })"},
        {"prints its wisdom and an in-place transform of its length",
         R"({ "$REAL" "$@" | sed '$d'; fftwf-wisdom -n -m rif1024 | sed 1d; })"},
        {"prints wisdom with flags wider than FFTW reads",
         R"("$REAL" "$@" | sed -E 's/^(  \([A-Za-z0-9_]+ [0-9]+ )#x[0-9a-f]+/\1#x100000/')"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        forgetWisdom();
        QFile::remove(file());
        {
            ZEPFFTWisdom wisdom(file(), measuringScript("measure", test.script), test.timeout);
            expectTransformsNoise(reference);
            wisdom.waitForMeasurements();
            for (const int length : {n, 64}) {
                EXPECT_FALSE(ZEPFFTWisdom::holdsMeasuredPlan(Transform::Forward, length)) << length;
                EXPECT_FALSE(ZEPFFTWisdom::holdsMeasuredPlan(Transform::Inverse, length)) << length;
            }
            expectTransformsNoise(reference); // estimated still
        }
        EXPECT_FALSE(QFile::exists(file())) << "nothing written";
        QFile::remove(path("measure"));
    }
}

// A measuring program missing beside the library (a packaging fault)
// leaves every length estimated, and says so once, not once per length.
TEST_F(ZEPFFTWisdomTest, AMissingMeasuringProgramIsLoggedOnce)
{
    const std::vector<float> reference = estimatedSpectrum();
    WarningLog log;
    ZEPFFTWisdom wisdom(file(), QStringLiteral("/nonexistent/zepcore-fftw-measure"));
    expectTransformsNoise(reference);
    wisdom.waitForMeasurements();
    EXPECT_FALSE(ZEPFFTWisdom::holdsMeasuredPlan(Transform::Forward, n)) << "no program";
    EXPECT_NE(ZEPRealFFT::createWithInverse(log2Length + 1), nullptr);
    wisdom.waitForMeasurements();
    EXPECT_EQ(log.lines().size(), 1) << log.text().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("\"/nonexistent/zepcore-fftw-measure\" cannot be started")))
        << log.text().toStdString();
}

// The program quits without waiting for a measurement, and leaves nothing
// the measuring program started behind.
TEST_F(ZEPFFTWisdomTest, DestroyingTheObjectKillsTheMeasuringProgram)
{
    const QString hanging =
        measuringScript("hanging", R"(sleep 1000 & echo $! > "$DIR/child"; echo $$ > "$DIR/pid"; exec sleep 1000)");
    std::optional<ZEPFFTWisdom> wisdom(std::in_place, file(), hanging, std::chrono::hours(1));
    expectTransformsNoise(estimatedSpectrum());
    const auto pidIn = [this](const char *name) {
        QFile pid(path(name));
        const QByteArray text = pid.open(QIODevice::ReadOnly) ? pid.readAll() : QByteArray();
        return text.endsWith('\n') ? pid_t(text.trimmed().toInt()) : pid_t(0);
    };
    ASSERT_TRUE(spinMainLoopUntil([&] { return pidIn("pid") > 0 && pidIn("child") > 0; }));
    const pid_t pid = pidIn("pid");
    const pid_t child = pidIn("child");
    wisdom.reset();
    EXPECT_TRUE(::kill(pid, 0) == -1 && errno == ESRCH) << "the measuring program outlived its object";
    // Its child is no longer ours to wait for: it has ended when it is gone
    // or a zombie its new parent has not yet waited for.
    EXPECT_TRUE(spinMainLoopUntil([child] {
        QFile status(QStringLiteral("/proc/%1/stat").arg(child));
        if (!status.open(QIODevice::ReadOnly))
            return true;
        const QByteArray fields = status.readAll();
        const qsizetype state = fields.lastIndexOf(')') + 2;
        return state < 2 || state >= fields.size() || fields[state] == 'Z' || fields[state] == 'X';
    })) << "the measuring program's child outlived it";
}

// The cache folder is the user's: a FIFO or a device there must not hold
// up the program's start, which makes this object first.
TEST_F(ZEPFFTWisdomTest, AFIFOOrDeviceInThePlaceOfTheFileIsNotWaitedOn)
{
    ASSERT_TRUE(QDir().mkpath(folder_.filePath(QStringLiteral("cache"))));
    const HostileFiles hostile(folder_.filePath(QStringLiteral("cache")), QStringLiteral("fftw-wisdom"),
                               ZEPFFTWisdom::largestFile);
    ASSERT_TRUE(hostile.made());
    for (const HostileFiles::Case &hostileCase : hostile.cases()) {
        SCOPED_TRACE(hostileCase.what);
        bool released = false;
        {
            HostileFiles::Guard guard(hostile.fifos());
            const ZEPFFTWisdom wisdom(hostileCase.path);
            released = guard.released();
        }
        EXPECT_FALSE(released) << "the start waited on the FIFO";
        EXPECT_FALSE(ZEPFFTWisdom::holdsMeasuredPlan(Transform::Forward, n)) << "nothing taken from it";
    }
}

} // namespace

int ZEPFFTWisdomFuzzOneInput(const std::uint8_t *data, std::size_t size);

namespace {

TEST_F(ZEPFFTWisdomTest, FuzzInputsLeaveTransformsThatTransformRight)
{
    TestTool::script(QStringLiteral("fuzz_seeds/ZEPFFTWisdomFuzz.py"), {folder_.path()});
    QFile seed(folder_.filePath(QStringLiteral("wisdom")));
    ASSERT_TRUE(seed.open(QIODevice::ReadOnly));
    const QByteArray wisdom = seed.readAll();
    ASSERT_TRUE(wisdom.startsWith("(fftw-3"));
    FuzzInputs::run({wisdom}, 400, 20261216, ZEPFFTWisdomFuzzOneInput);
}

} // namespace
