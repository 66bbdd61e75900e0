/*
 * Checks the CD-Text packs in both directions, from strings to bytes and back to disc metadata and
 * track labels. Each pack has 18 bytes: type, track, sequence number, character position, 12 bytes
 * of text and a two-byte CRC. The first tests look at the packs of one type, the later ones at
 * whole files, which end with three packs of size information. Checksums are judged by Python, so
 * an error in the C++ CRC cannot confirm itself.
 */
#include "files/metadata/ZEPCDText.h"
#include "support/TestTool.h"

#include <gtest/gtest.h>

namespace {

// Python's CRC-16 (binascii.crc_hqx, initial 0, then inverted) of every
// pack's first 16 bytes against its last two: "ok", or the failing packs.
QByteArray cdTextCRCVerdict(const QByteArray &packs)
{
    // The packs travel as hex because the script reads its input as text. Empty input also yields
    // "ok", so a size check has to stand beside the verdict.
    return TestTool::python(QStringLiteral("import binascii, sys\n"
                                           "data = bytes.fromhex(sys.stdin.read())\n"
                                           "bad = [i for i in range(0, len(data), 18)\n"
                                           "       if (binascii.crc_hqx(data[i:i + 16], 0) ^ 0xFFFF)\n"
                                           "          != int.from_bytes(data[i + 16:i + 18], 'big')]\n"
                                           "print('ok' if len(data) % 18 == 0 and not bad else bad)\n"),
                            packs.toHex())
        .trimmed();
}

TEST(ZEPCDTextTest, PacksATitleListAsTheStandardLaysItOut)
{
    quint32 sequence = 0;
    const QByteArray packs = ZEPCDText::cdTextPacksForType(0, {"Album", "One", "Two"}, sequence);
    // The three strings with their zero bytes take 6 + 4 + 4 = 14 bytes, hence two packs.
    ASSERT_EQ(packs.size(), 36);
    EXPECT_EQ(sequence, 2u);
    // The length is given because the text contains zero bytes, at which a plain C string would
    // end.
    EXPECT_EQ(packs.left(16), QByteArray::fromHex("80000000") + QByteArray("Album\0One\0Tw", 12));
    // The pack opens inside "Two": track 2, sequence number 1, and position 2 for the "Tw" already
    // sent. Zeros fill the rest.
    EXPECT_EQ(packs.mid(18, 16), QByteArray::fromHex("80020102") + QByteArray("o\0", 2) + QByteArray(10, '\0'));
    EXPECT_EQ(cdTextCRCVerdict(packs), "ok");

    // The standard's check value of the CRC.
    uchar check[18] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(TestTool::python("import binascii; print(hex(binascii.crc_hqx(b'123456789', 0) ^ 0xFFFF))").trimmed(),
              "0xce3c");
    // The CRC covers 16 bytes, the nine digits and seven zeros, so the result differs from the
    // check value of the digits alone.
    ZEPCDText::addCRCToPack(check);
    EXPECT_EQ(cdTextCRCVerdict(QByteArray(reinterpret_cast<const char *>(check), 18)), "ok");
}

TEST(ZEPCDTextTest, CountsCharacterPositionsUpToFifteen)
{
    struct PositionCase
    {
        const char *why;
        QStringList titles;
        quint32 start;
        QList<int> positions;
        QList<int> tracks;
    };
    // The disc title starts its packs at characters 0, 12, 24 and 36, and the last two are capped
    // at 15. In the second case eleven letters and their zero byte fill a pack exactly, so the
    // next starts with track 1 at position 0.
    const std::vector<PositionCase> cases{
        {"a 40-character disc title", {QString(40, 'x')}, 0, {0, 12, 15, 15}, {0, 0, 0, 0}},
        {"a pack that starts on the second string belongs to it", {"abcdefghijk", "b"}, 7, {0, 0}, {0, 1}},
        {"empty strings make no packs", {"", "", ""}, 5, {}, {}},
    };
    for (const PositionCase &fixture : cases) {
        SCOPED_TRACE(fixture.why);
        quint32 sequence = fixture.start;
        const QByteArray packs = ZEPCDText::cdTextPacksForType(1, fixture.titles, sequence);
        ASSERT_EQ(packs.size(), 18 * fixture.positions.size());
        // The counter runs on from the caller's start, so consecutive types can share one
        // numbering; without packs it stays as it was.
        EXPECT_EQ(sequence, fixture.start + quint32(fixture.positions.size()));
        for (qsizetype pack = 0; pack < fixture.positions.size(); ++pack) {
            EXPECT_EQ(quint8(packs[18 * pack]), 0x81);
            EXPECT_EQ(quint8(packs[18 * pack + 1]), fixture.tracks[pack]);
            EXPECT_EQ(quint8(packs[18 * pack + 2]), fixture.start + quint32(pack));
            EXPECT_EQ(quint8(packs[18 * pack + 3]), fixture.positions[pack]);
        }
    }
}

TEST(ZEPCDTextTest, AFileReadsBackIntoTheDiscAndItsTracks)
{
    const auto track = [](const QString &name, const QString &performer, const QString &isrc) {
        auto label = ZEPAudioLabel::labelOfType(ZEPAudioLabel::Type::track);
        label->setValueForKey(name, "name");
        label->setValueForKey(performer, "performer");
        label->setValueForKey(isrc, "isrc");
        return label;
    };
    const ZEPAudioLabels tracks{track("Früh", "Anna", "USABC2600001"), track("Spät", "", "USABC2600002")};
    const QVariantMap disc{
        {"title", "Tage"}, {"performers", "Anna & Ben"}, {"message", "Hi"}, {"ean/upc", "0123456789012"}};
    const auto file = ZEPCDText::fileForDisc(disc, tracks);
    ASSERT_TRUE(file);
    EXPECT_EQ(cdTextCRCVerdict(*file), "ok");
    // Size information: Latin-1, tracks 1 to 2, per-type counts, the last
    // sequence number, English.
    const QByteArray sizeText = file->right(54);
    // Treats the three packs as one run of 36 bytes by skipping headers and CRCs: index 20 is byte
    // 8 of the second pack, at 18 + 4 + 8 = 30.
    const auto sizeByte = [&](int index) { return quint8(sizeText[18 * (index / 12) + 4 + index % 12]); };
    const qsizetype packs = file->size() / 18;
    EXPECT_EQ(quint8(sizeText[0]), 0x8F);
    EXPECT_EQ(quint8(sizeText[18 + 1]), 1);
    EXPECT_EQ(sizeByte(1), 1);
    EXPECT_EQ(sizeByte(2), 2);
    EXPECT_EQ(sizeByte(4 + 0), 2); // titles: "Tage\0Früh\0Spät\0" is 15 bytes
    // The size packs count themselves under the last of the sixteen types.
    EXPECT_EQ(sizeByte(4 + 15), 3);
    EXPECT_EQ(sizeByte(20), packs - 1);
    EXPECT_EQ(sizeByte(28), 0x09);

    QVariantMap metadata;
    // The reader fills labels that already exist, so there must be one for each track.
    const ZEPAudioLabels read{ZEPAudioLabel::labelOfType("track"), ZEPAudioLabel::labelOfType("track")};
    ZEPCDText::readPacks(*file, metadata, read);
    EXPECT_EQ(metadata, disc);
    EXPECT_EQ(read[0]->valueForKey("name").toString(), "Früh");
    EXPECT_EQ(read[1]->valueForKey("name").toString(), "Spät");
    EXPECT_EQ(read[0]->valueForKey("performer").toString(), "Anna");
    // The empty performer comes back as no value, not as an empty string.
    EXPECT_FALSE(read[1]->valueForKey("performer").isValid());
    EXPECT_EQ(read[1]->valueForKey("isrc").toString(), "USABC2600002");

    // Without the closing size information the last group is not used.
    QVariantMap titlesOnly;
    // The cut lies on a pack boundary, so no torn pack is involved.
    ZEPCDText::readPacks(file->left(2 * 18), titlesOnly, {});
    EXPECT_TRUE(titlesOnly.isEmpty());
}

TEST(ZEPCDTextTest, RefusesTextThatOneBlockCannotNumber)
{
    ZEPAudioLabels tracks;
    for (int index = 0; index < 99; ++index) {
        auto label = ZEPAudioLabel::labelOfType(ZEPAudioLabel::Type::track);
        label->setValueForKey(QString(30, QChar('a' + index % 26)), "name");
        tracks.append(label);
    }
    // 99 × 31 = 3069 bytes need 256 packs, and with the 3 size packs 259, more than a one-byte
    // sequence number can count.
    EXPECT_FALSE(ZEPCDText::fileForDisc({}, tracks));
    tracks.resize(80); // 80 × 31 bytes: 207 packs and 3 more fit
    EXPECT_TRUE(ZEPCDText::fileForDisc({}, tracks));
}

} // namespace
