#include "network/ZEPNetworkError.h"

#include "foundation/text/ZEPFormat.h"

bool ZEPNetworkSocketFailure::report(ZEPErrorRef *error, int errnoValue, const char *actionKey)
{
    if (!error)
        return false;
    const QString reason = ZEPStringWithFormat(ZEPLocalizedString(QStringLiteral("ZEPNetwork_failureReason_system")),
                                               qt_error_string(errnoValue), errnoValue);
    *error =
        ZEPError::errorWithReason<ZEPError>(errnoValue, ZEPLocalizedString(QString::fromLatin1(actionKey)), reason);
    return false;
}
