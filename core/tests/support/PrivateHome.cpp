/*
 * Points HOME and the XDG folders into a temporary folder; the subfolders are named here, not
 * created.
 */
#include "support/PrivateHome.h"

PrivateHome::PrivateHome()
{
    qputenv("HOME", home_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home_.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home_.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", home_.filePath(QStringLiteral("cache")).toUtf8());
}
