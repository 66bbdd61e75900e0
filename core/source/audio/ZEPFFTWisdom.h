#pragma once

#include <QString>

#include <chrono>
#include <memory>
#include <mutex>

class ZEPDispatchQueue;

/*
    Measured FFTW plans, kept between runs in a wisdom file. While one
    object of this class lives (the application makes it at start, with a
    file in the user's cache folder), `ZEPRealFFT` plans a length at once
    from the wisdom when it holds a measured plan for it; otherwise it
    estimates its plan and asks for the length to be measured. A queue of
    the object's own has it measured and writes the wisdom to the file, so
    the transforms made after it, in this run and the next ones, run the
    measured plan.

    Measuring (FFTW_MEASURE runs the candidate transforms) takes up to
    seconds at the longest lengths, and FFTW's planner runs in one thread
    of a process at a time: measured here, it would hold up every
    transform made or destroyed meanwhile. So the measuring program
    (`zepcore-fftw-measure`, built beside the library) measures in a
    process of its own and prints the wisdom, which the queue checks as it
    checks the file and imports under the planner lock in microseconds.
    The wisdom is kept only when it holds the plan asked for and nothing
    else: read on its own into an empty wisdom it makes that plan, and no
    longer does without any one of its plan lines (FFTW writes only the
    solutions of the plans it made). What a program prints beyond its plan,
    for whatever length, kind or flags, would otherwise be written to the
    file with every later measurement.
    A measuring program that fails, prints more than `largestFile` bytes,
    what FFTW does not take or more than its plan, or outlives its time
    (it is killed, with every process it started: it runs in a process
    group of its own, which ends with it) costs only that measured plan:
    the transforms keep their estimated plans, and the next transform made
    at that length asks again. A measuring program that cannot be started
    (missing beside the library) is logged once per object.

        ZEPFFTWisdom wisdom(cacheFolder + "/fftw-wisdom");   // at start
        ...
        auto fft = ZEPRealFFT::create(13);   // estimated now, measured from then on

    The file is outside input: it is read once, at construction, only when
    it holds at most `largestFile` bytes and is wisdom exactly as FFTW
    writes it, each field within FFTW's widths (FFTW's reader aborts on
    wider flags); FFTW's reader then takes all of it or nothing, so a
    damaged file costs only plans measured afresh. Without
    an object nothing is measured and every plan is estimated.

    FFTW's planner is not thread-safe: every planner call of the process
    (making and destroying plans, reading and writing wisdom) takes
    `plannerLock`; no call that holds it waits for the measuring program.
*/
class ZEPFFTWisdom
{
public:
    enum class Transform
    {
        Forward, // real to complex, input preserved
        Inverse, // complex to real
    };

    static constexpr qint64 largestFile = 1 << 20;

    static constexpr std::chrono::milliseconds measuringTime = std::chrono::seconds(60);

    // The measuring program beside the library (empty when the library's
    // own path cannot be told).
    static QString defaultMeasuringProgram();

    // Reads the file (when there is one) and has lengths measured from now
    // on by the measuring program, `program forward|inverse N`, killed
    // when it has not finished within `timeout`.
    explicit ZEPFFTWisdom(const QString &file, const QString &measuringProgram = defaultMeasuringProgram(),
                          std::chrono::milliseconds timeout = measuringTime);
    // Drops the measurements not begun and kills the measuring program
    // that runs.
    ~ZEPFFTWisdom();
    ZEPFFTWisdom(const ZEPFFTWisdom &) = delete;
    ZEPFFTWisdom &operator=(const ZEPFFTWisdom &) = delete;

    static std::mutex &plannerLock();
    // The flags of a measured plan of the transform.
    static unsigned measuredFlags(Transform transform) noexcept;
    // Whether the process's wisdom holds the measured plan of the transform
    // of N samples (a transform made now plans from it).
    static bool holdsMeasuredPlan(Transform transform, int n);
    // Forgets every plan measured in this process; the file stays.
    static void forgetMeasuredPlans();
    // With `plannerLock` held: has the living object (if any) measure the
    // transform of N samples later, off the calling thread.
    static void measureLater(Transform transform, int n);

    // Waits until every measurement asked for so far is done.
    void waitForMeasurements();

private:
    struct State;

    std::shared_ptr<State> state_;
    std::unique_ptr<ZEPDispatchQueue> queue_;
};
