#include "devices/ZEPAudioHardware.h"
#include "devices/ZEPJACKAudioBackend.h"
#include "devices/ZEPJACKClient.h"
#include "devices/ZEPVirtualAudioBackend.h"
#include "support/EventLoopWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// Stands in for libjack's jack_client_open where it stops answering: while
// it holds, a call waits until the test lets it go (then finds no server);
// otherwise calls find no server at once. The opener holds `token`, so the
// test sees when the backend's state is freed.
class HeldClientOpener
{
public:
    explicit HeldClientOpener(bool holding) : state_(std::make_shared<State>(holding)) {}

    ZEPJACKAudioBackend::ClientOpener opener() const
    {
        return [state = state_, token = token_](const QByteArray &, quint32, ZEPAudioObjectID,
                                                const std::function<void()> &) -> std::unique_ptr<ZEPJACKClient> {
            std::unique_lock lock(state->mutex);
            ++state->calls;
            if (state->holding) {
                ++state->held;
                state->changed.notify_all();
                state->changed.wait(lock, [&] { return !state->holding; });
            }
            return nullptr;
        };
    }

    // The next call waits.
    void hold()
    {
        std::lock_guard lock(state_->mutex);
        state_->holding = true;
    }

    // Whether a call waits (within the tests' guard).
    bool waitUntilHeld() const
    {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, std::chrono::milliseconds(waitGuardMilliseconds),
                                        [&] { return state_->held >= 1; });
    }

    void release()
    {
        std::lock_guard lock(state_->mutex);
        state_->holding = false;
        state_->changed.notify_all();
    }

    int calls() const
    {
        std::lock_guard lock(state_->mutex);
        return state_->calls;
    }

    // Expires once every opener made is gone (with the state that holds it).
    std::weak_ptr<const int> token() const { return token_; }

    // Gives up the test's own reference to the token.
    void forgetToken() { token_.reset(); }

private:
    struct State
    {
        explicit State(bool holdingFromStart) : holding(holdingFromStart) {}
        std::mutex mutex;
        std::condition_variable changed;
        bool holding;
        int calls = 0;
        int held = 0;
    };

    std::shared_ptr<State> state_;
    std::shared_ptr<const int> token_ = std::make_shared<const int>(0);
};

constexpr ZEPJACKAudioBackend::Limits shortLimits{std::chrono::milliseconds(50), std::chrono::milliseconds(50),
                                                  std::chrono::seconds(3)};

std::unique_ptr<ZEPJACKAudioBackend> heldBackend(const HeldClientOpener &opener)
{
    return std::make_unique<ZEPJACKAudioBackend>(QByteArray("held"), ZEPJACKAudioBackend::Settings{},
                                                 std::chrono::milliseconds(10), nullptr, opener.opener(), shortLimits);
}

// The virtual devices on their own clock, and a JACK backend whose
// libjack does not answer.
std::unique_ptr<ZEPAudioHardware> hardwareWith(std::unique_ptr<ZEPJACKAudioBackend> jack)
{
    std::vector<std::unique_ptr<ZEPAudioHardwareBackend>> backends;
    backends.push_back(std::make_unique<ZEPVirtualAudioBackend>());
    backends.push_back(std::move(jack));
    return std::make_unique<ZEPAudioHardware>(std::move(backends));
}

// The peak of the blocks the virtual input delivers, and their count.
struct InputReading
{
    std::atomic<quint64> blocks{0};
    std::atomic<float> peak{0.0f};
};

ZEPAudioDeviceIOProcID readInput(ZEPAudioHardware &hardware, ZEPAudioObjectID input, InputReading &reading)
{
    ZEPAudioDeviceIOProcID proc = 0;
    EXPECT_EQ(
        hardware.addIOProc(
            input,
            [&reading](ZEPAudioObjectID, const ZEPAudioTimeStamp &, const AudioBufferList *in, AudioBufferList *) {
                const auto *samples = static_cast<const float *>(in->mBuffers[0].mData);
                const std::size_t count = in->mBuffers[0].mDataByteSize / sizeof(float);
                float peak = 0.0f;
                for (std::size_t i = 0; i < count; ++i)
                    peak = std::max(peak, std::abs(samples[i]));
                reading.peak.store(peak);
                reading.blocks.fetch_add(1);
                return kZEPAudioHardwareNoError;
            },
            &proc),
        kZEPAudioHardwareNoError);
    EXPECT_EQ(hardware.startIOProc(input, proc), kZEPAudioHardwareNoError);
    return proc;
}

// While a call into libjack does not return, the layer tells once that the
// server cannot be reached, the virtual input goes on delivering its
// -20 dBFS tone, and the server counts as reachable again once the call
// returns.
TEST(ZEPJACKAudioBackendStuckLibrary, IsToldOnceWhileTheOtherDevicesGoOn)
{
    HeldClientOpener opener(false);
    auto hardware = hardwareWith(heldBackend(opener));
    std::atomic<int> announced{0};
    hardware->addPropertyListener(
        kZEPAudioObjectSystemObject, kZEPAudioHardwarePropertyUnreachableDevices,
        [&](ZEPAudioObjectID, const QList<ZEPAudioObjectPropertySelector> &) { announced.fetch_add(1); });
    ZEPAudioObjectID input = 0;
    ASSERT_EQ(hardware->defaultInputDevice(input), kZEPAudioHardwareNoError);
    InputReading reading;
    const ZEPAudioDeviceIOProcID proc = readInput(*hardware, input, reading);

    opener.hold();
    ASSERT_TRUE(opener.waitUntilHeld());
    const int callsBefore = opener.calls();
    const auto unreachable = [&] {
        QStringList names;
        EXPECT_EQ(hardware->unreachableDevices(names), kZEPAudioHardwareNoError);
        return names;
    };
    ASSERT_TRUE(spinMainLoopUntil([&] { return announced.load() == 1; }));
    EXPECT_EQ(unreachable(), QStringList{QStringLiteral("JACK (held)")});
    QString name;
    EXPECT_EQ(hardware->nameOfUID(QStringLiteral("jack:held"), name), kZEPAudioHardwareNoError);
    EXPECT_EQ(name, QStringLiteral("JACK (held)"));
    // The virtual input meters on meanwhile.
    const quint64 before = reading.blocks.load();
    ASSERT_TRUE(spinMainLoopUntil([&] { return reading.blocks.load() >= before + 20; }));
    EXPECT_NEAR(20.0 * std::log10(double(reading.peak.load())), -20.0, 0.05);
    hardware->waitForListeners();
    EXPECT_EQ(announced.load(), 1) << "told once while the call does not return";

    opener.release();
    EXPECT_TRUE(spinMainLoopUntil([&] { return announced.load() >= 2 && unreachable().isEmpty(); }));
    ASSERT_TRUE(spinMainLoopUntil([&] { return opener.calls() >= callsBefore + 2; })) << "looks for its server again";
    EXPECT_EQ(hardware->removeIOProc(input, proc), kZEPAudioHardwareNoError);
}

// Attaching and detaching wait a short time for a thread that libjack
// holds, then leave it: what it uses stays valid however long it is held
// (the layer and the backend are gone when it returns), and is freed once
// it ends.
TEST(ZEPJACKAudioBackendStuckLibrary, DetachingLeavesTheHeldThreadWithWhatItUses)
{
    HeldClientOpener opener(true);
    const std::weak_ptr<const int> engine = opener.token();
    {
        auto hardware = hardwareWith(heldBackend(opener)); // attaching returns while the first look is held
        ASSERT_TRUE(opener.waitUntilHeld());
        ZEPAudioObjectID input = 0;
        ASSERT_EQ(hardware->defaultInputDevice(input), kZEPAudioHardwareNoError);
        InputReading reading;
        const ZEPAudioDeviceIOProcID proc = readInput(*hardware, input, reading);
        ASSERT_TRUE(spinMainLoopUntil([&] { return reading.blocks.load() >= 5; }));
        EXPECT_EQ(hardware->removeIOProc(input, proc), kZEPAudioHardwareNoError);
        hardware->stop(); // returns although the call is still held
        EXPECT_EQ(opener.calls(), 1);
    } // the layer and the backend go; the thread is still held
    opener.forgetToken();
    EXPECT_FALSE(engine.expired()) << "the held thread keeps what it uses";
    opener.release();
    EXPECT_TRUE(spinMainLoopUntil([&] { return engine.expired(); })) << "freed once the thread ends";
    EXPECT_EQ(opener.calls(), 1) << "a stopped backend looks no more";
}

} // namespace
