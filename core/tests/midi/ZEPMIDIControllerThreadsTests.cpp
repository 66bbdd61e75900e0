/*
 * Runs the MIDI controller and its endpoints against an in-process loopback system, with one test
 * on the real ALSA sequencer where that device exists. A fixture plugs in a source and a
 * destination, starts the shared controller and counts its set-up notifications. Tests then act as
 * other programs through the loopback, and spin the main loop until the controller has announced a
 * change or a recording receiver has collected the expected messages. The controller is one per
 * process, so each successful start has to be followed by a shutdown before another test starts
 * its own.
 */
#include "devices/ZEPAudioThread.h"
#include "foundation/archives/ZEPKeyedArchive.h"
#include "foundation/observation/ZEPNotificationCenter.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "midi/ZEPMIDIChannelMessages.h"
#include "midi/ZEPMIDIController.h"
#include "midi/ZEPMIDILoopbackSystem.h"
#include "midi/ZEPMIDIPhysicalEndpoints.h"
#include "midi/ZEPMIDIVirtualEndpoints.h"
#include "support/EventLoopWait.h"
#include "support/WarningLog.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <mutex>

#include <unistd.h>

namespace {

// Collects what an endpoint delivers, with the host time of arrival.
class ZEPMIDIRecordingReceiver : public ZEPMIDIReceiver
{
public:
    // Two times are kept apart: the message carries the stamp given by the MIDI system, while
    // arrivedAt is the host clock at delivery. Convert arrivedAt with timestampForMachineTimestamp
    // before comparing the two.
    struct Arrival
    {
        std::shared_ptr<ZEPMIDIMessage> message;
        quint64 arrivedAt;
    };

    // May run on a different thread from the test that polls it. The host time is taken while the
    // lock is held, so the order of the list and the order of the arrival times agree.
    void midiInput(ZEPMIDIEndpoint *, const std::shared_ptr<ZEPMIDIMessage> &message) override
    {
        std::lock_guard lock(mutex_);
        arrivals_.push_back({message, ZEPAudioHostTimeNow()});
    }
    // Returns a copy, so a test can walk the arrivals without the lock while more are still coming
    // in. References into a temporary result must not be kept beyond the statement.
    std::vector<Arrival> arrivals() const
    {
        std::lock_guard lock(mutex_);
        return arrivals_;
    }
    std::size_t count() const { return arrivals().size(); }

private:
    // Mutable because the const readers lock it too.
    mutable std::mutex mutex_;
    std::vector<Arrival> arrivals_;
};

// The velocity is fixed at 100 because a note-on with velocity 0 means a note-off on the wire and
// would come back as another class. When sent, the timestamp counts as seconds from the output's
// timebase, and the tests use 0.0 for "now".
std::shared_ptr<ZEPMIDIMessage> ZEPMIDINoteAt(quint8 note, double timestamp)
{
    auto message = ZEPMIDIMessage::message<ZEPMIDINoteOnMessage>();
    message->setNote(note);
    message->setVelocity(100);
    message->setTimestamp(timestamp);
    return message;
}

ZEPMIDIPacket ZEPMIDIPacketOf(std::initializer_list<quint8> bytes, quint64 time = 0)
{
    return ZEPMIDIPacket{time, std::vector<quint8>(bytes)};
}

// A running controller on the in-process loopback, with two devices of
// "other programs": a keyboard (a source) and a synth (a destination).
class ZEPMIDILoopback : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Default endpoint IDs live in the user defaults, beyond the life of one controller, so a
        // previous test's choices are cleared before the start.
        ZEPUserDefaults &defaults = ZEPUserDefaults::standardUserDefaults();
        for (const QString &key : {ZEPMIDIController::Key::defaultInputIDs, ZEPMIDIController::Key::defaultOutputIDs})
            ASSERT_TRUE(defaults.setObject(QVariant(), key));
        system = std::make_shared<ZEPMIDILoopbackSystem>();
        // Both devices exist before the start, so the controller lists them from the beginning and
        // tests need not wait for them. 101 and 202 are the unique IDs used for look-ups; the
        // returned refs name the endpoints inside the loopback.
        keyboard = system->addDeviceSource(QStringLiteral("Keys"), QStringLiteral("Keys Out"), 101);
        synth = system->addDeviceDestination(QStringLiteral("Synth"), QStringLiteral("In"), 202);
        ZEPErrorRef error;
        ASSERT_TRUE(ZEPMIDIController::startup(system, &error)) << error->description().toStdString();
        controller = ZEPMIDIController::sharedController();
        // Observed only after the start, so changes announced while starting are not counted.
        setupChanges =
            ZEPNotificationCenter::defaultCenter().observe(ZEPMIDIController::SetupChangedNotification, nullptr,
                                                           [this](const ZEPNotification &) { ++setupChangeCount; });
    }
    void TearDown() override
    {
        // The fixture's own reference goes first, so it does not keep the controller alive beyond
        // the shutdown.
        controller.reset();
        ZEPMIDIController::shutdown();
    }
    // Waits for the next set-up change the controller announces.
    bool waitForSetupChange()
    {
        // The count is taken on entry, so a change announced earlier does not satisfy the wait.
        // Call this directly after the action, with no main loop run in between, or the
        // announcement may already have passed.
        const int before = setupChangeCount;
        return spinMainLoopUntil([&] { return setupChangeCount > before; });
    }

    std::shared_ptr<ZEPMIDILoopbackSystem> system;
    std::shared_ptr<ZEPMIDIController> controller;
    ZEPMIDIObjectRef keyboard = 0;
    ZEPMIDIObjectRef synth = 0;
    int setupChangeCount = 0;
    // Declared after the counter, so it is destroyed before the counter that its callback
    // increments.
    ZEPObservation setupChanges;
};

} // namespace

// The values follow equal temperament, 69 + 12 * log2(f / 440): 880 Hz is one octave up, so 81.
// 100000 Hz would be about note 163 and is held at 127. Zero and negative frequencies have no
// logarithm and give note 0. In the other direction, note 57 is twelve below 69, which halves 440
// to 220.
TEST(ZEPMIDIController, NotesAndFrequencies)
{
    const struct
    {
        float frequency;
        quint8 note;
    } notes[] = {{440.0f, 69}, {261.63f, 60}, {880.0f, 81}, {0.0f, 0}, {-5.0f, 0}, {100000.0f, 127}};
    for (const auto &row : notes)
        EXPECT_EQ(ZEPMIDIController::MIDINoteForFrequency(row.frequency), row.note) << row.frequency;
    EXPECT_FLOAT_EQ(ZEPMIDIController::frequencyForMIDINote(69), 440.0f);
    EXPECT_FLOAT_EQ(ZEPMIDIController::frequencyForMIDINote(57), 220.0f);
}

TEST(ZEPMIDIController, StartsOnceAndFailsCleanly)
{
    ZEPMIDIController::shutdown(); // without a start: nothing
    auto system = std::make_shared<ZEPMIDILoopbackSystem>();
    // The planned failure applies to one call only: the same system object starts properly further
    // down, which also shows that a failed start leaves nothing behind that blocks the next.
    system->failNext(QStringLiteral("openClient"), -EACCES);
    ZEPErrorRef error;
    EXPECT_FALSE(ZEPMIDIController::startup(system, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), -EACCES);
    EXPECT_FALSE(ZEPMIDIController::isRunning());

    ASSERT_TRUE(ZEPMIDIController::startup(system));
    const auto first = ZEPMIDIController::sharedController();
    // A start while one is running reports success but keeps the first controller, and the second
    // system passed in does not replace it. Starts are not counted either, as the single shutdown
    // below ends it.
    EXPECT_TRUE(ZEPMIDIController::startup(std::make_shared<ZEPMIDILoopbackSystem>()));
    EXPECT_EQ(ZEPMIDIController::sharedController(), first) << "one controller";
    ZEPMIDIController::shutdown();
    EXPECT_FALSE(ZEPMIDIController::isRunning());
}

// This machine may have no sequencer device; then starting on the sequencer
// fails with an error that says so, and nothing else changes.
TEST(ZEPMIDIController, WithoutASequencerDeviceStartingSaysWhy)
{
    // F_OK asks only whether the device node exists. Where it does, the start might succeed, and
    // the expected -ENOENT would not apply.
    if (access("/dev/snd/seq", F_OK) == 0)
        GTEST_SKIP() << "this machine has a sequencer device";
    ZEPErrorRef error;
    EXPECT_FALSE(ZEPMIDIController::startup(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), -ENOENT);
    EXPECT_TRUE(error->isKindOf<ZEPMIDIError>());
    EXPECT_EQ(
        error->description(),
        QStringLiteral("Starting MIDI failed because the MIDI sequencer device or the MIDI endpoint does not exist."));
    EXPECT_FALSE(ZEPMIDIController::isRunning());
}

// The names are joined with a space unless the endpoint's name already begins with the device's,
// ignoring case; an empty part adds no space. The prefix counts in one direction only:
// "Synthesizer" begins with "Synth", yet device "Synthesizer" with endpoint "Synth" still gives
// both words.
TEST(ZEPMIDIEndpoint, CompositeNames)
{
    const struct
    {
        const char *device;
        const char *endpoint;
        const char *expected;
    } rows[] = {
        {"Synth", "synth port 1", "synth port 1"}, // the device's name begins it, whatever the case
        {"Synth", "Out", "Synth Out"},
        {"Synth", "Synth", "Synth"},
        {"", "Port", "Port"},
        {"Synth", "", "Synth"},
        {"Synthesizer", "Synth", "Synthesizer Synth"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(ZEPMIDIEndpoint::compositeName(row.device, row.endpoint), QLatin1String(row.expected))
            << row.device << " / " << row.endpoint;
}

TEST_F(ZEPMIDILoopback, ListsFollowTheSetupButNeverOurOwnEndpoints)
{
    ASSERT_EQ(controller->physicalInputs().countOfEndpoints(), 1u);
    ASSERT_EQ(controller->physicalOutputs().countOfEndpoints(), 1u);
    EXPECT_EQ(controller->physicalInputs().endpoints()[0]->name(), QStringLiteral("Keys Out"));
    EXPECT_EQ(controller->physicalOutputs().endpoints()[0]->name(), QStringLiteral("Synth In"));

    ZEPErrorRef error;
    // The system now holds endpoints created by this controller. Seen from outside, a virtual
    // input is a destination and a virtual output a source, so without a filter they would turn up
    // in the physical lists as well.
    ASSERT_TRUE(controller->addVirtualInputWithName(QStringLiteral("Our In"), 7, &error));
    ASSERT_TRUE(controller->addVirtualOutputWithName(QStringLiteral("Our Out"), 8, &error));
    system->addDeviceSource(QStringLiteral("Pads"), QStringLiteral("Pads"), 303);
    ASSERT_TRUE(waitForSetupChange());
    // The change just seen may belong to the virtual endpoints rather than to Pads, so the wait
    // goes on until the count itself is right. The result can be ignored because the next line
    // checks the same count.
    spinMainLoopUntil([&] { return controller->physicalInputs().countOfEndpoints() == 2; });
    EXPECT_EQ(controller->physicalInputs().countOfEndpoints(), 2u) << "the new device, not our virtual output";
    EXPECT_EQ(controller->physicalOutputs().countOfEndpoints(), 1u) << "not our virtual input";
    // Keys and Pads are physical and "Our In" is virtual, which makes three.
    EXPECT_EQ(controller->inputs().countOfEndpoints(), 3u);
    EXPECT_EQ(controller->virtualInputs().endpoints()[0]->uniqueID(), 7);

    // While updates are suspended an update changes nothing and says nothing.
    system->addDeviceSource(QStringLiteral("Drums"), QStringLiteral("Drums"), 404);
    // Suspended before the main loop runs again, so a notice about Drums that is still queued is
    // handled during the suspension too.
    controller->suspendUpdates();
    const int before = setupChangeCount;
    ASSERT_TRUE(controller->update());
    // Queued events have to run before the counter is compared; otherwise a late announcement
    // would go unnoticed and the equality would prove nothing.
    EXPECT_TRUE(waitForPostedEvents());
    EXPECT_EQ(setupChangeCount, before);
    EXPECT_EQ(controller->physicalInputs().countOfEndpoints(), 2u);
    controller->resumeUpdates();
    ASSERT_TRUE(controller->update());
    // Read without running the main loop, so Drums must be in the list by the time update returns.
    EXPECT_EQ(controller->physicalInputs().countOfEndpoints(), 3u);
}

// The controller holds a client while it runs; a direction has endpoints
// while its physical or virtual list is not empty. Network sessions are
// not offered.
TEST(ZEPMIDIController, DirectionsHaveEndpointsWhileEitherListHolds)
{
    auto system = std::make_shared<ZEPMIDILoopbackSystem>();
    system->addDeviceSource(QStringLiteral("Keys"), QStringLiteral("Keys Out"), 101);
    ASSERT_TRUE(ZEPMIDIController::startup(system));
    const auto controller = ZEPMIDIController::sharedController();
    // A client ID of 0 stands for no client, as the check after the shutdown relies on.
    EXPECT_NE(controller->clientID(), 0u);
    EXPECT_TRUE(controller->hasInputs());
    EXPECT_FALSE(controller->hasOutputs());
    ASSERT_TRUE(controller->addVirtualOutputWithName(QStringLiteral("Ours"), 404));
    EXPECT_TRUE(controller->hasOutputs());
    // The request is accepted without an error but has no effect, so callers must read
    // networkEnabled back instead of assuming that it worked.
    controller->setNetworkEnabled(true);
    EXPECT_FALSE(controller->networkEnabled());
    ZEPMIDIController::shutdown();
    // The local shared pointer keeps the object alive after the shutdown, which is what makes this
    // read possible.
    EXPECT_EQ(controller->clientID(), 0u);
}

TEST_F(ZEPMIDILoopback, AnUnpluggedDeviceGoesOfflineAndComesBackRunning)
{
    auto input = controller->physicalInputs().endpointWithUniqueID(101);
    ASSERT_TRUE(input);
    auto receiver = std::make_shared<ZEPMIDIRecordingReceiver>();
    ASSERT_TRUE(input->addReceiver(receiver));
    // Adding the first receiver starts the input, which is what connects it to the device's
    // source.
    EXPECT_EQ(system->connectionCount(keyboard), 1u);

    system->removeDeviceEndpoint(keyboard);
    ASSERT_TRUE(waitForSetupChange());
    // The test still holds the object from before the unplugging. Offline changes only the display
    // name; the name and unique ID stay, since the endpoint is recognised by its ID when it
    // returns.
    EXPECT_FALSE(input->isOnline());
    EXPECT_EQ(input->displayName(), QStringLiteral("Keys Out (offline)"));
    EXPECT_EQ(input->name(), QStringLiteral("Keys Out"));
    EXPECT_EQ(input->uniqueID(), 101);

    // The device returns with the same unique ID, 101, and that is the link to the existing
    // endpoint. The endpoint must take over the new ref, because connections are made by ref.
    const ZEPMIDIObjectRef replugged = system->addDeviceSource(QStringLiteral("Keys"), QStringLiteral("Keys Out"), 101);
    ASSERT_TRUE(waitForSetupChange());
    EXPECT_TRUE(input->isOnline());
    EXPECT_EQ(input->endpointID(), replugged);
    EXPECT_EQ(controller->physicalInputs().countOfEndpoints(), 1u) << "the same endpoint, not a second one";
    EXPECT_EQ(system->connectionCount(replugged), 1u) << "started again for its receiver";

    // A connection count alone does not show that data flows, so a note is sent through the new
    // connection to the receiver added before the unplugging.
    system->sendFromDevice(replugged, {ZEPMIDIPacketOf({0x90, 0x3C, 0x64})});
    ASSERT_TRUE(spinMainLoopUntil([&] { return receiver->count() == 1; }));
    EXPECT_EQ(receiver->arrivals()[0].message->className(), QStringLiteral("ZEPMIDINoteOnMessage"));
}

// An endpoint connected to devices shows their names, in connection order
// and skipping connections that name no endpoint; without any it shows its
// own name.
TEST_F(ZEPMIDILoopback, DisplayNamesShowTheConnectedDevices)
{
    const ZEPMIDIObjectRef pads = system->addDeviceDestination(QStringLiteral("Pads"), QStringLiteral("In"), 303);
    ASSERT_TRUE(waitForSetupChange());
    auto input = controller->physicalInputs().endpointWithUniqueID(101);
    ASSERT_TRUE(input);
    // The expected names come from the same static look-up used for any endpoint ref, and must not
    // be empty, or the comparisons below would mean little.
    const QString synthName = ZEPMIDIEndpoint::nameForEndpointID(synth);
    const QString padsName = ZEPMIDIEndpoint::nameForEndpointID(pads);
    ASSERT_FALSE(synthName.isEmpty());
    // 202 and 303 are the unique IDs of the synth and the pads, while 0 and 999 match no endpoint.
    // So {0, 999, 202} shows only the synth, and {999} falls back to the input's own name just as
    // an empty list does.
    const struct
    {
        std::vector<qint32> connections;
        QString displayName;
    } cases[] = {
        {{202}, synthName},         {{303, 202}, padsName + QStringLiteral(", ") + synthName},
        {{0, 999, 202}, synthName}, {{999}, input->name()},
        {{}, input->name()},
    };
    for (const auto &c : cases) {
        system->setConnectionUniqueIDs(keyboard, c.connections);
        // The connection list is changed inside the loopback without plugging anything, so the
        // endpoint is told to read its properties again before its name is checked.
        ASSERT_TRUE(input->refresh());
        EXPECT_EQ(input->displayName(), c.displayName) << c.connections.size() << " connections";
    }
}

TEST_F(ZEPMIDILoopback, ReceiversAreCountedAndNeverCalledAfterTheyAreGone)
{
    auto input = controller->physicalInputs().endpointWithUniqueID(101);
    auto receiver = std::make_shared<ZEPMIDIRecordingReceiver>();
    ASSERT_TRUE(input->addReceiver(receiver));
    // Adding the same receiver again succeeds but does not register it twice, so one clock byte
    // must arrive once. It also means that a single removal further down is enough.
    ASSERT_TRUE(input->addReceiver(receiver));
    system->sendFromDevice(keyboard, {ZEPMIDIPacketOf({0xF8})});
    // The wait accepts more than one arrival, so a double delivery shows up in the exact check
    // that follows and not as a timeout.
    ASSERT_TRUE(spinMainLoopUntil([&] { return receiver->count() >= 1; }));
    EXPECT_EQ(receiver->count(), 1u) << "registered once";

    // Destroyed without unregistering: forgotten, not called.
    auto gone = std::make_shared<ZEPMIDIRecordingReceiver>();
    ASSERT_TRUE(input->addReceiver(gone));
    gone.reset();
    system->sendFromDevice(keyboard, {ZEPMIDIPacketOf({0xFA})});
    // The live receiver's second arrival shows that delivery carried on with a destroyed receiver
    // still unremoved from the endpoint.
    ASSERT_TRUE(spinMainLoopUntil([&] { return receiver->count() == 2; }));

    // A receiver never added still stops an endpoint left without users.
    ASSERT_TRUE(input->removeReceiver(receiver.get()));
    EXPECT_FALSE(input->isRunning());
    ZEPMIDIRecordingReceiver stranger;
    // The fixture object serves as the sender. Senders count as users of an endpoint alongside
    // receivers, and have to be removed with the same pointer.
    ASSERT_TRUE(input->addSender(this));
    ASSERT_TRUE(input->removeSender(this));
    EXPECT_TRUE(input->removeReceiver(&stranger));
    EXPECT_FALSE(input->isRunning());
    // The running flag alone could be cleared with the source still attached, so the loopback is
    // asked for its own count of connections.
    EXPECT_EQ(system->connectionCount(keyboard), 0u);
}

TEST_F(ZEPMIDILoopback, AFailedConnectionIsReportedAndKeepsThePortUntilStopped)
{
    auto input = controller->physicalInputs().endpointWithUniqueID(101);
    system->failNext(QStringLiteral("connectSource"), -EIO);
    ZEPErrorRef error;
    auto receiver = std::make_shared<ZEPMIDIRecordingReceiver>();
    // Adding a receiver opens the port and then connects the source. Only the second step fails
    // here, so the call reports the error while the endpoint still counts as running.
    EXPECT_FALSE(input->addReceiver(receiver, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), -EIO);
    EXPECT_TRUE(error->description().startsWith(QStringLiteral("Connecting the MIDI input")));
    EXPECT_TRUE(input->isRunning());
    // Callers that get this error still have a port to release, and stop must manage that without
    // a connection.
    EXPECT_TRUE(input->stop());
    EXPECT_FALSE(input->isRunning());
}

namespace {

// An output sends to our own virtual input, through the running
// controller's system: the messages arrive in time order and none before
// its time. The loopback stamps a message with the time it was due; the
// sequencer with its arrival.
void ZEPMIDIExpectTimedDeliveryInOrder(ZEPMIDIController &controller, bool stampedWhenDue)
{
    ZEPErrorRef error;
    // One set of steps serves both the loopback and the sequencer, so nothing here may depend on
    // the fixture's devices.
    ASSERT_TRUE(controller.addVirtualInputWithName(QStringLiteral("Loop In"), 9, &error))
        << error->description().toStdString();
    auto loopIn = controller.virtualInputs().endpoints()[0];
    auto receiver = std::make_shared<ZEPMIDIRecordingReceiver>();
    ASSERT_TRUE(loopIn->addReceiver(receiver));
    // The controller keeps its own endpoints out of its physical lists, so the output that targets
    // our virtual input is built directly from the endpoint ref.
    auto output = ZEPMIDIEndpoint::endpointWithEndpointID<ZEPMIDIPhysicalOutput>(loopIn->endpointID(), &error);
    ASSERT_TRUE(output);

    // An output needs a sender before it can send. This refused note must not be queued for later
    // either, since exactly four arrivals are awaited below.
    EXPECT_FALSE(output->sendMessage(ZEPMIDINoteAt(1, 0.0), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZEPMIDIError::NotRunning) << "not started";

    ASSERT_TRUE(output->addSender(&controller));
    // Deliberately out of order: notes 4, 2 and 3 are due at 0.12, 0.04 and 0.08 seconds, and note
    // 1 is sent last but due now. Sorted by time they arrive as 1, 2, 3, 4, which is why note
    // numbers can be checked as index + 1.
    ASSERT_TRUE(output->sendMessages({ZEPMIDINoteAt(4, 0.12), ZEPMIDINoteAt(2, 0.04), ZEPMIDINoteAt(3, 0.08)}, &error));
    ASSERT_TRUE(output->sendMessage(ZEPMIDINoteAt(1, 0.0), &error));
    ASSERT_TRUE(spinMainLoopUntil([&] { return receiver->count() == 4; }));
    const auto arrivals = receiver->arrivals();
    // Message times are offsets from the timebase of the output, so it has to be turned into
    // seconds on the same clock before they can be added.
    const double timebase = ZEPMIDIMessage::timestampForMachineTimestamp(output->timebase());
    // Indexed by arrival. The -1.0 marks the note sent "now", which has no due time to compare
    // with.
    const double offsets[] = {-1.0, 0.04, 0.08, 0.12};
    for (std::size_t index = 0; index < 4; ++index) {
        const auto *note = dynamic_cast<const ZEPMIDINoteOnMessage *>(arrivals[index].message.get());
        ASSERT_TRUE(note);
        EXPECT_EQ(note->note(), index + 1) << "in time order";
        if (offsets[index] < 0)
            continue; // sent "now"
        const double due = timebase + offsets[index];
        if (stampedWhenDue) {
            EXPECT_NEAR(note->timestamp(), due, 1e-6) << "stamped with its time";
        }
        // Only the early side is bounded, because a busy machine may deliver late. The small
        // tolerance absorbs rounding in the conversion from host time to seconds.
        EXPECT_GE(ZEPMIDIMessage::timestampForMachineTimestamp(arrivals[index].arrivedAt), due - 1e-6)
            << "not before its time";
    }
}

} // namespace

TEST_F(ZEPMIDILoopback, TimedMessagesArriveInTimeOrder)
{
    ZEPMIDIExpectTimedDeliveryInOrder(*controller, true);
}

// The same through the ALSA sequencer's own virtual ports and queue, where
// the machine has a sequencer device.
TEST(ZEPMIDISequencer, TimedMessagesArriveInTimeOrder)
{
    if (access("/dev/snd/seq", F_OK) != 0)
        GTEST_SKIP() << "no sequencer device here (/dev/snd/seq); the loopback test covers the endpoints";
    ZEPErrorRef error;
    ASSERT_TRUE(ZEPMIDIController::startup(&error)) << error->description().toStdString();
    // A failed ASSERT in the helper returns from the helper only, so the shutdown below still runs
    // and the next test finds no running controller.
    ZEPMIDIExpectTimedDeliveryInOrder(*ZEPMIDIController::sharedController(), false);
    ZEPMIDIController::shutdown();
}

TEST_F(ZEPMIDILoopback, AVirtualOutputPublishesOnlyOnceStarted)
{
    ZEPErrorRef error;
    ASSERT_TRUE(controller->addVirtualOutputWithName(QStringLiteral("Our Out"), 5, &error));
    auto published = controller->virtualOutputs().endpoints()[0];
    // The list hands out the common endpoint type, while sendMessage is called here on the
    // concrete virtual output.
    auto *output = dynamic_cast<ZEPMIDIVirtualOutput *>(published.get());
    ASSERT_TRUE(output);
    EXPECT_FALSE(output->sendMessage(ZEPMIDINoteAt(60, 0.0), &error));
    EXPECT_EQ(error->code(), ZEPMIDIError::NotRunning);
    {
        WarningLog log;
        // A virtual output sends single messages only. The batch call returns false and logs a
        // warning rather than sending part of the list.
        EXPECT_FALSE(output->sendMessages({ZEPMIDINoteAt(60, 0.0)})) << "not offered";
        EXPECT_TRUE(log.contains(QStringLiteral("## sendMessages:error: on ZEPMIDIVirtualOutput not implemented")));
    }

    // Our own physical input listens to it, as another program would.
    auto listener = ZEPMIDIEndpoint::endpointWithEndpointID<ZEPMIDIPhysicalInput>(output->endpointID(), &error);
    auto receiver = std::make_shared<ZEPMIDIRecordingReceiver>();
    // The listener is connected before anything is sent, since a message published with nobody
    // connected would have no one to reach.
    ASSERT_TRUE(listener->addReceiver(receiver));
    // Adding a sender starts the output; the same sendMessage call that gave NotRunning above now
    // succeeds.
    ASSERT_TRUE(output->addSender(this));
    ASSERT_TRUE(output->sendMessage(ZEPMIDINoteAt(60, 0.0), &error));
    ASSERT_TRUE(spinMainLoopUntil([&] { return receiver->count() == 1; }));
    EXPECT_TRUE(receiver->arrivals()[0].message->isEqualToMessage(*ZEPMIDINoteAt(60, 0.0)));
}

TEST_F(ZEPMIDILoopback, DefaultsHoldUniqueIDsOnce)
{
    auto input = controller->physicalInputs().endpointWithUniqueID(101);
    auto output = controller->physicalOutputs().endpointWithUniqueID(202);
    // The counter is incremented by each call that changes the defaults, including the repeated
    // one: two for the input and one for the output make 3. Observers therefore cannot take a
    // notification as proof that the list differs.
    int changes = 0;
    const ZEPObservation observation = ZEPNotificationCenter::defaultCenter().observe(
        ZEPMIDIController::DefaultEndpointsChangedNotification, nullptr, [&](const ZEPNotification &) { ++changes; });
    input->addToDefaults();
    input->addToDefaults();
    output->addToDefaults();
    EXPECT_EQ(changes, 3);
    // The repeated add leaves one entry. What is stored is the unique ID and not the ref, so a
    // default can be found again after the device is replugged.
    EXPECT_EQ(ZEPUserDefaults::standardUserDefaults().arrayForKey(ZEPMIDIController::Key::defaultInputIDs),
              QVariantList{qint64(101)});
    ASSERT_EQ(controller->defaultInputs().countOfEndpoints(), 1u);
    // The default lists return the same objects as the physical lists, not copies, so receivers
    // added through either belong to one endpoint.
    EXPECT_EQ(controller->defaultInputs().endpoints()[0], input);
    EXPECT_EQ(controller->defaultOutputs().endpoints()[0], output);
    input->removeFromDefaults();
    EXPECT_EQ(controller->defaultInputs().countOfEndpoints(), 0u);
}

TEST_F(ZEPMIDILoopback, LookUpsPreferPhysicalEndpointsAndFindByDescription)
{
    ZEPErrorRef error;
    // The virtual input takes the keyboard's unique ID on purpose. Look-up by ID then has two
    // candidates and must return the physical one.
    ASSERT_TRUE(controller->addVirtualInputWithName(QStringLiteral("Twin"), 101, &error));
    EXPECT_EQ(controller->inputWithUniqueID(101), controller->physicalInputs().endpoints()[0]);
    EXPECT_EQ(controller->inputWithUniqueID(999), nullptr);

    auto twin = controller->virtualInputs().endpoints()[0];
    auto *virtualTwin = dynamic_cast<ZEPMIDIVirtualEndpoint *>(twin.get());
    ASSERT_TRUE(virtualTwin);
    EXPECT_FALSE(virtualTwin->isPrivate());
    virtualTwin->setIsPrivate(true);
    EXPECT_TRUE(virtualTwin->isPrivate()) << "hidden from other programs";
    virtualTwin->setIsPrivate(false);
    EXPECT_FALSE(virtualTwin->isPrivate());
    // Taken before the rename, so it still holds the name "Twin". The look-up afterwards can
    // succeed only through the unique ID, while look-up by name sees just the new name.
    const ZEPMIDIEndpointDescriptor descriptor = twin->descriptor();
    ASSERT_TRUE(twin->setName(QStringLiteral("Renamed"), &error));
    EXPECT_EQ(controller->virtualInputs().endpointWithDescription(descriptor), twin) << "by unique ID";
    EXPECT_EQ(controller->virtualInputs().endpointWithName(QStringLiteral("Renamed")), twin);
    EXPECT_EQ(controller->virtualInputs().endpointWithName(QStringLiteral("Twin")), nullptr);

    // A list of its own: removal by object and of all.
    ZEPMIDIEndpointList both = controller->inputs();
    ASSERT_EQ(both.countOfEndpoints(), 2u);
    both.removeEndpointsObject(twin.get());
    EXPECT_FALSE(both.memberOfEndpoints(twin.get()));
    EXPECT_EQ(both.countOfEndpoints(), 1u);
    EXPECT_EQ(controller->virtualInputs().countOfEndpoints(), 1u) << "the controller's lists stay";
    both.removeAllEndpoints();
    EXPECT_EQ(both.countOfEndpoints(), 0u);

    const QByteArray archive = ZEPKeyedArchive::archive(descriptor.archivedValue(), &error);
    ASSERT_FALSE(archive.isEmpty());
    // The round trip goes through archived bytes as well as the map, so each value must survive in
    // a type that the descriptor accepts on reading.
    EXPECT_EQ(ZEPMIDIEndpointDescriptor::descriptorWithArchivedValue(ZEPKeyedArchive::unarchive(archive).toMap()),
              descriptor);
    // A name that is a number makes the whole descriptor invalid; it is not converted to the text
    // "3".
    EXPECT_FALSE(ZEPMIDIEndpointDescriptor::descriptorWithArchivedValue({{"name", 3}, {"uniqueID", 1}}));

    ZEPMIDIEndpointList empty;
    // With no endpoint to send to, nothing can fail, so an empty list reports success.
    EXPECT_TRUE(empty.sendMessage(ZEPMIDINoteAt(1, 0.0)));
    // Sending to the synth goes to the device at its time.
    std::mutex mutex;
    std::vector<ZEPMIDIPacket> received;
    system->setDeviceReceiver([&](ZEPMIDIObjectRef, const ZEPMIDIPacket &packet) {
        // The receiver may be called away from the test's thread, so both this push and the size
        // check in the wait below take the lock.
        std::lock_guard lock(mutex);
        received.push_back(packet);
    });
    auto synthOutput = controller->physicalOutputs().endpoints()[0];
    // Sending through the list does not start its endpoints, so the synth's output is given a
    // sender first.
    ASSERT_TRUE(synthOutput->addSender(this));
    ASSERT_TRUE(controller->outputs().sendMessage(ZEPMIDINoteAt(64, 0.0), &error));
    ASSERT_TRUE(spinMainLoopUntil([&] {
        std::lock_guard lock(mutex);
        return received.size() == 1;
    }));
    // 0x90 is a note-on for the first channel, 64 the note asked for, and 100 the velocity that
    // ZEPMIDINoteAt sets.
    EXPECT_EQ(received[0].bytes, (std::vector<quint8>{0x90, 64, 100}));
}
