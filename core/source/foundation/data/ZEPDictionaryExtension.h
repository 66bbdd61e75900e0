#pragma once

#include "foundation/system/ZEPError.h"

#include <QUrl>
#include <QVariantMap>

#include <optional>

/*
    Dictionaries stored as property-list files.

    Reading takes any property-list format (binary, XML, the old text form)
    and gives plain Qt values; Qt containers are values, so there is no
    separate mutable form: a caller that wants to change the result changes
    its copy. Writing always produces a binary property list.

        ZEPErrorRef error;
        if (auto settings = ZEPDictionaryExtension::dictionaryWithContentsOfURL(url, &error))
            apply(*settings);

    File failures are ZEPFileErrors with the Cocoa-domain file codes (see
    ZEPURLExtension::fileErrorCode); data that is not a property list, or
    whose root is not a dictionary, is a ZEPCocoaError 3840; a value with no
    property-list form is a ZEPCocoaError 3851.

    Any thread; allocates (never call it on the render thread).
*/
namespace ZEPDictionaryExtension {

// The largest dictionary file read: the settings of one object (a meter
// document, a preset) take a few kilobytes.
inline constexpr qint64 MaximumFileSize = qint64(16) << 20;

// The dictionary stored in the file: a local regular file of at most
// MaximumFileSize bytes (a FIFO or a device is refused at once, see
// ZEPRegularFile), or a resource compiled into the program ("qrc:" URL).
// No value on failure.
[[nodiscard]] std::optional<QVariantMap> dictionaryWithContentsOfURL(const QUrl &url, ZEPErrorRef *error = nullptr);

// Writes the dictionary as a binary property list. When `atomically`, the
// bytes go to a temporary file that then replaces the destination, so a
// failure leaves the old file whole. False on failure.
[[nodiscard]] bool writeToURL(const QVariantMap &dictionary, const QUrl &url, bool atomically,
                              ZEPErrorRef *error = nullptr);

} // namespace ZEPDictionaryExtension
