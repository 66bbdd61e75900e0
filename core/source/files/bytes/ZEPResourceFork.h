#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// One resource of a classic resource fork.
struct ZEPFileResource
{
    quint32 type = 0; // four-character code, first character most significant
    quint64 ID = 0; // the fork's signed 16-bit ID widened with its sign
    std::optional<QString> name; // Mac OS Roman; none when the resource has none
    QByteArray data;
};

/*
    The resource fork of a file. Linux has no named forks, so the fork is
    read from the sidecar other systems leave beside the file: "._name" in
    the same folder, as a bare fork or wrapped in an AppleDouble header
    (magic 0x00051607, entry 2), else ".AppleDouble/name".

    Fork bytes come from outside: every offset, count and length is checked
    against the fork, and one bad entry makes the whole map malformed,
    except a name running past the fork, which is left out. The resources
    a map declares are counted before any is read: a map declaring more
    than `MaximumResources` is refused with a warning, so a fork costs a
    small multiple of its size whatever it declares.
    Any thread; allocates.
*/
namespace ZEPResourceFork {

// Forks are addressed with 24-bit data offsets: nothing larger is read.
inline constexpr qsizetype MaximumForkSize = 16 * 1024 * 1024 + 256;
// Real sidecars hold a handful of resources (an audio file's format
// strings, markers, regions and loops); each one read takes a record of
// its own, so a map may not declare more than this.
inline constexpr qsizetype MaximumResources = 4096;

// The fork bytes of the file at `url`; empty when there is no sidecar or it
// cannot be read.
QByteArray forkOfFile(const QUrl &url);

// The fork inside AppleDouble bytes, the bytes themselves when they are no
// AppleDouble file; empty when the AppleDouble entry table is malformed.
QByteArray unwrappedFork(const QByteArray &sidecar);

// The resources of a fork in type-list order; an empty list for an empty
// fork; none when the map is inconsistent or declares more than
// `MaximumResources`.
std::optional<QList<ZEPFileResource>> parse(const QByteArray &fork);

} // namespace ZEPResourceFork
