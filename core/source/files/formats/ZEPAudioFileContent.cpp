/*
 * Holds what the audio formats have in common: choosing a format class for a file, the shared
 * properties, and checked helpers for reading and writing. A class name found by sniffing goes to
 * contentOfClass; the new object gets its URL, and parse then opens a reader there and passes it
 * to the format's parseFromReader. The base versions of the reading and writing steps only return
 * false, so a format works through its overrides. Writing starts from a fresh hidden file that
 * becomes the URL. The URL and the writing directory share one lock; the other properties have
 * none.
 */
#include "files/formats/ZEPAudioFileContent.h"

#include "files/bytes/ZEPAudioFileChunk.h"
#include "files/bytes/ZEPFileReader.h"
#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/system/ZEPURLExtension.h"
#include "foundation/text/ZEPFormat.h"

#include <QFile>
#include <QUuid>

#include <algorithm>
#include <cmath>

#include <unistd.h>

// The list is built once, on the first call. A registered class whose name is not in it can still
// be made by contentOfClass, but it is not found by sniffing or by format name, and its extensions
// are not listed.
const QStringList &ZEPAudioFileContent::registryOrder()
{
    // The sniffing order. Formats whose tests are the most specific come
    // first; names without a registered class are skipped.
    static const QStringList order{
        QStringLiteral("ZEPAudioFileAIFFContent"),         QStringLiteral("ZEPAudioFileWAVEContent"),
        QStringLiteral("ZEPAudioFileCAFContent"),          QStringLiteral("ZEPAudioFileSFILContent"),
        QStringLiteral("ZEPAudioFileAUContent"),           QStringLiteral("ZEPAudioFileWAV64Content"),
        QStringLiteral("ZEPAudioFileMP3Content"),          QStringLiteral("ZEPAudioFileM4AContent"),
        QStringLiteral("ZEPAudioFileVorbisContent"),       QStringLiteral("ZEPAudioFileFLACContent"),
        QStringLiteral("ZEPAudioFileMonkeysAudioContent"), QStringLiteral("ZEPAudioFileWavPackContent"),
        QStringLiteral("ZEPAudioFileMusepackContent"),     QStringLiteral("ZEPAudioFileVOXContent"),
        QStringLiteral("ZEPAudioFileDDPContent"),          QStringLiteral("ZEPAudioFileSDIIContent"),
    };
    return order;
}

QString ZEPAudioFileContent::fileContentClassAtURL(const QUrl &url, ZEPErrorRef *error)
{
    for (const QString &className : registryOrder()) {
        const ClassInfo *info = Registry::shared().info(className);
        if (info && info->supportsURL && info->supportsURL(url))
            return className;
    }
    // Without an error to fill in, the file need not be opened again just to learn why no class
    // took it.
    if (!error)
        return {};
    const QString action = ZEPStringWithFormat(
        QStringLiteral("%@ “%@”"), ZEPLocalizedString(QStringLiteral("ZEPAudioFileContent_action_accessing")),
        url.toLocalFile());
    // A file that cannot be opened at all (gone, not allowed) says so; one
    // that opens is in no format read.
    ZEPErrorRef opening;
    // Only a ZEPFileError is passed on, and only by its code: it is rebuilt with this action text.
    // Other opening failures end as NoFormatError.
    if (!ZEPFileReader::readerWithURL(url, &opening) && opening && opening->isKindOf<ZEPFileError>())
        *error = ZEPFileError::errorWithCode(opening->code(), action);
    else
        *error = ZEPAudioFileContentError::errorWithCode(ZEPAudioFileContentError::NoFormatError, action);
    return {};
}

QString ZEPAudioFileContent::fileContentClassForFormat(const QString &format)
{
    for (const QString &className : registryOrder()) {
        const ClassInfo *info = Registry::shared().info(className);
        if (info && info->format == format)
            return className;
    }
    return {};
}

std::shared_ptr<ZEPAudioFileContent> ZEPAudioFileContent::contentOfClass(const QString &className)
{
    return Registry::shared().create(className);
}

QString ZEPAudioFileContent::formatOfClass(const QString &className)
{
    // An unregistered name gives an empty string, the same answer as a class that has no text
    // here.
    const ClassInfo *info = Registry::shared().info(className);
    return info ? info->format : QString();
}

QString ZEPAudioFileContent::extensionOfClass(const QString &className)
{
    const ClassInfo *info = Registry::shared().info(className);
    return info ? info->extension : QString();
}

QStringList ZEPAudioFileContent::readExtensions()
{
    QStringList extensions;
    for (const QString &className : registryOrder()) {
        const ClassInfo *info = Registry::shared().info(className);
        if (!info)
            continue;
        // The class's own extension is put first, so it precedes its alternatives. One that two
        // classes share keeps the place of the class earlier in the order.
        for (const QString &extension : QStringList{info->extension} + info->otherExtensions)
            if (!extension.isEmpty() && !extensions.contains(extension))
                extensions.append(extension);
    }
    return extensions;
}

bool ZEPAudioFileContent::hasPlausibleLayout(quint64 channels, double sampleRate) noexcept
{
    // The limits themselves pass: 1024 channels at 1536000 Hz are accepted, while 1025 channels, 0
    // channels or 0.5 Hz are not.
    return channels >= 1 && channels <= MaximumChannels && std::isfinite(sampleRate) && sampleRate >= 1.0
           && sampleRate <= MaximumSampleRate;
}

QUrl ZEPAudioFileContent::URL() const
{
    // The returned copy is made before the lock is released, so a setURL on another thread cannot
    // change it halfway. The mutex is not recursive: code that holds it must not call this.
    std::lock_guard lock(urlLock_);
    return url_;
}

void ZEPAudioFileContent::setURL(const QUrl &url)
{
    std::lock_guard lock(urlLock_);
    url_ = url;
}

QUrl ZEPAudioFileContent::writingDirectory() const
{
    std::lock_guard lock(urlLock_);
    return writingDirectory_;
}

void ZEPAudioFileContent::setWritingDirectory(const QUrl &url)
{
    std::lock_guard lock(urlLock_);
    writingDirectory_ = url;
}

bool ZEPAudioFileContent::parse(ZEPErrorRef *error)
{
    auto reader = ZEPFileReader::readerWithURL(URL(), error);
    if (!reader)
        return false;
    // Caching is turned off before the format reads its first byte, and the reader's ownership
    // then moves to the format.
    reader->setCached(false);
    return parseFromReader(std::move(reader), error);
}

// This and the base steps below leave `error` untouched, so false from a step a format does not
// override comes without an error.
bool ZEPAudioFileContent::parseFromReader(std::unique_ptr<ZEPFileReader>, ZEPErrorRef *)
{
    return false;
}

bool ZEPAudioFileContent::getAudio(ZEPAudioBufferList &, quint64, ZEPErrorRef *)
{
    return false;
}

// Goes with readsDirectly, which is false by default: a format that overrides one has to override
// both.
bool ZEPAudioFileContent::readFrames(ZEPAudioBufferList &, quint64, quint64, quint64, ZEPErrorRef *)
{
    return false;
}

bool ZEPAudioFileContent::beginWrite(ZEPErrorRef *)
{
    return false;
}

bool ZEPAudioFileContent::writeAudio(const ZEPAudioBufferList &, ZEPErrorRef *)
{
    return false;
}

bool ZEPAudioFileContent::endWrite(ZEPErrorRef *)
{
    return false;
}

QString ZEPAudioFileContent::fileName() const
{
    return ZEPURLExtension::nameInMessages(URL());
}

bool ZEPAudioFileContent::prepareReadBuffer(ZEPAudioBufferList &buffer, quint64 frame, quint64 &count,
                                            ZEPErrorRef *error) const
{
    // Set first, so a caller finds 0 after a failure or when there is nothing to read.
    count = 0;
    // Tested before the empty buffer, so a wrong channel count fails even with no frames to fill.
    if (buffer.numberOfChannels() != numberOfChannels())
        return ZEPAudioFileContentError::report(error, ZEPAudioFileContentError::ChannelCountMismatchError,
                                                "ZEPAudioFileContent_action_getAudio");
    if (buffer.frames() == 0)
        return true;
    // This test also keeps the unsigned subtraction from wrapping. With 1000 frames in the file, a
    // start at 900 and a capacity of 256, 100 frames are set; a start at 1000 leaves `count` at 0
    // and the buffer only silenced.
    if (frame < frames()) {
        const quint64 left = std::min(buffer.frameCapacity(), frames() - frame);
        if (!buffer.setFrames(left, error))
            return false;
        count = left;
    }
    // Only the frames handed back are silenced: all of them, even where
    // the buffer grew, and none of a capacity the read does not reach.
    buffer.clear();
    return true;
}

QUrl ZEPAudioFileContent::temporaryItemURL(ZEPErrorRef *error) const
{
    QUrl folder = writingDirectory();
    // A folder that is set but not writable is passed over quietly in favour of the temporary one;
    // only a failure to get that one is an error.
    if (folder.isEmpty() || ::access(QFile::encodeName(folder.toLocalFile()).constData(), W_OK) != 0) {
        folder = ZEPURLExtension::temporaryDirectory(error);
        if (folder.isEmpty())
            return {};
    }
    // A new UUID on each call keeps files written to the same folder apart.
    const QString name = QStringLiteral(".") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return QUrl::fromLocalFile(folder.toLocalFile() + QLatin1Char('/') + name);
}

bool ZEPAudioFileContent::createTemporaryFileURL(ZEPErrorRef *error)
{
    const QUrl file = temporaryItemURL(error);
    if (file.isEmpty())
        return false;
    // The URL is changed before the file is created, so it names the new path even if creation
    // fails.
    setURL(file);
    return ZEPURLExtension::createFile(file, error);
}

ZEPAudioLabels ZEPAudioFileContent::labelsOfType(const QString &type) const
{
    ZEPAudioLabels found;
    // Null entries in the list are skipped.
    for (const auto &label : labels_)
        if (label && label->type() == type)
            found.append(label);
    return found;
}

bool ZEPAudioFileContent::fileBeginsWithFourCharCode(const QUrl &url, quint32 code)
{
    // The highest byte comes first whatever the machine's byte order: 0x63616666 becomes "caff".
    // The explicit length below keeps zero bytes in a code.
    const char bytes[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    return fileBeginsWithBytes(url, QByteArray(bytes, 4));
}

std::unique_ptr<ZEPFileReader> ZEPAudioFileContent::uncachedReaderOfFile(const QUrl &url)
{
    if (!ZEPURLExtension::existsAsFile(url))
        return nullptr;
    auto reader = ZEPFileReader::readerWithURL(url);
    if (reader)
        reader->setCached(false);
    return reader;
}

bool ZEPAudioFileContent::fileBeginsWithBytes(const QUrl &url, const QByteArray &bytes)
{
    auto reader = uncachedReaderOfFile(url);
    if (!reader)
        return false;
    QByteArray found;
    // The comparison covers length as well as content, so fewer bytes than asked for do not match.
    return reader->getData(found, quint64(bytes.size())) && found == bytes;
}

bool ZEPAudioFileContent::setValueForKey(const QVariant &value, const QString &key)
{
    if (key == u"isFloatingPoint")
        return storeValue(flagValue(value), floatingPoint_);
    // Read once for the keys below. A value that is no number leaves this empty, and the test of
    // `number` in each branch then refuses it before it is dereferenced.
    const std::optional<double> number = numberValue(value);
    if (key == u"sampleRate")
        return number && *number >= 1.0 && *number <= MaximumSampleRate && storeValue(number, sampleRate_);
    // From the lowest quality to the highest.
    if (key == u"quality")
        return number && *number >= 0.0 && *number <= 1.0 && storeValue(number, quality_);
    const std::optional<quint64> count = countValue(value);
    // 0 leaves the format's own choice; 1 little-endian, 2 big-endian.
    if (key == u"audioDataByteOrder")
        return count && *count <= quint64(ZEPAudioFileChunk::BigEndian) && storeValue(count, audioDataByteOrder_);
    // The property has 32 bits, and storing would drop the higher ones: without this limit
    // 0x100000001 would be kept as 1.
    if (key == u"encoding")
        return count && *count <= 0xFFFFFFFFu && storeValue(count, encoding_);
    if (key == u"bitDepth")
        return count && *count >= 1 && *count <= MaximumBitDepth && storeValue(count, bitDepth_);
    if (key == u"numberOfChannels")
        return count && *count >= 1 && *count <= MaximumChannels && storeValue(count, numberOfChannels_);
    // No range of its own: any count is taken, 0 included, and storeValue refuses a missing
    // reading.
    if (key == u"bitrate")
        return storeValue(count, bitrate_);
    // The last stop for keys that a format's override hands on.
    return false;
}

std::optional<bool> ZEPAudioFileContent::flagValue(const QVariant &value)
{
    // The type is tested first because toBool would also convert numbers and text.
    if (!ZEPPlist::isBoolean(value))
        return std::nullopt;
    return value.toBool();
}

std::optional<double> ZEPAudioFileContent::numberValue(const QVariant &value)
{
    if (!ZEPPlist::isNumber(value))
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number))
        return std::nullopt;
    return number;
}

std::optional<quint64> ZEPAudioFileContent::countValue(const QVariant &value)
{
    // Counts and codes are whole and not negative; beyond 2^53 a double
    // no longer tells one whole number from the next.
    constexpr double largestExact = 9007199254740992.0;
    const std::optional<double> number = numberValue(value);
    // These tests come before the conversion because turning a negative or too large double into
    // quint64 is undefined. 24.0 gives 24; 16.5 and -1 give none.
    if (!number || *number < 0 || *number > largestExact || *number != std::floor(*number))
        return std::nullopt;
    return quint64(*number);
}

std::optional<QString> ZEPAudioFileContent::textValue(const QVariant &value)
{
    // toString would turn a number into text, so only a real string gets that far.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<QString> ZEPAudioFileContent::choiceValue(const QVariant &value,
                                                        std::initializer_list<QStringView> choices)
{
    std::optional<QString> text = textValue(value);
    // Empty text is a valid answer, distinct from none, and passes without being among the
    // choices. Other text must match one exactly, case included.
    if (!text || (!text->isEmpty() && std::find(choices.begin(), choices.end(), *text) == choices.end()))
        return std::nullopt;
    return text;
}
