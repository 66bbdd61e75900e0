/*
 * Checks that a post reaches the observers whose name matches and whose sender, if they gave one,
 * is the posted one. Callbacks run inside post(), on the posting thread, so counters are read
 * straight after it without waiting. Registrations end in one of two ways: by a token passed to
 * removeObserver(), or by a handle that owns the registration. Most cases build their own center;
 * the last uses the shared default one.
 */
#include "foundation/observation/ZEPNotificationCenter.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

const QString devicesChanged = QStringLiteral("ZEPAudioDeviceDevicesChanged");
const QString sampleRateChanged = QStringLiteral("ZEPAudioDeviceSampleRateChanged");

TEST(ZEPNotificationCenterTest, NameAndSenderFilter)
{
    // Only the addresses matter: two separate variables stand for two senders, although both hold
    // 0.
    const int deviceA = 0, deviceB = 0;
    struct Case
    {
        const char *why;
        QString observedName;
        const void *observedObject;
        QString postedName;
        const void *postedObject;
        bool delivered;
    };
    const std::vector<Case> cases = {
        {"any sender, sender given", devicesChanged, nullptr, devicesChanged, &deviceA, true},
        {"any sender, no sender", devicesChanged, nullptr, devicesChanged, nullptr, true},
        {"same sender", sampleRateChanged, &deviceA, sampleRateChanged, &deviceA, true},
        {"other sender", sampleRateChanged, &deviceA, sampleRateChanged, &deviceB, false},
        {"sender required, none posted", sampleRateChanged, &deviceA, sampleRateChanged, nullptr, false},
        {"other name", devicesChanged, nullptr, sampleRateChanged, nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // A new center for each row keeps an earlier row's observer from being called again after
        // its counter has gone.
        ZEPNotificationCenter center;
        int calls = 0;
        center.addObserver(c.observedName, c.observedObject, [&](const ZEPNotification &) { ++calls; });
        center.post(c.postedName, c.postedObject);
        EXPECT_EQ(calls, c.delivered ? 1 : 0);
    }
}

TEST(ZEPNotificationCenterTest, DeliversNameSenderAndUserInfoOnThePostingThread)
{
    ZEPNotificationCenter center;
    const int device = 0;
    ZEPNotification received;
    std::thread::id deliveredOn;
    center.addObserver(devicesChanged, nullptr, [&](const ZEPNotification &notification) {
        received = notification;
        deliveredOn = std::this_thread::get_id();
    });
    std::thread::id poster;
    std::thread listener([&] {
        poster = std::this_thread::get_id();
        center.post(devicesChanged, &device, {{QStringLiteral("count"), 3}});
    });
    // The join orders the listener's writes before the reads below, so received, deliveredOn and
    // poster need no lock.
    listener.join();
    EXPECT_EQ(deliveredOn, poster);
    EXPECT_EQ(received.name, devicesChanged);
    EXPECT_EQ(received.object, &device);
    EXPECT_EQ(received.userInfo.value(QStringLiteral("count")).toInt(), 3);
}

TEST(ZEPNotificationCenterTest, RemovalByTokenHandleAndFromInsideDelivery)
{
    ZEPNotificationCenter center;
    int byToken = 0, byHandle = 0, selfRemoving = 0;
    const ZEPObservationToken token =
        center.addObserver(devicesChanged, nullptr, [&](const ZEPNotification &) { ++byToken; });
    ZEPObservation handle = center.observe(devicesChanged, nullptr, [&](const ZEPNotification &) { ++byHandle; });
    // Declared before the callback that captures it by reference. It gets its real value when
    // addObserver() returns, which is before the first post reads it.
    ZEPObservationToken self = 0;
    self = center.addObserver(devicesChanged, nullptr, [&](const ZEPNotification &) {
        ++selfRemoving;
        center.removeObserver(self);
    });

    // Reaches all three observers, and the third removes itself while being called. With the other
    // two removed below, the second post finds none, so each counter stays at 1.
    center.post(devicesChanged);
    center.removeObserver(token);
    handle.reset();
    center.post(devicesChanged);

    EXPECT_EQ(byToken, 1);
    EXPECT_EQ(byHandle, 1);
    EXPECT_EQ(selfRemoving, 1);
}

TEST(ZEPNotificationCenterTest, DefaultCenterIsOneSharedInstance)
{
    EXPECT_EQ(&ZEPNotificationCenter::defaultCenter(), &ZEPNotificationCenter::defaultCenter());
    int calls = 0;
    // The default center outlives this test, so the handle matters: its destruction takes off a
    // callback that refers to the local counter.
    ZEPObservation handle = ZEPNotificationCenter::defaultCenter().observe(devicesChanged, nullptr,
                                                                           [&](const ZEPNotification &) { ++calls; });
    ZEPNotificationCenter::defaultCenter().post(devicesChanged);
    EXPECT_EQ(calls, 1);
}

} // namespace
