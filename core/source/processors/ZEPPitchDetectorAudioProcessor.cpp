/*
 * Feeds channel 0 of each block passing through to a tracker and publishes its pitch and power as
 * atomics. The configuring methods meet in replaceTracker, which builds a tracker from the stored
 * step, reference and rate and swaps it in. Both audio roads meet in analyse, which runs the
 * tracker under trackerLock_; results come back through trackerCallback to the two didDetect
 * methods, which smooth and store them. A new setting must be stored before replaceTracker is
 * called, because that method reads it back from the atomics.
 */
#include "processors/ZEPPitchDetectorAudioProcessor.h"

#include "audio/ZEPAudioBufferList.h"
#include "graph/ZEPAudioConnection.h"
#include "processors/qo_sst.h"

#include <algorithm>
#include <climits>
#include <cmath>

ZEP_REGISTER_PROCESSOR(ZEPPitchDetectorAudioProcessor)

namespace {

// 2^(-69/12): semitone 0 lies 69 semitones below the reference.
constexpr double pitchSemitoneZeroFactor = 0.018581361171917516;
// An old power value decays to 1 % in 0.3 s.
constexpr double pitchPowerDecayRate = 3.3333333333333335;

} // namespace

ZEPPitchDetectorAudioProcessor::ZEPPitchDetectorAudioProcessor() = default;

// The tracker holds a raw pointer to this object for its callback, so it has to be gone before the
// members are.
ZEPPitchDetectorAudioProcessor::~ZEPPitchDetectorAudioProcessor()
{
    (void)uninitialize(); // always succeeds
}

bool ZEPPitchDetectorAudioProcessor::init(ZEPErrorRef *error)
{
    if (!ZEPAudioProcessor::init(error))
        return false;
    // Stored directly, not through the setters, so init builds no tracker; that waits until a
    // connection supplies the rate.
    referenceFrequency_.store(440.0, std::memory_order_relaxed);
    analysisFrames_.store(1024, std::memory_order_relaxed);
    setSemitoneSmoothingEnabled(true);
    setPowerSmoothingEnabled(false);
    return true;
}

void ZEPPitchDetectorAudioProcessor::setAnalysisFrames(quint64 frames)
{
    analysisFrames_.store(frames, std::memory_order_relaxed);
    replaceTracker();
}

void ZEPPitchDetectorAudioProcessor::setReferenceFrequency(double hertz)
{
    referenceFrequency_.store(hertz, std::memory_order_relaxed);
    replaceTracker();
}

void ZEPPitchDetectorAudioProcessor::replaceTracker()
{
    // Taken before trackerLock_, never after it. Of two setters running at once, the one that gets
    // this lock second sees both stored values, so the tracker left in place reflects both.
    std::lock_guard replacing(replaceLock_);
    // A rate of 0 leaves fresh null, so the swap below simply takes the tracker away; uninitialize
    // relies on this.
    const double rate = sampleRate_.load(std::memory_order_relaxed);
    qo_sst *fresh = nullptr;
    if (rate > 0) {
        const int step = int(std::min<quint64>(analysisFrames(), INT_MAX));
        // With 440 Hz this gives about 8.176 Hz for semitone 0, and 69 semitones above that is 440
        // Hz again.
        const auto reference = float(referenceFrequency() * pitchSemitoneZeroFactor);
        // A tracker that cannot be made says why once, here; none is used.
        if (qo_sst__create(step, &fresh, rate, reference) == QO_SST_OK)
            (void)qo_sst__set_output_destination(fresh, trackerCallback, this); // the context exists
    }
    {
        std::lock_guard lock(trackerLock_);
        // Afterwards fresh holds the former tracker, or null if there was none, and it is
        // destroyed once trackerLock_ is free, which keeps the locked stretch short.
        std::swap(tracker_, fresh);
    }
    if (fresh)
        (void)qo_sst__destroy(fresh); // not null: cannot fail
}

bool ZEPPitchDetectorAudioProcessor::initializeForRender(ZEPErrorRef *)
{
    ZEPAudioConnection *output = outputConnection();
    // On the pull road the output's format rules and the input follows; initializeForInput does
    // the opposite.
    if (ZEPAudioConnection *input = inputConnection())
        input->conformToConnection(output);
    sampleRate_.store(output ? output->sampleRate() : 0, std::memory_order_relaxed);
    replaceTracker();
    return true;
}

bool ZEPPitchDetectorAudioProcessor::initializeForInput(ZEPErrorRef *)
{
    ZEPAudioConnection *input = inputConnection();
    if (ZEPAudioConnection *output = outputConnection())
        output->conformToConnection(input);
    sampleRate_.store(input ? input->sampleRate() : 0, std::memory_order_relaxed);
    replaceTracker();
    return true;
}

bool ZEPPitchDetectorAudioProcessor::uninitialize(ZEPErrorRef *)
{
    // The zero rate must come first, since it is what makes replaceTracker install nothing.
    sampleRate_.store(0, std::memory_order_relaxed);
    replaceTracker();
    return true;
}

bool ZEPPitchDetectorAudioProcessor::reset(ZEPErrorRef *error)
{
    replaceTracker();
    return ZEPAudioProcessor::reset(error);
}

void ZEPPitchDetectorAudioProcessor::render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &,
                                            ZEPAudioStreamRenderInfo &info)
{
    // The pull fills the buffer, so it has to come before the analysis.
    if (ZEPAudioInputBus *bus = inputBus())
        bus->render(buffer, info);
    analyse(buffer);
}

void ZEPPitchDetectorAudioProcessor::input(ZEPAudioBufferList &buffer, ZEPAudioInputBus &,
                                           ZEPAudioStreamRenderInfo &info)
{
    // Analysed before it is pushed on, because the next bus receives the same writable buffer.
    analyse(buffer);
    if (ZEPAudioOutputBus *bus = outputBus())
        bus->input(buffer, info);
}

void ZEPPitchDetectorAudioProcessor::analyse(const ZEPAudioBufferList &buffer) noexcept
{
    if (buffer.numberOfChannels() == 0 || buffer.frames() == 0)
        return;
    // Held until the samples are processed, so replaceTracker cannot swap out and destroy a
    // tracker in use; its exchange waits for the block to end.
    std::unique_lock lock(trackerLock_, std::try_to_lock);
    if (!lock.owns_lock() || !tracker_)
        return; // a new tracker is being swapped in, or there is none
    const int frames = int(std::min<quint64>(buffer.frames(), INT_MAX));
    (void)qo_sst__process_input_samples(tracker_, buffer.channel(0), frames, 0); // arguments checked above
}

int ZEPPitchDetectorAudioProcessor::trackerCallback(void *user, int64_t, uint32_t, float semitone, float power)
{
    // The pointer is the one replaceTracker registered. A semitone of exactly 0 marks an unclear
    // step and forces the power to 0; otherwise a power of -20 becomes 0.1 and 0 becomes 1.
    auto *detector = static_cast<ZEPPitchDetectorAudioProcessor *>(user);
    detector->didDetectSemitone(semitone);
    detector->didDetectPower(semitone != 0 ? std::pow(10.0f, power / 20.0f) : 0.0f);
    return 0;
}

void ZEPPitchDetectorAudioProcessor::didDetectSemitone(float value) noexcept
{
    if (!isSemitoneSmoothingEnabled()) {
        semitone_.store(value, std::memory_order_relaxed);
        return;
    }
    // Overwrites the oldest of ten detections. Zeros from unclear steps, and those of the initial
    // ring, vote too: from a fresh ring, four detections near 69 lose to six zeros, and the fifth
    // ties and wins because its slots come first.
    previousDetectedSemitones_[cursor_] = value;
    cursor_ = (cursor_ + 1) % smoothingLength;
    // The rounded values in ring order and how often each occurs.
    float rounded[smoothingLength];
    int counts[smoothingLength] = {};
    int distinct = 0;
    for (float detected : previousDetectedSemitones_) {
        const float key = std::round(detected);
        // An index equal to distinct means the key is new. At most ten keys can arise, so both
        // arrays are large enough.
        const int found = int(std::find(rounded, rounded + distinct, key) - rounded);
        if (found == distinct)
            rounded[distinct++] = key;
        ++counts[found];
    }
    const float mode = rounded[std::max_element(counts, counts + distinct) - counts];
    float sum = 0;
    int members = 0;
    // Averages the unrounded members, which keeps the detuning: 68.8, 69.1 and 69.3 all vote for
    // 69 and give about 69.07.
    for (float detected : previousDetectedSemitones_)
        if (std::round(detected) == mode) {
            sum += detected;
            ++members;
        }
    const float mean = sum / float(members);
    const float shown = semitone();
    const float roundedShown = std::round(shown);
    // Within one semitone the value glides: mean 69.2 with 69.4 shown gives 0.1 + 0.2 + 69 = 69.3.
    // A change of semitone is shown at once, without gliding.
    if (std::round(mean) == roundedShown)
        semitone_.store((mean - std::round(mean)) * 0.5f + (shown - roundedShown) * 0.5f + roundedShown,
                        std::memory_order_relaxed);
    else
        semitone_.store(mean, std::memory_order_relaxed);
}

void ZEPPitchDetectorAudioProcessor::didDetectPower(float value) noexcept
{
    if (!isPowerSmoothingEnabled()) {
        power_.store(value, std::memory_order_relaxed);
        return;
    }
    // Each detection counts as one analysis step. 1024 frames at 48000 Hz last about 0.0213 s, so
    // decay is about 0.72 and a power falling from 1 to 0 shows 0.72 after one step.
    const double seconds = double(analysisFrames()) / sampleRate_.load(std::memory_order_relaxed);
    const auto decay = float(std::pow(0.01, seconds * pitchPowerDecayRate));
    power_.store(value + (power() - value) * decay, std::memory_order_relaxed);
}
