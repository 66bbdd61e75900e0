#include "stream/UnreachableDevices.h"

#include "stream/Stream.h"

#include "foundation/text/ZEPFormat.h"

QList<ZEPErrorRef> UnreachableDevices::follow(const QStringList &unreachable)
{
    QList<ZEPErrorRef> errors;
    for (const QString &name : unreachable) {
        if (told_.contains(name))
            continue;
        const QString action =
            ZEPStringWithFormat(ZEPLocalizedString(QStringLiteral("Stream_action_reachingServer")), name);
        errors.append(StreamError::errorWithCode(StreamError::DeviceUnreachable, action));
    }
    told_ = unreachable; // one that answers again is told again when it stops once more
    return errors;
}
