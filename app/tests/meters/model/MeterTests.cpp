/*
 * Exercises a meter from creation to rendering with a probe trace that counts its calls. A stored
 * map or a block of audio goes into a Meter, which hands it on to its traces, and the tests read
 * the outcome back through probe(). The probe can analyse only once initializeForSampleRate has
 * made its buffer, so the tests initialise before they send audio. The list of traces is shared
 * between the render and main threads under tracesLock(). The companion factory is process-wide:
 * tests that need a window side install one through CompanionsScope, and the others run headless.
 */
#include "meters/filters/FilteredMeterTrace.h"
#include "meters/model/Meter.h"
#include "meters/model/MeterProcessor.h"
#include "meters/model/TraceBuffers.h"
#include "meters/settings/Ballistic.h"
#include "meters/settings/Bundle.h"

#include "support/AllocationCounter.h"
#include "support/EventLoopWait.h"
#include "support/TestProcessors.h"

#include "audio/ZEPAudioStreamRenderInfo.h"
#include "graph/ZEPAudioStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// A trace that runs the whole measuring road (combine, gain, filter,
// measure, ballistic) and keeps the value as a relaxed atomic.
class ProbeMeterTrace : public FilteredMeterTrace
{
    METER_TRACE_CLASS(ProbeMeterTrace)

public:
    ProbeMeterTrace()
    {
        // The probe reads source channel 0 only. The bundle must also be marked available, because
        // an unavailable one combines to silence.
        bundle->addChannelIndex(0);
        bundle->setAvailable(true);
        ballistic->setRiseTime(0);
        setFilterClassName(QStringLiteral("AWeightingFilter"));
        setFilterEnabled(true);
    }
    bool initializeForSampleRate(double sampleRate, quint64 maxFrames, ZEPErrorRef *error) override
    {
        // Counted before anything can fail, so a failed attempt counts too. With failInitialize
        // set, the buffer is still made and only the result reports failure.
        ++initializations;
        setSampleRate(sampleRate);
        analysis = ZEPAudioBufferList::create(1, maxFrames, error);
        resetFilter();
        return analysis != nullptr && !failInitialize;
    }
    bool uninitialize(ZEPErrorRef *) override
    {
        ++uninitializations;
        analysis.reset();
        return true;
    }
    // Runs on whichever thread calls Meter::analyze. The steps build on each other in place: the
    // channels are combined into the analysis buffer, which is then scaled, filtered and measured,
    // so their order decides the value.
    void analyze(const ZEPAudioBufferList &buffer) noexcept override
    {
        using namespace TraceBuffer;
        // The analysis buffer was made for maxFrames. A shorter block narrows it here, so that the
        // later steps see only the frames that arrived.
        EXPECT_TRUE(analysis->setFrames(buffer.frames()));
        EXPECT_TRUE(combineChannelsOfAudioBufferList(*analysis, buffer, bundle.get(), CombineMethod::Average));
        gain(*analysis, -6);
        filterBlock(analysis->channel(0), analysis->frames());
        const float measured = valueForMeasurement(*analysis, Measurement::Peak);
        // The ballistic works in seconds, so the step follows the block length: 512 frames at
        // 48000 Hz make about 10.7 ms.
        const double interval = double(buffer.frames()) / sampleRate();
        // A separate load and store are enough while one thread at a time analyses. Two analysing
        // threads could lose an update; the atomic only lets value() read from elsewhere.
        value_.store(ballistic->valueForOldValue(value_.load(std::memory_order_relaxed), measured, interval, peakTime),
                     std::memory_order_relaxed);
        analyses.fetch_add(1, std::memory_order_relaxed);
    }
    QVariant value() const override { return value_.load(std::memory_order_relaxed); }

    std::shared_ptr<Bundle> bundle = Bundle::bundle();
    std::shared_ptr<Ballistic> ballistic = Ballistic::ballistic();
    std::shared_ptr<ZEPAudioBufferList> analysis;
    std::atomic<int> analyses{0};
    int initializations = 0;
    int uninitializations = 0;
    bool failInitialize = false;

private:
    std::atomic<float> value_{0};
    // The ballistic takes this by reference and carries it from block to block. It is a plain
    // double because only analyze touches it.
    double peakTime = 0;
};

// Adds nothing of its own: the macros tie it to its class name and to ProbeMeterTrace, so stored
// traces that name no class still come back as probes.
class ProbeMeter : public Meter
{
    METER_CLASS(ProbeMeter)
};

REGISTER_METER(ProbeMeter)
REGISTER_METER_TRACE(ProbeMeterTrace)

// A window side that only remembers what it is told.
class FakeCompanions : public MeterCompanions
{
public:
    explicit FakeCompanions(QSizeF aspect) : aspect_(aspect) {}
    QRectF frame() const override { return frame_; }
    void setFrame(const QRectF &frame) override { frame_ = frame; }
    bool isTitleBarHidden() const override { return hidden_; }
    void setTitleBarHidden(bool hidden) override { hidden_ = hidden; }
    QSizeF aspectRatio() const override { return aspect_; }

private:
    // Differs from the frames the tests expect, so a setFrame that never arrives fails the
    // comparison.
    QRectF frame_{4, 500, 480, 160};
    bool hidden_ = false;
    QSizeF aspect_;
};

// Installs a companion factory for one test and removes it afterwards.
struct CompanionsScope
{
    // The factory is static state of MeterCompanions. The destructor installs an empty one instead
    // of the previous one, so scopes must not be nested.
    explicit CompanionsScope(MeterCompanions::Factory factory) { MeterCompanions::setFactory(std::move(factory)); }
    ~CompanionsScope() { MeterCompanions::setFactory({}); }
};

// Gives null for an index beyond the list and for a trace of another class. Most callers
// dereference the result at once, so the index must be one they have just filled.
std::shared_ptr<ProbeMeterTrace> probe(const Meter &meter, quint64 index)
{
    return std::dynamic_pointer_cast<ProbeMeterTrace>(meter.objectInTracesAtIndex(index));
}

} // namespace

TEST(Meter, ConstructionWithAndWithoutAWindowSide)
{
    ZEPErrorRef error;
    // No factory is installed here, and that is not an error: the meter is made without companions
    // and stores a frame of zeros.
    auto headless = Meter::meterWithClassName(QStringLiteral("ProbeMeter"), &error);
    ASSERT_TRUE(headless);
    EXPECT_EQ(headless->className(), QStringLiteral("ProbeMeter"));
    EXPECT_EQ(headless->sampleRate(), 44100);
    EXPECT_TRUE(headless->isRunning());
    EXPECT_EQ(headless->name(), QStringLiteral("ProbeMeter_title"));
    ASSERT_TRUE(headless->processor());
    EXPECT_EQ(headless->processor()->meter(), headless.get());
    EXPECT_EQ(headless->properties().value("frame"), QStringLiteral("{{0, 0}, {0, 0}}"));

    EXPECT_FALSE(Meter::meterWithClassName(QStringLiteral("QWidget"), &error));
    EXPECT_EQ(error->code(), MeterError::UnknownMeterClass) << "an unknown kind is not a window that could not be made";
    EXPECT_FALSE(error->localizedDescription().contains(QStringLiteral("window")));

    // A factory that returns null differs from having no factory: a window side was wanted and
    // could not be made, so creation fails with its own code.
    CompanionsScope noWindowController([](Meter &, const QString &) { return nullptr; });
    EXPECT_FALSE(Meter::meterWithClassName(QStringLiteral("ProbeMeter"), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), QStringLiteral("MeterErrorDomain"));
    EXPECT_EQ(error->code(), MeterError::NoWindowController);
    EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("Creating a meter")));
}

// The class is judged before a property is applied. The refused rows that carry the name "Lost"
// would otherwise rename the meter, which the check after each row would show.
TEST(Meter, RestoringChecksTheClassFirst)
{
    auto meter = Meter::make<ProbeMeter>();
    meter->setName(QStringLiteral("Kept"));
    struct Case
    {
        const char *why;
        QVariantMap properties;
        bool accepted;
    } cases[] = {
        {"current class", {{"class", "ProbeMeter"}}, true},
        {"older prefixed class", {{"Class", "QVProbe"}}, true},
        {"older class already ending in Meter", {{"Class", "QVProbeMeter"}}, true},
        {"older class without the prefix", {{"Class", "ProbeMeter"}}, true},
        {"another class", {{"class", "VUMeter"}, {"name", "Lost"}}, false},
        {"older name too short for a prefix", {{"Class", "Q"}}, false},
        {"empty older name", {{"Class", ""}}, false},
        {"no class", {{"name", "Lost"}}, false},
        {"class of the wrong type", {{"class", 7}}, false},
    };
    for (const auto &c : cases) {
        // A fresh error for each row, so that one left by an earlier refusal cannot satisfy a
        // later check.
        ZEPErrorRef error;
        EXPECT_EQ(meter->setProperties(c.properties, &error), c.accepted) << c.why;
        if (!c.accepted) {
            ASSERT_TRUE(error) << c.why;
            EXPECT_EQ(error->code(), MeterError::PropertiesOfAnotherClass) << c.why;
            EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("Setting a meter's properties")));
        }
        EXPECT_EQ(meter->name(), QStringLiteral("Kept")) << c.why;
    }
}

TEST(Meter, StoredFormRoundTripsTraces)
{
    auto meter = Meter::make<ProbeMeter>();
    // Trace keys are read in both spellings, "name" as well as "Name", "Active" and "Hidden". The
    // third entry is a string, not a map, and is skipped without failing the call, which leaves
    // two traces.
    ASSERT_TRUE(meter->setProperties(
        {{"class", "ProbeMeter"},
         {"name", "Left and right"},
         {"identifier", "meter1"},
         {"traces", QVariantList{QVariantMap{{"name", "L"}},
                                 QVariantMap{{"Name", "R"}, {"Active", false}, {"Hidden", true}}, "not a trace"}}}));
    ASSERT_EQ(meter->countOfTraces(), 2u);
    // Shared ownership keeps this trace alive after the meter replaces its list, so that its
    // meter() can still be asked below.
    auto right = probe(*meter, 1);
    ASSERT_TRUE(right) << "traces are of the family's trace class";
    EXPECT_EQ(right->name(), QStringLiteral("R"));
    EXPECT_FALSE(right->isEnabled());
    EXPECT_TRUE(right->isHidden());
    EXPECT_EQ(right->meter(), meter.get());
    EXPECT_EQ(meter->processor()->identifier(), QStringLiteral("meter1"));

    const QVariantMap stored = meter->properties();
    EXPECT_EQ(stored.value("class"), QStringLiteral("ProbeMeter"));
    EXPECT_EQ(stored.value("identifier"), QStringLiteral("meter1"));
    EXPECT_EQ(stored.value("isTitleBarHidden"), false);
    EXPECT_EQ(stored.value("traces").toList().size(), 2);

    // Without "traces" the traces stay; with them they are replaced in one change.
    QList<ZEPObservedChange::Kind> changes;
    // Added after the first restore, so the list of changes starts empty. It ends with exactly one
    // removal and one insertion, which also shows that the restore without "traces" announced
    // nothing.
    meter->addObserver(QStringLiteral("traces"), [&](const ZEPObservedChange &c) { changes.append(c.kind); });
    ASSERT_TRUE(meter->setProperties({{"class", "ProbeMeter"}}));
    EXPECT_EQ(meter->countOfTraces(), 2u);
    auto copy = Meter::make<ProbeMeter>();
    ASSERT_TRUE(copy->setProperties(stored));
    // The stored forms are compared, not the traces, since the copy has trace objects of its own.
    EXPECT_EQ(copy->properties().value("traces"), stored.value("traces"));
    // An empty map is still a trace, with default settings, so the count becomes 1 and not 0.
    ASSERT_TRUE(meter->setProperties({{"class", "ProbeMeter"}, {"Traces", QVariantList{QVariantMap{}}}}));
    EXPECT_EQ(meter->countOfTraces(), 1u);
    EXPECT_EQ(right->meter(), nullptr) << "a removed trace loses its meter";
    EXPECT_EQ(changes,
              (QList<ZEPObservedChange::Kind>{ZEPObservedChange::Kind::Removal, ZEPObservedChange::Kind::Insertion}));
}

TEST(Meter, WindowKeysOfCurrentAndOlderDocuments)
{
    QSizeF aspect;
    // The factory runs inside Meter::make and reads the aspect ratio through a reference, so the
    // ratio has to be set before the meter is made.
    CompanionsScope window([&](Meter &, const QString &) { return std::make_unique<FakeCompanions>(aspect); });
    aspect = QSizeF(320, 132);
    auto meter = Meter::make<ProbeMeter>();
    ASSERT_TRUE(meter && meter->companions());
    ASSERT_TRUE(meter->setProperties(
        {{"Class", "QVProbe"}, {"Origin", "{100, 300}"}, {"Size", "{320, 200}"}, {"Title Bar Visible", false}}));
    // Screen y grows upwards here. The old top edge lies at 300 + 200 = 500, and the new frame
    // keeps it, as 345 + 155 = 500. The height of 155 is 23 more than the 132 which the aspect
    // ratio gives at width 320.
    EXPECT_EQ(meter->companions()->frame(), QRectF(100, 345, 320, 155)) << "height follows the width, top stays";
    EXPECT_TRUE(meter->companions()->isTitleBarHidden());

    ASSERT_TRUE(meter->setProperties({{"class", "ProbeMeter"},
                                      {"frame", "{{10, 20}, {300, 150}}"},
                                      {"isTitleBarHidden", false},
                                      {"Title Bar Visible", false}}));
    // A frame under the current key is taken as stored: at width 300 the aspect ratio alone would
    // give a height of 123.75, yet 150 stays.
    EXPECT_EQ(meter->companions()->frame(), QRectF(10, 20, 300, 150));
    EXPECT_TRUE(meter->companions()->isTitleBarHidden()) << "the older key is applied after the current one";
    EXPECT_EQ(meter->properties().value("frame"), QStringLiteral("{{10, 20}, {300, 150}}"));

    // A frame that cannot be read does not fail the restore: the call succeeds and the window
    // stays where it was. The same holds for an "Origin" that is not a string.
    ASSERT_TRUE(meter->setProperties({{"class", "ProbeMeter"}, {"frame", "{{nan, 1}, {2}}"}, {"Origin", 5}}));
    EXPECT_EQ(meter->companions()->frame(), QRectF(10, 20, 300, 150)) << "broken frames are ignored";
    // These numbers are finite and well formed, so parsing alone would let them through; it is
    // their size that rules them out. 2147483648 is one more than the largest signed 32-bit
    // integer.
    for (const char *frame : {"{{1e308, 0}, {300, 150}}", "{{0, 0}, {2147483648, 150}}", "{{0, 0}, {300, 1e30}}"}) {
        ASSERT_TRUE(meter->setProperties({{"class", "ProbeMeter"}, {"frame", frame}}));
        EXPECT_EQ(meter->companions()->frame(), QRectF(10, 20, 300, 150)) << frame << ": beyond any screen";
    }
    ASSERT_TRUE(meter->setProperties({{"class", "ProbeMeter"}, {"Origin", "{1e300, 0}"}, {"Size", "{320, 200}"}}));
    EXPECT_EQ(meter->companions()->frame(), QRectF(10, 20, 300, 150)) << "an older frame beyond any screen";

    EXPECT_EQ(Meter::legacyFrame({0, 0}, {320, 200}, {}), QRectF(0, 0, 320, 200)) << "no aspect ratio";
}

TEST(Meter, AnalysisSkipsPausedMetersAndDisabledTraces)
{
    auto meter = Meter::make<ProbeMeter>();
    meter->insertTraces({std::make_shared<ProbeMeterTrace>(), std::make_shared<ProbeMeterTrace>()}, {0, 1});
    // Disabled before the first block, so its count must stay 0 while its neighbour in the same
    // list counts 1.
    probe(*meter, 1)->setEnabled(false);
    ASSERT_TRUE(meter->initializeForSampleRate(48000, 256));
    auto buffer = ZEPAudioBufferList::create(2, 256);
    meter->analyze(*buffer);
    EXPECT_EQ(probe(*meter, 0)->analyses, 1);
    EXPECT_EQ(probe(*meter, 1)->analyses, 0);
    meter->setRunning(false);
    meter->analyze(*buffer);
    EXPECT_EQ(probe(*meter, 0)->analyses, 1);

    probe(*meter, 0)->failInitialize = true;
    // One failing trace fails the whole call, but the meter has already taken the new rate. The
    // rate must differ from 48000 here, as a trace prepared for the same rate and block size would
    // not be initialised again.
    EXPECT_FALSE(meter->initializeForSampleRate(44100, 256));
    EXPECT_EQ(meter->sampleRate(), 44100);
}

// A rebuild takes the graph down and up again: a trace prepared for the
// same rate and block size keeps its buffers (and so what it measured);
// another rate or block size makes them anew, and leaving the graph lets
// them go.
TEST(Meter, TracesStayPreparedAcrossRebuildsAtTheSameRateAndBlockSize)
{
    auto meter = Meter::make<ProbeMeter>();
    meter->insertObject(std::make_shared<ProbeMeterTrace>(), 0);
    const auto trace = probe(*meter, 0);
    ASSERT_TRUE(meter->initializeForSampleRate(48000, 256));
    // The expected counts are running totals. The first row repeats the rate and size of the build
    // above and stays at 1; a new rate makes 2, a new block size 3, and the repeat of that stays
    // at 3.
    const struct
    {
        double rate;
        quint64 frames;
        int initializations;
    } rebuilds[] = {{48000, 256, 1}, {44100, 256, 2}, {44100, 512, 3}, {44100, 512, 3}};
    for (const auto &rebuild : rebuilds) {
        ASSERT_TRUE(meter->uninitialize());
        ASSERT_TRUE(meter->initializeForSampleRate(rebuild.rate, rebuild.frames));
        EXPECT_EQ(trace->initializations, rebuild.initializations) << rebuild.rate << " Hz, " << rebuild.frames;
        // One less than the initialisations, because the buffers in use have not been released:
        // each change of format lets the former ones go exactly once.
        EXPECT_EQ(trace->uninitializations, rebuild.initializations - 1) << rebuild.rate << " Hz, " << rebuild.frames;
        EXPECT_TRUE(trace->isPrepared());
        EXPECT_EQ(meter->maxFrames(), rebuild.frames);
    }
    EXPECT_TRUE(trace->analysis) << "the buffers outlive the rebuild";

    // The rebuilds released the buffers twice, and the first call here makes it three. The second
    // call finds nothing prepared, succeeds and leaves the count alone.
    ASSERT_TRUE(meter->releaseTraces());
    ASSERT_TRUE(meter->releaseTraces());
    EXPECT_EQ(trace->uninitializations, 3) << "released once";
    EXPECT_FALSE(trace->isPrepared());

    // A trace that failed to initialise is tried again by the next build.
    trace->failInitialize = true;
    EXPECT_FALSE(meter->initializeForSampleRate(44100, 512));
    EXPECT_FALSE(trace->isPrepared());
    trace->failInitialize = false;
    ASSERT_TRUE(meter->initializeForSampleRate(44100, 512));
    // Three from the rebuilds, one for the attempt that failed and one for this success. The
    // failed attempt left the trace unprepared, which is why the same rate and size were tried
    // again.
    EXPECT_EQ(trace->initializations, 5);
}

// The render thread never waits for the main thread: while the traces
// lock is held elsewhere, a block is dropped, counted, and costs nothing.
TEST(Meter, AnalysisSkipsBlocksWhileAnotherThreadHoldsTheTracesLock)
{
    auto meter = Meter::make<ProbeMeter>();
    meter->insertTraces({std::make_shared<ProbeMeterTrace>()}, {0});
    ASSERT_TRUE(meter->initializeForSampleRate(48000, 256));
    auto buffer = ZEPAudioBufferList::create(2, 256);
    std::atomic<bool> returned{false};
    std::size_t allocations = 0;
    std::unique_lock held(meter->tracesLock()); // a main thread descheduled mid-edit
    // The plain variable allocations is written before returned is set and read only after the
    // join, so it needs no atomic of its own.
    std::thread render([&] {
        AllocationCounter counter;
        meter->analyze(*buffer);
        meter->analyze(*buffer);
        allocations = counter.count();
        returned = true;
    });
    // An expectation and not an assertion: returning early would destroy a joinable thread, which
    // terminates the program.
    EXPECT_TRUE(spinMainLoopUntil([&] { return returned.load(); })) << "analyze waited for the lock";
    // Must come before the join. If analyze did wait for the lock, joining while holding it would
    // never end.
    held.unlock();
    render.join();
    EXPECT_EQ(meter->skippedBlocks(), 2u);
    EXPECT_EQ(probe(*meter, 0)->analyses, 0) << "nothing analysed";
    EXPECT_EQ(allocations, 0u);

    meter->analyze(*buffer);
    EXPECT_EQ(probe(*meter, 0)->analyses, 1) << "a free lock analyses as before";
    EXPECT_EQ(meter->skippedBlocks(), 2u);
}

TEST(Meter, TraceListChangesAnnounceAfterTheLock)
{
    auto meter = Meter::make<ProbeMeter>();
    bool lockWasFree = false;
    ZEPIndexes announced;
    // Observers run after the list has changed and the lock has been released. One that takes the
    // traces lock itself relies on this, since a second lock by the same thread aborts the
    // program.
    meter->addObserver(QStringLiteral("traces"), [&](const ZEPObservedChange &change) {
        lockWasFree = meter->tracesLock().try_lock();
        if (lockWasFree)
            meter->tracesLock().unlock();
        announced = change.indexes;
    });
    auto a = std::make_shared<ProbeMeterTrace>();
    auto b = std::make_shared<ProbeMeterTrace>();
    meter->insertObject(a, 0);
    EXPECT_TRUE(lockWasFree);
    meter->insertObject(b, 0);
    // Inserting b at 0 moves a to 1. The announced index is the place of the new trace, not of the
    // one that moved.
    EXPECT_EQ(announced, ZEPIndexes{0});
    EXPECT_EQ(meter->indexOfObjectInTraces(a.get()), 1);
    meter->insertObject(std::make_shared<ProbeMeterTrace>(), 9);
    EXPECT_EQ(meter->countOfTraces(), 2u) << "an index beyond the list changes nothing";
    EXPECT_EQ(meter->tracesAtIndexes({0, 1}), (Meter::Traces{b, a}));
    // The indexes are given out of order, yet both traces go and a single announcement names them
    // as 0 and 1.
    meter->removeTracesAtIndexes({1, 0});
    EXPECT_EQ(announced, (ZEPIndexes{0, 1}));
    EXPECT_EQ(meter->countOfTraces(), 0u);
    EXPECT_EQ(meter->indexOfObjectInTraces(a.get()), -1);
    EXPECT_EQ(meter->objectInTracesAtIndex(0), nullptr);
}

// A second lock by the owner would hang the program for good: it aborts
// at once with a message instead. Other threads see the lock as theirs
// only while they hold it.
TEST(MeterTracesLock, KnowsItsOwnerAndAbortsWhenTheOwnerTakesItAgain)
{
    MeterTracesLock lock;
    EXPECT_FALSE(lock.isHeldByCurrentThread());
    {
        std::lock_guard held(lock);
        EXPECT_TRUE(lock.isHeldByCurrentThread());
        // Both start as true, so the false results below can only come from the other thread.
        bool otherHolds = true, otherTook = true;
        std::thread other([&] {
            otherHolds = lock.isHeldByCurrentThread();
            otherTook = lock.try_lock();
        });
        other.join();
        EXPECT_FALSE(otherHolds);
        EXPECT_FALSE(otherTook);
    }
    EXPECT_FALSE(lock.isHeldByCurrentThread());
    ASSERT_TRUE(lock.try_lock());
    lock.unlock();

    GTEST_FLAG_SET(death_test_style, "fast");
    // The fast style runs the statement in a forked child. The abort ends only that child, and the
    // lock in this process is never taken.
    EXPECT_DEATH(
        {
            std::lock_guard first(lock);
            std::lock_guard second(lock);
        },
        "taken again by the thread that holds it");
}

// A trace clears under its meter's traces lock, held by its caller.
TEST(MeterTracesLock, ClearingATraceOfAMeterNeedsTheLock)
{
    auto meter = Meter::make<ProbeMeter>();
    auto trace = std::make_shared<ProbeMeterTrace>();
    meter->insertObject(trace, 0);
    // Takes the lock itself, so the caller must not hold it. clear() is the counterpart for
    // callers that already do. The two death tests below mix them up, one in each direction.
    trace->clearUnderTracesLock();
    {
        std::lock_guard held(meter->tracesLock());
        trace->clear();
    }
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_DEATH(trace->clear(), "cleared without its meter's traces lock");
    EXPECT_DEATH(
        {
            std::lock_guard held(meter->tracesLock());
            trace->clearUnderTracesLock();
        },
        "taken again");
}

// generator -> meter processor -> pulling bus: the buffer passes unchanged
// and the meter analyses it, without allocating.
TEST(MeterProcessor, PassesAudioOnAndAnalysesWithoutAllocating)
{
    auto meter = Meter::make<ProbeMeter>();
    meter->insertObject(std::make_shared<ProbeMeterTrace>(), 0);
    auto generator = ZEPAudioProcessor::make<ConstantGenerator>();
    generator->value = 0.5f;
    ZEPAudioConnection input;
    ZEPAudioStream::connectOutputBus(generator->outputBus(), &input);
    MeterProcessor &processor = *meter->processor();
    ZEPAudioStream::connectInputBus(processor.inputBus(), &input);
    // The format is set on the output connection alone. After initialisation, the block size has
    // reached the input connection and the rate has reached the meter, which would otherwise still
    // report 44100.
    ZEPAudioConnection *output = processor.outputConnection();
    ASSERT_EQ(output, processor.ownOutputConnection());
    output->setSampleRate(48000);
    output->setNumberOfChannels(2);
    output->setMaxFrames(512);
    ZEPAudioInputBus pullingBus;
    ZEPAudioStream::connectInputBus(&pullingBus, output);
    ASSERT_TRUE(generator->initializeForRender());
    ASSERT_TRUE(processor.initializeForRender());
    EXPECT_EQ(input.maxFrames(), 512u);
    EXPECT_EQ(meter->sampleRate(), 48000);

    auto buffer = ZEPAudioBufferList::create(2, 512);
    ZEPAudioStreamRenderInfo info;
    {
        // The buffer, the info and the connections are made before the counter, so it sees only
        // the 50 renders.
        AllocationCounter counter;
        for (int i = 0; i < 50; ++i)
            pullingBus.render(*buffer, info);
        EXPECT_EQ(counter.count(), 0u);
    }
    EXPECT_EQ(buffer->channel(0)[17], 0.5f);
    // The generator adds the channel number to its value, so channel 1 holds 1.5. Distinct values
    // would reveal channels that were swapped or mixed on the way.
    EXPECT_EQ(buffer->channel(1)[17], 1.5f);
    auto trace = probe(*meter, 0);
    EXPECT_EQ(trace->analyses, 50);
    // Channel 0 holds 0.5, which the gain of -6 dB brings to about 0.25 before the filter. The
    // exact reading depends on the filter, so only its sign is checked.
    EXPECT_GT(trace->value().toFloat(), 0.0f);
    ASSERT_TRUE(processor.uninitialize());

    // Without its meter the processor only passes audio on.
    processor.setMeter(nullptr);
    pullingBus.render(*buffer, info);
    EXPECT_EQ(trace->analyses, 50);
}
