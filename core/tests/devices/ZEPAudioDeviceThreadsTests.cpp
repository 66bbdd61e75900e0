/*
 * Checks the device objects against the process's one hardware layer and its virtual backend, so
 * each test sees what the tests before it left there. A test that needs other rates or a hotplug
 * adds a scoped virtual device, whose destructor takes it out again; a test that alters a default
 * device puts its state back. Changes are announced on another thread: a test waits for the
 * listeners before it reads its counters, and also before it starts counting posts. Failed calls
 * are judged by the returned sentinel, false or empty optional, and often by the code in the error
 * they fill.
 */
#include "devices/ZEPAudioDevice.h"
#include "devices/ZEPAudioDeviceSource.h"
#include "devices/ZEPAudioHardware.h"
#include "devices/ZEPVirtualAudioBackend.h"
#include "foundation/observation/ZEPNotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// The notification name the two posting tests observe; they count posts by it.
const QString devicesChanged = QStringLiteral("ZEPAudioDeviceDevicesChanged");

// The same layer that ZEPAudioDevice reads, so a device added here shows up in its lists. It
// outlives each test, and so do the settings of its default devices.
ZEPAudioHardware &hardware()
{
    return ZEPAudioHardware::shared();
}

// Dereferences the layer's pointer unchecked: usable only while the layer has a virtual backend.
ZEPVirtualAudioBackend &virtualDevices()
{
    return *hardware().virtualBackend();
}

// Adds a virtual device for the test's lifetime.
class ScopedVirtualDevice
{
public:
    // The backend hands back the new device's identifier; the rates test takes 0 as a failed
    // addition, so compare id() with 0 where the addition may fail.
    explicit ScopedVirtualDevice(const ZEPVirtualAudioBackend::Configuration &configuration)
        : id_(virtualDevices().addDevice(configuration))
    {
    }
    // Removal is itself a change of the device list: the hotplug test counts one more post once
    // this has run.
    ~ScopedVirtualDevice() { virtualDevices().removeDevice(id_); }
    ZEPAudioObjectID id() const noexcept { return id_; }

private:
    ZEPAudioObjectID id_;
};

// Starts from the default input and replaces its name, UID and rates. `rates` must not be empty,
// since the first range's maximum becomes the current rate: {8000, 192000} starts at 192000, and
// {40000, 50000} followed by {44100, 44100} starts at 50000. Devices that coexist need different
// UIDs, as lookups go by UID.
ZEPVirtualAudioBackend::Configuration inputConfiguration(const char *uid, QList<ZEPAudioValueRange> rates)
{
    ZEPVirtualAudioBackend::Configuration configuration = ZEPVirtualAudioBackend::defaultInput();
    configuration.name = QStringLiteral("Test Input");
    configuration.uid = QString::fromLatin1(uid);
    configuration.sampleRates = rates;
    configuration.sampleRate = rates.first().mMaximum;
    return configuration;
}

// These tests run on the process's layer, which holds only the virtual
// devices here (no sound card, MIROVAN_ALSA_PCMS unset).
TEST(ZEPAudioDeviceTest, OnlyVirtualDevicesListedAndDefaults)
{
    const QList<ZEPAudioDeviceRef> devices = ZEPAudioDevice::devices();
    QStringList uids;
    for (const ZEPAudioDeviceRef &device : devices)
        uids.append(device->UID());
    // Compares order as well as content: the output is listed before the input, and a device left
    // over from another test would fail this.
    EXPECT_EQ(uids, (QStringList{QStringLiteral("virtual:output"), QStringLiteral("virtual:input")}));

    const ZEPAudioDeviceRef output = ZEPAudioDevice::defaultOutputDevice();
    const ZEPAudioDeviceRef input = ZEPAudioDevice::defaultInputDevice();
    ASSERT_TRUE(output && input);
    EXPECT_EQ(output->title(), QStringLiteral("Virtual Output"));
    EXPECT_EQ(input->title(), QStringLiteral("Virtual Input"));
    EXPECT_EQ(*ZEPAudioDevice::systemOutputDevice(), *output);
}

TEST(ZEPAudioDeviceTest, DirectionListsAndLookups)
{
    const ZEPAudioDeviceRef output = ZEPAudioDevice::defaultOutputDevice();
    const ZEPAudioDeviceRef input = ZEPAudioDevice::defaultInputDevice();
    ASSERT_TRUE(output && input);
    const QList<ZEPAudioDeviceRef> outputs = ZEPAudioDevice::outputDevices();
    const QList<ZEPAudioDeviceRef> inputs = ZEPAudioDevice::inputDevices();
    ASSERT_EQ(outputs.size(), 1);
    ASSERT_EQ(inputs.size(), 1);
    // Dereferenced on both sides, so this compares the devices and does not ask for the same
    // object from both calls.
    EXPECT_EQ(*outputs.first(), *output);
    EXPECT_EQ(*inputs.first(), *input);
    EXPECT_TRUE(output->hasPhysicalOutputs());
    EXPECT_FALSE(output->hasPhysicalInputs());

    // Neither an identifier of 0 nor an unknown UID yields an object to query; both lookups give
    // null.
    EXPECT_EQ(ZEPAudioDevice::deviceWithID(0), nullptr);
    EXPECT_EQ(ZEPAudioDevice::deviceWithUID(QStringLiteral("alsa:none:0")), nullptr);
    const ZEPAudioDeviceRef found = ZEPAudioDevice::deviceWithUID(QStringLiteral("virtual:input"));
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, *input);
}

TEST(ZEPAudioDeviceTest, PropertiesOfTheVirtualOutput)
{
    const ZEPAudioDeviceRef output = ZEPAudioDevice::defaultOutputDevice();
    ASSERT_TRUE(output);
    EXPECT_TRUE(output->isValid());
    EXPECT_EQ(output->sampleRate(), 48000.0);
    EXPECT_EQ(output->numberOfOutputChannels(), 2);
    EXPECT_EQ(output->numberOfInputChannels(), 0);
    EXPECT_EQ(output->outputBufferFrames(), 512);
    EXPECT_EQ(output->outputSafetyOffset(), ZEPVirtualAudioBackend::safetyOffsetFrames);
    // A start and a length, not two ends: 32 + 4064 = 4096. The 5000 frames tried below lie beyond
    // that.
    EXPECT_EQ(output->outputBufferFrameSizeRange(), (_NSLongRange{32, 4096 - 32}));
    EXPECT_EQ(output->outputChannelTitles(), (QStringList{QStringLiteral("Channel 1"), QStringLiteral("Channel 2")}));
    EXPECT_EQ(output->inputChannelTitles(), QStringList{});
    EXPECT_EQ(output->outputSources()->size(), 0);

    ZEPErrorRef error;
    EXPECT_TRUE(output->configurationApplicationIdentifier(&error).isNull());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), kZEPAudioHardwareUnknownPropertyError);

    ASSERT_TRUE(output->setOutputBufferFrames(256));
    EXPECT_EQ(output->outputBufferFrames(), 256);
    // A refused size comes back as false with an error and leaves the 256 set before to be
    // overwritten below.
    EXPECT_FALSE(output->setOutputBufferFrames(5000, &error));
    EXPECT_EQ(error->code(), kZEPAudioHardwareIllegalOperationError);
    // Back to the 512 read at the start, because the default output is shared with the other tests
    // and the input check below expects 512 again.
    ASSERT_TRUE(output->setOutputBufferFrames(512));

    // A channel's title: the device's, else the default name and number.
    EXPECT_EQ(output->titleOfOutputChannel(1), QStringLiteral("Channel 2"));
    // Indexes count from 0 and titles from 1, so index 5 reads "Channel 6". The device has two
    // channels, so this one takes the default name; the input title below does too, on a device
    // without inputs.
    EXPECT_EQ(output->titleOfOutputChannel(5), QStringLiteral("Channel 6"));
    EXPECT_EQ(output->titleOfInputChannel(0), QStringLiteral("Channel 1"));

    // The input side's block size is the input's own.
    const ZEPAudioDeviceRef input = ZEPAudioDevice::defaultInputDevice();
    ASSERT_TRUE(input);
    // Kept so that the last line can restore the shared input's own size.
    const qint64 inputFrames = input->inputBufferFrames();
    ASSERT_TRUE(input->setInputBufferFrames(128));
    EXPECT_EQ(input->inputBufferFrames(), 128);
    EXPECT_EQ(output->outputBufferFrames(), 512);
    EXPECT_FALSE(input->setInputBufferFrames(5000, &error));
    ASSERT_TRUE(input->setInputBufferFrames(quint32(inputFrames)));
}

// Each row adds a device with its ranges and compares the exact list, order and repeats included.
// A wide range yields the table's rates inside it, not its own ends: 8000-48000 gives no 8000, and
// 40000-50000 gives just 44100 and 48000. A range whose ends are equal yields that rate even when
// it is as odd as 44056. Ranges are expanded one after another without merging, so the third row
// lists 44100 twice.
TEST(ZEPAudioDeviceTest, AvailableRatesExpandContinuousRangesWithTheTable)
{
    struct Case
    {
        const char *why;
        const char *uid;
        QList<ZEPAudioValueRange> ranges;
        QList<double> rates;
    };
    const Case cases[] = {
        {"continuous 8000-48000", "virtual:rates-a", {{8000, 48000}}, {11025, 12000, 22050, 24000, 44100, 48000}},
        {"two single rates", "virtual:rates-b", {{44100, 44100}, {48000, 48000}}, {44100, 48000}},
        {"overlapping ranges repeat", "virtual:rates-c", {{40000, 50000}, {44100, 44100}}, {44100, 48000, 44100}},
        {"odd single rate kept", "virtual:rates-d", {{44056, 44056}}, {44056}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Lives for one pass of the loop, so the rows never see each other's devices.
        ScopedVirtualDevice device(inputConfiguration(c.uid, c.ranges));
        ASSERT_NE(device.id(), 0u);
        EXPECT_EQ(ZEPAudioDevice(device.id()).availableSampleRates(), c.rates);
    }
}

TEST(ZEPAudioDeviceTest, AddAndRemovePostDevicesChangedOnTheListenerThread)
{
    // Atomic because the observer writes them on the listener thread while the test reads them
    // here.
    std::atomic<int> posts{0};
    std::atomic<bool> onCaller{false};
    const std::thread::id caller = std::this_thread::get_id();
    (void)ZEPAudioDevice::devices(); // registers the listener
    hardware().waitForListeners(); // earlier tests' announcements
    const ZEPObservation observation = ZEPNotificationCenter::defaultCenter().observe(
        devicesChanged, nullptr, [&](const ZEPNotification &notification) {
            EXPECT_EQ(notification.object, nullptr);
            EXPECT_TRUE(notification.userInfo.isEmpty());
            // Stays true once a post has arrived on the calling thread, so one check at the end
            // covers both posts.
            onCaller = onCaller || std::this_thread::get_id() == caller;
            ++posts;
        });

    // Declared outside the block so that the identifier is still at hand after its device has been
    // removed.
    ZEPAudioObjectID added = 0;
    {
        ScopedVirtualDevice device(inputConfiguration("virtual:hotplug", {{8000, 96000}}));
        added = device.id();
        // The post arrives on another thread; without this wait the count could still be 0 here.
        hardware().waitForListeners();
        EXPECT_EQ(posts.load(), 1);
        // The default input and the added one.
        EXPECT_EQ(ZEPAudioDevice::inputDevices().size(), 2);
    }
    hardware().waitForListeners();
    EXPECT_EQ(posts.load(), 2);
    EXPECT_FALSE(onCaller.load());

    // The removed device's object stays usable; every query fails.
    ZEPAudioDevice gone(added);
    EXPECT_FALSE(gone.isValid());
    ZEPErrorRef error;
    // Each kind of result has its own way to say "no device": counts and sizes a sentinel, the
    // range and title an empty value, exclusivity 0, and lists an optional without a value, which
    // differs from an empty list.
    EXPECT_EQ(gone.numberOfInputChannels(&error), ZEPAudioDeviceNotFound);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isKindOf<ZEPAudioDeviceError>());
    EXPECT_EQ(error->code(), kZEPAudioHardwareBadDeviceError);
    EXPECT_EQ(error->localizedDescription(),
              QStringLiteral("Reading the audio device’s channels failed because the audio device is not "
                             "available (it may have been unplugged)."));
    EXPECT_EQ(gone.title(), QString());
    EXPECT_EQ(gone.inputSafetyOffset(), ZEPAudioDeviceNotFound);
    EXPECT_EQ(gone.inputBufferFrames(), ZEPAudioDeviceNotFound);
    EXPECT_EQ(gone.inputBufferFrameSizeRange(), _NSLongRange{});
    EXPECT_EQ(gone.exclusivity(), 0);
    EXPECT_FALSE(gone.inputChannelTitles().has_value());
    EXPECT_FALSE(gone.availableSampleRates().has_value());
}

TEST(ZEPAudioDeviceTest, OnePostPerChangedDeviceListAddress)
{
    (void)ZEPAudioDevice::devices(); // registers the listener
    hardware().waitForListeners();
    std::atomic<int> posts{0};
    const ZEPObservation observation = ZEPNotificationCenter::defaultCenter().observe(
        devicesChanged, nullptr, [&](const ZEPNotification &) { ++posts; });
    // Announces a change by hand, with no device added or removed. The same selector twice in one
    // call must give two posts: they are not merged.
    hardware().propertiesChanged(kZEPAudioObjectSystemObject,
                                 {kZEPAudioHardwarePropertyDevices, kZEPAudioHardwarePropertyDevices});
    hardware().waitForListeners();
    EXPECT_EQ(posts.load(), 2);
    hardware().propertiesChanged(kZEPAudioObjectSystemObject, {kZEPAudioDevicePropertyNominalSampleRate});
    hardware().waitForListeners();
    EXPECT_EQ(posts.load(), 2) << "other selectors post nothing";
}

TEST(ZEPAudioDeviceTest, SampleRateChangeIsHeardByDeviceListeners)
{
    // Starts at 192000, the range's maximum, so setting 96000 below is a real change to announce.
    ScopedVirtualDevice device(inputConfiguration("virtual:rate", {{8000, 192000}}));
    std::atomic<int> heard{0};
    const ZEPAudioPropertyListenerID listener =
        hardware().addPropertyListener(device.id(), kZEPAudioObjectPropertySelectorWildcard,
                                       [&](ZEPAudioObjectID, const QList<ZEPAudioObjectPropertySelector> &changed) {
                                           // Adds 1 for a call that names the rate, however many
                                           // other selectors come with it; the wildcard lets those
                                           // through too.
                                           heard += changed.contains(kZEPAudioDevicePropertyNominalSampleRate) ? 1 : 0;
                                       });
    ZEPAudioDevice audioDevice(device.id());
    ASSERT_TRUE(audioDevice.setSampleRate(96000.0));
    hardware().waitForListeners();
    EXPECT_EQ(heard.load(), 1);
    EXPECT_EQ(audioDevice.sampleRate(), 96000.0);
    ZEPErrorRef error;
    // 1000000 lies outside the device's single range of 8000 to 192000.
    EXPECT_FALSE(audioDevice.setSampleRate(1.0e6, &error));
    EXPECT_EQ(error->code(), kZEPAudioDeviceUnsupportedFormatError);
    // The callback refers to the local `heard` and the layer outlives the test, so the listener
    // has to go before `heard` does.
    hardware().removePropertyListener(listener);
}

TEST(ZEPAudioDeviceTest, ExclusiveUse)
{
    ZEPAudioDevice device(ZEPAudioDevice::defaultOutputDevice()->deviceID());
    struct Case
    {
        const char *why;
        bool exclusive;
        int after;
    };
    // The rows run in order on one device, each starting from what the row before left: free,
    // free, held, held. The last one gives the device up, which leaves the shared output free for
    // other tests.
    const Case cases[] = {
        {"free, give up: nothing written", false, ZEPAudioDevice::ExclusivityFree},
        {"free, take", true, ZEPAudioDevice::ExclusivityThisProcess},
        {"held, take again: nothing written", true, ZEPAudioDevice::ExclusivityThisProcess},
        {"held, give up", false, ZEPAudioDevice::ExclusivityFree},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_TRUE(device.setIsExclusive(c.exclusive));
        EXPECT_EQ(device.exclusivity(), c.after);
    }
}

TEST(ZEPAudioDeviceTest, SourcesAreEmptyAndOnlyTheEmptySelectionCanBeWritten)
{
    const ZEPAudioDeviceRef input = ZEPAudioDevice::defaultInputDevice();
    ASSERT_TRUE(input->inputSources().has_value());
    EXPECT_TRUE(input->inputSources()->isEmpty());

    // The input lists no sources, so 7 is an identifier it does not have; the object can be made
    // all the same and reads as not enabled.
    ZEPAudioDeviceSource source(input->deviceID(), kZEPAudioObjectPropertyScopeInput, 7, QStringLiteral("Line"));
    EXPECT_FALSE(source.enabled());
    EXPECT_TRUE(source.setEnabled(false)) << "writes back the empty selection";
    ZEPErrorRef error;
    // Enabling would select source 7, which the device refuses, whereas the empty selection above
    // is accepted.
    EXPECT_FALSE(source.setEnabled(true, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), kZEPAudioHardwareIllegalOperationError);
    EXPECT_EQ(source.description(), QStringLiteral("ZEPAudioDeviceSource: Line [7]"));
    EXPECT_EQ(source, ZEPAudioDeviceSource(input->deviceID(), kZEPAudioObjectPropertyScopeInput, 7));
    EXPECT_FALSE(source == ZEPAudioDeviceSource(input->deviceID(), kZEPAudioObjectPropertyScopeOutput, 7));
    EXPECT_EQ(*ZEPAudioDeviceSource::source(), ZEPAudioDeviceSource());

    // An empty source filled field by field is equal by device, scope and
    // source identifier; the title plays no part.
    const auto filled = ZEPAudioDeviceSource::source();
    filled->setDeviceID(input->deviceID());
    filled->setScope(kZEPAudioObjectPropertyScopeInput);
    // Device and scope already match here; the source identifier alone still tells the two apart.
    EXPECT_FALSE(*filled == source);
    filled->setSourceID(7);
    EXPECT_EQ(*filled, source);
    filled->setTitle(QStringLiteral("Other"));
    EXPECT_EQ(*filled, source);
}

} // namespace
