/*
 * Turns property lists in the NSKeyedArchiver layout into plain Qt values and back. Reading checks
 * the header, then an Unarchiver starts at "$top" and follows references into the "$objects"
 * table. Writing runs a single Archiver over the top values, which fills one shared table, and
 * then wraps that table in the header for ZEPPropertyList to serialise. Inside, a failure is an
 * empty optional that is passed straight up; the public functions turn it into an error and an
 * empty result.
 */
#include "foundation/archives/ZEPKeyedArchive.h"

#include <QMap>
#include <QUrl>

#include <cmath>
#include <vector>

namespace {

const QString archiverKey = QStringLiteral("$archiver");
const QString versionKey = QStringLiteral("$version");
const QString objectsKey = QStringLiteral("$objects");
const QString topKey = QStringLiteral("$top");
const QString classKey = QStringLiteral("$class");
const QString classNameKey = QStringLiteral("$classname");
const QString classesKey = QStringLiteral("$classes");
// The top-level name under which archive() stores its one value and unarchive() looks for it.
const QString rootKey = QStringLiteral("root");
const QString archiverName = QStringLiteral("NSKeyedArchiver");
constexpr qint64 archiveVersion = 100000;

const QString keysField = QStringLiteral("NS.keys");
const QString objectsField = QStringLiteral("NS.objects");
const QString stringField = QStringLiteral("NS.string");
const QString dataField = QStringLiteral("NS.data");
const QString timeField = QStringLiteral("NS.time");
const QString baseField = QStringLiteral("NS.base");
const QString relativeField = QStringLiteral("NS.relative");

// Selects the decoder in decodeInstance. Other means that the instance is kept as a map of its
// fields.
enum class Kind
{
    Dictionary,
    Array,
    String,
    Data,
    Date,
    URL,
    Other
};

// Matches the exact class name and ignores the "$classes" chain, so a custom subclass of NSArray
// comes out as Other. Sets share the kind of arrays: they are read as lists, and archiving such a
// list again writes an NSArray.
Kind kindOfClass(const QString &name)
{
    static const QHash<QString, Kind> kinds = {
        {QStringLiteral("NSDictionary"), Kind::Dictionary},
        {QStringLiteral("NSMutableDictionary"), Kind::Dictionary},
        {QStringLiteral("NSArray"), Kind::Array},
        {QStringLiteral("NSMutableArray"), Kind::Array},
        {QStringLiteral("NSSet"), Kind::Array},
        {QStringLiteral("NSMutableSet"), Kind::Array},
        {QStringLiteral("NSString"), Kind::String},
        {QStringLiteral("NSMutableString"), Kind::String},
        {QStringLiteral("NSData"), Kind::Data},
        {QStringLiteral("NSMutableData"), Kind::Data},
        {QStringLiteral("NSDate"), Kind::Date},
        {QStringLiteral("NSURL"), Kind::URL},
    };
    return kinds.value(name, Kind::Other);
}

// Numbers and booleans (not the one-byte integers): stored as themselves,
// inline in an object's fields.
bool isScalar(const QVariant &value)
{
    return ZEPPlist::isBoolean(value) || ZEPPlist::isNumber(value);
}

// Binary archives hold real UIDs; XML ones written by some tools keep
// them as {"CF$UID" = n} dictionaries.
std::optional<quint64> referenceIndex(const QVariant &value)
{
    if (value.typeId() == qMetaTypeId<ZEPPropertyListUID>())
        return value.value<ZEPPropertyListUID>().value;
    // The size test keeps a larger dictionary that merely contains this key from being taken for a
    // reference.
    if (!ZEPPlist::isDictionary(value) || value.toMap().size() != 1)
        return std::nullopt;
    const auto index = ZEPPlist::integer(value.toMap(), {QStringLiteral("CF$UID")});
    // A negative number would become a huge index in the unsigned cast below.
    if (!index || *index < 0)
        return std::nullopt;
    return quint64(*index);
}

QVariant reference(quint64 index)
{
    return QVariant::fromValue(ZEPPropertyListUID{index});
}

// Resolves references into plain values. Each object is decoded once and
// shared by every reference to it, so shared sub-graphs cost no more than
// trees; a reference back to an object still being decoded is a cycle.
class Unarchiver
{
public:
    explicit Unarchiver(const QVariantList &objects)
        : objects_(objects), states_(size_t(objects.size()), State::Unvisited), decoded_(size_t(objects.size()))
    {
    }

    // A field or top-level value: references resolved, lists and
    // dictionaries resolved element by element, anything else as it is.
    std::optional<QVariant> decodeValue(const QVariant &value, int depth)
    {
        // Following a reference and entering an inline container each cost one level. The "$top"
        // dictionary is entered at depth 0, its values at 1, and the elements of an array that
        // such a value refers to at 2.
        if (depth > ZEPPropertyList::MaximumNestingDepth)
            return std::nullopt;
        // Must come before the dictionary test: a reference in the XML form is itself a dictionary
        // and would otherwise be returned as plain data.
        if (const auto index = referenceIndex(value))
            return decodeObject(*index, depth + 1);
        if (ZEPPlist::isArray(value))
            return decodeList(value.toList(), depth + 1);
        if (ZEPPlist::isDictionary(value)) {
            QVariantMap result = value.toMap();
            for (auto it = result.begin(); it != result.end(); ++it) {
                std::optional<QVariant> element = decodeValue(it.value(), depth + 1);
                if (!element)
                    return std::nullopt;
                it.value() = *element;
            }
            return result;
        }
        return value;
    }

private:
    enum class State
    {
        Unvisited,
        Decoding,
        Decoded
    };

    std::optional<QVariant> decodeObject(quint64 index, int depth)
    {
        if (index >= quint64(objects_.size()))
            return std::nullopt;
        // The optional is set but holds an invalid QVariant, which keeps a null apart from a
        // failure. Slot 0 is not looked at, whatever it stores.
        if (index == 0)
            return QVariant(); // "$null"
        const size_t slot = size_t(index);
        if (states_[slot] == State::Decoded)
            return decoded_[slot];
        // The object is on the current recursion path, so it contains itself. If object 1 is an
        // array whose element refers to 1, the second visit finds it here and the decode fails
        // instead of recursing without end.
        if (states_[slot] == State::Decoding)
            return std::nullopt;
        states_[slot] = State::Decoding;
        std::optional<QVariant> result = decodeStoredObject(objects_.at(qsizetype(index)), depth);
        // The slot stays in Decoding. That has no effect, because every caller passes the failure
        // up and the whole decode ends.
        if (!result)
            return std::nullopt;
        states_[slot] = State::Decoded;
        decoded_[slot] = *result;
        return result;
    }

    std::optional<QVariant> decodeStoredObject(const QVariant &object, int depth)
    {
        if (ZEPPlist::isDictionary(object)) {
            const QVariantMap fields = object.toMap();
            const std::optional<QString> name = className(fields);
            if (!name)
                return std::nullopt;
            return decodeInstance(*name, fields, depth);
        }
        // A dictionary in the table is an instance, so lists appear inside a field of one. A bare
        // list or a bare reference as a table entry is treated as corrupt.
        if (ZEPPlist::isArray(object) || referenceIndex(object))
            return std::nullopt;
        return object; // strings, numbers, booleans, data, dates
    }

    // Follows "$class" to the class description and takes its name. None when the reference is
    // missing, out of range or leads to something other than a dictionary.
    std::optional<QString> className(const QVariantMap &fields) const
    {
        const auto index = referenceIndex(fields.value(classKey));
        if (!index || *index >= quint64(objects_.size()))
            return std::nullopt;
        const QVariant description = objects_.at(qsizetype(*index));
        if (!ZEPPlist::isDictionary(description))
            return std::nullopt;
        return ZEPPlist::string(description.toMap(), {classNameKey});
    }

    std::optional<QVariant> decodeInstance(const QString &name, const QVariantMap &fields, int depth)
    {
        switch (kindOfClass(name)) {
        case Kind::Dictionary:
            return decodeDictionary(fields, depth);
        case Kind::Array:
            return decodeList(listField(fields, objectsField), depth);
        case Kind::String:
            return typedField(fields, stringField, QMetaType::QString, depth);
        case Kind::Data:
            return typedField(fields, dataField, QMetaType::QByteArray, depth);
        case Kind::Date:
            return decodeDate(fields);
        case Kind::URL:
            return decodeURL(fields, depth);
        case Kind::Other:
            break;
        }
        QVariantMap result;
        for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
            // This reference leads to a class description, which has no "$class" of its own;
            // decoding it like the other fields would fail.
            if (it.key() == classKey)
                continue;
            std::optional<QVariant> value = decodeValue(it.value(), depth);
            if (!value)
                return std::nullopt;
            result.insert(it.key(), *value);
        }
        // Puts the name back as a plain string, the form encodeMap recognises as an instance. An
        // unknown object can therefore be archived again, but only its own class name survives the
        // trip, not its superclasses.
        result.insert(classKey, name);
        return result;
    }

    // A missing list is an empty collection; anything but a list is corrupt.
    static std::optional<QVariantList> listField(const QVariantMap &fields, const QString &key)
    {
        if (!fields.contains(key))
            return QVariantList();
        return ZEPPlist::array(fields, {key});
    }

    // Takes an optional so that a failed listField can be passed in directly. Null elements are
    // kept as invalid values, so the positions of the others do not shift.
    std::optional<QVariant> decodeList(const std::optional<QVariantList> &list, int depth)
    {
        if (!list)
            return std::nullopt;
        QVariantList result;
        result.reserve(list->size());
        for (const QVariant &element : *list) {
            std::optional<QVariant> value = decodeValue(element, depth);
            if (!value)
                return std::nullopt;
            result.append(*value);
        }
        return result;
    }

    std::optional<QVariant> decodeDictionary(const QVariantMap &fields, int depth)
    {
        const std::optional<QVariantList> keys = listField(fields, keysField);
        const std::optional<QVariantList> values = listField(fields, objectsField);
        // Key i belongs to value i, so lists of different lengths cannot be paired. An instance
        // with neither list is an empty dictionary.
        if (!keys || !values || keys->size() != values->size())
            return std::nullopt;
        QVariantMap result;
        for (qsizetype i = 0; i < keys->size(); ++i) {
            const std::optional<QVariant> key = decodeValue(keys->at(i), depth);
            const std::optional<QVariant> value = key ? decodeValue(values->at(i), depth) : std::nullopt;
            // `value` is empty whenever `key` is, so testing it first makes the access to `key`
            // valid. Only string keys fit a QVariantMap; if a key occurs twice, the later value
            // replaces the earlier one.
            if (!value || key->typeId() != QMetaType::QString)
                return std::nullopt;
            result.insert(key->toString(), *value);
        }
        return result;
    }

    // Goes through decodeValue because the field may be stored inline or as a reference. A missing
    // or null field does not have the wanted type and fails as well.
    std::optional<QVariant> typedField(const QVariantMap &fields, const QString &key, int type, int depth)
    {
        std::optional<QVariant> value = decodeValue(fields.value(key), depth);
        if (!value || value->typeId() != type)
            return std::nullopt;
        return value;
    }

    // Reads the seconds inline only, which is how encodeInstance writes them, and rounds to whole
    // milliseconds: 0.0016 seconds becomes 2 ms after the reference date.
    static std::optional<QVariant> decodeDate(const QVariantMap &fields)
    {
        const std::optional<double> seconds = ZEPPlist::number(fields, {timeField});
        // Has to precede the rounding, since llround gives no defined result for a NaN, an
        // infinity or a number too large for its return type.
        if (!seconds || !std::isfinite(*seconds) || std::fabs(*seconds) > ZEPPropertyList::MaximumDateSeconds)
            return std::nullopt;
        return ZEPPropertyList::referenceDate().addMSecs(std::llround(*seconds * 1000.0));
    }

    // The base is itself an archived URL or null. With a null base the relative string is the
    // whole URL; otherwise it is resolved against the base, so a base ending in "a/b/" and a
    // relative "c" give "a/b/c".
    std::optional<QVariant> decodeURL(const QVariantMap &fields, int depth)
    {
        const std::optional<QVariant> base = decodeValue(fields.value(baseField), depth);
        const std::optional<QVariant> relative = typedField(fields, relativeField, QMetaType::QString, depth);
        if (!base || !relative || (base->isValid() && base->typeId() != QMetaType::QUrl))
            return std::nullopt;
        const QUrl url(relative->toString());
        return base->isValid() ? base->toUrl().resolved(url) : url;
    }

    // Borrowed, not copied: the list given to the constructor must outlive this object.
    const QVariantList &objects_;
    // Both vectors run parallel to objects_. An entry of decoded_ has a meaning only once its
    // state is Decoded.
    std::vector<State> states_;
    std::vector<QVariant> decoded_;
};

// Builds "$objects": every object gets its index before its parts are
// encoded, so a parent always precedes its children, as the platform's
// archiver lays them out.
class Archiver
{
public:
    // The reference to `value`, stored as an object; none for a value with
    // no archived form.
    std::optional<QVariant> encodeObject(const QVariant &value, int depth)
    {
        if (depth > ZEPPropertyList::MaximumNestingDepth)
            return std::nullopt;
        // Values unarchived from shared objects share their Qt data, but
        // each use is archived again: bound the expansion.
        if (++encodedCount_ > ZEPPropertyList::MaximumObjectCount) {
            // Remembered separately because too many objects and an unsupported value both come
            // back as an empty optional. The counter counts calls, so nulls and repeated strings
            // use it up too.
            tooLarge_ = true;
            return std::nullopt;
        }
        const int type = value.typeId();
        // Null takes no new entry; it points at the "$null" string in slot 0.
        if (!value.isValid())
            return reference(0);
        if (type == QMetaType::QString)
            return encodeString(value.toString());
        // Appended without a search for an equal entry: only strings and class descriptions are
        // shared.
        if (isScalar(value) || type == QMetaType::QByteArray)
            return reference(append(value));
        if (type == QMetaType::QDateTime) {
            // The inverse of decodeDate: a date 1500 ms after the reference date is stored as 1.5.
            const double seconds = double(ZEPPropertyList::referenceDate().msecsTo(value.toDateTime())) / 1000.0;
            return encodeInstance({QStringLiteral("NSDate")}, {{timeField, seconds}}, depth);
        }
        if (type == QMetaType::QUrl) {
            const QString relative = value.toUrl().toString(QUrl::FullyEncoded);
            // The complete URL goes into the relative field and the base stays null, so decodeURL
            // returns it without resolving anything.
            const QVariantMap fields = {{baseField, QVariant()}, {relativeField, relative}};
            return encodeInstance({QStringLiteral("NSURL")}, fields, depth);
        }
        if (ZEPPlist::isArray(value))
            return encodeArray(value.toList(), depth);
        if (ZEPPlist::isDictionary(value))
            return encodeMap(value.toMap(), depth);
        return std::nullopt;
    }

    QVariantList objects() const { return objects_; }
    bool tooLarge() const noexcept { return tooLarge_; }

private:
    quint64 append(const QVariant &object)
    {
        objects_.append(object);
        return quint64(objects_.size() - 1);
    }

    // Equal strings share one entry, so a list of "a" and "a" holds the same index twice. The text
    // "$null" gets an entry of its own because strings_ starts empty, and so does not read back as
    // null.
    QVariant encodeString(const QString &string)
    {
        auto found = strings_.constFind(string);
        if (found == strings_.cend())
            found = strings_.insert(string, append(string));
        return reference(found.value());
    }

    std::optional<QVariant> encodeArray(const QVariantList &list, int depth)
    {
        // Reserves the array's slot before its elements are added. For a fresh Archiver and the
        // list "a", "b", the array takes index 1, the strings 2 and 3, and the class description
        // 4.
        const quint64 index = append(QVariant());
        std::optional<QVariant> elements = encodeList(list, depth);
        if (!elements)
            return std::nullopt;
        QVariantMap object = {{objectsField, *elements}};
        object.insert(classKey, encodeClass({QStringLiteral("NSArray")}));
        // Assigned through the index, since the table has grown in the meantime and a reference
        // taken earlier might point to moved storage.
        objects_[qsizetype(index)] = object;
        return reference(index);
    }

    std::optional<QVariant> encodeList(const QVariantList &list, int depth)
    {
        QVariantList references;
        references.reserve(list.size());
        for (const QVariant &element : list) {
            std::optional<QVariant> encoded = encodeObject(element, depth + 1);
            if (!encoded)
                return std::nullopt;
            references.append(*encoded);
        }
        return references;
    }

    std::optional<QVariant> encodeMap(const QVariantMap &map, int depth)
    {
        // A "$class" entry makes the map an instance of that class instead of a dictionary. A
        // plain dictionary with that key therefore cannot be stored as one.
        if (map.contains(classKey)) {
            const std::optional<QStringList> classes = classChain(map.value(classKey));
            QVariantMap fields = map;
            // Removed so that it is not encoded as a field; encodeInstance writes the class
            // reference under the same key.
            fields.remove(classKey);
            if (!classes)
                return std::nullopt;
            return encodeInstance(*classes, fields, depth);
        }
        const quint64 index = append(QVariant());
        // Keys and values are both taken in the map's key order, which keeps pair i together in
        // the two lists.
        std::optional<QVariant> keys = encodeList(QVariantList(map.keyBegin(), map.keyEnd()), depth);
        std::optional<QVariant> values = keys ? encodeList(map.values(), depth) : std::nullopt;
        if (!values)
            return std::nullopt;
        QVariantMap object = {{keysField, *keys}, {objectsField, *values}};
        object.insert(classKey, encodeClass({QStringLiteral("NSDictionary")}));
        objects_[qsizetype(index)] = object;
        return reference(index);
    }

    // A class name stands for itself over the root class.
    static std::optional<QStringList> classChain(const QVariant &value)
    {
        if (value.typeId() == QMetaType::QString && !value.toString().isEmpty())
            return QStringList{value.toString()};
        // A list gives the chain itself, beginning with the object's own class. One empty or
        // non-string name rejects the whole chain.
        if (!ZEPPlist::isArray(value) || value.toList().isEmpty())
            return std::nullopt;
        QStringList chain;
        for (const QVariant &name : value.toList()) {
            if (name.typeId() != QMetaType::QString || name.toString().isEmpty())
                return std::nullopt;
            chain.append(name.toString());
        }
        return chain;
    }

    std::optional<QVariant> encodeInstance(const QStringList &classes, const QVariantMap &fields, int depth)
    {
        // If a field fails, this empty slot is left behind in the table. It never gets written,
        // because archiveTopObjects gives up at the first failure.
        const quint64 index = append(QVariant());
        QVariantMap object;
        for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
            // Numbers and booleans stay inline in a field. Inside a list they go through
            // encodeObject instead and get a table entry that the list refers to.
            std::optional<QVariant> field = isScalar(it.value()) ? it.value() : encodeObject(it.value(), depth + 1);
            if (!field)
                return std::nullopt;
            object.insert(it.key(), *field);
        }
        object.insert(classKey, encodeClass(classes));
        objects_[qsizetype(index)] = object;
        return reference(index);
    }

    QVariant encodeClass(QStringList classes)
    {
        const QString rootClass = QStringLiteral("NSObject");
        // Completes a lone name before the lookup, so "Foo" and the chain "Foo", "NSObject" find
        // the same description. A chain of two or more names is kept as given.
        if (classes.size() == 1 && classes.first() != rootClass)
            classes.append(rootClass);
        auto found = classes_.constFind(classes);
        if (found == classes_.cend()) {
            const QVariantMap description = {{classNameKey, classes.first()}, {classesKey, classes}};
            found = classes_.insert(classes, append(description));
        }
        return reference(found.value());
    }

    // Slot 0 is occupied from the start, so the first real object gets index 1 and reference(0)
    // can stand for null.
    QVariantList objects_{QStringLiteral("$null")};
    QHash<QString, quint64> strings_;
    // Keyed by the whole chain, not the first name: the same class name over different
    // superclasses gets separate descriptions.
    QMap<QStringList, quint64> classes_;
    qint64 encodedCount_ = 0;
    bool tooLarge_ = false;
};

bool unarchivingFailed(ZEPErrorRef *error, qint64 code)
{
    return ZEPKeyedArchiveError::report(error, code, "ZEPKeyedArchive_action_unarchiving");
}

} // namespace

// Returns the values of "$top" by name, fully resolved. A wrong header and a broken object graph
// are reported with the same code.
std::optional<QVariantMap> ZEPKeyedArchive::unarchiveTopObjects(const QVariant &archive, ZEPErrorRef *error)
{
    const QVariantMap root = archive.toMap();
    const auto objects = ZEPPlist::array(root, {objectsKey});
    const auto top = ZEPPlist::dictionary(root, {topKey});
    // An empty optional never equals a plain value, so a missing archiver name or version is
    // refused just like a wrong one. `objects` and `top` are dereferenced below and must be tested
    // here.
    if (!ZEPPlist::isDictionary(archive) || ZEPPlist::string(root, {archiverKey}) != archiverName
        || ZEPPlist::integer(root, {versionKey}) != archiveVersion || !objects || !top) {
        unarchivingFailed(error, ReadCorruptError);
        return std::nullopt;
    }
    Unarchiver unarchiver(*objects);
    // "$top" is decoded as an ordinary inline dictionary. One bad reference reachable from it
    // fails the whole archive, while table entries that nothing reachable refers to are not
    // examined.
    const std::optional<QVariant> decoded = unarchiver.decodeValue(*top, 0);
    if (!decoded) {
        unarchivingFailed(error, ReadCorruptError);
        return std::nullopt;
    }
    return decoded->toMap();
}

std::optional<QVariantMap> ZEPKeyedArchive::unarchiveTopObjects(const QByteArray &data, ZEPErrorRef *error)
{
    const QVariant archive = ZEPPropertyList::read(data, error);
    // Nothing is reported here, as read() was handed `error` itself.
    if (!archive.isValid())
        return std::nullopt;
    return unarchiveTopObjects(archive, error);
}

// An archived null also comes back as an invalid QVariant, so a caller that must tell it from a
// failure needs `error`.
QVariant ZEPKeyedArchive::unarchive(const QByteArray &data, ZEPErrorRef *error)
{
    const std::optional<QVariantMap> top = unarchiveTopObjects(data, error);
    if (!top)
        return {};
    if (!top->contains(rootKey)) {
        unarchivingFailed(error, ValueNotFoundError);
        return {};
    }
    return top->value(rootKey);
}

QByteArray ZEPKeyedArchive::archiveTopObjects(const QVariantMap &topObjects, ZEPErrorRef *error,
                                              ZEPPropertyList::Format format)
{
    // One Archiver for all the top values: they share strings and class descriptions, and the
    // object limit applies to their sum.
    Archiver archiver;
    QVariantMap top;
    for (auto it = topObjects.cbegin(); it != topObjects.cend(); ++it) {
        const std::optional<QVariant> encoded = archiver.encodeObject(it.value(), 0);
        // Tested before the general case, which would otherwise report a graph that is too large
        // as an invalid value. Nesting beyond the permitted depth does end up in the general case.
        if (!encoded && archiver.tooLarge()) {
            ZEPCocoaError::report(error, ZEPPropertyList::TooManyObjectsError, "ZEPKeyedArchive_action_archiving");
            return {};
        }
        if (!encoded) {
            ZEPKeyedArchiveError::report(error, InvalidValueError, "ZEPKeyedArchive_action_archiving");
            return {};
        }
        // Holds a reference, even for a number, because encodeObject puts top-level scalars into
        // the table.
        top.insert(it.key(), *encoded);
    }
    const QVariantMap archive = {
        {archiverKey, archiverName},
        {versionKey, archiveVersion},
        {objectsKey, archiver.objects()},
        {topKey, top},
    };
    return ZEPPropertyList::write(archive, format, error);
}

QByteArray ZEPKeyedArchive::archive(const QVariant &rootObject, ZEPErrorRef *error, ZEPPropertyList::Format format)
{
    return archiveTopObjects({{rootKey, rootObject}}, error, format);
}
