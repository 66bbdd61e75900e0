#include "stream/InputStandIn.h"

#include "stream/Stream.h"

#include "devices/ZEPVirtualAudioBackend.h"
#include "foundation/text/ZEPFormat.h"

#include <utility>

namespace {

// "Metering the input failed because “G” is gone: the meters show <what
// stands in> in its place until “G” comes back." ("is not running" ...
// "until “G” starts", "was not found" ... "until “G” is connected", by the
// code.)
ZEPErrorRef goneNotice(qint64 code, const QString &gone, const QString &standIn)
{
    const QString reason = ZEPError::failureReasonForError(StreamError::staticClassName(), code);
    return ZEPError::errorWithReason<StreamError>(code,
                                                  ZEPLocalizedString(QStringLiteral("Stream_action_meteringInput")),
                                                  ZEPStringWithFormat(reason, gone, standIn, gone));
}

// News, not a failure: "“G” is back: the meters show its input from now
// on, in place of <what stood in>."
ZEPErrorRef backNotice(const QString &back, const QString &standIn)
{
    const QString text = ZEPLocalizedString(QStringLiteral("StreamError_notice_5"));
    return ZEPError::noticeWithText<StreamError>(StreamError::InputDeviceBack,
                                                 ZEPStringWithFormat(text, back, standIn));
}

} // namespace

ZEPErrorRef InputStandIn::follow(const ZEPAudioDeviceRef &previous, const ZEPAudioDeviceRef &taken,
                                 const QString &chosenUID)
{
    const Named lastTaken = taken_;
    taken_ = taken ? Named{taken->UID(), nameOf(*taken)} : Named{};
    if (!taken)
        return nullptr; // the input is off: nothing reads it
    ZEPErrorRef told;
    if (standingIn_)
        told = followWhileStandingIn(chosenUID);
    else if (const std::optional<Missing> gone = missing(previous, *taken, lastTaken, chosenUID))
        told = standIn(*gone);
    read_.insert(taken_.uid);
    return told;
}

std::optional<InputStandIn::Missing> InputStandIn::missing(const ZEPAudioDeviceRef &previous,
                                                           const ZEPAudioDevice &taken, const Named &lastTaken,
                                                           const QString &chosenUID) const
{
    // The chosen device taken is no stand-in, and a device still there was
    // changed on purpose.
    if (!chosenUID.isEmpty() && chosenUID == taken.UID())
        return std::nullopt;
    if (previous && !(*previous == taken) && !previous->isValid() && !lastTaken.uid.isEmpty())
        return Missing{lastTaken, StreamError::InputDeviceGone};
    if (chosenUID.isEmpty())
        return std::nullopt;
    const ZEPAudioDeviceRef chosen = ZEPAudioDevice::deviceWithUID(chosenUID);
    if (chosen && chosen->isValid())
        return std::nullopt;
    // Only a backend that serves the device while it is absent (a server)
    // can name it.
    const QString title = ZEPAudioDevice::titleForUID(chosenUID);
    const qint64 reason = read_.contains(chosenUID) ? StreamError::InputDeviceGone
                          : title.isEmpty()         ? StreamError::InputDeviceNotFound
                                                    : StreamError::InputServerNotRunning;
    return Missing{{chosenUID, title.isEmpty() ? chosenUID : title}, reason};
}

ZEPErrorRef InputStandIn::standIn(const Missing &gone)
{
    standingIn_ = true;
    gone_ = gone;
    standIn_ = taken_;
    return tellStandIn();
}

ZEPErrorRef InputStandIn::followWhileStandingIn(const QString &chosenUID)
{
    if (taken_.uid == standIn_.uid)
        return nullptr; // the same stand-in
    if (taken_.uid == gone_.device.uid) {
        standingIn_ = false;
        withdrawTold();
        return backNotice(gone_.device.name, standInText(standIn_));
    }
    if (taken_.uid == chosenUID) {
        standingIn_ = false; // another device chosen in the preferences: the user's own change
        withdrawTold();
        return nullptr;
    }
    // Another device stands in now (a card plugged in while the chosen
    // device is still gone).
    if (isVirtualInput(taken_))
        return nullptr;
    standIn_ = taken_;
    return tellStandIn();
}

ZEPErrorRef InputStandIn::tellStandIn()
{
    withdrawTold();
    told_ = goneNotice(gone_.reason, gone_.device.name, standInText(standIn_));
    return told_;
}

void InputStandIn::withdrawTold()
{
    if (told_)
        std::exchange(told_, nullptr)->withdraw();
}

bool InputStandIn::isVirtualInput(const Named &device)
{
    return device.uid == ZEPVirtualAudioBackend::defaultInput().uid;
}

QString InputStandIn::standInText(const Named &device)
{
    const QString text = ZEPLocalizedString(isVirtualInput(device) ? QStringLiteral("StreamError_standIn_testSignal")
                                                                   : QStringLiteral("StreamError_standIn_input"));
    return ZEPStringWithFormat(text, device.name);
}

QString InputStandIn::nameOf(const ZEPAudioDevice &device)
{
    const QString title = device.title();
    return title.isEmpty() ? device.UID() : title;
}
