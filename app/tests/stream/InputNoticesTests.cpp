#include "stream/InputStandIn.h"
#include "stream/Stream.h"
#include "stream/UnreachableDevices.h"

#include "support/VirtualDevices.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

ZEPAudioDeviceRef virtualInput()
{
    return ZEPAudioDevice::deviceWithUID(ZEPVirtualAudioBackend::defaultInput().uid);
}

std::string textOf(const ZEPErrorRef &error)
{
    return error ? error->localizedDescription().toStdString() : std::string("<nothing>");
}

// The chosen input is missing when the program starts: what stands in for
// it is told once, with the name the chosen device will come back under,
// as not found (no backend knows it), and its return is told as news, not
// as a failure; the alert that told the stand-in is taken back then.
TEST(InputStandIn, AChosenDeviceAbsentAtStartIsToldAndItsReturnIsNews)
{
    struct Case
    {
        const char *name;
        const char *standInUID; // null: the virtual input
        std::string gone;
        std::string back;
    };
    const Case cases[] = {
        {"the virtual input's test signal", nullptr,
         "Metering the input failed because “stand-in:chosen” was not found: the meters show the test signal of "
         "“Virtual Input” in its place until “stand-in:chosen” is connected.",
         "“stand-in:chosen” is back: the meters show its input from now on, in place of the test signal of "
         "“Virtual Input”."},
        {"another device, the default input", "stand-in:other",
         "Metering the input failed because “stand-in:chosen” was not found: the meters show the input of "
         "“stand-in:other” in its place until “stand-in:chosen” is connected.",
         "“stand-in:chosen” is back: the meters show its input from now on, in place of the input of "
         "“stand-in:other”."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ScopedVirtualAudioDevice> other;
        if (c.standInUID)
            other.emplace(virtualDeviceConfiguration(c.standInUID, 2, 0));
        const ZEPAudioDeviceRef standIn = other ? other->device() : virtualInput();
        const QString chosenUID = QStringLiteral("stand-in:chosen");
        InputStandIn watch;
        const ZEPErrorRef gone = watch.follow(nullptr, standIn, chosenUID);
        ASSERT_TRUE(gone);
        EXPECT_EQ(gone->code(), StreamError::InputDeviceNotFound);
        EXPECT_FALSE(gone->isNotice());
        EXPECT_EQ(textOf(gone), c.gone);
        EXPECT_TRUE(watch.isStandingIn());
        EXPECT_EQ(textOf(watch.follow(standIn, standIn, chosenUID)), "<nothing>") << "told once";
        EXPECT_EQ(textOf(watch.follow(standIn, nullptr, chosenUID)), "<nothing>") << "the input turned off";
        EXPECT_EQ(textOf(watch.follow(nullptr, standIn, chosenUID)), "<nothing>") << "and on again";

        ScopedVirtualAudioDevice chosen(virtualDeviceConfiguration("stand-in:chosen", 2, 0));
        EXPECT_FALSE(gone->isWithdrawn());
        const ZEPErrorRef back = watch.follow(standIn, chosen.device(), chosenUID);
        ASSERT_TRUE(back);
        EXPECT_TRUE(gone->isWithdrawn()) << "its alert no longer holds";
        EXPECT_FALSE(back->isWithdrawn());
        EXPECT_EQ(back->code(), StreamError::InputDeviceBack);
        EXPECT_TRUE(back->isNotice()) << "news, not a failure";
        EXPECT_EQ(textOf(back), c.back);
        EXPECT_EQ(back->localizedRecoveryOptions(), StreamError::recoveryOptions());
        EXPECT_FALSE(watch.isStandingIn());
        EXPECT_EQ(textOf(watch.follow(chosen.device(), chosen.device(), chosenUID)), "<nothing>");
    }
}

// How the first alert names what is missing: a device read in this run is
// gone; one never read is a server that is not running when its backend
// can name it (JACK, by the server it would use), else a device not found.
TEST(InputStandIn, TheFirstAlertSaysWhetherTheInputWentOrWasNeverThere)
{
    ASSERT_FALSE(ZEPAudioDevice::deviceWithUID(QStringLiteral("jack:default"))) << "no server runs";
    const ZEPAudioDeviceRef standIn = virtualInput();
    {
        SCOPED_TRACE("a server not running");
        InputStandIn watch;
        const ZEPErrorRef told = watch.follow(nullptr, standIn, QStringLiteral("jack:default"));
        EXPECT_EQ(textOf(told), "Metering the input failed because “JACK” is not running: the meters show the test "
                                "signal of “Virtual Input” in its place until “JACK” starts.");
        EXPECT_EQ(told->code(), StreamError::InputServerNotRunning);
    }
    {
        SCOPED_TRACE("a device read before, absent while the input was off");
        InputStandIn watch;
        std::optional<ScopedVirtualAudioDevice> card;
        card.emplace(virtualDeviceConfiguration("stand-in:card", 2, 0));
        const QString chosenUID = card->device()->UID();
        EXPECT_FALSE(watch.follow(nullptr, card->device(), chosenUID));
        EXPECT_FALSE(watch.follow(card->device(), nullptr, chosenUID)) << "the input turned off";
        card.reset();
        const ZEPErrorRef told = watch.follow(nullptr, standIn, chosenUID);
        EXPECT_EQ(textOf(told), "Metering the input failed because “stand-in:card” is gone: the meters show the "
                                "test signal of “Virtual Input” in its place until “stand-in:card” comes back.");
        EXPECT_EQ(told->code(), StreamError::InputDeviceGone);
    }
}

// An alert that told a stand-in is taken back once it no longer holds:
// another device stands in (and is told), or the user chose another input.
TEST(InputStandIn, AnAlertThatNoLongerHoldsIsWithdrawn)
{
    ScopedVirtualAudioDevice card(virtualDeviceConfiguration("stand-in:plugged", 2, 0));
    InputStandIn watch;
    const QString chosenUID = QStringLiteral("stand-in:absent");
    const ZEPErrorRef first = watch.follow(nullptr, virtualInput(), chosenUID);
    ASSERT_TRUE(first);
    const ZEPErrorRef second = watch.follow(virtualInput(), card.device(), chosenUID);
    ASSERT_TRUE(second) << "a card plugged in stands in now";
    EXPECT_TRUE(first->isWithdrawn());
    EXPECT_FALSE(second->isWithdrawn());
    EXPECT_FALSE(watch.follow(card.device(), virtualInput(), virtualInput()->UID())) << "the user's own choice";
    EXPECT_TRUE(second->isWithdrawn());
}

// What the user does on purpose is not told: choosing the virtual input,
// choosing another device while the chosen one is gone, a first start with
// no stored choice.
TEST(InputStandIn, ChangesTheUserMadeAreNotTold)
{
    ScopedVirtualAudioDevice card(virtualDeviceConfiguration("stand-in:card", 2, 0));
    {
        InputStandIn watch;
        EXPECT_EQ(textOf(watch.follow(nullptr, virtualInput(), virtualInput()->UID())), "<nothing>");
        EXPECT_EQ(textOf(watch.follow(nullptr, card.device(), QString())), "<nothing>") << "no stored choice";
        EXPECT_EQ(textOf(watch.follow(card.device(), virtualInput(), virtualInput()->UID())), "<nothing>")
            << "the card is still there: changed on purpose";
    }
    InputStandIn watch;
    ASSERT_TRUE(watch.follow(nullptr, virtualInput(), QStringLiteral("stand-in:absent")));
    EXPECT_EQ(textOf(watch.follow(virtualInput(), card.device(), card.device()->UID())), "<nothing>")
        << "the card chosen in the preferences";
    EXPECT_FALSE(watch.isStandingIn());
}

// A device whose server cannot be reached is told once for each stretch.
TEST(UnreachableDevices, EachIsToldOncePerStretch)
{
    UnreachableDevices watch;
    const QStringList jack{QStringLiteral("JACK")};
    const QList<ZEPErrorRef> told = watch.follow(jack);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0]->code(), StreamError::DeviceUnreachable);
    EXPECT_EQ(textOf(told[0]), "Reaching the server of “JACK” failed because its client library does not answer: "
                               "the meters go on with the other sources until it does.");
    EXPECT_EQ(told[0]->localizedRecoveryOptions(), StreamError::recoveryOptions());
    EXPECT_TRUE(watch.follow(jack).isEmpty()) << "still the same stretch";
    EXPECT_TRUE(watch.follow({}).isEmpty()) << "answering again is no news";
    EXPECT_EQ(watch.follow(jack).size(), 1) << "a new stretch";
}

} // namespace
