#include "stream/InputStandIn.h"

#include "stream/Stream.h"

#include "devices/ZEPVirtualAudioBackend.h"
#include "foundation/text/ZEPFormat.h"

namespace {

// "Metering the input failed because “G” is gone: the meters show <what
// stands in> in its place until “G” comes back."
ZEPErrorRef goneNotice(const QString &gone, const QString &standIn)
{
    const QString reason =
        ZEPError::failureReasonForError(StreamError::staticClassName(), StreamError::InputDeviceGone);
    return ZEPError::errorWithReason<StreamError>(StreamError::InputDeviceGone,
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
    if (standingIn_)
        return followWhileStandingIn(chosenUID);
    const std::optional<Named> gone = missing(previous, *taken, lastTaken, chosenUID);
    return gone ? standIn(*gone) : nullptr;
}

std::optional<InputStandIn::Named> InputStandIn::missing(const ZEPAudioDeviceRef &previous, const ZEPAudioDevice &taken,
                                                         const Named &lastTaken, const QString &chosenUID)
{
    // The chosen device taken is no stand-in, and a device still there was
    // changed on purpose.
    if (!chosenUID.isEmpty() && chosenUID == taken.UID())
        return std::nullopt;
    if (previous && !(*previous == taken) && !previous->isValid() && !lastTaken.uid.isEmpty())
        return lastTaken;
    if (chosenUID.isEmpty())
        return std::nullopt;
    const ZEPAudioDeviceRef chosen = ZEPAudioDevice::deviceWithUID(chosenUID);
    if (chosen && chosen->isValid())
        return std::nullopt;
    const QString title = ZEPAudioDevice::titleForUID(chosenUID);
    return Named{chosenUID, title.isEmpty() ? chosenUID : title};
}

ZEPErrorRef InputStandIn::standIn(const Named &gone)
{
    standingIn_ = true;
    gone_ = gone;
    standIn_ = taken_;
    return goneNotice(gone_.name, standInText(standIn_));
}

ZEPErrorRef InputStandIn::followWhileStandingIn(const QString &chosenUID)
{
    if (taken_.uid == standIn_.uid)
        return nullptr; // the same stand-in
    if (taken_.uid == gone_.uid) {
        standingIn_ = false;
        return backNotice(gone_.name, standInText(standIn_));
    }
    if (taken_.uid == chosenUID) {
        standingIn_ = false; // another device chosen in the preferences: the user's own change
        return nullptr;
    }
    // Another device stands in now (a card plugged in while the chosen
    // device is still gone).
    if (isVirtualInput(taken_))
        return nullptr;
    standIn_ = taken_;
    return goneNotice(gone_.name, standInText(standIn_));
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
