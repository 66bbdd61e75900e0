/*
 * Turns an audio file's metadata and its sync and event labels into an iXML document, and reads
 * such a document back into them. Writing walks the key map's "ixml" names, gathers the production
 * values under USER, then adds the sync points and finally BEXT. Reading parses the text into a
 * dictionary, takes the broadcast values, sync points and take types out of it, renames the rest
 * and merges it into the metadata. Positions are samples in the document and seconds in the
 * content, so both ways depend on the content's sample rate. Writing also removes the broadcast
 * values from the content's metadata.
 */
#include "files/metadata/ZEPIXMLMetadata.h"

#include "files/bytes/ZEPAudioFileChunk.h"
#include "files/formats/ZEPAudioFileContent.h"
#include "files/metadata/ZEPAudioMetadataKeyMap.h"
#include "foundation/archives/ZEPXMLParser.h"
#include "foundation/data/ZEPFourCharCode.h"

#include <QDateTime>

#include <cmath>

namespace {

const QString ixmlKeyMapFormat = QStringLiteral("ixml");
// Must stay equal to entry 5 of broadcastKeys(): readBroadcast stores the value under that entry,
// and the sync point code looks it up under this name.
const QString ixmlTimeReferenceKey = QStringLiteral("timeReference");
const QString ixmlTakeTypeKey = QStringLiteral("takeType");

// Keys whose elements ixmlDocument puts inside USER instead of directly under the root.
// parseIXMLData lifts the children of USER back to the top level, so the metadata itself stays
// flat.
const QStringList &productionKeys()
{
    static const QStringList keys{
        QStringLiteral("fullTitle"),
        QStringLiteral("director"),
        QStringLiteral("productionName"),
        QStringLiteral("productionAddress"),
        QStringLiteral("productionEmail"),
        QStringLiteral("productionPhone"),
        QStringLiteral("productionNote"),
        QStringLiteral("soundMixerName"),
        QStringLiteral("soundMixerAddress"),
        QStringLiteral("soundMixerEmail"),
        QStringLiteral("soundMixerPhone"),
        QStringLiteral("soundMixerNote"),
        QStringLiteral("audioRecorderModel"),
        QStringLiteral("audioRecorderSerialNumber"),
        QStringLiteral("audioRecorderFirmware"),
    };
    return keys;
}

// The broadcast-wave keys, in the order BEXT holds them.
const QStringList &broadcastKeys()
{
    // broadcastElements and readBroadcast address these by index (0 is the description, 5 the time
    // reference, 7 the coding history), so reordering or inserting an entry must be matched in
    // both.
    static const QStringList keys{
        QStringLiteral("description"),     QStringLiteral("originator"),      QStringLiteral("originatorReference"),
        QStringLiteral("originationDate"), QStringLiteral("originationTime"), QStringLiteral("timeReference"),
        QStringLiteral("smpteUMID"),       QStringLiteral("codingHistory"),
    };
    return keys;
}

// Text for element content only; quotes stay as they are, so the result does not suit an attribute
// value.
QString escaped(const QString &text)
{
    QString out = text;
    // The ampersand has to go first: replaced after the others, it would turn the "&lt;" made from
    // "<" into "&amp;lt;".
    out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    // XML readers turn a literal CR LF into LF; a reference keeps the CR.
    out.replace(QLatin1Char('\r'), QStringLiteral("&#13;"));
    return out;
}

// Takes `text` as finished markup, because nested elements pass through here too. Plain text must
// go through escaped() before the call.
QString element(const QString &name, const QString &text)
{
    return QLatin1Char('<') + name + QLatin1Char('>') + text + QStringLiteral("</") + name + QStringLiteral(">\r");
}

bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// A date-time is written in local time and a string passes unchanged. Any other type gives an
// empty text, so its element is still written but stays empty.
QString dateText(const QVariant &value, const QString &format)
{
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toLocalTime().toString(format);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// The children of BEXT. An element is written when its key is present, even with an empty value;
// the version element is always there.
QString broadcastElements(const QVariantMap &metadata, double sampleRate)
{
    const QStringList &keys = broadcastKeys();
    QString text = element(QStringLiteral("BWF_VERSION"), QStringLiteral("1.0"));
    const auto textOf = [&](int key) { return escaped(metadata.value(keys[key]).toString()); };
    if (metadata.contains(keys[0]))
        text += element(QStringLiteral("BWF_DESCRIPTION"), textOf(0));
    if (metadata.contains(keys[1]))
        text += element(QStringLiteral("BWF_ORIGINATOR"), textOf(1));
    if (metadata.contains(keys[2]))
        text += element(QStringLiteral("BWF_ORIGINATOR_REFERENCE"), textOf(2));
    if (metadata.contains(keys[3]))
        text += element(QStringLiteral("BWF_ORIGINATION_DATE"),
                        escaped(dateText(metadata.value(keys[3]), QStringLiteral("yyyy-MM-dd"))));
    if (metadata.contains(keys[4]))
        text += element(QStringLiteral("BWF_ORIGINATION_TIME"),
                        escaped(dateText(metadata.value(keys[4]), QStringLiteral("HH:mm:ss"))));
    if (metadata.contains(keys[5])) {
        // Seconds become a whole sample count, split into two 32-bit halves. 100000 s at 48000 Hz
        // are 4800000000 samples: high 1, low 505032704.
        const double samples = std::trunc(metadata.value(keys[5]).toDouble() * sampleRate);
        // Converting a double outside the range of quint64 is undefined, so NaN, infinities and
        // negative values become 0, and the cap of 1.8e19 stays just below 2^64.
        const quint64 count = std::isfinite(samples) && samples > 0.0 ? quint64(std::min(samples, 1.8e19)) : 0;
        text += element(QStringLiteral("BWF_TIME_REFERENCE_LOW"), QString::number(quint32(count & 0xFFFFFFFF)));
        text += element(QStringLiteral("BWF_TIME_REFERENCE_HIGH"), QString::number(quint32(count >> 32)));
    }
    // The bytes are written as hexadecimal digits, which readBroadcast turns back into bytes.
    if (metadata.contains(keys[6]))
        text += element(QStringLiteral("BWF_UMID"), QString::fromLatin1(metadata.value(keys[6]).toByteArray().toHex()));
    if (metadata.contains(keys[7]))
        text += element(QStringLiteral("BWF_CODING_HISTORY"), textOf(7));
    return text;
}

// Builds the whole SYNC_POINT_LIST from the sync and event labels, or an empty text when there are
// none. It reads the time reference from the metadata, so it must run before ixmlDocument removes
// the broadcast keys.
QString syncPointElements(const ZEPAudioFileContent &content)
{
    QString text;
    const double rate = content.sampleRate();
    const double timeReference = content.metadata().value(ixmlTimeReferenceKey).toDouble();
    for (const auto &label : content.labels()) {
        if (!label || (label->type() != ZEPAudioLabel::Type::sync && label->type() != ZEPAudioLabel::Type::event))
            continue;
        const QString locationType = label->valueForKey(QStringLiteral("locationType")).toString();
        // An absolute point counts from the origin of the time reference, while a label counts
        // from the start of the file. With a reference of 3600 s, a label at 2 s is written as
        // 3602 s; readSyncPoints subtracts the same amount.
        const double seconds =
            label->location() + (locationType.compare(u"absolute", Qt::CaseInsensitive) == 0 ? timeReference : 0.0);
        const double samples = std::round(seconds * rate);
        const quint64 position = std::isfinite(samples) && samples > 0.0 ? quint64(std::min(samples, 1.8e19)) : 0;
        QString point;
        // Leaves out missing and empty values. Zero is kept, since its text "0" is not empty, so
        // the position and duration elements are written for every point.
        const auto add = [&point](const char *name, const QVariant &value) {
            if (value.isValid() && !value.toString().isEmpty())
                ZEPIXMLMetadata::appendIXMLValue(value, QLatin1String(name), point);
        };
        add("SYNC_POINT_COMMENT", label->valueForKey(QStringLiteral("name")));
        add("SYNC_POINT_FUNCTION", label->valueForKey(QStringLiteral("function")));
        add("SYNC_POINT_TYPE", locationType);
        add("SYNC_POINT_HIGH", quint64(position >> 32));
        add("SYNC_POINT_LOW", quint64(position & 0xFFFFFFFF));
        const double duration = std::round(label->length() * rate);
        add("SYNC_POINT_EVENT_DURATION", std::isfinite(duration) && duration > 0.0 ? quint64(duration) : quint64(0));
        text += QStringLiteral("<SYNC_POINT>\r") + point + QStringLiteral("</SYNC_POINT>\r");
    }
    return text.isEmpty() ? text
                          : QStringLiteral("<SYNC_POINT_LIST>\r") + text + QStringLiteral("</SYNC_POINT_LIST>\r");
}

// Sets up one parser for either pass of parseIXMLData. Keys come out in lower case, which the
// lookups further down rely on ("bext", "sync_point_list").
void configureParser(ZEPXMLParser &parser, bool userIsContainer)
{
    parser.setArrayElements({QStringLiteral("TRACK_LIST"), QStringLiteral("SYNC_POINT_LIST")});
    parser.setIgnoredElements(
        {QStringLiteral("BWFXML"), QStringLiteral("TRACK_COUNT"), QStringLiteral("SYNC_POINT_COUNT")});
    parser.setIgnoredContainers({QStringLiteral("STEINBERG")});
    parser.setMakeKeysLowercase(true);
    parser.setRootClass(ZEPXMLParser::RootClass::Dictionary);
    QStringList dictionaries{QStringLiteral("SPEED"),    QStringLiteral("TRACK"),      QStringLiteral("HISTORY"),
                             QStringLiteral("FILE_SET"), QStringLiteral("SYNC_POINT"), QStringLiteral("BEXT")};
    // USER is read as a dictionary only on request, because parseIXMLData does not treat it as a
    // container in version 1 documents.
    if (userIsContainer)
        dictionaries.append(QStringLiteral("USER"));
    parser.setDictionaryElements(dictionaries);
}

// Broadcast-wave values inside BEXT, back under their keys.
void readBroadcast(const QVariantMap &bext, double rate, QVariantMap &metadata)
{
    const QStringList &keys = broadcastKeys();
    const std::pair<const char *, int> texts[] = {
        {"bwf_description", 0}, {"bwf_originator", 1}, {"bwf_originator_reference", 2}, {"bwf_coding_history", 7}};
    for (const auto &[name, key] : texts)
        if (bext.contains(QLatin1String(name)))
            metadata.insert(keys[key], bext.value(QLatin1String(name)).toString());
    const QDateTime date = QDateTime::fromString(bext.value(QStringLiteral("bwf_origination_date")).toString(),
                                                 QStringLiteral("yyyy-MM-dd"));
    if (date.isValid())
        metadata.insert(keys[3], date);
    const QDateTime time = QDateTime::fromString(bext.value(QStringLiteral("bwf_origination_time")).toString(),
                                                 QStringLiteral("HH:mm:ss"));
    if (time.isValid())
        metadata.insert(keys[4], time);
    // A missing or malformed half reads as 0. A combined value of 0 leaves the metadata without a
    // new time reference, and a sample rate that is not positive does the same, since the division
    // needs one.
    const quint64 reference = (quint64(bext.value(QStringLiteral("bwf_time_reference_high")).toString().toUInt()) << 32)
                              | bext.value(QStringLiteral("bwf_time_reference_low")).toString().toUInt();
    if (reference != 0 && rate > 0.0)
        metadata.insert(keys[5], double(reference) / rate);
    if (bext.contains(QStringLiteral("bwf_umid"))) {
        const QByteArray text = bext.value(QStringLiteral("bwf_umid")).toString().toUtf8();
        // Text that is not an even run of hexadecimal digits is kept as its own bytes, because
        // fromHex would skip the other characters and lose them.
        const bool hex = text.size() % 2 == 0
                         && std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(uchar(c)); });
        metadata.insert(keys[6], hex ? QByteArray::fromHex(text) : text);
    }
}

// Appends one label per point to those the content already has. readBroadcast must have run
// before, as absolute points need the time reference from the metadata.
void readSyncPoints(const QVariantList &points, ZEPAudioFileContent &content)
{
    const double rate = content.sampleRate();
    // Written as a negation so that a NaN rate is turned away along with zero and negative ones.
    if (!(rate > 0.0))
        return;
    const double timeReference = content.metadata().value(ixmlTimeReferenceKey).toDouble();
    qint64 syncs = 0;
    qint64 events = 0;
    for (const QVariant &stored : points) {
        const QVariantMap point = stored.toMap();
        const quint64 position = (quint64(point.value(QStringLiteral("sync_point_high")).toString().toUInt()) << 32)
                                 | point.value(QStringLiteral("sync_point_low")).toString().toUInt();
        const QString locationType = point.value(QStringLiteral("sync_point_type")).toString();
        // At 48000 Hz a position of 96000 gives 2 s; if the point is absolute and the time
        // reference is 1.5 s, the label lands at 0.5 s.
        double location = double(position) / rate;
        if (locationType.compare(u"absolute", Qt::CaseInsensitive) == 0)
            location -= timeReference;
        const double duration = point.value(QStringLiteral("sync_point_event_duration")).toString().toDouble() / rate;
        // The duration alone decides the label type: above zero it is an event, otherwise a sync
        // label of length 0.
        const bool isEvent = duration > 0.0;
        auto label = ZEPAudioLabel::labelOfType(isEvent ? ZEPAudioLabel::Type::event : ZEPAudioLabel::Type::sync);
        label->setLocation(location);
        label->setLength(isEvent ? duration : 0.0);
        QString name = point.value(QStringLiteral("sync_point_comment")).toString();
        // Unnamed points are numbered separately by type, and named points use up no number: an
        // unnamed sync, a named sync and another unnamed sync give "Sync 1", the own name and
        // "Sync 2".
        if (name.isEmpty())
            name = isEvent ? QStringLiteral("Event %1").arg(++events) : QStringLiteral("Sync %1").arg(++syncs);
        label->setValueForKey(name, QStringLiteral("name"));
        if (point.contains(QStringLiteral("sync_point_function")))
            label->setValueForKey(point.value(QStringLiteral("sync_point_function")), QStringLiteral("function"));
        if (!locationType.isEmpty())
            label->setValueForKey(locationType, QStringLiteral("locationType"));
        content.labels().append(label);
    }
}

// Merges "take_type" and "circled" into one string list under "takeType". Both source entries are
// taken out even when nothing is stored, so they do not reach the metadata in their raw form.
void readTakeTypes(QVariantMap &document)
{
    QStringList types;
    // Entries are trimmed and blank ones dropped: "A, ,B" gives A and B.
    for (const QString &type : document.take(QStringLiteral("take_type")).toString().split(QLatin1Char(',')))
        if (!type.trimmed().isEmpty())
            types.append(type.trimmed());
    if (document.take(QStringLiteral("circled")).toString() == u"TRUE" && !types.contains(QStringLiteral("CIRCLED")))
        types.append(QStringLiteral("CIRCLED"));
    if (!types.isEmpty())
        document.insert(ixmlTakeTypeKey, types);
}

} // namespace

// Drops each underscore and raises the character after it: "file_set" becomes "fileSet". Leading
// underscores raise nothing and a run of them counts as one, so "_a__b" becomes "aB". Other
// characters keep their case.
QString ZEPIXMLMetadata::camelCaseForSnakeCase(const QString &text)
{
    QString out;
    bool upper = false;
    for (const QChar character : text) {
        if (character == u'_') {
            upper = !out.isEmpty();
            continue;
        }
        out.append(upper ? character.toUpper() : character);
        upper = false;
    }
    return out;
}

// Does nothing when the key is absent. A value already stored under the camel case name is
// replaced.
void ZEPIXMLMetadata::replaceSnakeCaseKey(const QString &key, QVariantMap &dictionary)
{
    const QVariant value = dictionary.take(key);
    if (value.isValid())
        dictionary.insert(camelCaseForSnakeCase(key), value);
}

// Appends one element for the value, calling itself for the members of dictionaries and lists.
// Keys are put in upper case and used as element names without escaping, so they must be valid XML
// names.
void ZEPIXMLMetadata::appendIXMLValue(const QVariant &value, const QString &key, QString &text)
{
    const QString name = key.toUpper();
    const int type = value.typeId();
    QString inner;
    if (type == QMetaType::QString) {
        // Unsigned values have a branch of their own because a double holds whole numbers exactly
        // only up to 2^53. The other numbers pass through a double and lose their fraction: 2.9 is
        // written as 2.
        inner = escaped(value.toString());
    } else if (type == QMetaType::ULongLong || type == QMetaType::UInt) {
        inner = QString::number(value.toULongLong());
    } else if (isNumber(value)) {
        inner = QString::number(qint64(value.toDouble()));
    } else if (type == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        for (auto entry = map.begin(); entry != map.end(); ++entry)
            appendIXMLValue(entry.value(), entry.key(), inner);
    } else if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
        const QVariantList list = value.toList();
        // Take types form one comma-separated text, which readTakeTypes splits again, instead of a
        // list of elements.
        if (key.compare(u"take_type", Qt::CaseInsensitive) == 0) {
            QStringList names;
            for (const QVariant &item : list)
                names.append(escaped(item.toString()));
            inner = names.join(QLatin1Char(','));
        } else if (name.size() > 5) {
            // Cuts the five characters of "_LIST" to name the items: a TRACK_LIST of two holds
            // TRACK_COUNT with 2, then two TRACK elements. A name of five characters or fewer has
            // no item name, so its element stays empty.
            const QString itemName = name.left(name.size() - 5);
            inner = element(itemName + QStringLiteral("_COUNT"), QString::number(list.size()));
            for (const QVariant &item : list)
                appendIXMLValue(item, itemName, inner);
        }
    } else {
        return; // dates and byte data have no element of their own
    }
    text += element(name, inner);
}

bool ZEPIXMLMetadata::hasIXMLMetadata(const ZEPAudioFileContent &content)
{
    const auto &map = ZEPAudioMetadataKeyMap::load();
    if (!map.itemsToWrite(ixmlKeyMapFormat, content.metadata()).isEmpty())
        return true;
    for (const auto &label : content.labels())
        if (label && (label->type() == ZEPAudioLabel::Type::sync || label->type() == ZEPAudioLabel::Type::event))
            return true;
    return false;
}

// Changes the content: the broadcast values leave its metadata once they are written into BEXT. A
// second call therefore gives a document without BEXT, and code that needs those values must run
// first.
QByteArray ZEPIXMLMetadata::ixmlDocument(ZEPAudioFileContent &content)
{
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r<BWFXML>\r");
    text += element(QStringLiteral("IXML_VERSION"), QStringLiteral("2.0"));
    QVariantMap &metadata = content.metadata();
    QString user;
    const auto &map = ZEPAudioMetadataKeyMap::load();
    for (const auto &entry : map.entries()) {
        const auto native = entry.formats.constFind(ixmlKeyMapFormat);
        const auto value = metadata.constFind(entry.key);
        // The broadcast values are written once, inside BEXT.
        if (native == entry.formats.constEnd() || value == metadata.constEnd() || broadcastKeys().contains(entry.key))
            continue;
        // An empty name in the key map means that the element takes the metadata key itself as its
        // name.
        const QString name = native->isEmpty() ? entry.key : *native;
        appendIXMLValue(*value, name, productionKeys().contains(entry.key) ? user : text);
    }
    if (!user.isEmpty())
        text += element(QStringLiteral("USER"), user);
    // Has to come before the removal below, which takes away the time reference that absolute
    // points are written with.
    text += syncPointElements(content);
    bool hasBroadcast = false;
    for (const QString &key : broadcastKeys())
        hasBroadcast = hasBroadcast || metadata.contains(key);
    if (hasBroadcast) {
        text += element(QStringLiteral("BEXT"), broadcastElements(metadata, content.sampleRate()));
        for (const QString &key : broadcastKeys())
            metadata.remove(key);
    }
    text += QStringLiteral("</BWFXML>");
    return text.toUtf8();
}

void ZEPIXMLMetadata::appendIXMLToChunk(ZEPAudioFileContent &content, ZEPAudioFileChunk &chunk)
{
    // Chunks in RIFF and AIFF files begin at even offsets, so data of odd length is followed by a
    // pad byte.
    chunk.appendData(ixmlDocument(content));
    if (chunk.dataLength() % 2 != 0)
        chunk.appendPadByte();
}

bool ZEPIXMLMetadata::makeIXMLChunk(ZEPAudioFileContent &content, ZEPAudioFileChunk &chunk)
{
    // Asked before the chunk is reset, so a false result leaves both the chunk and the metadata as
    // they were.
    if (!hasIXMLMetadata(content))
        return false;
    chunk.reset();
    chunk.setType(ZEPFourCharCode("iXML"));
    appendIXMLToChunk(content, chunk);
    return true;
}

// Merges the document into the content: metadata values of the same key are replaced, others stay,
// and labels are added to those present.
void ZEPIXMLMetadata::parseIXMLData(ZEPAudioFileContent &content, const QByteArray &data)
{
    // A document that does not parse gives what was read before the fault.
    ZEPXMLParser first;
    // The first pass serves only to learn the version, since how USER is read must be set before
    // parsing. A version starting with "1" keeps USER as a plain value; any other, or none, makes
    // it a dictionary.
    configureParser(first, false);
    const QString version = first.objectForData(data).toMap().value(QStringLiteral("ixml_version")).toString();
    const bool userIsContainer = !version.startsWith(QLatin1Char('1'));
    ZEPXMLParser second;
    configureParser(second, userIsContainer);
    QVariantMap document = second.objectForData(data).toMap();
    document.remove(QStringLiteral("ixml_version"));
    QVariantMap &metadata = content.metadata();

    // Comes before the sync points, which need the time reference it stores. take() removes the
    // raw entries, so the final loop does not copy them into the metadata.
    readBroadcast(document.take(QStringLiteral("bext")).toMap(), content.sampleRate(), metadata);
    readSyncPoints(document.take(QStringLiteral("sync_point_list")).toList(), content);
    if (userIsContainer) {
        const QVariantMap user = document.take(QStringLiteral("user")).toMap();
        // A value inside USER replaces a top-level one of the same name. This has to precede the
        // renaming below, which looks only at the top level.
        for (auto entry = user.begin(); entry != user.end(); ++entry)
            document.insert(entry.key(), entry.value());
    }
    readTakeTypes(document);
    // Only these names are changed to camel case; other entries keep their lower-case element
    // names. The dictionaries inside the track list are not renamed either.
    for (const char *key : {"audio_recorder_model", "audio_recorder_serial_number", "audio_recorder_firmware",
                            "full_title", "file_set", "production_name", "production_address", "production_email",
                            "production_phone", "production_note", "sound_mixer_name", "sound_mixer_address",
                            "sound_mixer_email", "sound_mixer_phone", "sound_mixer_note", "track_list"})
        replaceSnakeCaseKey(QLatin1String(key), document);
    // Handled apart because the general conversion would give "fileUid".
    if (document.contains(QStringLiteral("file_uid")))
        document.insert(QStringLiteral("fileUID"), document.take(QStringLiteral("file_uid")));
    if (document.contains(QStringLiteral("director_name")))
        document.insert(QStringLiteral("director"), document.take(QStringLiteral("director_name")));
    for (auto entry = document.begin(); entry != document.end(); ++entry)
        metadata.insert(entry.key(), entry.value());
}

void ZEPIXMLMetadata::parseIXMLChunk(ZEPAudioFileContent &content, const ZEPAudioFileChunk &chunk)
{
    // 16 MiB. A longer chunk is read up to this length, which bounds the memory used, and parsed
    // as a document that breaks off there.
    constexpr quint64 longestDocument = 16 << 20;
    if (const auto document = chunk.dataAtPosition(0, std::min<quint64>(chunk.dataLength(), longestDocument)))
        parseIXMLData(content, *document);
}
