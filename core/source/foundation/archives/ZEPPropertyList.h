#pragma once

#include "foundation/system/ZEPError.h"

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <initializer_list>
#include <optional>

// A keyed archive's object reference (the plist "UID" type).
struct ZEPPropertyListUID
{
    quint64 value = 0;
    friend bool operator==(const ZEPPropertyListUID &, const ZEPPropertyListUID &) = default;
};
Q_DECLARE_METATYPE(ZEPPropertyListUID)

/*
    Property lists on Qt values (read and written by our own bounded
    readers and writers):

        dictionary QVariantMap   array QVariantList (QStringList too on writing)
        string QString           data QByteArray      date QDateTime (UTC)
        integer qint64           real double          boolean bool
        uid ZEPPropertyListUID

    `read` takes any format it recognises (binary, XML, and the old text
    form); `write` produces XML or binary, and what it writes reads back
    as it was: binary keeps every character of a string, NUL included,
    while XML refuses a string that holds a character XML cannot (see
    ZEPPropertyListXMLWriter) rather than cut it. Failures are
    ZEPCocoaErrors with the property-list codes (3840 unreadable, 3849 too
    many values, 3851 unwritable value); file failures are ZEPFileErrors.
    Files are written atomically, and not at all when writing fails.

    Values read from documents are untrusted: use the checked accessors
    below, which give no value (never a crash, never a silent 0) when a key
    is missing or holds another type.

    Thread-safe; allocates (not for the render thread).
*/
class ZEPPropertyList
{
public:
    enum class Format
    {
        XML,
        Binary,
        OpenStep
    };

    static constexpr qint64 ReadCorruptError = 3840;
    static constexpr qint64 WriteInvalidError = 3851;
    // Deeper nesting is refused on reading and writing: no real document
    // comes near it, and hostile ones would exhaust the stack.
    static constexpr int MaximumNestingDepth = 512;
    // A list that holds more values than this is refused (error 3849), an
    // object counted once for every reference to it: settings and documents
    // hold a few thousand, while a few hundred bytes of shared references
    // can stand for billions.
    static constexpr qint64 MaximumObjectCount = qint64(1) << 20;
    static constexpr qint64 TooManyObjectsError = 3849;
    // The largest list `readFile` reads, and so the largest a writer
    // writes: a value whose written form would take more is refused (error
    // 3851) as soon as its size is counted, before that form is built.
    // Settings files come nowhere near it; a few hundred bytes of shared
    // references can stand for terabytes.
    static constexpr qint64 MaximumFileSize = qint64(256) << 20;
    // Dates further than this from the reference date (about ±31,000 years)
    // are refused: their milliseconds would overflow.
    static constexpr double MaximumDateSeconds = 1e12;

    // Parses data in any supported format; an invalid QVariant on failure.
    [[nodiscard]] static QVariant read(const QByteArray &data, ZEPErrorRef *error = nullptr, Format *format = nullptr);
    // Serialises a value; an empty array on failure (a type with no
    // property-list form anywhere inside the value, a date beyond the
    // readers' range, a character the XML form cannot hold).
    [[nodiscard]] static QByteArray write(const QVariant &value, Format format, ZEPErrorRef *error = nullptr);
    // Whether `write` surely takes the value in the binary form, known by
    // counting without building the form (see
    // ZEPPropertyListBinaryWriter::surelyWrites); false says nothing.
    [[nodiscard]] static bool surelyWritesBinary(const QVariant &value);

    [[nodiscard]] static QVariant readFile(const QString &path, ZEPErrorRef *error = nullptr, Format *format = nullptr);

    // A list read value by value, as a settings file is: when its top value
    // is a dictionary, an entry whose value holds more than
    // MaximumObjectCount values, or one that would take the whole list past
    // that count (its key and the entries kept before it counted), is left
    // out and its key named in `dropped`; the other entries are kept. The
    // list may then hold up to four times MaximumObjectCount objects.
    // Anything else wrong refuses the whole list as `read` does; a top
    // value of another kind is read as `read` reads it.
    struct Reading
    {
        QVariant value;
        QStringList dropped;
    };
    [[nodiscard]] static std::optional<Reading> readKeepingWhatFits(const QByteArray &data,
                                                                    ZEPErrorRef *error = nullptr);
    [[nodiscard]] static std::optional<Reading> readFileKeepingWhatFits(const QString &path,
                                                                        ZEPErrorRef *error = nullptr);
    [[nodiscard]] static bool writeFile(const QVariant &value, const QString &path, Format format,
                                        ZEPErrorRef *error = nullptr);
    // `writeFile` for a file the program keeps as its own (its settings,
    // its current shortcuts): through ZEPOwnFile, so a link at the path is
    // replaced by the file and what it names is left as it was.
    [[nodiscard]] static bool writeOwnFile(const QVariant &value, const QString &path, Format format,
                                           ZEPErrorRef *error = nullptr);

    // Dates are stored as seconds from this moment (2001-01-01 00:00 UTC).
    static const QDateTime &referenceDate();

    // Parses the old text (OpenStep) form, including the strings-file form
    // (`"key" = "value";` entries without braces; an empty text gives an
    // empty dictionary). UTF-8, or UTF-16 with a byte-order mark. Used by
    // `read`; an invalid QVariant and error 3840 on failure.
    [[nodiscard]] static QVariant readOpenStep(const QByteArray &data, ZEPErrorRef *error = nullptr);
};

// Checked reads from stored dictionaries. Each takes the current key first
// and any legacy keys after it; the first key present decides.
namespace ZEPPlist {

std::optional<QVariant> value(const QVariantMap &dictionary, std::initializer_list<QString> keys);
std::optional<QString> string(const QVariantMap &dictionary, std::initializer_list<QString> keys);
std::optional<qint64> integer(const QVariantMap &dictionary, std::initializer_list<QString> keys);
// A real or an integer, as a double.
std::optional<double> number(const QVariantMap &dictionary, std::initializer_list<QString> keys);
// A boolean, or an integer (0 is false).
std::optional<bool> boolean(const QVariantMap &dictionary, std::initializer_list<QString> keys);
std::optional<QByteArray> data(const QVariantMap &dictionary, std::initializer_list<QString> keys);
std::optional<QDateTime> date(const QVariantMap &dictionary, std::initializer_list<QString> keys);
std::optional<QVariantMap> dictionary(const QVariantMap &dictionary, std::initializer_list<QString> keys);
std::optional<QVariantList> array(const QVariantMap &dictionary, std::initializer_list<QString> keys);

bool isDictionary(const QVariant &value);
bool isArray(const QVariant &value);

// Qt's scalar types, by kind. Booleans are none of the numbers; the
// one-byte integers (qint8, quint8) count as integers and are also named
// by `isByte`, for the callers that keep them apart.
bool isSignedInteger(const QVariant &value) noexcept; // short, int, long, long long, qint8
bool isUnsignedInteger(const QVariant &value) noexcept; // their unsigned forms, quint8
bool isInteger(const QVariant &value) noexcept; // signed or unsigned
bool isByte(const QVariant &value) noexcept; // qint8 or quint8
bool isReal(const QVariant &value) noexcept; // float or double
bool isNumber(const QVariant &value) noexcept; // integer or real
bool isBoolean(const QVariant &value) noexcept;

} // namespace ZEPPlist
