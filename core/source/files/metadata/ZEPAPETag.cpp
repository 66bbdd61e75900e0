/*
 * Finds the tag from its footer, works back by the tag size to where the items start, and reads
 * them into memory in one piece. The item loop then walks that buffer with a single offset,
 * testing what is left before each read, and hands every value to the key map, which files it in
 * the caller's dictionary.
 */
#include "files/metadata/ZEPAPETag.h"

#include "files/bytes/ZEPFileReader.h"
#include "files/metadata/ZEPAudioMetadataKeyMap.h"

#include <QtEndian>

namespace {

const QString apeKeyMapFormat = QStringLiteral("ape");
constexpr quint32 binaryItem = 1;

// Does no bounds check: the caller makes sure that four bytes follow `at`.
quint32 apeLittleEndian32(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

void parseItems(const QByteArray &items, quint32 count, QVariantMap &metadata)
{
    const auto &map = ZEPAudioMetadataKeyMap::load();
    if (map.isEmpty())
        return;
    qsizetype at = 0;
    // The count is only an upper limit; the loop also ends once fewer than 8 bytes remain for an
    // item's size and flags.
    for (quint32 item = 0; item < count; ++item) {
        if (items.size() - at < 8)
            return;
        const quint32 valueSize = apeLittleEndian32(items, at);
        const quint32 flags = apeLittleEndian32(items, at + 4);
        at += 8;
        const qsizetype keyEnd = items.indexOf('\0', at);
        if (keyEnd < 0 || keyEnd - at > qsizetype(ZEPAPETag::LongestKey))
            return;
        const QString key = QString::fromUtf8(items.mid(at, keyEnd - at)).toLower();
        at = keyEnd + 1;
        // Compared unsigned and before the cast; `at` is at most the buffer's size here, so the
        // difference is never negative.
        if (valueSize > quint64(items.size() - at))
            return;
        const QByteArray bytes = items.mid(at, qsizetype(valueSize));
        at += qsizetype(valueSize);
        // Bits 1 and 2 of the flags give the kind and bit 0 is ignored: flags of 2 or 3 mean
        // binary, 0 or 1 text.
        const QVariant value = ((flags >> 1) & 3) == binaryItem ? QVariant(bytes) : QVariant(QString::fromUtf8(bytes));
        (void)map.storeValue(value, apeKeyMapFormat, key, metadata); // unmapped items store nothing
    }
}

} // namespace

void ZEPAPETag::parseAPETag(ZEPFileReader &reader, QVariantMap &metadata)
{
    const quint64 length = reader.length();
    QByteArray footer;
    // The length is tested first, since the subtraction would wrap in a shorter file.
    if (length < FooterLength || !reader.setPosition(length - FooterLength) || !reader.getData(footer, FooterLength)
        || !footer.startsWith("APETAGEX"))
        return;
    const quint32 tagSize = apeLittleEndian32(footer, 12);
    const quint32 count = apeLittleEndian32(footer, 16);
    // The size covers items and footer. In a file of 1,000 bytes, a size of 132 puts 100 bytes of
    // items at 868, ending where the footer starts at 968.
    if (tagSize < FooterLength || tagSize > length)
        return;
    QByteArray items;
    if (!reader.setPosition(length - tagSize) || !reader.getData(items, tagSize - FooterLength))
        return;
    parseItems(items, count, metadata);
}
