#pragma once

#include "devices/ZEPAudioDevice.h"
#include "foundation/system/ZEPError.h"

#include <QString>

/*
    Watches which device the input head is given at each build, so the user
    learns when the virtual input's test signal stands in for an input
    device that went (its tone reads exactly like a real line-up tone), and
    when a real device is taken again:

        const ZEPErrorRef notice = standIn.follow(head->device(), taken);
        head->setDevice(taken);
        if (notice) present(notice);

    Each is told once: further builds on the stand-in say nothing. The
    device that went can no longer tell its name, so the name of the device
    taken at the last build is kept. Main thread.
*/
class InputStandIn
{
public:
    // `previous` is the device the head had, `taken` the one it gets (null
    // while the input is off). A StreamError to show when the virtual input
    // takes the place of a device that is gone, or when a real device is
    // taken after it stood in; null otherwise.
    [[nodiscard]] ZEPErrorRef follow(const ZEPAudioDeviceRef &previous, const ZEPAudioDeviceRef &taken);

    // Whether the virtual input stands in for a device that went.
    bool isStandingIn() const noexcept { return standingIn_; }

private:
    static bool isVirtualInput(const ZEPAudioDevice &device);
    static QString nameOf(const ZEPAudioDevice &device);

    // The device taken at the last build; the one that went and the
    // stand-in taken in its place.
    QString takenName_;
    QString goneName_;
    QString standInName_;
    bool standingIn_ = false;
};
