/*
 * Reads a folder of fixed-width descriptor files and one raw audio image as a single PCM file, and
 * writes such a folder from audio and labels. Reading goes from one folder listing through
 * parseFolder to parseFiles, which checks the map before it fills metadata and labels and points
 * the audio data past the pre-gap. Writing needs beginWrite, then the audio, then endWrite, which
 * pads and closes the image before deriving the other files from its size and the labels. Reader
 * and writer share the column layouts, so a column moved on one side must move on the other.
 */
#include "files/formats/ZEPAudioFileDDPContent.h"

#include "files/bytes/ZEPAudioFileChunk.h"
#include "files/metadata/ZEPCDText.h"
#include "foundation/system/ZEPRegularFile.h"
#include "foundation/system/ZEPURLExtension.h"
#include "foundation/text/ZEPFormat.h"
#include "foundation/text/ZEPLocalizedString.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <cmath>

ZEP_REGISTER_AUDIO_FILE_CONTENT(ZEPAudioFileDDPContent, "DDP", "")

namespace {

// One record length serves both the identifier and each map packet, but parseFiles checks them
// differently: the identifier must be exactly this long, the map any multiple of it.
constexpr qsizetype ddpIdentifierLength = 128;
constexpr qsizetype ddpPacketLength = 128;
constexpr qsizetype ddpPQEntryLength = 64;
// What each small file may hold, so a file that is no such thing is never
// read whole: the identifier is one 128-character record (read up to a
// page, so one of a wrong length is told as such); the map holds a
// packet per stream (a real image has a handful); the PQ descriptor an
// entry per index point of 99 tracks of up to 100 indexes, with the lead-in
// and lead-out; CD-TEXT at most 8 blocks of 256 packs of 18 bytes.
constexpr qint64 ddpIdentifierLimit = 4096;
constexpr qint64 ddpMapLimit = qint64(4096) * ddpPacketLength;
// With 64-byte entries this comes to 9902 * 64 = 633728 bytes.
constexpr qint64 ddpPQLimit = (99 * 100 + 2) * qint64(ddpPQEntryLength);
constexpr qint64 ddpCDTextLimit = qint64(8) * 256 * 18;
// No DDP image holds more items than this: its map names at most 4096
// streams, each with a checksum file at most, beside the identifier, the
// map, their checksums and the checksum list. A folder of more (a folder
// of songs dropped on the player) is listed no further.
constexpr qsizetype ddpFolderItemLimit = 10000;
constexpr double ddpSampleRate = 44100.0;
// The pre-gap before the first track that disc times count.
constexpr double ddpPregapSeconds = 2.0;
// The frames of one CD frame of 16-bit stereo.
constexpr quint64 ddpFramesPerCDFrame = 588;
// Reading looks up only DDPID and DDPMS by fixed name. The image, PQ descriptor and CD-TEXT names
// here are for writing, since the map of a folder being read gives its own.
const QString ddpImageName = QStringLiteral("image.dat");
const QString ddpIdentifierName = QStringLiteral("DDPID");
const QString ddpMapName = QStringLiteral("DDPMS");
const QString ddpPQName = QStringLiteral("PQ_DESCR");
const QString ddpCDTextName = QStringLiteral("CDTEXT.BIN");

namespace DDPKey {
const QString upc = QStringLiteral("ean/upc");
const QString masterID = QStringLiteral("masterID");
const QString userText = QStringLiteral("userText");
const QString ddpUserText = QStringLiteral("ddpUserText");
const QString isrc = QStringLiteral("isrc");
const QString scms = QStringLiteral("scms");
} // namespace DDPKey

// The field's text without the characters outside 0x21-0x7E at either end.
QString ddpTrimmed(const QByteArray &bytes, qsizetype offset, qsizetype width)
{
    // mid() clamps to the data, so a field past the end comes out short or empty rather than
    // reading out of bounds.
    QByteArray field = bytes.mid(offset, width);
    const auto printable = [](char byte) { return quint8(byte) >= 0x21 && quint8(byte) <= 0x7E; };
    while (!field.isEmpty() && !printable(field.front()))
        field.remove(0, 1);
    while (!field.isEmpty() && !printable(field.back()))
        field.chop(1);
    // Only the ends were stripped, so spaces between words of a text survive.
    return QString::fromLatin1(field);
}

// A blank or non-numeric field gives 0, because toULongLong returns 0 on failure: "     150" gives
// 150, eight spaces give 0 and "AA" gives 0. Callers therefore cannot tell a blank field from a
// zero.
quint64 ddpNumber(const QByteArray &bytes, qsizetype offset, qsizetype width)
{
    return ddpTrimmed(bytes, offset, width).toULongLong();
}

// The text's first UTF-8 bytes, padded with spaces to exactly `width`.
QByteArray ddpPadded(const QString &text, qsizetype width)
{
    // The cut is made on the encoded bytes, not the characters, so the padding count below cannot
    // go negative and the columns after the field stay in place.
    QByteArray field = text.toUtf8().left(width);
    field += QByteArray(width - field.size(), ' ');
    return field;
}

QByteArray ddpSpaces(qsizetype width)
{
    return QByteArray(width, ' ');
}

// Pads but does not cut, so the value must fit in `width` digits for the following columns to keep
// their place. 448 in a width of 8 becomes five spaces and "448".
QByteArray ddpRightAligned(quint64 value, qsizetype width)
{
    return QByteArray::number(value).rightJustified(width, ' ');
}

// Pads 7 to "07" but leaves larger numbers whole, so a two-column field needs a value below 100.
QByteArray ddpTwoDigits(quint64 value)
{
    return QByteArray::number(value).rightJustified(2, '0');
}

bool ddpWriteFile(const QUrl &url, const QByteArray &bytes, ZEPErrorRef *error)
{
    QFile file(url.toLocalFile());
    // Cleared first so that an old errno from an unrelated call is not reported as the cause; if
    // the failure sets none, EIO stands in.
    errno = 0;
    // The flush pushes buffered bytes out while the result can still be reported; close() returns
    // nothing, so a full disk would go unnoticed there.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        return ZEPFileError::report(error, errno != 0 ? errno : EIO, "ZEPFile_action_writing");
    file.close();
    return true;
}

// The MD5 of a file read in blocks, as 32 lower-case digits; none when it
// cannot be read.
std::optional<QString> ddpFileMD5(const QUrl &url)
{
    QFile file(url.toLocalFile());
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return std::nullopt;
    return QString::fromLatin1(hash.result().toHex());
}

// The items of a folder by lower-cased name, from one listing: every file
// a parse looks up is found in it (the first in name order of those that
// differ only in case).
struct DDPFolderItems
{
    bool overLimit = false;
    QHash<QString, QUrl> byName;

    // The name is lower-cased to match the keys. A missing name gives an empty QUrl, which callers
    // test with isEmpty().
    QUrl item(const QString &name) const { return byName.value(name.toLower()); }
};

// Empty for a folder that cannot be listed or holds more than
// ddpFolderItemLimit items (`overLimit`).
DDPFolderItems ddpFolderItems(const QUrl &folder)
{
    DDPFolderItems items;
    const auto urls = ZEPURLExtension::contentsOfDirectory(folder, ddpFolderItemLimit, items.overLimit);
    // The first URL of a lower-cased name is kept and later ones are skipped, so the result
    // depends on the order of the listing.
    if (urls)
        for (const QUrl &url : *urls)
            if (const QString name = url.fileName().toLower(); !items.byName.contains(name))
                items.byName.insert(name, url);
    return items;
}

} // namespace

ZEPAudioFileDDPContent::ZEPAudioFileDDPContent()
{
    // Gives a new object its format before any parse or write; both set it again when they start.
    setFixedFormat();
}

void ZEPAudioFileDDPContent::setFixedFormat()
{
    setEncoding(kAudioFormatLinearPCM);
    setAudioDataByteOrder(ZEPAudioFileChunk::LittleEndian);
    setNumberOfChannels(2);
    setBitDepth(16);
    setSampleRate(ddpSampleRate);
    // 44100 samples * 2 channels * 16 bits = 1411200 bits a second, so this must change with the
    // values above it.
    setBitrate(1411200);
    setFloatingPoint(false);
    setBytesPerSample(2);
}

// A folder over the item limit yields an empty listing and so is turned down without a separate
// test.
bool ZEPAudioFileDDPContent::supportsURL(const QUrl &url)
{
    if (!ZEPURLExtension::existsAsDirectory(url))
        return false;
    const DDPFolderItems items = ddpFolderItems(url);
    for (auto item = items.byName.cbegin(); item != items.byName.cend(); ++item) {
        // The keys are already lower-case, so the plain comparison ignores case. Only the last
        // extension is dropped: "ddpid.txt" matches, "ddpid.a.b" does not.
        const QString name = QFileInfo(item.key()).completeBaseName();
        if (name == QLatin1String("ddpid") || name == QLatin1String("ddpms"))
            return true;
    }
    return false;
}

// Lists the folder anew on each call, so repeated lookups are better made through one
// DDPFolderItems, as parse does.
QUrl ZEPAudioFileDDPContent::URLForFilename(const QString &name) const
{
    return ddpFolderItems(URL()).item(name);
}

bool ZEPAudioFileDDPContent::reportFormatError(ZEPErrorRef *error, qint64 code, const char *actionKey) const
{
    return reportWithFileName<ZEPAudioFileDDPContentError>(error, code, actionKey);
}

// ---- reading ----

bool ZEPAudioFileDDPContent::parse(ZEPErrorRef *error)
{
    const DDPFolderItems items = ddpFolderItems(URL());
    if (items.overLimit)
        return reportFormatError(error, ZEPAudioFileDDPContentError::TooManyItemsError,
                                 "ZEPAudioFileDDPContent_action_parsing");
    Folder folder;
    // The three functions capture the listing by value, so they stay valid on their own and see
    // the same set of files. Returning nothing with `fileError` untouched means the file is
    // missing, which readSmallFile tells apart from a failed read.
    folder.contents = [items](const QString &name, qint64 limit, ZEPErrorRef *fileError) -> std::optional<QByteArray> {
        const QUrl url = items.item(name);
        if (url.isEmpty())
            return std::nullopt;
        return ZEPRegularFile::contents(url.toLocalFile(), limit, fileError);
    };
    folder.size = [items](const QString &name) -> std::optional<quint64> {
        const QUrl url = items.item(name);
        // A folder under a stream's name counts as absent here, so parseFiles reports it as a
        // missing stream.
        if (url.isEmpty() || !ZEPURLExtension::existsAsFile(url))
            return std::nullopt;
        return quint64(QFileInfo(url.toLocalFile()).size());
    };
    folder.reader = [items](const QString &name, ZEPErrorRef *readerError) {
        auto reader = ZEPFileReader::readerWithURL(items.item(name), readerError);
        if (reader)
            reader->setCached(false);
        return reader;
    };
    return parseFolder(folder, error);
}

bool ZEPAudioFileDDPContent::parseFolder(const Folder &folder, ZEPErrorRef *error)
{
    setFixedFormat();
    std::optional<QByteArray> map;
    std::optional<QByteArray> identifier;
    if (!readSmallFile(folder, ddpMapName, ddpMapLimit, map, error)
        || !readSmallFile(folder, ddpIdentifierName, ddpIdentifierLimit, identifier, error))
        return false;
    // Missing files go on as empty bytes and are caught by the format checks: an empty identifier
    // fails its length test, while an empty map passes the packet test and ends as
    // NoAudioImageError.
    return parseFiles(folder, map.value_or(QByteArray()), identifier.value_or(QByteArray()), error);
}

bool ZEPAudioFileDDPContent::readSmallFile(const Folder &folder, const QString &name, qint64 limit,
                                           std::optional<QByteArray> &bytes, ZEPErrorRef *error) const
{
    // A local error separates the outcomes: bytes mean success, no bytes and no error mean a
    // missing file (also true), and an error means failure. The failure keeps its code and reason
    // but gets an action text that names the file.
    ZEPErrorRef failure;
    bytes = folder.contents(name, limit, &failure);
    if (bytes || !failure)
        return true;
    if (error) {
        const QString action =
            ZEPStringWithFormat(ZEPLocalizedString(QStringLiteral("ZEPAudioFileDDPContent_action_readingFile")), name);
        *error = ZEPError::errorWithReason<ZEPFileError>(failure->code(), action, failure->localizedFailureReason());
    }
    return false;
}

bool ZEPAudioFileDDPContent::parseFiles(const Folder &folder, const QByteArray &map, const QByteArray &identifier,
                                        ZEPErrorRef *error)
{
    if (identifier.size() != ddpIdentifierLength)
        return reportFormatError(error, ZEPAudioFileDDPContentError::BadIdentifierError,
                                 "ZEPAudioFileDDPContent_action_parsing");
    if (map.size() % ddpPacketLength != 0)
        return reportFormatError(error, ZEPAudioFileDDPContentError::BadMapError,
                                 "ZEPAudioFileDDPContent_action_parsing");
    QString imageName;
    QByteArray descriptor;
    std::optional<QByteArray> cdText;
    // Each packet must name an existing file, whatever its kind. If several packets describe an
    // image or a PQ descriptor, the last one is used.
    for (qsizetype at = 0; at < map.size(); at += ddpPacketLength) {
        const QByteArray packet = map.mid(at, ddpPacketLength);
        const QString name = ddpTrimmed(packet, 74, 17);
        const std::optional<quint64> size = name.isEmpty() ? std::nullopt : folder.size(name);
        if (!size)
            return reportFormatError(error, ZEPAudioFileDDPContentError::MissingStreamError,
                                     "ZEPAudioFileDDPContent_action_parsing");
        // The length is in CD frames for the image and in bytes for the PQ and CD-TEXT streams,
        // hence the separate `expected` below: an image length of 10 expects 10 * 2352 = 23520
        // bytes.
        const quint64 length = ddpNumber(packet, 14, 8);
        const QString subcode = ddpTrimmed(packet, 30, 8);
        quint64 expected = 0;
        // Column 4 tells the image from the descriptor streams: mapText writes "VVVMD0" for the
        // image and "VVVMS0" for the others.
        if (packet.at(4) == 'D') {
            imageName = name;
            cdFrames_ = length;
            expected = length * CDFrameBytes;
            // The pre-gap is the sum of two four-digit fields in CD frames: 150 and a blank give
            // 150 / 75 = 2 seconds. mapText leaves both blank, so an image written here reads back
            // with no pre-gap.
            pregapLength_ = double(ddpNumber(packet, 42, 4)) / CDFramesPerSecond
                            + double(ddpNumber(packet, 46, 4)) / CDFramesPerSecond;
        } else if (subcode == QLatin1String("PQ DESCR")) {
            std::optional<QByteArray> bytes;
            if (!readSmallFile(folder, name, ddpPQLimit, bytes, error))
                return false;
            descriptor = bytes.value_or(QByteArray());
            if (descriptor.size() % ddpPQEntryLength != 0)
                return reportFormatError(error, ZEPAudioFileDDPContentError::BadPQDescriptorError,
                                         "ZEPAudioFileDDPContent_action_parsing");
            expected = length;
        } else if (subcode.startsWith(QLatin1String("CDTEXT"))) {
            if (!readSmallFile(folder, name, ddpCDTextLimit, cdText, error))
                return false;
            expected = length;
        }
        // Zero means there is nothing to compare: the stream is of another kind or its length
        // field is blank or 0.
        if (expected != 0 && *size != expected)
            return reportFormatError(error, ZEPAudioFileDDPContentError::StreamSizeMismatchError,
                                     "ZEPAudioFileDDPContent_action_parsing");
    }
    if (imageName.isEmpty())
        return reportFormatError(error, ZEPAudioFileDDPContentError::NoAudioImageError,
                                 "ZEPAudioFileDDPContent_action_parsing");
    // Metadata and labels are filled only once every packet has passed, so a refused map adds
    // nothing to them. CD-TEXT comes last because it is handed the track labels that
    // readPQDescriptor makes.
    readIdentifier(identifier);
    readPQDescriptor(descriptor);
    if (cdText)
        ZEPCDText::readPacks(*cdText, metadata(), sortedLabels(ZEPAudioLabel::Type::track));
    auto reader = folder.reader(imageName, error);
    if (!reader)
        return false;
    // The URL is taken before the move, which leaves `reader` empty.
    audioURL_ = reader->URL();
    adoptFileReader(std::move(reader));
    pregapFrames_ = quint64(pregapLength_ * ddpSampleRate);
    // A pre-gap longer than the image leaves no audio rather than wrapping.
    const quint64 position = std::min(pregapFrames_ * bytesPerFrame(), fileSize());
    setAudioData(position, fileSize() - position);
    setFramesFromData();
    return true;
}

void ZEPAudioFileDDPContent::readIdentifier(const QByteArray &identifier)
{
    const auto store = [&](const QString &key, qsizetype offset, qsizetype width) {
        const QString value = ddpTrimmed(identifier, offset, width);
        // A blank field stores no key, so the metadata tells an absent value from an empty one.
        if (!value.isEmpty())
            metadata().insert(key, value);
    };
    store(DDPKey::upc, 8, 13);
    store(DDPKey::masterID, 38, 48);
    store(DDPKey::userText, 96, 32);
}

// Walks the entries in file order, with `track` as the last track opened and `pendingISRC` as a
// code waiting for its track. A track opens at index 1 and is closed by the next track's index 0,
// by its index 1 if there was no index 0, or by the lead-out.
void ZEPAudioFileDDPContent::readPQDescriptor(const QByteArray &descriptor)
{
    std::shared_ptr<ZEPAudioLabel> track;
    QString pendingISRC;
    for (qsizetype at = 0; at + ddpPQEntryLength <= descriptor.size(); at += ddpPQEntryLength) {
        const QByteArray entry = descriptor.mid(at, ddpPQEntryLength);
        // Columns 8 to 15 hold hours, minutes, seconds and CD frames: "00030245" is 180 + 2 +
        // 45/75 = 182.6, less the 2 second pre-gap 180.6. A lead-in at zero gives -2, which is not
        // stored.
        const double time = double(ddpNumber(entry, 8, 2)) * 3600.0 + double(ddpNumber(entry, 10, 2)) * 60.0
                            + double(ddpNumber(entry, 12, 2)) + double(ddpNumber(entry, 14, 2)) / CDFramesPerSecond
                            - ddpPregapSeconds;
        const QString trackField = ddpTrimmed(entry, 4, 2);
        const quint64 index = ddpNumber(entry, 6, 2);
        const QString isrc = ddpTrimmed(entry, 20, 12);
        // An index 0 entry sets the pending code even to nothing, dropping an older one; other
        // entries replace it only if they carry a code. A code given at index 0 thus reaches the
        // track opened at index 1.
        if (index == 0 || !isrc.isEmpty())
            pendingISRC = isrc;
        // Tested before the numeric case because "AA" converts to 0 and would otherwise be taken
        // for the lead-in.
        if (trackField == QLatin1String("AA")) {
            if (track)
                track->setEnd(time);
        } else if (trackField.toULongLong() == 0) {
            if (!pendingISRC.isEmpty())
                metadata().insert(DDPKey::isrc, pendingISRC);
            pendingISRC.clear();
            // Stored after readIdentifier under the same key, so a code in the lead-in entry has
            // the last word over the identifier's.
            const QString upc = ddpTrimmed(entry, 32, 13);
            if (!upc.isEmpty())
                metadata().insert(DDPKey::upc, upc);
        } else if (index == 1) {
            // A length of zero means no index 0 entry closed the previous track, so it runs up to
            // this one. If index 0 at 178 closed it, an index 1 at 180 leaves that end alone.
            if (track && track->length() == 0.0)
                track->setEnd(time);
            track = ZEPAudioLabel::labelOfType(ZEPAudioLabel::Type::track);
            track->setLocation(time);
            track->setValueForKey(entry.at(17) == 'S', DDPKey::scms);
            if (!pendingISRC.isEmpty())
                track->setValueForKey(pendingISRC, DDPKey::isrc);
            pendingISRC.clear();
            const QString text = ddpTrimmed(entry, 45, 19);
            if (!text.isEmpty())
                track->setValueForKey(text, DDPKey::userText);
            // `track` keeps pointing at the label just added, so later entries can still set its
            // end.
            labels().append(track);
        } else if (index >= 2) {
            // The mark keeps only its location, not its index number or track; pqDescriptorText
            // works both out again from where it falls.
            auto mark = ZEPAudioLabel::labelOfType(ZEPAudioLabel::Type::index);
            mark->setLocation(time);
            labels().append(mark);
        } else if (track) {
            // Index 0 is the gap before the next track and so ends the current one. Before the
            // first track there is none to end.
            track->setEnd(time);
        }
    }
    // Numbers follow location order, not the track numbers in the entries.
    const ZEPAudioLabels tracks = sortedLabels(ZEPAudioLabel::Type::track);
    for (qsizetype number = 0; number < tracks.size(); ++number)
        tracks[number]->setValueForKey(QStringLiteral("Track %1").arg(number + 1), ZEPAudioLabel::MetadataKey::name);
}

ZEPAudioLabels ZEPAudioFileDDPContent::sortedLabels(const QString &type) const
{
    // Sorts a copy, leaving the order of labels() alone; the stable sort keeps labels at the same
    // location in the order they were added.
    ZEPAudioLabels found = labelsOfType(type);
    std::stable_sort(found.begin(), found.end(),
                     [](const auto &left, const auto &right) { return left->location() < right->location(); });
    return found;
}

// ---- writing ----

bool ZEPAudioFileDDPContent::beginWrite(ZEPErrorRef *error)
{
    for (const auto &label : labels()) {
        const QString isrc = label->valueForKey(DDPKey::isrc).toString();
        if (!isrc.isEmpty() && isrc.size() != 12)
            return reportFormatError(error, ZEPAudioFileDDPContentError::BadISRCError,
                                     "ZEPAudioFileDDPContent_action_preparing");
    }
    setFixedFormat();
    // endWrite works out its padding from this count, so it must start from zero.
    setFrames(0);
    if (!makeWriteConverter(error))
        return false;
    const QUrl folder = temporaryItemURL(error);
    if (folder.isEmpty())
        return false;
    // Must come before endWrite, which builds the path of each companion file from URL().
    setURL(folder);
    if (!ZEPURLExtension::createDirectory(folder, error))
        return false;
    audioURL_ = QUrl::fromLocalFile(folder.toLocalFile() + QLatin1Char('/') + ddpImageName);
    setAudioData(0, 0);
    return openFileWriter(audioURL_, error);
}

QByteArray ZEPAudioFileDDPContent::pqDescriptionForPosition(double seconds, const ZEPAudioLabel *track,
                                                            quint64 trackNumber, quint64 indexNumber) const
{
    // Rounds to the nearest CD frame and lifts negative times to 0. 182.6 seconds give 13695
    // frames: 13695 / 4500 = 3 minutes, 182 % 60 = 2 seconds and 13695 % 75 = 45 frames, written
    // as "00030245".
    const quint64 frames = quint64(std::max(0.0, std::round(seconds * CDFramesPerSecond)));
    QByteArray entry = "VVVS";
    entry += trackNumber == LeadOutTrackNumber ? QByteArray("AA") : ddpTwoDigits(trackNumber);
    entry += ddpTwoDigits(indexNumber);
    entry += "00" + ddpTwoDigits(frames / 4500) + ddpTwoDigits(frames / 75 % 60) + ddpTwoDigits(frames % 75);
    entry += '0';
    entry += track && track->valueForKey(DDPKey::scms).toBool() ? 'S' : '1';
    entry += ddpSpaces(2);
    // The lead-in carries the disc's code and a track entry its own. The lead-out also has no
    // track but is not number 0, so its field stays blank.
    const QVariant isrc =
        track ? track->valueForKey(DDPKey::isrc) : (trackNumber == 0 ? metadata().value(DDPKey::isrc) : QVariant());
    entry += isrc.isValid() ? ddpPadded(isrc.toString(), 12) : ddpSpaces(12);
    const QVariant upc = trackNumber == 0 ? metadata().value(DDPKey::upc) : QVariant();
    entry += upc.isValid() ? ddpPadded(upc.toString(), 13) : ddpSpaces(13);
    const QVariant text = track ? track->valueForKey(DDPKey::userText) : QVariant();
    entry += text.isValid() ? ddpPadded(text.toString(), 19) : ddpSpaces(19);
    return entry;
}

// The widths add up to the 128 bytes parseFiles insists on: 8 + 13 + 17 + 48 + 8 + 34. This puts
// the UPC at column 8, the master ID at 38 and the text at 96, where readIdentifier looks.
QByteArray ZEPAudioFileDDPContent::identifierText() const
{
    const auto field = [&](const QString &key, qsizetype width) {
        return metadata().contains(key) ? ddpPadded(metadata().value(key).toString(), width) : ddpSpaces(width);
    };
    QByteArray identifier =
        "DDP 2.00" + field(DDPKey::upc, 13) + ddpSpaces(17) + field(DDPKey::masterID, 48) + " CD     ";
    const QString text = metadata().value(DDPKey::ddpUserText).toString();
    // The count gives what the field holds, so it never needs three digits.
    if (!text.isEmpty())
        identifier += ddpTwoDigits(quint64(std::min<qsizetype>(text.size(), 32))) + ddpPadded(text, 32);
    else
        identifier += ddpSpaces(34);
    return identifier;
}

std::optional<QByteArray> ZEPAudioFileDDPContent::pqDescriptorText(ZEPErrorRef *error) const
{
    const ZEPAudioLabels tracks = sortedLabels(ZEPAudioLabel::Type::track);
    if (tracks.isEmpty()) {
        (void)reportFormatError(error, ZEPAudioFileDDPContentError::NoTracksError,
                                "ZEPAudioFileDDPContent_action_finishing");
        return std::nullopt;
    }
    const ZEPAudioLabels indexes = sortedLabels(ZEPAudioLabel::Type::index);
    // Shifts label times so that the first track starts at 2 seconds of disc time. Tracks at 10-20
    // and 22-30 give an offset of 8: starts at 2 and 14, a gap entry at 12 and the lead-out at 22,
    // in all 7 entries or 448 bytes.
    const double offset = tracks.first()->location() - ddpPregapSeconds;
    QByteArray descriptor = pqDescriptionForPosition(0.0, nullptr, 0, 0);
    descriptor += pqDescriptionForPosition(0.0, tracks.first().get(), 1, 0);
    for (qsizetype index = 0; index < tracks.size(); ++index) {
        const ZEPAudioLabel &track = *tracks[index];
        const quint64 number = quint64(index) + 1;
        descriptor += pqDescriptionForPosition(track.start() - offset, &track, number, 1);
        quint64 indexNumber = 2;
        // Only marks strictly inside the track count, so one on its start or end is left out.
        // Numbering restarts at 2 for each track, since 1 is the track start.
        for (const auto &mark : indexes)
            if (mark->location() > track.start() && mark->location() < track.end())
                descriptor += pqDescriptionForPosition(mark->location() - offset, &track, number, indexNumber++);
        // The gap entry belongs to the next track and carries that track's values; on reading it
        // ends the current one. Touching tracks need none, as the next index 1 closes the earlier
        // track.
        if (index + 1 < tracks.size() && track.end() < tracks[index + 1]->start())
            descriptor += pqDescriptionForPosition(track.end() - offset, tracks[index + 1].get(), number + 1, 0);
    }
    // Disc time throughout, as the other entries count it.
    const double leadOut = tracks.last()->end() - offset;
    for (int copy = 0; copy < 2; ++copy)
        descriptor += pqDescriptionForPosition(leadOut, nullptr, LeadOutTrackNumber, 1);
    return descriptor;
}

QByteArray ZEPAudioFileDDPContent::mapText(quint64 pqBytes, std::optional<quint64> cdTextBytes,
                                           quint64 imageBytes) const
{
    // Each packet adds up to 128 characters, with the length at column 14, the stream kind at 30
    // and the file name at 74, as parseFiles reads them. Any change of width has to be made up
    // within the same packet.
    QByteArray map = "VVVMS0" + ddpSpaces(8) + ddpRightAligned(pqBytes, 8) + ddpSpaces(8) + "PQ DESCR" + ddpSpaces(4)
                     + ddpSpaces(17) + ddpSpaces(12) + "017" + ddpPadded(ddpPQName, 17) + ddpSpaces(37);
    if (cdTextBytes)
        map += "VVVMS0" + ddpSpaces(8) + ddpRightAligned(*cdTextBytes, 8) + ddpSpaces(8) + ddpPadded("CDTEXT", 8)
               + ddpSpaces(4) + ddpSpaces(13) + "00" + ddpSpaces(2) + ddpSpaces(12) + "017"
               + ddpPadded(ddpCDTextName, 17) + ddpSpaces(37);
    // The division leaves no remainder because endWrite has padded the image to whole CD frames; a
    // remainder would fail the size check on reading.
    map += "VVVMD0" + ddpSpaces(8) + ddpRightAligned(imageBytes / CDFrameBytes, 8) + "     150" + ddpSpaces(8) + "DA00"
           + ddpSpaces(17) + ddpSpaces(12) + "017" + ddpPadded(ddpImageName, 17) + ddpSpaces(37);
    return map;
}

bool ZEPAudioFileDDPContent::writeChecksum(const QString &name, const QString &md5, QByteArray &md5List,
                                           ZEPErrorRef *error) const
{
    // With "masterFile" nothing is written yet: the line joins `md5List`, which endWrite saves at
    // the end. Otherwise the checksum goes into a file of its own, such as "image.dat.MD5".
    if (md5Method_ == QLatin1String("masterFile")) {
        md5List += name.toUtf8() + ',' + md5.toLatin1() + '\n';
        return true;
    }
    const QUrl file = QUrl::fromLocalFile(URL().toLocalFile() + QLatin1Char('/') + name + QStringLiteral(".MD5"));
    return ddpWriteFile(file, md5.toUtf8(), error);
}

bool ZEPAudioFileDDPContent::writeFolderFile(const QString &name, const QByteArray &bytes, QByteArray &md5List,
                                             ZEPErrorRef *error) const
{
    if (!ddpWriteFile(QUrl::fromLocalFile(URL().toLocalFile() + QLatin1Char('/') + name), bytes, error))
        return false;
    // "audioFileOnly" stops here, as endWrite makes the image's checksum itself.
    if (md5Method_ != QLatin1String("allFiles") && md5Method_ != QLatin1String("masterFile"))
        return true;
    return writeChecksum(name, QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()),
                         md5List, error);
}

bool ZEPAudioFileDDPContent::endWrite(ZEPErrorRef *error)
{
    ZEPFileWriter *writer = fileWriter();
    if (!writer)
        return ZEPFileError::report(error, EBADF, "ZEPFile_action_writing");
    // The map counts whole CD frames: the image ends with silence up to one.
    const quint64 padding = (ddpFramesPerCDFrame - frames() % ddpFramesPerCDFrame) % ddpFramesPerCDFrame;
    bool written = padding == 0 || writer->writeData(QByteArray(qsizetype(padding * bytesPerFrame()), '\0'), error);
    written = written && writer->flush(error);
    // Closes on failure as well as success, before the result is tested. The size and checksum
    // taken below need the finished file.
    closeFileWriter();
    if (!written)
        return false;
    setFrames(frames() + padding);
    quint64 imageBytes = 0;
    if (!ZEPURLExtension::getSizeOfFile(audioURL_, imageBytes, error))
        return false;
    setFileSize(imageBytes);
    setAudioData(0, imageBytes);
    const std::optional<QByteArray> descriptor = pqDescriptorText(error);
    if (!descriptor)
        return false;
    std::optional<QByteArray> cdText;
    if (includeCDTEXT_) {
        cdText = ZEPCDText::fileForDisc(metadata(), sortedLabels(ZEPAudioLabel::Type::track));
        if (!cdText)
            return reportFormatError(error, ZEPAudioFileDDPContentError::CDTextTooLongError,
                                     "ZEPAudioFileDDPContent_action_finishing");
    }
    QByteArray md5List = "filename,md5\n";
    // An empty or unknown method asks for no checksums, and the folder is still written.
    const bool checksums = md5Method_ == QLatin1String("audioFileOnly") || md5Method_ == QLatin1String("allFiles")
                           || md5Method_ == QLatin1String("masterFile");
    if (checksums) {
        const std::optional<QString> imageMD5 = ddpFileMD5(audioURL_);
        if (!imageMD5)
            return ZEPFileError::report(error, EIO, "ZEPFile_action_reading");
        if (!writeChecksum(ddpImageName, *imageMD5, md5List, error))
            return false;
    }
    // The map is written after the files it describes and takes its lengths from the same bytes.
    // The chain stops at the first failure, leaving the files already written in place.
    if (!writeFolderFile(ddpIdentifierName, identifierText(), md5List, error)
        || !writeFolderFile(ddpPQName, *descriptor, md5List, error)
        || (cdText && !writeFolderFile(ddpCDTextName, *cdText, md5List, error))
        || !writeFolderFile(ddpMapName,
                            mapText(quint64(descriptor->size()),
                                    cdText ? std::optional<quint64>(quint64(cdText->size())) : std::nullopt,
                                    imageBytes),
                            md5List, error))
        return false;
    // Saved last, when it holds a line for each file written before it, the map included; the list
    // has no line for itself.
    if (md5Method_ == QLatin1String("masterFile"))
        return ddpWriteFile(QUrl::fromLocalFile(URL().toLocalFile() + QStringLiteral("/md5.txt")), md5List, error);
    return true;
}

bool ZEPAudioFileDDPContent::setValueForKey(const QVariant &value, const QString &key)
{
    if (key == u"includeCDTEXT")
        return storeValue(flagValue(value), includeCDTEXT_);
    if (key == u"md5Method")
        return storeValue(choiceValue(value, {u"audioFileOnly", u"allFiles", u"masterFile"}), md5Method_);
    return ZEPAudioFilePCMContent::setValueForKey(value, key);
}
