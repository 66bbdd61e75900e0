/*
 * Packs the texts of a disc and its tracks into CD-TEXT and unpacks them again. fileForDisc goes
 * through the type table, lets cdTextPacksForType cut each type's strings into packs, and then
 * adds the size information. One sequence counter runs through all of them, so the types must be
 * packed in file order. readPacks uses the same table to gather packs by type and hand the strings
 * back to the metadata and the labels.
 */
#include "files/metadata/ZEPCDText.h"

#include "foundation/data/ZEPCRC.h"

#include <array>

namespace {

// Ties a pack type to the metadata key of the disc and the label key of a track, which may differ:
// the disc's "title" is a track's "name". Writing and reading share the table, so changing a key
// affects both.
struct CDTextType
{
    quint8 code;
    const char *discKey;
    const char *trackKey;
};

// The text types in the order a file holds them.
constexpr std::array<CDTextType, 7> cdTextTypes{{
    {0, "title", "name"},
    {1, "performers", "performer"},
    {2, "songwriter", "songwriter"},
    {3, "composer", "composer"},
    {4, "arranger", "arranger"},
    {5, "message", "message"},
    {14, "ean/upc", "isrc"},
}};

constexpr qsizetype cdTextBytesPerPack = 12;
constexpr quint8 cdTextPackTypeBase = 0x80;
constexpr quint8 cdTextLatin1 = 0x00;
constexpr quint8 cdTextEnglish = 0x09;
// A block's sequence numbers are one byte.
constexpr quint32 cdTextMaximumPacks = 256;

} // namespace

void ZEPCDText::addCRCToPack(uchar *pack)
{
    const quint32 crc = ZEPCRC::crcForCCITT16().crcForBuffer(pack, 16);
    pack[16] = uchar(crc >> 8);
    pack[17] = uchar(crc);
}

QByteArray ZEPCDText::cdTextPacksForType(quint8 type, const QStringList &titles, quint32 &sequence)
{
    qsizetype total = 0;
    for (const QString &title : titles)
        total += title.size();
    // Checked before the terminators are added, so a type with only empty strings uses no packs
    // and no sequence numbers.
    if (total == 0)
        return {};
    QByteArray text;
    QList<qsizetype> starts;
    for (const QString &title : titles) {
        starts.append(text.size());
        text += title.toLatin1();
        text += '\0';
    }
    // Rounds up to whole packs. "Album" and "First Song" with their zeros take 6 + 11 = 17 bytes,
    // hence 2 packs, and the last 7 text bytes stay zero.
    const qsizetype packs = (text.size() + cdTextBytesPerPack - 1) / cdTextBytesPerPack;
    QByteArray result(packs * PackLength, '\0');
    qsizetype string = 0;
    for (qsizetype index = 0; index < packs; ++index) {
        const qsizetype first = index * cdTextBytesPerPack;
        // Finds the string that the pack's first byte belongs to. In the example above pack 1
        // begins at byte 12, inside the string that starts at 6, so it gets track number 1 and
        // character position 6.
        while (string + 1 < starts.size() && starts[string + 1] <= first)
            ++string;
        auto *pack = reinterpret_cast<uchar *>(result.data() + index * PackLength);
        pack[0] = uchar(cdTextPackTypeBase + type);
        pack[1] = uchar(string);
        pack[2] = uchar(sequence + quint32(index));
        // The position stops at 15, however far into the string the pack begins.
        pack[3] = uchar(std::min<qsizetype>(first - starts[string], 15));
        const QByteArray bytes = text.mid(first, cdTextBytesPerPack);
        std::copy(bytes.begin(), bytes.end(), pack + 4);
        // Comes last because the CRC covers the type, the numbers and the text set above.
        addCRCToPack(pack);
    }
    sequence += quint32(packs);
    return result;
}

std::optional<QByteArray> ZEPCDText::fileForDisc(const QVariantMap &metadata, const ZEPAudioLabels &tracks)
{
    quint32 sequence = 0;
    QByteArray file;
    std::array<quint8, 16> counts{};
    for (const CDTextType &type : cdTextTypes) {
        // The disc's string goes first, so the index of each later string is its track number.
        QStringList titles{metadata.value(QString::fromLatin1(type.discKey)).toString()};
        for (const auto &track : tracks)
            titles.append(track->valueForKey(QString::fromLatin1(type.trackKey)).toString());
        const quint32 before = sequence;
        file += cdTextPacksForType(type.code, titles, sequence);
        // Keeps three sequence numbers free for the closing packs. With at most 253 text packs the
        // last number is 255, and each count fits its byte.
        if (sequence + 3 > cdTextMaximumPacks)
            return std::nullopt;
        counts[type.code] = quint8(sequence - before);
    }
    counts[SizeInformationType] = 3;
    QByteArray sizeText(3 * cdTextBytesPerPack, '\0');
    sizeText[0] = char(cdTextLatin1);
    sizeText[1] = 1;
    sizeText[2] = char(quint8(tracks.size()));
    for (qsizetype type = 0; type < 16; ++type)
        sizeText[4 + type] = char(counts[std::size_t(type)]);
    // The last sequence number of the block: the three closing packs take `sequence` to `sequence
    // + 2`.
    sizeText[20] = char(quint8(sequence + 2));
    sizeText[28] = char(cdTextEnglish);
    for (qsizetype index = 0; index < 3; ++index) {
        std::array<uchar, PackLength> pack{};
        pack[0] = uchar(cdTextPackTypeBase + SizeInformationType);
        pack[1] = uchar(index);
        pack[2] = uchar(sequence + quint32(index));
        const QByteArray bytes = sizeText.mid(index * cdTextBytesPerPack, cdTextBytesPerPack);
        std::copy(bytes.begin(), bytes.end(), pack.begin() + 4);
        addCRCToPack(pack.data());
        file.append(reinterpret_cast<const char *>(pack.data()), PackLength);
    }
    return file;
}

void ZEPCDText::readPacks(const QByteArray &file, QVariantMap &metadata, const ZEPAudioLabels &tracks)
{
    // Stores one finished group: the first string is the disc's, string n that of track n. Empty
    // strings, including those that padding produces, leave existing values alone.
    const auto handle = [&](int type, const QByteArray &text) {
        for (const CDTextType &known : cdTextTypes) {
            if (known.code != type || text.isEmpty())
                continue;
            const QList<QByteArray> strings = text.split('\0');
            if (!strings.first().isEmpty())
                metadata.insert(QString::fromLatin1(known.discKey), QString::fromLatin1(strings.first()));
            for (qsizetype index = 0; index < tracks.size() && index + 1 < strings.size(); ++index)
                if (!strings[index + 1].isEmpty())
                    tracks[index]->setValueForKey(QString::fromLatin1(strings[index + 1]),
                                                  QString::fromLatin1(known.trackKey));
        }
    };
    // No text type has this number, so the first pack opens a group without storing anything.
    int groupType = -1;
    QByteArray groupText;
    for (qsizetype at = 0; at + PackLength <= file.size(); at += PackLength) {
        const int type = quint8(file[at]) & 0x0F;
        // A string may run across packs, so bytes are gathered until the type changes. In a file
        // from fileForDisc the closing packs flush the last text group.
        if (type != groupType) {
            handle(groupType, groupText);
            groupType = type;
            groupText.clear();
        }
        groupText += file.mid(at + 4, cdTextBytesPerPack);
    }
}
