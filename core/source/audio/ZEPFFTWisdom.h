#pragma once

#include <QString>

#include <memory>
#include <mutex>

class ZEPDispatchQueue;

/*
    Measured FFTW plans, kept between runs in a wisdom file. While one
    object of this class lives (the application makes it at start, with a
    file in the user's cache folder), `ZEPRealFFT` plans a length at once
    from the wisdom when it holds a measured plan for it; otherwise it
    estimates its plan and asks for the length to be measured. A queue of
    the object's own measures it (FFTW_MEASURE runs the candidate
    transforms, which takes up to seconds at the longest lengths and
    overwrites the arrays: it plans on scratch arrays of its own, never on
    the render thread) and writes the wisdom to the file, so the
    transforms made after it, in this run and the next ones, run the
    measured plan.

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
    (making, measuring and destroying plans, reading and writing wisdom)
    takes `plannerLock`.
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

    // Reads the file (when there is one) and measures from now on.
    explicit ZEPFFTWisdom(const QString &file);
    // Drops the measurements not begun; the one running finishes first.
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
