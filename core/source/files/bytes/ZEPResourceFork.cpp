#include "files/bytes/ZEPResourceFork.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

constexpr quint32 appleDoubleMagic = 0x00051607;
constexpr quint32 resourceForkEntry = 2;

// Big-endian readers over a byte array; none when the field does not lie
// wholly inside it.
std::optional<quint32> unsignedAt(const QByteArray &bytes, qint64 position, int size)
{
    if (position < 0 || position > bytes.size() - size)
        return std::nullopt;
    quint32 value = 0;
    for (int i = 0; i < size; ++i)
        value = value << 8 | quint8(bytes[qsizetype(position + i)]);
    return value;
}

std::optional<qint32> signedAt(const QByteArray &bytes, qint64 position, int size)
{
    const auto value = unsignedAt(bytes, position, size);
    if (!value)
        return std::nullopt;
    const int unusedBits = 32 - 8 * size;
    return qint32(*value << unusedBits) >> unusedBits;
}

QByteArray readBounded(const QString &path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly) || file.size() > ZEPResourceFork::MaximumForkSize)
        return {};
    return file.readAll();
}

QString macRomanText(const QByteArray &bytes)
{
    // Mac OS Roman agrees with ASCII below 0x80; the upper half is decoded
    // by the system's codec when it has one.
    QStringDecoder decoder("macintosh");
    if (decoder.isValid())
        return decoder.decode(bytes);
    return QString::fromLatin1(bytes);
}

// One resource of a reference list entry, or none when anything it points
// at lies outside the fork.
std::optional<ZEPFileResource> resourceAt(const QByteArray &fork, quint32 type, qint64 entry, qint64 dataStart,
                                          qint64 dataLength, qint64 nameList)
{
    const auto id = signedAt(fork, entry, 2);
    const auto nameOffset = unsignedAt(fork, entry + 2, 2);
    const auto dataOffset = unsignedAt(fork, entry + 5, 3);
    if (!id || !nameOffset || !dataOffset)
        return std::nullopt;
    ZEPFileResource resource;
    resource.type = type;
    resource.ID = quint64(qint64(*id));
    if (*nameOffset != 0xFFFF) {
        const qint64 namePosition = nameList + *nameOffset;
        const auto nameLength = unsignedAt(fork, namePosition, 1);
        if (!nameLength)
            return std::nullopt;
        // A name that runs past the fork (libsndfile writes such name
        // lists) is left out; the resource stays.
        if (namePosition + 1 + *nameLength <= fork.size())
            resource.name = macRomanText(fork.mid(qsizetype(namePosition + 1), qsizetype(*nameLength)));
    }
    const qint64 lengthPosition = dataStart + *dataOffset;
    const auto length = unsignedAt(fork, lengthPosition, 4);
    if (!length || qint64(*dataOffset) + 4 + qint64(*length) > dataLength)
        return std::nullopt;
    resource.data = fork.mid(qsizetype(lengthPosition + 4), qsizetype(*length));
    return resource;
}

// The resources the type list at `typeList` declares together; none when a
// type entry lies outside the fork.
std::optional<qint64> declaredResources(const QByteArray &fork, qint64 typeList, quint32 typeCount)
{
    qint64 total = 0;
    for (quint32 type = 0; type <= typeCount; ++type) {
        const auto count = unsignedAt(fork, typeList + 2 + 8 * qint64(type) + 4, 2);
        if (!count)
            return std::nullopt;
        if (*count != 0xFFFF)
            total += qint64(*count) + 1;
    }
    return total;
}

} // namespace

namespace ZEPResourceFork {

QByteArray forkOfFile(const QUrl &url)
{
    const QFileInfo file(url.toLocalFile());
    if (file.fileName().isEmpty())
        return {};
    const QString folder = file.absolutePath();
    QByteArray sidecar = readBounded(folder + QStringLiteral("/._") + file.fileName());
    if (sidecar.isEmpty())
        sidecar = readBounded(folder + QStringLiteral("/.AppleDouble/") + file.fileName());
    return unwrappedFork(sidecar);
}

QByteArray unwrappedFork(const QByteArray &sidecar)
{
    if (unsignedAt(sidecar, 0, 4) != appleDoubleMagic)
        return sidecar;
    // Header: magic, version, 16 filler bytes, entry count; entries of
    // id, offset and length from byte 26.
    const auto count = unsignedAt(sidecar, 24, 2);
    if (!count)
        return {};
    for (quint32 index = 0; index < *count; ++index) {
        const qint64 entry = 26 + 12 * qint64(index);
        const auto id = unsignedAt(sidecar, entry, 4);
        const auto offset = unsignedAt(sidecar, entry + 4, 4);
        const auto length = unsignedAt(sidecar, entry + 8, 4);
        if (!id || !offset || !length)
            return {};
        if (*id != resourceForkEntry)
            continue;
        if (qint64(*offset) + qint64(*length) > sidecar.size())
            return {};
        return sidecar.mid(qsizetype(*offset), qsizetype(*length));
    }
    return {};
}

std::optional<QList<ZEPFileResource>> parse(const QByteArray &fork)
{
    if (fork.isEmpty())
        return QList<ZEPFileResource>{};
    const auto dataStart = signedAt(fork, 0, 4);
    const auto mapStart = signedAt(fork, 4, 4);
    const auto dataLength = signedAt(fork, 8, 4);
    const auto mapLength = signedAt(fork, 12, 4);
    if (!dataStart || !mapStart || !dataLength || !mapLength || *dataStart < 0 || *mapStart < 0 || *dataLength < 0
        || *mapLength < 0 || qint64(*dataStart) + *dataLength != *mapStart
        || qint64(*mapStart) + *mapLength != fork.size())
        return std::nullopt;
    const auto typeListOffset = signedAt(fork, qint64(*mapStart) + 24, 2);
    const auto nameListOffset = signedAt(fork, qint64(*mapStart) + 26, 2);
    if (!typeListOffset || !nameListOffset)
        return std::nullopt;
    const qint64 typeList = qint64(*mapStart) + *typeListOffset;
    const qint64 nameList = qint64(*mapStart) + *nameListOffset;
    if (typeList < 0 || typeList > fork.size() || nameList < 0 || nameList > fork.size())
        return std::nullopt;
    const auto typeCount = unsignedAt(fork, typeList, 2);
    if (!typeCount)
        return std::nullopt;
    QList<ZEPFileResource> resources;
    if (*typeCount == 0xFFFF)
        return resources;
    // Each type entry and each reference is checked before use, so the
    // counts cannot make the walk leave the fork. The records are counted
    // before any is made: every reference takes 12 bytes of the map, so
    // lists that share their entries cannot make more resources than the
    // map holds, and a map declaring far more than a real fork holds is
    // not read at all.
    // Likewise the resources' data together never exceed the data area,
    // and data and names together never exceed the fork: references may
    // share one name entry, and each would otherwise decode it anew.
    const auto declared = declaredResources(fork, typeList, *typeCount);
    if (!declared || *declared > *mapLength / 12)
        return std::nullopt;
    if (*declared > MaximumResources) {
        qWarning("ZEPResourceFork: the resource map declares %lld resources, more than the %lld read; the fork is "
                 "not read",
                 static_cast<long long>(*declared), static_cast<long long>(MaximumResources));
        return std::nullopt;
    }
    resources.reserve(qsizetype(*declared));
    qint64 dataBytes = 0;
    qint64 heldBytes = 0;
    for (quint32 type = 0; type <= *typeCount; ++type) {
        const qint64 typeEntry = typeList + 2 + 8 * qint64(type);
        const auto code = unsignedAt(fork, typeEntry, 4);
        const auto count = unsignedAt(fork, typeEntry + 4, 2);
        const auto referenceOffset = signedAt(fork, typeEntry + 6, 2);
        if (!code || !count || !referenceOffset)
            return std::nullopt;
        if (*count == 0xFFFF)
            continue;
        for (quint32 reference = 0; reference <= *count; ++reference) {
            const qint64 entry = typeList + *referenceOffset + 12 * qint64(reference);
            auto resource = resourceAt(fork, *code, entry, *dataStart, *dataLength, nameList);
            if (!resource)
                return std::nullopt;
            dataBytes += resource->data.size();
            heldBytes += resource->data.size() + (resource->name ? resource->name->size() : 0);
            if (dataBytes > *dataLength || heldBytes > fork.size())
                return std::nullopt;
            resources.append(std::move(*resource));
        }
    }
    return resources;
}

} // namespace ZEPResourceFork
