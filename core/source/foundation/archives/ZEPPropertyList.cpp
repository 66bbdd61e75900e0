/*
 * Tells the forms of a property list apart by their first bytes and hands the data to the reader
 * for that form; writing picks the writer by the requested format. The file functions wrap these:
 * they fetch the bytes and then parse them, or build the bytes in full before a file is touched.
 * The ZEPPlist accessors work on the resulting dictionaries: `value` finds the entry, and the
 * typed accessors then check the stored type before they convert anything. No state is kept
 * between calls.
 */
#include "foundation/archives/ZEPPropertyList.h"

#include "foundation/archives/ZEPPropertyListBinaryReader.h"
#include "foundation/archives/ZEPPropertyListBinaryWriter.h"
#include "foundation/archives/ZEPPropertyListXMLReader.h"
#include "foundation/archives/ZEPPropertyListXMLWriter.h"
#include "foundation/system/ZEPOwnFile.h"
#include "foundation/system/ZEPRegularFile.h"

#include <QFile>
#include <QSaveFile>
#include <QTimeZone>

#include <cerrno>

namespace {

constexpr QByteArrayView utf8ByteOrderMark("\xEF\xBB\xBF");

// The XML of a document: after a UTF-8 byte-order mark and white space,
// which other writers leave before the declaration and an XML reader
// refuses there.
QByteArrayView xmlStart(QByteArrayView data)
{
    qsizetype start = data.startsWith(utf8ByteOrderMark) ? utf8ByteOrderMark.size() : 0;
    // Text of white space alone gives an empty view, which `looksLikeXML` turns down, so such data
    // goes on to the text reader.
    while (start < data.size() && QByteArrayView(" \t\r\n").contains(data[start]))
        ++start;
    return data.sliced(start);
}

// The old text form may also begin with '<' (a data value), so XML is
// recognised by its declaration or its plist element.
bool looksLikeXML(QByteArrayView text)
{
    // A data value of the old form goes on with a hex digit or a space, as in `<0fbd>`, so none of
    // these prefixes matches it. `<!` covers a document type or a comment that stands first.
    return text.startsWith("<?xml") || text.startsWith("<!") || text.startsWith("<plist");
}

bool corrupt(ZEPErrorRef *error)
{
    return ZEPCocoaError::report(error, ZEPPropertyList::ReadCorruptError, "ZEPPropertyList_action_reading");
}

} // namespace

const QDateTime &ZEPPropertyList::referenceDate()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

QVariant ZEPPropertyList::read(const QByteArray &data, ZEPErrorRef *error, Format *format)
{
    // Refused here because `readOpenStep` takes an empty text as an empty dictionary: an empty
    // file would otherwise read as a list with no settings instead of failing.
    if (data.isEmpty()) {
        corrupt(error);
        return {};
    }
    // The old text form has no signature of its own, so it is what remains when the other two
    // tests fail, and its reader decides whether the data is a list at all.
    Format found = Format::OpenStep;
    QVariant result;
    if (data.startsWith(ZEPPropertyListBinaryReader::header)) {
        found = Format::Binary;
        result = ZEPPropertyListBinaryReader::read(data, error);
    } else if (const QByteArrayView xml = xmlStart(data); looksLikeXML(xml)) {
        found = Format::XML;
        result = ZEPPropertyListXMLReader::read(xml.toByteArray(), error);
    } else {
        // Gets the data with its byte-order mark still in place, since this reader needs the mark
        // to tell UTF-16 from UTF-8.
        result = readOpenStep(data, error);
    }
    // On failure the caller's `format` keeps the value it had.
    if (format && result.isValid())
        *format = found;
    return result;
}

std::optional<ZEPPropertyList::Reading> ZEPPropertyList::readKeepingWhatFits(const QByteArray &data, ZEPErrorRef *error)
{
    if (data.startsWith(ZEPPropertyListBinaryReader::header))
        return ZEPPropertyListBinaryReader::readKeepingWhatFits(data, error);
    if (const QByteArrayView xml = xmlStart(data); looksLikeXML(xml))
        return ZEPPropertyListXMLReader::readKeepingWhatFits(xml.toByteArray(), error);
    // Only the text form and empty data get this far. They are read whole or not at all, so
    // `dropped` is always empty here.
    QVariant value = read(data, error);
    if (!value.isValid())
        return std::nullopt;
    return Reading{std::move(value), {}};
}

bool ZEPPropertyList::surelyWritesBinary(const QVariant &value)
{
    return ZEPPropertyListBinaryWriter::surelyWrites(value);
}

QByteArray ZEPPropertyList::write(const QVariant &value, Format format, ZEPErrorRef *error)
{
    switch (format) {
    case Format::Binary:
        return ZEPPropertyListBinaryWriter::write(value, error);
    case Format::XML:
        return ZEPPropertyListXMLWriter::write(value, error);
    // The text form can be read but has no writer, so asking for it ends in error 3851.
    case Format::OpenStep:
        break;
    }
    ZEPCocoaError::report(error, WriteInvalidError, "ZEPPropertyList_action_writing");
    return {};
}

// A regular file only (a FIFO or a device is refused at once, never waited
// on), of at most `MaximumFileSize` bytes; a resource path (":/...") is the
// program's own and read as it is. Readers that know a tighter bound for
// their documents read the bytes with ZEPRegularFile::contents and parse
// them with `read`.
QVariant ZEPPropertyList::readFile(const QString &path, ZEPErrorRef *error, Format *format)
{
    // Resources skip both the regular-file check and the size limit. Every failure to open one is
    // reported as ENOENT.
    if (path.startsWith(QLatin1Char(':'))) {
        QFile resource(path);
        if (!resource.open(QIODevice::ReadOnly)) {
            ZEPFileError::report(error, ENOENT, "ZEPPropertyList_action_reading");
            return {};
        }
        return read(resource.readAll(), error, format);
    }
    const std::optional<QByteArray> bytes =
        ZEPRegularFile::contents(path, MaximumFileSize, error, "ZEPPropertyList_action_reading");
    return bytes ? read(*bytes, error, format) : QVariant();
}

std::optional<ZEPPropertyList::Reading> ZEPPropertyList::readFileKeepingWhatFits(const QString &path,
                                                                                 ZEPErrorRef *error)
{
    // There is no branch for resource paths here, unlike in `readFile`.
    const std::optional<QByteArray> bytes =
        ZEPRegularFile::contents(path, MaximumFileSize, error, "ZEPPropertyList_action_reading");
    return bytes ? readKeepingWhatFits(*bytes, error) : std::nullopt;
}

bool ZEPPropertyList::writeFile(const QVariant &value, const QString &path, Format format, ZEPErrorRef *error)
{
    const QByteArray bytes = write(value, format, error);
    // An empty array can only mean failure, as both written forms have at least a header.
    // Returning before the file is opened leaves an existing file as it was.
    if (bytes.isEmpty())
        return false;
    QSaveFile file(path);
    // QSaveFile writes to a temporary file that `commit` renames over the target. After a short
    // write or a failed commit the temporary file is discarded and the old contents stay. EIO
    // stands in when errno holds no code.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return ZEPFileError::report(error, errno ? errno : EIO, "ZEPPropertyList_action_writing");
    return true;
}

bool ZEPPropertyList::writeOwnFile(const QVariant &value, const QString &path, Format format, ZEPErrorRef *error)
{
    const QByteArray bytes = write(value, format, error);
    return !bytes.isEmpty() && ZEPOwnFile::write(path, bytes, error, "ZEPPropertyList_action_writing");
}

namespace ZEPPlist {

std::optional<QVariant> value(const QVariantMap &dictionary, std::initializer_list<QString> keys)
{
    // The search stops at the first key that is present, whatever its type. If the current key
    // holds a string and a legacy key an integer, `integer` gives no value and does not look at
    // the legacy one.
    for (const QString &key : keys) {
        auto found = dictionary.constFind(key);
        if (found != dictionary.cend())
            return found.value();
    }
    return std::nullopt;
}

namespace {

// The accessors take every integer type, as the writer stores them all.
bool isStoredInteger(const QVariant &value) noexcept
{
    return isInteger(value);
}

template <typename T>
std::optional<T> typed(const QVariantMap &dictionary, std::initializer_list<QString> keys, int type)
{
    const auto found = value(dictionary, keys);
    // The type must match exactly, because QVariant's own conversion would turn the integer 5 into
    // the string "5" and hide a wrongly typed entry.
    if (!found || found->typeId() != type)
        return std::nullopt;
    return found->value<T>();
}

} // namespace

std::optional<QString> string(const QVariantMap &dictionary, std::initializer_list<QString> keys)
{
    return typed<QString>(dictionary, keys, QMetaType::QString);
}

std::optional<qint64> integer(const QVariantMap &dictionary, std::initializer_list<QString> keys)
{
    const auto found = value(dictionary, keys);
    // A real is refused, not cut to an integer: 3.7 gives no value, and so does 3.0.
    if (!found || !isStoredInteger(*found))
        return std::nullopt;
    return found->toLongLong();
}

std::optional<double> number(const QVariantMap &dictionary, std::initializer_list<QString> keys)
{
    const auto found = value(dictionary, keys);
    if (!found)
        return std::nullopt;
    if (!isReal(*found) && !isStoredInteger(*found))
        return std::nullopt;
    // Integers beyond 2^53 may be rounded here, as a double cannot hold them all.
    return found->toDouble();
}

std::optional<bool> boolean(const QVariantMap &dictionary, std::initializer_list<QString> keys)
{
    const auto found = value(dictionary, keys);
    if (!found)
        return std::nullopt;
    if (isBoolean(*found))
        return found->toBool();
    // Any integer but 0 is true, so 2 and -1 are too. A real or a string such as "YES" gives no
    // value.
    if (isStoredInteger(*found))
        return found->toLongLong() != 0;
    return std::nullopt;
}

std::optional<QByteArray> data(const QVariantMap &dictionary, std::initializer_list<QString> keys)
{
    return typed<QByteArray>(dictionary, keys, QMetaType::QByteArray);
}

std::optional<QDateTime> date(const QVariantMap &dictionary, std::initializer_list<QString> keys)
{
    return typed<QDateTime>(dictionary, keys, QMetaType::QDateTime);
}

std::optional<QVariantMap> dictionary(const QVariantMap &dictionary, std::initializer_list<QString> keys)
{
    return typed<QVariantMap>(dictionary, keys, QMetaType::QVariantMap);
}

std::optional<QVariantList> array(const QVariantMap &dictionary, std::initializer_list<QString> keys)
{
    const auto found = value(dictionary, keys);
    // `typed` would refuse a QStringList, so the kind is tested with `isArray`, and `toList` turns
    // either type into a list of variants.
    if (!found || !isArray(*found))
        return std::nullopt;
    return found->toList();
}

bool isDictionary(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantMap;
}

bool isArray(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList;
}

bool isSignedInteger(const QVariant &value) noexcept
{
    // Both long and long long are listed because Qt gives them separate type ids even where they
    // have the same size. Plain char is in neither this list nor the unsigned one, so it is no
    // integer here.
    switch (value.typeId()) {
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
        return true;
    default:
        return false;
    }
}

bool isUnsignedInteger(const QVariant &value) noexcept
{
    switch (value.typeId()) {
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isInteger(const QVariant &value) noexcept
{
    return isSignedInteger(value) || isUnsignedInteger(value);
}

bool isByte(const QVariant &value) noexcept
{
    return value.typeId() == QMetaType::SChar || value.typeId() == QMetaType::UChar;
}

bool isReal(const QVariant &value) noexcept
{
    return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

bool isNumber(const QVariant &value) noexcept
{
    return isInteger(value) || isReal(value);
}

bool isBoolean(const QVariant &value) noexcept
{
    return value.typeId() == QMetaType::Bool;
}

} // namespace ZEPPlist
