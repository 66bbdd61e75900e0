#include "stream/InputStandIn.h"

#include "stream/Stream.h"

#include "devices/ZEPVirtualAudioBackend.h"
#include "foundation/text/ZEPFormat.h"

namespace {

// "Metering the input failed because <the reason, filled in>."
ZEPErrorRef notice(StreamError::Code code, const QString &first, const QString &second, const QString &third = {})
{
    const QString reason = ZEPError::failureReasonForError(StreamError::staticClassName(), code);
    return ZEPError::errorWithReason<StreamError>(code,
                                                  ZEPLocalizedString(QStringLiteral("Stream_action_meteringInput")),
                                                  ZEPStringWithFormat(reason, first, second, third));
}

} // namespace

ZEPErrorRef InputStandIn::follow(const ZEPAudioDeviceRef &previous, const ZEPAudioDeviceRef &taken)
{
    const QString previousName = takenName_;
    takenName_ = taken ? nameOf(*taken) : QString();
    if (!taken)
        return nullptr; // the input is off: nothing reads it
    if (isVirtualInput(*taken)) {
        // Only in place of a device that went: the user may choose the
        // virtual input, and a device still there was changed on purpose.
        if (standingIn_ || !previous || *previous == *taken || previous->isValid())
            return nullptr;
        standingIn_ = true;
        goneName_ = previousName;
        standInName_ = takenName_;
        return notice(StreamError::InputDeviceGone, goneName_, standInName_);
    }
    if (!standingIn_)
        return nullptr;
    standingIn_ = false;
    return notice(StreamError::InputDeviceBack, goneName_, standInName_, takenName_);
}

bool InputStandIn::isVirtualInput(const ZEPAudioDevice &device)
{
    return device.UID() == ZEPVirtualAudioBackend::defaultInput().uid;
}

QString InputStandIn::nameOf(const ZEPAudioDevice &device)
{
    const QString title = device.title();
    return title.isEmpty() ? device.UID() : title;
}
