/*
 * Translates the descriptive chunks of WAVE files at fixed byte offsets into dictionary entries
 * and slice labels, and builds such chunks again by appending fields in order. Where a chunk has
 * both a reader and a writer, the appended lengths must add up to the offsets the reader uses, so
 * a layout change has to be made on both sides. The broadcast and ACID functions address their
 * keys by index into shared lists. Time reference and slice positions are seconds in memory and
 * sample counts in the chunk, which is why those functions need the sample rate. Writers that
 * consume keys remove them after appending their values.
 */
#include "files/metadata/ZEPWAVEMetadataChunks.h"

#include "foundation/data/ZEPFourCharCode.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString dateFormat = QStringLiteral("yyyy-MM-dd");
const QString timeFormat = QStringLiteral("HH:mm:ss");
const QString creationDateKey = QStringLiteral("creationDate");
const QString isrcKey = QStringLiteral("isrc");
// The position in this list is the note number modulo 12, so "C" is 0 and "A" is 9; both ACID
// functions depend on this order.
const QStringList musicalKeys{QStringLiteral("C"),  QStringLiteral("C#"), QStringLiteral("D"),  QStringLiteral("Eb"),
                              QStringLiteral("E"),  QStringLiteral("F"),  QStringLiteral("F#"), QStringLiteral("G"),
                              QStringLiteral("Ab"), QStringLiteral("A"),  QStringLiteral("Bb"), QStringLiteral("B")};

constexpr quint32 oneShotFlag = 1;
constexpr quint32 rootNoteFlag = 2;
// Sum of the fields makeBroadcast writes before the coding history: 256 + 32 + 32 + 10 + 8 + 8 + 2
// + 64 + 190 = 602.
constexpr quint64 broadcastFixedLength = 602;
constexpr quint64 cartTagsOffset = 2048;
// The header is the seven 32-bit values makeSlices writes first (7 * 4 = 28), and a record is
// eight of them (8 * 4 = 32).
constexpr quint64 sliceRecordsOffset = 28;
constexpr quint64 sliceRecordLength = 32;

// The dates the chunks hold carry no zone: they are read and written as UTC.
std::optional<QDateTime> dateFromText(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QDate date = QDate::fromString(*text, dateFormat);
    if (!date.isValid())
        return std::nullopt;
    return QDateTime(date, QTime(0, 0), Qt::UTC);
}

// A time of day is stored as a full date-time on a placeholder day, 2000-01-01. formattedDate()
// with the time pattern drops that day again when writing.
std::optional<QDateTime> timeFromText(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QTime time = QTime::fromString(*text, timeFormat);
    if (!time.isValid())
        return std::nullopt;
    return QDateTime(QDate(2000, 1, 1), time, Qt::UTC);
}

// "yyyy-MM-dd HH:mm:ss Z" with a numeric zone such as "+0100".
std::optional<QDateTime> creationDateFromText(const QString &text)
{
    // The zone must be a sign and four digits; text without it does not match and gives no date.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}) ([+-])(\d{2})(\d{2})$)"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    QDateTime local = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!local.isValid())
        return std::nullopt;
    // Offset in seconds east of UTC: "+0100" gives 3600 and "-0530" gives -19800.
    const int offset = (match.captured(3).toInt() * 3600 + match.captured(4).toInt() * 60)
                       * (match.captured(2) == QLatin1String("-") ? -1 : 1);
    // fromString() reads the text in the machine's local zone, so only its date and time are kept
    // and the parsed offset is attached. "2000-01-01 12:00:00 +0100" becomes 11:00:00 UTC.
    return QDateTime(local.date(), local.time(), Qt::OffsetFromUTC, offset).toUTC();
}

// Dates are converted to UTC first, so the fixed "+0000" is true and creationDateFromText() can
// read the result back. Other values use their plain text form.
QString textOfValue(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
    return value.toString();
}

// An absent or empty field leaves the dictionary alone, so a value stored earlier under the key
// stays.
void storeText(QVariantMap &metadata, const QString &key, const std::optional<QString> &text)
{
    if (text && !text->isEmpty())
        metadata.insert(key, *text);
}

void storeDate(QVariantMap &metadata, const QString &key, const std::optional<QDateTime> &date)
{
    if (date)
        metadata.insert(key, *date);
}

// The text of a date-or-text value in a fixed pattern.
QString formattedDate(const QVariant &value, const QString &format)
{
    if (!value.isValid())
        return {};
    // UTC matches the way dateFromText() and timeFromText() build their values, so the digits
    // written are the digits read. Values that are not date-times pass through as text, whatever
    // the pattern.
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toUTC().toString(format);
    return value.toString();
}

// Moves into the first child element of the current one named `name`.
bool descendToFirstChild(QXmlStreamReader &xml, QLatin1String name)
{
    // Ends at the close of the current element, so the search cannot leave it. Skipping an element
    // with another name also skips its descendants: only direct children can match.
    while (xml.readNextStartElement()) {
        if (xml.qualifiedName() == name)
            return true;
        xml.skipCurrentElement();
    }
    return false;
}

} // namespace

namespace ZEPWAVEMetadataChunks {

// The order is a contract: readBroadcast and makeBroadcast use keys[0] to keys[7] for fixed
// fields, so a key inserted in the middle would shift values into the wrong ones.
const QStringList &broadcastKeys()
{
    static const QStringList keys{QStringLiteral("description"),         QStringLiteral("originator"),
                                  QStringLiteral("originatorReference"), QStringLiteral("originationDate"),
                                  QStringLiteral("originationTime"),     QStringLiteral("timeReference"),
                                  QStringLiteral("smpteUMID"),           QStringLiteral("codingHistory")};
    return keys;
}

// Also used by index, but not in the order of the chunk: the tempo, keys[5], is its last field,
// while the playback type, keys[0], is a bit in its first.
const QStringList &acidKeys()
{
    static const QStringList keys{
        QStringLiteral("playbackType"),   QStringLiteral("musicalKey"),       QStringLiteral("beats"),
        QStringLiteral("meterNumerator"), QStringLiteral("meterDenominator"), QStringLiteral("tempo")};
    return keys;
}

// The "ISRC" sub-chunk here holds the source supplier. The recording code under the key "isrc" is
// a different value, which travels in the "axml" chunk.
const QList<QPair<quint32, QString>> &infoItems()
{
    static const QList<QPair<quint32, QString>> items{
        {ZEPFourCharCode("INAM"), QStringLiteral("name")},
        {ZEPFourCharCode("IGNR"), QStringLiteral("genre")},
        {ZEPFourCharCode("IKEY"), QStringLiteral("keywords")},
        {ZEPFourCharCode("IAUT"), QStringLiteral("author")},
        {ZEPFourCharCode("IART"), QStringLiteral("originalArtist")},
        {ZEPFourCharCode("IMED"), QStringLiteral("originalMedium")},
        {ZEPFourCharCode("IDIM"), QStringLiteral("originalDimensions")},
        {ZEPFourCharCode("ISRF"), QStringLiteral("digitizationSource")},
        {ZEPFourCharCode("ICMS"), QStringLiteral("commissionedBy")},
        {ZEPFourCharCode("ISRC"), QStringLiteral("sourceSupplier")},
        {ZEPFourCharCode("IENG"), QStringLiteral("engineers")},
        {ZEPFourCharCode("ITCH"), QStringLiteral("digitizer")},
        {ZEPFourCharCode("ICRP"), QStringLiteral("cropped")},
        {ZEPFourCharCode("IARL"), QStringLiteral("archivalLocation")},
        {ZEPFourCharCode("ICOP"), QStringLiteral("copyright")},
        {ZEPFourCharCode("ISFT"), QStringLiteral("softwarePackage")},
        {ZEPFourCharCode("ICRD"), creationDateKey},
        {ZEPFourCharCode("ICMT"), QStringLiteral("comments")},
        {ZEPFourCharCode("IANN"), QStringLiteral("annotation")},
        {ZEPFourCharCode("ISBJ"), QStringLiteral("subject")},
    };
    return items;
}

void readBroadcast(const ZEPAudioFileChunk &chunk, double sampleRate, QVariantMap &metadata)
{
    const QStringList &keys = broadcastKeys();
    storeText(metadata, keys[0], chunk.cStringAtPosition(0, 256));
    storeText(metadata, keys[1], chunk.stringAtPosition(256, 32));
    storeText(metadata, keys[2], chunk.stringAtPosition(288, 32));
    storeDate(metadata, keys[3], dateFromText(chunk.stringAtPosition(320, 10)));
    storeDate(metadata, keys[4], timeFromText(chunk.stringAtPosition(330, 8)));
    // The chunk counts samples and the dictionary holds seconds: 441000 at 44100 Hz is stored as
    // 10.0. A count of zero, or an unknown rate, leaves the key absent.
    const qint64 timeReference = chunk.longLongValueAtPosition(338);
    if (timeReference != 0 && sampleRate > 0)
        metadata.insert(keys[5], double(timeReference) / sampleRate);
    // makeBroadcast sets this short to 1 only when it writes a UMID, so the 64 bytes after it
    // count as one only with that value.
    if (chunk.shortValueAtPosition(346) == 1)
        if (const auto umid = chunk.dataAtPosition(348, 64))
            metadata.insert(keys[6], *umid);
    // The coding history runs to the end of the chunk (multi-line
    // histories are longer than the 256 bytes of a C string).
    if (chunk.dataLength() > broadcastFixedLength)
        storeText(metadata, keys[7],
                  chunk.cStringAtPosition(broadcastFixedLength, chunk.dataLength() - broadcastFixedLength));
}

void readCart(const ZEPAudioFileChunk &chunk, quint64 bitDepth, QVariantMap &metadata)
{
    // The offsets below hold for this version text only; a chunk with another one stores nothing.
    if (chunk.fourCharCodeAtPosition(0) != ZEPFourCharCode("0101"))
        return;
    // These fields are 64 bytes each. The seventh ends at 388 + 64 = 452, where the four date and
    // time fields begin.
    const QList<QPair<quint64, QString>> texts{
        {4, QStringLiteral("title")},    {68, QStringLiteral("artist")},    {132, QStringLiteral("cut")},
        {196, QStringLiteral("client")}, {260, QStringLiteral("category")}, {324, QStringLiteral("classification")},
        {388, QStringLiteral("outCue")}, {616, QStringLiteral("user")}};
    for (const auto &[offset, key] : texts)
        storeText(metadata, key, chunk.stringAtPosition(offset, 64));
    storeDate(metadata, QStringLiteral("startDate"), dateFromText(chunk.stringAtPosition(452, 10)));
    storeDate(metadata, QStringLiteral("startTime"), timeFromText(chunk.stringAtPosition(462, 8)));
    storeDate(metadata, QStringLiteral("endDate"), dateFromText(chunk.stringAtPosition(470, 10)));
    storeDate(metadata, QStringLiteral("endTime"), timeFromText(chunk.stringAtPosition(480, 8)));
    // The 32-bit level at 680 needs 684 bytes of data, and the bit depth must lie in a range for
    // which a full-scale value can be computed.
    if (chunk.dataLength() >= 684 && bitDepth >= 1 && bitDepth <= 64) {
        const qint32 level = chunk.intValueAtPosition(680);
        // Level in decibels relative to full scale, 2^(bits - 1). With 16 bits a level of 32768
        // gives 0 dB, and 16384 gives about -6.02 dB.
        const float reference = float(20.0 * std::log10(double(level) / std::ldexp(1.0, int(bitDepth) - 1)));
        metadata.insert(QStringLiteral("levelReference"), reference);
    }
    // This field ends at 1024 + 1024 = 2048, where the tags begin and run to the end of the chunk.
    storeText(metadata, QStringLiteral("url"), chunk.stringAtPosition(1024, 1024));
    if (chunk.dataLength() > cartTagsOffset)
        storeText(metadata, QStringLiteral("tags"),
                  chunk.cStringAtPosition(cartTagsOffset, chunk.dataLength() - cartTagsOffset));
}

void readAcid(const ZEPAudioFileChunk &chunk, QVariantMap &metadata)
{
    const QStringList &keys = acidKeys();
    const quint32 flags = quint32(chunk.intValueAtPosition(0));
    const bool oneShot = (flags & oneShotFlag) != 0;
    metadata.insert(keys[3], chunk.shortValueAtPosition(16));
    metadata.insert(keys[4], chunk.shortValueAtPosition(18));
    // A one-shot sound does not loop, so its beat count is not taken over, although makeAcid
    // writes a number in that field in either case.
    if (!oneShot)
        metadata.insert(keys[2], chunk.intValueAtPosition(12));
    // Only the pitch class is kept: notes 48 and 60 both give "C", and 57 gives "A". The unsigned
    // cast keeps the remainder, and so the index, from being negative.
    if (flags & rootNoteFlag)
        metadata.insert(keys[1], musicalKeys[quint16(chunk.shortValueAtPosition(4)) % 12]);
    metadata.insert(keys[5], chunk.floatValueAtPosition(20));
    metadata.insert(keys[0], oneShot ? QStringLiteral("oneShot") : QStringLiteral("loop"));
}

void readSlices(const ZEPAudioFileChunk &chunk, double sampleRate, ZEPAudioLabels &labels)
{
    const quint64 count = quint32(chunk.intValueAtPosition(4));
    // The length check must come before the subtraction below: the lengths are unsigned, and a
    // chunk shorter than its header would wrap round to a huge record count.
    if (count == 0 || sampleRate <= 0 || chunk.dataLength() < sliceRecordsOffset)
        return;
    // Only the records the chunk holds.
    const quint64 records = std::min(count, (chunk.dataLength() - sliceRecordsOffset) / sliceRecordLength);
    for (quint64 index = 0; index < records; ++index) {
        const quint64 record = sliceRecordsOffset + sliceRecordLength * index;
        const qint32 type = chunk.intValueAtPosition(record);
        // Read as unsigned, so positions from 2^31 upwards do not turn negative.
        const quint32 position = quint32(chunk.intValueAtPosition(record + 8));
        const quint32 secondPosition = quint32(chunk.intValueAtPosition(record + 16));
        // A type 2 record with a position but no second position gives no label. A record at
        // position 0 is kept whatever its type.
        if (position != 0 && type == 2 && secondPosition == 0)
            continue;
        auto slice = ZEPAudioLabel::labelOfType(ZEPAudioLabel::Type::slice);
        slice->setLocation(double(position) / sampleRate);
        labels.append(slice);
    }
}

void readEBUCore(const ZEPAudioFileChunk &chunk, QVariantMap &metadata)
{
    QByteArray document = chunk.dataAtPosition(0, chunk.dataLength()).value_or(QByteArray());
    // Zero bytes are not legal XML, so padding after the document would make the whole parse fail
    // if it stayed.
    const qsizetype zero = document.indexOf('\0');
    if (zero >= 0)
        document.truncate(zero);
    // A document that does not parse as a whole sets nothing. Prefixes are
    // compared as written: a document that never declares them is read
    // all the same.
    QXmlStreamReader whole(document);
    whole.setNamespaceProcessing(false);
    while (!whole.atEnd())
        whole.readNext();
    if (whole.hasError())
        return;
    // The first reader has run to the end of the document, so the search needs a fresh one. The
    // root element is entered whatever its name.
    QXmlStreamReader xml(document);
    xml.setNamespaceProcessing(false);
    if (!xml.readNextStartElement())
        return;
    // Each step enters the first element of that name and never returns to its siblings. If the
    // first "ebucore:identifier" holds no "dc:identifier", nothing is stored, even if a later one
    // does.
    for (const char *name : {"ebucore:coreMetadata", "ebucore:identifier", "dc:identifier"})
        if (!descendToFirstChild(xml, QLatin1String(name)))
            return;
    // Child elements inside the identifier raise an error in readElementText(), so only plain text
    // is accepted.
    const QString text = xml.readElementText();
    // Five is the length of the "ISRC:" that makeEBUCore puts in front: "ISRC:AB123" stores
    // "AB123". Text with nothing after the first five characters stores nothing.
    if (!xml.hasError() && text.size() > 5)
        metadata.insert(isrcKey, text.mid(5));
}

void readInfo(const ZEPAudioFileChunk &chunk, QVariantMap &metadata)
{
    // The items follow the list's type "INFO", each padded to an even size.
    chunk.forEachListItem(4, std::numeric_limits<quint64>::max(), true,
                          [&](quint32 identifier, quint64 position, quint64 size) {
                              // Sub-chunks with an ID outside the table match no entry and are
                              // ignored. If an ID occurs twice, the later non-empty text replaces
                              // the earlier one.
                              for (const auto &[code, key] : infoItems()) {
                                  if (code != identifier)
                                      continue;
                                  const auto text = chunk.cStringAtPosition(position, size);
                                  // The creation date is stored as a date-time, not as text; text
                                  // that does not parse stores nothing.
                                  if (key == creationDateKey) {
                                      if (text)
                                          storeDate(metadata, key, creationDateFromText(*text));
                                  } else {
                                      storeText(metadata, key, text);
                                  }
                              }
                          });
}

bool makeBroadcast(ZEPAudioFileChunk &chunk, QVariantMap &metadata, double sampleRate, bool keepKeys)
{
    const QStringList &keys = broadcastKeys();
    // Returning here leaves both the chunk and the dictionary untouched. The test is for the key's
    // presence, so a key holding an invalid value counts too.
    if (std::none_of(keys.begin(), keys.end(), [&](const QString &key) { return metadata.contains(key); }))
        return false;
    chunk.reset();
    chunk.setType(ZEPFourCharCode("bext"));
    // From here the append order is the layout readBroadcast expects: the fields start at 0, 256,
    // 288, 320, 330, 338 and 346.
    chunk.appendAsCStringField(metadata.value(keys[0]), 256);
    chunk.appendAsCStringField(metadata.value(keys[1]), 32);
    chunk.appendAsCStringField(metadata.value(keys[2]), 32);
    chunk.appendStringField(formattedDate(metadata.value(keys[3]), dateFormat), 10);
    chunk.appendStringField(formattedDate(metadata.value(keys[4]), timeFormat), 8);
    const double frames = metadata.value(keys[5]).toDouble() * sampleRate;
    // Converting a double outside the 64-bit range to an integer is undefined. The limit 9.2e18
    // lies just below 2^63, and anything beyond it, infinite or not a number is written as 0.
    chunk.appendLongLong(std::isfinite(frames) && std::fabs(frames) < 9.2e18 ? qint64(frames) : 0);
    const QVariant umid = metadata.value(keys[6]);
    if (umid.isValid()) {
        chunk.appendShort(1);
        // The field holds 64 bytes: a shorter UMID is zero-filled, a longer one cut.
        const QByteArray bytes = umid.toByteArray().left(64);
        chunk.appendData(bytes);
        // Fills up the UMID field and the 190 bytes after it: a 32-byte UMID is followed by 32 +
        // 190 = 222 bytes.
        chunk.appendPadOfLength(64 - quint64(bytes.size()) + 190);
    } else {
        // Stands for the short, the UMID field and the rest together, 2 + 64 + 190 = 256, so the
        // coding history starts at 602 in both branches.
        chunk.appendPadOfLength(256);
    }
    if (metadata.contains(keys[7]))
        chunk.appendAsCString(metadata.value(keys[7]), true);
    // Must stay last, since the fields above are read from the same dictionary.
    if (!keepKeys)
        for (const QString &key : keys)
            metadata.remove(key);
    return true;
}

bool appendInfoItem(ZEPAudioFileChunk &chunk, quint32 identifier, const QString &key, const QVariantMap &metadata)
{
    const QVariant value = metadata.value(key);
    if (!value.isValid())
        return false;
    // Converted before measuring, so that the size below counts the bytes written and not the
    // characters of the original text.
    const QByteArray text = ZEPAudioFileChunk::lossyASCII(textOfValue(value));
    chunk.appendFourCharCode(identifier);
    const quint64 size = quint64(text.size()) + 1;
    // The size includes the terminator and the pad byte: "Jazz" is 4 + 1 = 5 bytes, written as 6.
    chunk.appendInt(qint32(size + size % 2));
    chunk.appendAsCString(QString::fromLatin1(text), true);
    return true;
}

bool makeInfo(ZEPAudioFileChunk &chunk, QVariantMap &metadata)
{
    chunk.reset();
    chunk.setType(ZEPFourCharCode("LIST"));
    chunk.appendFourCharCode(ZEPFourCharCode("INFO"));
    // A key is removed only once its item has been appended; keys without a valid value stay.
    for (const auto &[identifier, key] : infoItems())
        if (appendInfoItem(chunk, identifier, key, metadata))
            metadata.remove(key);
    // The list type "INFO" alone takes four bytes, so a longer chunk holds at least one item. The
    // chunk has been reset even when this returns false.
    return chunk.dataLength() > 4;
}

// The dictionary is const here: "isrc" stays in it for other writers.
bool makeEBUCore(ZEPAudioFileChunk &chunk, const QVariantMap &metadata)
{
    const QVariant isrc = metadata.value(isrcKey);
    if (!isrc.isValid())
        return false;
    QByteArray document;
    QXmlStreamWriter xml(&document);
    // Prefixed names are written literally and the namespaces as ordinary attributes, so the
    // element names match the ones readEBUCore compares as written.
    xml.writeStartElement(QStringLiteral("ebucore:ebuCoreMain"));
    xml.writeAttribute(QStringLiteral("xmlns:dc"), QStringLiteral("http://purl.org/dc/elements/1.1/"));
    xml.writeAttribute(QStringLiteral("xmlns:ebucore"), QStringLiteral("urn:ebu:metadata-schema:ebuCore_2012"));
    xml.writeStartElement(QStringLiteral("ebucore:coreMetadata"));
    xml.writeStartElement(QStringLiteral("ebucore:identifier"));
    xml.writeAttribute(QStringLiteral("typeLabel"), QStringLiteral("GUID"));
    xml.writeAttribute(QStringLiteral("typeDefinition"), QStringLiteral("Globally Unique Identifier"));
    xml.writeAttribute(QStringLiteral("formatLabel"), QStringLiteral("ISRC"));
    xml.writeAttribute(QStringLiteral("formatDefinition"), QStringLiteral("International Standard Recording Code"));
    xml.writeAttribute(QStringLiteral("formatLink"),
                       QStringLiteral("http://www.ebu.ch/metadata/cs/ebu_IdentifierTypeCodeCS.xml#3.7"));
    // The prefix is what readEBUCore cuts off again. writeTextElement() escapes characters that
    // are special in XML.
    xml.writeTextElement(QStringLiteral("dc:identifier"), QStringLiteral("ISRC:") + isrc.toString());
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndElement();
    chunk.reset();
    chunk.setType(ZEPFourCharCode("axml"));
    chunk.appendData(document);
    return true;
}

bool makeAcid(ZEPAudioFileChunk &chunk, QVariantMap &metadata, bool hasSlices)
{
    const QStringList &keys = acidKeys();
    // Slices alone are enough for a chunk, which then carries the default values below.
    if (!hasSlices
        && std::none_of(keys.begin(), keys.end(), [&](const QString &key) { return metadata.contains(key); }))
        return false;
    const QVariant musicalKey = metadata.value(keys[1]);
    // Anything but "oneShot", including no value, is written as a loop.
    quint32 flags = metadata.value(keys[0]).toString() == QLatin1String("oneShot") ? oneShotFlag : 0;
    qint16 rootNote = 0;
    if (musicalKey.isValid()) {
        flags |= rootNoteFlag;
        // 48 is a multiple of 12, so readAcid gets the same list index back: "A" is 9 + 48 = 57,
        // and 57 % 12 = 9. A name outside the list has index -1, which is raised to 0 and so
        // written as "C".
        rootNote = qint16(std::max<qsizetype>(musicalKeys.indexOf(musicalKey.toString()), 0) + 48);
    }
    // The fallback serves both a missing key and a value that does not convert to a number. The
    // defaults are 4 beats, a 4/4 meter and a tempo of 120.
    const auto numberOr = [&](const QString &key, double fallback) {
        bool ok = false;
        const double value = metadata.value(key).toDouble(&ok);
        return ok ? value : fallback;
    };
    chunk.reset();
    chunk.setType(ZEPFourCharCode("acid"));
    // The fields add up to 24 bytes, with the root note at 4, the beats at 12, the meter at 16 and
    // 18 and the tempo at 20, as readAcid reads them.
    chunk.appendInt(qint32(flags));
    chunk.appendShort(rootNote);
    chunk.appendShort(-32768);
    chunk.appendInt(0);
    chunk.appendInt(qint32(numberOr(keys[2], 4)));
    chunk.appendShort(qint16(numberOr(keys[3], 4)));
    chunk.appendShort(qint16(numberOr(keys[4], 4)));
    chunk.appendFloat(float(numberOr(keys[5], 120.0)));
    for (const QString &key : keys)
        metadata.remove(key);
    return true;
}

bool makeSlices(ZEPAudioFileChunk &chunk, const ZEPAudioLabels &labels, double sampleRate)
{
    // A separate list, so that sorting does not reorder the caller's labels; null entries are
    // dropped before their location is needed.
    ZEPAudioLabels slices;
    for (const auto &label : labels)
        if (label && label->type() == ZEPAudioLabel::Type::slice)
            slices.append(label);
    if (slices.isEmpty())
        return false;
    // The record written first gets a type of its own, so the earliest slice must come first.
    // Slices at equal locations keep their order.
    std::stable_sort(slices.begin(), slices.end(),
                     [](const auto &a, const auto &b) { return a->location() < b->location(); });
    chunk.reset();
    chunk.setType(ZEPFourCharCode("strc"));
    // The second value is the record count, at offset 4, where readSlices looks for it.
    for (const qint32 value : {28, qint32(slices.size()), 65, 5, 1, 0, 0})
        chunk.appendInt(value);
    bool first = true;
    for (const auto &slice : slices) {
        // Rounding to the nearest sample absorbs small errors of the division in readSlices, so a
        // position survives reading and writing. A location of 0.5 s at 44100 Hz gives 22050.
        const qint32 position = qint32(std::llround(slice->location() * sampleRate));
        // The position goes to offsets 8 and 16 of the record. Without the second copy, readSlices
        // would drop a first slice, type 2, that does not start at 0.
        for (const qint32 value : {first ? 2 : 0, 0, position, 0, position, 0, 0, 0})
            chunk.appendInt(value);
        first = false;
    }
    return true;
}

} // namespace ZEPWAVEMetadataChunks
