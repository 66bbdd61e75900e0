#pragma once

#include "devices/ZEPAudioDevice.h"
#include "foundation/system/ZEPError.h"

#include <QString>

#include <optional>

/*
    Watches which device the input head is given at each build, so the user
    learns when another device stands in for the input device chosen in the
    preferences (the stored UID): the virtual input's test signal (its tone
    reads exactly like a real line-up tone) or, as the default input,
    another device; whether the chosen device went while the program ran or
    was absent from the start (a server not running). And, as news, when it
    is read again:

        const ZEPErrorRef notice = standIn.follow(head->device(), taken, storedUID);
        head->setDevice(taken);
        if (notice) present(notice);

    Each is told once: further builds on the stand-in say nothing. A device
    that went can no longer tell its name, so the device taken at the last
    build is kept; one absent from the start is named as its backend would
    name it (ZEPAudioDevice::titleForUID), else by its UID. Main thread.
*/
class InputStandIn
{
public:
    // `previous` is the device the head had, `taken` the one it gets (null
    // while the input is off), `chosenUID` the stored input device (empty:
    // none). A StreamError to show when a device stands in for one that is
    // gone, or a notice when the device that was gone is read again; null
    // otherwise.
    [[nodiscard]] ZEPErrorRef follow(const ZEPAudioDeviceRef &previous, const ZEPAudioDeviceRef &taken,
                                     const QString &chosenUID);

    // Whether a device stands in for one that is gone.
    bool isStandingIn() const noexcept { return standingIn_; }

private:
    struct Named
    {
        QString uid;
        QString name;
    };

    // The device that should be read but is not: the one taken at the last
    // build when it went, else the chosen one when it is absent.
    static std::optional<Named> missing(const ZEPAudioDeviceRef &previous, const ZEPAudioDevice &taken,
                                        const Named &lastTaken, const QString &chosenUID);
    ZEPErrorRef standIn(const Named &gone);
    ZEPErrorRef followWhileStandingIn(const QString &chosenUID);
    static bool isVirtualInput(const Named &device);
    // "the test signal of “Virtual Input”", "the input of “Card”".
    static QString standInText(const Named &device);
    static QString nameOf(const ZEPAudioDevice &device);

    Named taken_; // the device taken at the last build
    Named gone_; // the device that went, and the one in its place
    Named standIn_;
    bool standingIn_ = false;
};
