/*
 * Turns an errno value into a readable reason and a stored error; reporting returns false even
 * when the caller passed no place for the error, so a failing step can return its result directly.
 */
#include "network/ZEPNetworkError.h"

#include "foundation/text/ZEPFormat.h"

QString ZEPNetworkSocketFailure::reason(int errnoValue)
{
    return ZEPStringWithFormat(ZEPLocalizedString(QStringLiteral("ZEPNetwork_failureReason_system")),
                               qt_error_string(errnoValue), errnoValue);
}

bool ZEPNetworkSocketFailure::report(ZEPErrorRef *error, int errnoValue, const char *actionKey)
{
    if (!error)
        return false;
    *error = ZEPError::errorWithReason<ZEPError>(errnoValue, ZEPLocalizedString(QString::fromLatin1(actionKey)),
                                                 reason(errnoValue));
    return false;
}
