/*
 * Decodes a typedstream archive in one forward pass and, on top of that, extracts the runs of an
 * archived index set. A Reader settles the byte order from the header, then lets type strings
 * decide how the following bytes are read, recursing through object, group and read for nested
 * objects. Position, byte order, the failure flag and the two back-reference tables are shared by
 * its methods, so fields must be read, and table entries added, in archive order: one skipped
 * field or late entry would change what later bytes mean. indexSetRanges works only on the
 * finished root object.
 */
#include "foundation/archives/ZEPTypedStream.h"

#include <cstring>
#include <limits>

namespace {

using Value = ZEPTypedStream::Value;

// Heads below -110 are tags; the others hold a number themselves.
constexpr qint8 integer2Tag = -127; // 0x81
constexpr qint8 integer4Tag = -126; // 0x82
constexpr qint8 realTag = -125; // 0x83
constexpr qint8 newTag = -124; // 0x84
constexpr qint8 nilTag = -123; // 0x85
constexpr qint8 endOfObjectTag = -122; // 0x86
constexpr qint8 lastTag = -111; // 0x91
// A reference is stored as its table index plus this value: 0x92 is index 0, 0x93 index 1. One
// byte reaches index 237 (127 + 110); higher ones need a longer integer form.
constexpr qint64 firstReference = -110; // 0x92

constexpr quint8 streamerVersion = 4;

// One parsed type of a type string: a code, and for an array ('[') its
// count and element type, for a struct ('{') its field types.
struct Type
{
    char code = 0;
    qint64 count = 0;
    QList<Type> members;
};

// An entry of the table that objects, classes and C strings share.
struct Entry
{
    enum class Kind
    {
        Object,
        Class,
        CString
    };
    Kind kind = Kind::Object;
    QByteArray name; // a class's name, a C string's bytes
    qsizetype superclass = -1; // a class's superclass entry; -1 for none
};

/*
    One pass over an archive. A failed read marks the reader failed and
    gives an empty value; every loop stops at the first failure, so a
    malformed archive ends the pass at once and gives none.
*/
class Reader
{
public:
    explicit Reader(const QByteArray &bytes) : bytes_(bytes) {}

    // The first type string has to be exactly "@", and it takes index 0 of strings_, so later
    // groups can refer back to it. Bytes after the root object are not looked at.
    std::optional<ZEPTypedStream::Object> root()
    {
        if (!header())
            return std::nullopt;
        const auto types = sharedString(head());
        if (failed_ || types != QByteArray("@"))
            return std::nullopt;
        const Value root = object(head());
        const auto *made = std::get_if<std::shared_ptr<const ZEPTypedStream::Object>>(&root);
        if (failed_ || made == nullptr)
            return std::nullopt;
        return **made;
    }

private:
    template <class T>
    T fail()
    {
        // Nothing resets the flag, so a failure is final. The empty result (0, no bytes, nullopt)
        // can also be a valid value, which is why callers test failed_ and not the result.
        failed_ = true;
        return T{};
    }

    bool header()
    {
        if (byte() != streamerVersion)
            return false;
        // The signature's length is a raw byte, not a number with a head. Byte order has to be
        // known before the system version is read, as that may be a multi-byte integer.
        const QByteArray signature = take(byte());
        if (signature == QByteArray("typedstream"))
            bigEndian_ = true;
        else if (signature != QByteArray("streamtyped"))
            return false;
        number(head(), false); // the system version
        return !failed_;
    }

    quint8 byte()
    {
        if (failed_ || position_ >= bytes_.size())
            return fail<quint8>();
        return quint8(bytes_[position_++]);
    }

    qint8 head() { return qint8(byte()); }

    QByteArray take(qint64 count)
    {
        // Comparing with the bytes left, instead of adding count to position_, cannot overflow for
        // a huge count.
        if (failed_ || count < 0 || count > bytes_.size() - position_)
            return fail<QByteArray>();
        QByteArray part = bytes_.mid(position_, qsizetype(count));
        position_ += qsizetype(count);
        return part;
    }

    // `count` bytes in the archive's byte order.
    quint64 fixed(int count)
    {
        // The bytes E8 03 give 0x03E8 (1000) in little-endian order and 0xE803 in big-endian
        // order. After a failed take the array is empty, the loop does not run and the result is
        // 0.
        const QByteArray raw = take(count);
        quint64 value = 0;
        for (qsizetype i = 0; i < raw.size(); ++i)
            value |= quint64(quint8(raw[i])) << (8 * (bigEndian_ ? raw.size() - 1 - i : i));
        return value;
    }

    // A number whose head was read; unsigned types read the head and the
    // longer forms without sign.
    qint64 number(qint8 head, bool isSigned)
    {
        // The same head means different numbers by sign: 0xFF is -1 or 255. Unsigned 128 to 145
        // (0x80 to 0x91) do not fit in the head, since those bytes are tags or refused, and need
        // the 2-byte form.
        if (head > lastTag)
            return isSigned ? qint64(head) : qint64(quint8(head));
        if (head == integer2Tag) {
            const auto raw = quint16(fixed(2));
            return isSigned ? qint64(qint16(raw)) : qint64(raw);
        }
        if (head == integer4Tag) {
            const auto raw = quint32(fixed(4));
            return isSigned ? qint64(qint32(raw)) : qint64(raw);
        }
        return fail<qint64>();
    }

    double real(qint8 head, int size)
    {
        // A real may be stored as a plain integer; only realTag is followed by IEEE bits of the
        // given size.
        if (head != realTag)
            return double(number(head, true));
        const quint64 raw = fixed(size);
        if (size == 4) {
            const auto bits = quint32(raw);
            float value;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
        double value;
        std::memcpy(&value, &raw, sizeof value);
        return value;
    }

    // The position a back-reference names in a table of `size` entries.
    qsizetype reference(qint8 head, qsizetype size)
    {
        // References are read as signed, since the first ones are negative heads. failed_ is
        // tested first because a failed number gives 0, which would look like index 110.
        const qint64 index = number(head, true) - firstReference;
        if (failed_ || index < 0 || index >= size)
            return fail<qsizetype>();
        return qsizetype(index);
    }

    // Counted bytes; none for nil.
    std::optional<QByteArray> unsharedString(qint8 head)
    {
        if (head == nilTag)
            return std::nullopt;
        const QByteArray text = take(number(head, false));
        return failed_ ? std::nullopt : std::optional(text);
    }

    // Counted bytes, new (and kept) or a reference to kept ones; none for nil.
    std::optional<QByteArray> sharedString(qint8 head)
    {
        if (head == nilTag)
            return std::nullopt;
        if (head == newTag) {
            auto text = unsharedString(this->head());
            if (!text)
                return fail<std::optional<QByteArray>>();
            // Kept only once its bytes are complete, so the index is the order of appearance. A
            // nil string adds no entry, and nil straight after newTag is a failure.
            strings_.append(*text);
            return text;
        }
        const qsizetype index = reference(head, strings_.size());
        return failed_ ? std::nullopt : std::optional(strings_[index]);
    }

    Value cString(qint8 head)
    {
        if (head == nilTag)
            return {};
        if (head == newTag) {
            // A C string has two layers: it gets an entry of its own here, while its text is a
            // shared string, new or already in strings_. With new text it therefore takes a number
            // in both tables.
            const auto text = sharedString(this->head());
            if (!text)
                return fail<Value>();
            entries_.append({Entry::Kind::CString, *text, -1});
            return *text;
        }
        const qsizetype index = reference(head, entries_.size());
        if (failed_ || entries_[index].kind != Entry::Kind::CString)
            return fail<Value>();
        return entries_[index].name;
    }

    // A class chain's names, the class itself first; empty for nil.
    QList<QByteArray> classChain(qint8 head)
    {
        QList<QByteArray> names;
        qsizetype previous = -1;
        for (; !failed_ && head == newTag; head = this->head()) {
            const auto name = sharedString(this->head());
            if (!name || !spend())
                return fail<QList<QByteArray>>();
            number(this->head(), true); // the class version
            // The superclass follows its subclass, so the previous class is linked to the index
            // the next append will fill. With an object at entry 0 and three new classes at 1, 2
            // and 3, the links are 1 to 2 and 2 to 3, and 3 keeps -1.
            link(previous, entries_.size());
            previous = entries_.size();
            entries_.append({Entry::Kind::Class, *name, -1});
            names.append(*name);
        }
        if (failed_ || head == nilTag)
            return names;
        // Joins the new classes, if there were any, to a known chain and then adds that chain's
        // names. A class has its entry before its superclass is read, so it can name itself; the
        // step limit ends such a walk.
        qsizetype index = reference(head, entries_.size());
        link(previous, index);
        // A chain read before; the walk is bounded, as hostile links may loop.
        for (qsizetype steps = 0; !failed_ && index >= 0; ++steps) {
            if (steps > entries_.size() || entries_[index].kind != Entry::Kind::Class || !spend())
                return fail<QList<QByteArray>>();
            names.append(entries_[index].name);
            index = entries_[index].superclass;
        }
        return names;
    }

    void link(qsizetype subclass, qsizetype superclass)
    {
        // After a failure the superclass index is only a placeholder 0 and must not be stored; -1
        // means there is no subclass to link.
        if (!failed_ && subclass >= 0)
            entries_[subclass].superclass = superclass;
    }

    Value object(qint8 head)
    {
        if (head == nilTag)
            return {};
        if (head != newTag) {
            const qsizetype index = reference(head, entries_.size());
            if (failed_ || entries_[index].kind != Entry::Kind::Object)
                return fail<Value>();
            // Only the index is returned, not the object, so an object graph with cycles creates
            // no cycle of shared pointers.
            return ZEPTypedStream::Reference{index};
        }
        // The root is level 1, so a 17th nested level fails. Failure paths leave depth_ raised,
        // which does not matter as the pass is over.
        if (++depth_ > ZEPTypedStream::maximumDepth)
            return fail<Value>();
        // The entry must come before the class chain and the contents: the object's number
        // precedes those of its classes, and values inside may refer back to the object that holds
        // them.
        entries_.append({Entry::Kind::Object, {}, -1});
        auto made = std::make_shared<ZEPTypedStream::Object>();
        made->classNames = classChain(this->head());
        if (made->classNames.isEmpty())
            return fail<Value>();
        for (qint8 next = this->head(); !failed_ && next != endOfObjectTag; next = this->head())
            group(next, made->values);
        --depth_;
        return failed_ ? Value() : Value(std::shared_ptr<const ZEPTypedStream::Object>(std::move(made)));
    }

    // One value group: its type string, then a value of each type.
    void group(qint8 head, QList<Value> &values)
    {
        const auto text = sharedString(head);
        if (!text || text->isEmpty()) {
            failed_ = true;
            return;
        }
        // The whole type string is parsed before a value is read, so a malformed one adds no
        // values. "ic" gives two types and two values.
        QList<Type> types;
        for (qsizetype at = 0; !failed_ && at < text->size();)
            types.append(parseType(*text, at, 0));
        for (const Type &type : types)
            read(type, values);
    }

    Type parseType(const QByteArray &text, qsizetype &at, int depth)
    {
        if (at >= text.size() || depth > ZEPTypedStream::maximumDepth)
            return fail<Type>();
        // Moves `at` past one complete type. "[12c]" gives code '[', count 12 and one member 'c';
        // "{r=QQ}" gives code '{' and two members 'Q', with the name dropped.
        Type type{text[at++], 0, {}};
        if (type.code == '[') {
            for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
                type.count = type.count * 10 + (text[at] - '0');
                // Checked after each digit, so the count cannot overflow. It also holds for byte
                // arrays, although they make a single value.
                if (type.count > ZEPTypedStream::maximumValues)
                    return fail<Type>();
            }
            // For "[3]" this takes the bracket as the element type, and the close below then
            // fails.
            type.members.append(parseType(text, at, depth + 1));
            if (!close(text, at, ']'))
                return fail<Type>();
        } else if (type.code == '{') {
            while (at < text.size() && text[at] != '=' && text[at] != '}')
                ++at; // the struct's name
            if (at < text.size() && text[at] == '=')
                ++at;
            while (!failed_ && at < text.size() && text[at] != '}')
                type.members.append(parseType(text, at, depth + 1));
            if (!close(text, at, '}'))
                return fail<Type>();
        }
        return type;
    }

    static bool close(const QByteArray &text, qsizetype &at, char bracket)
    {
        if (at >= text.size() || text[at] != bracket)
            return false;
        ++at;
        return true;
    }

    // Counts one more value against the archive's limit.
    bool spend() { return ++values_ <= ZEPTypedStream::maximumValues; }

    void read(const Type &type, QList<Value> &values)
    {
        // Arrays and structs cost one value themselves besides their elements: "{r=QQ}" spends
        // three.
        if (failed_ || !spend()) {
            failed_ = true;
            return;
        }
        switch (type.code) {
        case 'c':
            // A raw byte without a head, so 0x85 is -123 here and not nil.
            values.append(qint64(qint8(byte())));
            break;
        case 'C':
        case 'B':
            values.append(quint64(byte()));
            break;
        // The head, not the type code, gives the stored width, so the four codes share one path;
        // the code decides only the sign.
        case 's':
        case 'i':
        case 'l':
        case 'q':
            values.append(number(head(), true));
            break;
        case 'S':
        case 'I':
        case 'L':
        case 'Q':
            values.append(quint64(number(head(), false)));
            break;
        case 'f':
            values.append(real(head(), 4));
            break;
        case 'd':
            values.append(real(head(), 8));
            break;
        case '*':
            values.append(cString(head()));
            break;
        case '+':
            // Counted bytes enter neither table, unlike '*' and the shared strings below; mixing
            // these up would shift later references.
            values.append(optionalBytes(unsharedString(head())));
            break;
        case ':':
        case '%':
            values.append(optionalBytes(sharedString(head())));
            break;
        case '#': {
            // Only the class's own name is kept, but the chain must be read in full to move past
            // it and register its classes.
            const QList<QByteArray> names = classChain(head());
            values.append(names.isEmpty() ? Value() : Value(names.first()));
            break;
        }
        case '@':
            values.append(object(head()));
            break;
        case '!':
            // Takes no bytes but still adds an empty value, so the field keeps its place among the
            // values.
            values.append(Value());
            break;
        case '[':
            readArray(type, values);
            break;
        case '{':
            for (const Type &member : type.members)
                read(member, values);
            break;
        default:
            // The size of an unknown type is not known, so nothing after it could be located.
            failed_ = true;
        }
    }

    // Arrays of bytes are one value; other arrays flatten their elements.
    void readArray(const Type &type, QList<Value> &values)
    {
        // parseType gives an accepted array exactly one member, so first() is valid. "[0c]" still
        // adds one empty byte array, while "[0i]" adds nothing.
        const Type &element = type.members.first();
        if (element.code == 'c' || element.code == 'C') {
            values.append(take(type.count));
            return;
        }
        for (qint64 i = 0; i < type.count && !failed_; ++i)
            read(element, values);
    }

    // Keeps nil (an empty Value) apart from a string of zero bytes.
    static Value optionalBytes(const std::optional<QByteArray> &bytes) { return bytes ? Value(*bytes) : Value(); }

    // Not a copy: the archive must outlive the Reader.
    const QByteArray &bytes_;
    qsizetype position_ = 0;
    bool bigEndian_ = false;
    bool failed_ = false;
    int depth_ = 0;
    qsizetype values_ = 0;
    QList<QByteArray> strings_;
    QList<Entry> entries_;
};

// The value as an index, when it is a non-negative integer.
std::optional<quint64> indexOf(const Value &value)
{
    if (const auto *number = std::get_if<quint64>(&value))
        return *number;
    if (const auto *number = std::get_if<qint64>(&value); number && *number >= 0)
        return quint64(*number);
    return std::nullopt;
}

} // namespace

std::optional<ZEPTypedStream::Object> ZEPTypedStream::rootObject(const QByteArray &archive)
{
    return Reader(archive).root();
}

std::optional<QList<ZEPTypedStream::Range>> ZEPTypedStream::indexSetRanges(const QByteArray &archive)
{
    const auto set = rootObject(archive);
    // The name may stand anywhere in the chain, so subclasses are accepted too.
    if (!set || !set->classNames.contains(QByteArray("NSIndexSet")))
        return std::nullopt;
    QList<quint64> numbers;
    for (const Value &value : set->values) {
        const auto number = indexOf(value);
        if (!number)
            return std::nullopt;
        numbers.append(*number);
    }
    // The values 2, 0, 3, 10, 5 are two runs: five numbers, and 5 / 2 is 2. A lone 0 is an empty
    // set and gives an empty list, not none. The emptiness test must come first, as numbers[0]
    // needs an element.
    if (numbers.isEmpty() || numbers.size() % 2 == 0 || numbers[0] != quint64(numbers.size() / 2))
        return std::nullopt;
    QList<Range> ranges;
    for (qsizetype i = 1; i < numbers.size(); i += 2) {
        const Range range{numbers[i], numbers[i + 1]};
        // Written as a subtraction because location + length could wrap around. Runs stay in
        // stored order and are not merged.
        if (range.length > std::numeric_limits<quint64>::max() - range.location)
            return std::nullopt;
        ranges.append(range);
    }
    return ranges;
}
