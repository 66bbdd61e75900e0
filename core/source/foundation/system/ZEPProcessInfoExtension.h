#pragma once

#include <QByteArray>

#include <cstdint>

/*
    The operating system's version: the first and second dot-separated
    numbers of VERSION_ID in the os-release file ("/etc/os-release", else
    "/usr/lib/os-release"), read once per process. Debian 12 gives major 12
    and no minor number.

    Thread-safe.
*/
namespace ZEPProcessInfoExtension {

// The value for a version number that is missing.
inline constexpr quint64 NSNotFound = INT64_MAX;

// The major version, or NSNotFound.
quint64 operatingSystemMajorVersion();
// The minor version, or NSNotFound.
quint64 operatingSystemMinorVersion();

// The dot-separated number at `index` (0 major, 1 minor) of VERSION_ID in
// os-release contents, or NSNotFound; what the two above use.
quint64 versionNumberFromOSRelease(const QByteArray &osRelease, int index);

} // namespace ZEPProcessInfoExtension
