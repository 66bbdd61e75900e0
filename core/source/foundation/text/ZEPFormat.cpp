/*
 * Expands a format string against a list of typed arguments. ZEPFormat() builds a short-lived
 * Formatter whose run() copies plain characters and hands each percent sign to conversion(), which
 * parses one directive, picks its argument and appends what convert() returns. Texts, characters
 * and pointers are padded here, while numbers go to snprintf through a C format rebuilt from the
 * parsed parts. The caller's format text is never passed to snprintf itself, so the type snprintf
 * reads matches the value it gets.
 */
#include "foundation/text/ZEPFormat.h"

#include "foundation/archives/ZEPPropertyList.h"

#include <QLocale>

#include <cstdio>
#include <cstring>
#include <vector>

ZEPFormatArgument::ZEPFormatArgument(const QVariant &value) : kind_(Kind::Text)
{
    // Booleans print as 0 and 1.
    if (ZEPPlist::isSignedInteger(value) || ZEPPlist::isBoolean(value)) {
        kind_ = Kind::Signed;
        signed_ = value.toLongLong();
    } else if (ZEPPlist::isUnsignedInteger(value)) {
        kind_ = Kind::Unsigned;
        unsigned_ = value.toULongLong();
    } else if (ZEPPlist::isReal(value)) {
        kind_ = Kind::Real;
        real_ = value.toDouble();
    } else {
        // Other types are kept as toString() gives them, so one without a text form prints as
        // nothing.
        text_ = value.toString();
    }
}

QString ZEPFormatArgument::text() const
{
    switch (kind_) {
    case Kind::Text:
        return text_;
    case Kind::Signed:
        return QString::number(signed_);
    case Kind::Unsigned:
        return QString::number(unsigned_);
    case Kind::Real:
        // Uses the fewest digits that read back as the same double, so 0.1 shows "0.1".
        return QString::number(real_, 'g', QLocale::FloatingPointShortest);
    case Kind::Pointer:
        return QStringLiteral("0x%1").arg(reinterpret_cast<quintptr>(pointer_), 0, 16);
    }
    return {};
}

// Converts whatever kind is held: a real loses its fraction (2.9 gives 2), and a text that is not
// a whole number gives 0. An unsigned value above the signed range turns negative but keeps its
// bits, which unsignedValue() relies on.
qint64 ZEPFormatArgument::signedValue() const noexcept
{
    switch (kind_) {
    case Kind::Signed:
        return signed_;
    case Kind::Unsigned:
        return static_cast<qint64>(unsigned_);
    case Kind::Real:
        return static_cast<qint64>(real_);
    case Kind::Pointer:
        return static_cast<qint64>(reinterpret_cast<quintptr>(pointer_));
    case Kind::Text:
        return text_.toLongLong();
    }
    return 0;
}

quint64 ZEPFormatArgument::unsignedValue() const noexcept
{
    // The cast undoes the wrap in signedValue(), so large unsigned values survive, and -1 becomes
    // the value with all 64 bits set.
    return static_cast<quint64>(signedValue());
}

double ZEPFormatArgument::realValue() const noexcept
{
    switch (kind_) {
    case Kind::Real:
        return real_;
    case Kind::Signed:
        return static_cast<double>(signed_);
    case Kind::Unsigned:
        return static_cast<double>(unsigned_);
    case Kind::Text:
        return text_.toDouble();
    case Kind::Pointer:
        return 0.0;
    }
    return 0.0;
}

namespace {

bool isOneOf(QChar c, const char *set)
{
    const char latin = c.toLatin1();
    // toLatin1() gives 0 for a character outside Latin-1, and strchr() would find that 0 at the
    // end of the set, so it is ruled out first.
    return latin != 0 && std::strchr(set, latin) != nullptr;
}

struct Directive
{
    QByteArray flags;
    // For width and precision -1 means not given; cFormat() then leaves the part out, and pad()
    // adds nothing.
    int width = -1;
    int precision = -1;
    bool wide = false; // a 64-bit length modifier was given
    QByteArray lengthModifier;
    char conversion = 0;
};

class Formatter
{
public:
    Formatter(const QString &format, std::initializer_list<ZEPFormatArgument> arguments)
        : format_(format), arguments_(arguments)
    {
    }

    QString run()
    {
        QString result;
        result.reserve(format_.size() + 16 * static_cast<qsizetype>(arguments_.size()));
        qsizetype i = 0;
        while (i < format_.size()) {
            const QChar c = format_.at(i);
            if (c != QLatin1Char('%')) {
                result.append(c);
                ++i;
                continue;
            }
            // conversion() returns the index after what it consumed, which is at least one further
            // on, so the loop ends.
            i = conversion(i, result);
        }
        return result;
    }

private:
    const ZEPFormatArgument *argument(int position) const
    {
        if (position < 0 || position >= static_cast<int>(arguments_.size()))
            return nullptr;
        return arguments_.begin() + position;
    }

    const ZEPFormatArgument *nextArgument(int explicitPosition)
    {
        // An explicit position counts from 1 and leaves next_ alone: in "%2$@ %@" the second
        // directive still takes the first argument.
        if (explicitPosition > 0)
            return argument(explicitPosition - 1);
        return argument(next_++);
    }

    // Reads digits at i; returns -1 when there are none.
    int number(qsizetype &i) const
    {
        // Starting at -1 tells a missing number from a written 0.
        int value = -1;
        while (i < format_.size() && format_.at(i).isDigit()) {
            value = (value < 0 ? 0 : value) * 10 + format_.at(i).digitValue();
            if (value > 100000)
                value = 100000; // a runaway width is a mistake, not a request for memory
            ++i;
        }
        return value;
    }

    qsizetype conversion(qsizetype start, QString &result)
    {
        qsizetype i = start + 1;
        if (i >= format_.size()) {
            result.append(QLatin1Char('%'));
            return i;
        }
        if (format_.at(i) == QLatin1Char('%')) {
            result.append(QLatin1Char('%'));
            return i + 1;
        }

        // positional "n$"
        int position = -1;
        {
            // Looks ahead on a copy of the index. In "%08x" the digits are not followed by "$", so
            // i stays put and they are read again as the flag 0 and the width 8.
            qsizetype j = i;
            const int n = number(j);
            if (n > 0 && j < format_.size() && format_.at(j) == QLatin1Char('$')) {
                position = n;
                i = j + 1;
            }
        }

        Directive directive;
        while (i < format_.size() && isOneOf(format_.at(i), "-+ #0'")) {
            // The grouping apostrophe is accepted but dropped, so numbers print without
            // separators.
            if (format_.at(i) != QLatin1Char('\''))
                directive.flags.append(format_.at(i).toLatin1());
            ++i;
        }
        if (i < format_.size() && format_.at(i) == QLatin1Char('*')) {
            // The "*" takes its argument before the value does: "%*d" with 6 and 42 pads 42 to six
            // characters.
            const ZEPFormatArgument *w = nextArgument(-1);
            directive.width = w ? static_cast<int>(w->signedValue()) : 0;
            // As in C, a negative width means left alignment: -6 becomes the flag "-" and the
            // width 6.
            if (directive.width < 0) {
                directive.flags.append('-');
                directive.width = -directive.width;
            }
            ++i;
        } else {
            directive.width = number(i);
        }
        if (i < format_.size() && format_.at(i) == QLatin1Char('.')) {
            ++i;
            if (i < format_.size() && format_.at(i) == QLatin1Char('*')) {
                const ZEPFormatArgument *p = nextArgument(-1);
                // A negative precision given this way counts as none, because convert() and
                // cFormat() use it only from 0 up.
                directive.precision = p ? static_cast<int>(p->signedValue()) : 0;
                ++i;
            } else {
                // A point without digits means precision 0, so number()'s -1 is raised.
                directive.precision = qMax(0, number(i));
            }
        }
        while (i < format_.size() && isOneOf(format_.at(i), "hlqzjtL")) {
            directive.lengthModifier.append(format_.at(i).toLatin1());
            ++i;
        }
        const QByteArray &m = directive.lengthModifier;
        // A single "l" counts as 64 bits on every platform, whatever the size of long there.
        directive.wide = m.contains('l') || m.contains('q') || m.contains('z') || m.contains('j') || m.contains('t');

        // The format ended inside a directive, so its text is copied from the percent sign on.
        if (i >= format_.size()) {
            result.append(format_.mid(start));
            return i;
        }
        directive.conversion = format_.at(i).toLatin1();
        ++i;

        // Tested before nextArgument(), so an unknown conversion does not use up a value.
        if (!isOneOf(format_.at(i - 1), "@diuxXocCsfFeEgGaAp")) {
            result.append(format_.mid(start, i - start));
            return i;
        }
        result.append(convert(directive, nextArgument(position)));
        return i;
    }

    static QString pad(const QString &text, const Directive &directive)
    {
        if (directive.width <= text.size())
            return text;
        const QString fill(directive.width - text.size(), QLatin1Char(' '));
        return directive.flags.contains('-') ? text + fill : fill + text;
    }

    static QString printf(const QByteArray &cFormat, auto value)
    {
        char small[128];
        // The result leaves out the closing zero, so at most 127 characters fit in the small
        // buffer; a longer text is printed again into one of the exact size.
        const int needed = std::snprintf(small, sizeof small, cFormat.constData(), value);
        if (needed < 0)
            return {};
        if (needed < static_cast<int>(sizeof small))
            return QString::fromLatin1(small, needed);
        std::vector<char> large(static_cast<size_t>(needed) + 1);
        std::snprintf(large.data(), large.size(), cFormat.constData(), value);
        return QString::fromLatin1(large.data(), needed);
    }

    // The length modifier must match the type handed to printf(): "ll" for the long long values,
    // none for a double.
    static QByteArray cFormat(const Directive &directive, const char *lengthModifier, char conversion)
    {
        QByteArray f("%");
        f += directive.flags;
        if (directive.width >= 0)
            f += QByteArray::number(directive.width);
        if (directive.precision >= 0)
            f += '.' + QByteArray::number(directive.precision);
        f += lengthModifier;
        f += conversion;
        return f;
    }

    static QString convert(const Directive &directive, const ZEPFormatArgument *argument)
    {
        // Stands in for a missing argument in the numeric conversions; "%@" and "%s" test the
        // pointer instead and give an empty text.
        static const ZEPFormatArgument nothing(qint64(0));
        const ZEPFormatArgument &a = argument ? *argument : nothing;
        switch (directive.conversion) {
        case '@':
        case 's': {
            QString text = argument ? a.text() : QString();
            // Precision limits the length of a text: "%.3@" of "abcdef" gives "abc".
            if (directive.precision >= 0)
                text.truncate(directive.precision);
            return pad(text, directive);
        }
        case 'c':
            return pad(QString(QChar(static_cast<uchar>(a.unsignedValue() & 0xFF))), directive);
        case 'C':
            // The value is one UTF-16 unit, so 0x221E gives the infinity sign; "%c" above keeps
            // only the low byte.
            return pad(QString(QChar(static_cast<char16_t>(a.unsignedValue() & 0xFFFF))), directive);
        case 'p':
            return pad(QStringLiteral("0x%1").arg(a.unsignedValue(), 0, 16), directive);
        case 'd':
        case 'i': {
            // Without a 64-bit modifier the low 32 bits are read as signed: 4294967295 prints as
            // -1 with "%d" and in full with "%ld".
            const qint64 v = directive.wide ? a.signedValue() : static_cast<qint32>(a.signedValue());
            return printf(cFormat(directive, "ll", 'd'), static_cast<long long>(v));
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            // The same narrowing without a sign: -1 prints as ffffffff with "%x" and as sixteen f
            // digits with "%lx".
            const quint64 v = directive.wide ? a.unsignedValue() : static_cast<quint32>(a.unsignedValue());
            return printf(cFormat(directive, "ll", directive.conversion), static_cast<unsigned long long>(v));
        }
        default: // f F e E g G a A
            // A given length modifier is left out, as "L" would make snprintf expect a long
            // double.
            return printf(cFormat(directive, "", directive.conversion), a.realValue());
        }
    }

    // Refers to the caller's string, and arguments_ to the caller's array, so a Formatter must not
    // outlive the ZEPFormat() call.
    const QString &format_;
    std::initializer_list<ZEPFormatArgument> arguments_;
    int next_ = 0;
};

} // namespace

QString ZEPFormat(const QString &format, std::initializer_list<ZEPFormatArgument> arguments)
{
    return Formatter(format, arguments).run();
}
