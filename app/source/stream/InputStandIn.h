#pragma once

#include "devices/ZEPAudioDevice.h"
#include "foundation/system/ZEPError.h"

#include <QSet>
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
    build is kept; one never read in this run is named as its backend would
    name it (ZEPAudioDevice::titleForUID), and told as a server that is not
    running, else by its UID, and told as a device that was not found. The
    alert that tells a stand-in is withdrawn (ZEPError::withdraw) once it
    no longer holds: the device is back, the user chose another, or
    another device stands in. Main thread.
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
    // A device that should be read but is not, and how the user is told
    // of it: StreamError::InputDeviceGone, InputServerNotRunning or
    // InputDeviceNotFound.
    struct Missing
    {
        Named device;
        qint64 reason = 0;
    };

    // The one taken at the last build when it went, else the chosen one
    // when it is absent.
    std::optional<Missing> missing(const ZEPAudioDeviceRef &previous, const ZEPAudioDevice &taken,
                                   const Named &lastTaken, const QString &chosenUID) const;
    ZEPErrorRef standIn(const Missing &gone);
    ZEPErrorRef followWhileStandingIn(const QString &chosenUID);
    // The alert that tells what stands in now, in place of any told before.
    ZEPErrorRef tellStandIn();
    void withdrawTold();
    static bool isVirtualInput(const Named &device);
    // "the test signal of “Virtual Input”", "the input of “Card”".
    static QString standInText(const Named &device);
    static QString nameOf(const ZEPAudioDevice &device);

    Named taken_; // the device taken at the last build
    Missing gone_; // the device missing, and the one in its place
    Named standIn_;
    bool standingIn_ = false;
    QSet<QString> read_; // the devices taken in this run
    ZEPErrorRef told_; // the alert of the stand-in while it holds
};
