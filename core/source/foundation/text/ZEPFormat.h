#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>
#include <initializer_list>
#include <type_traits>

/*
    Formatting with the format strings of the strings tables and stored
    documents: "%@" (any value as text), the C conversions d i u x X o c C s
    f F e E g G a A p with flags, widths, precisions (also "*") and length
    modifiers (hh h l ll q z j t L), positional arguments ("%2$@") and "%%".

    As in the format strings' origin, a conversion without a 64-bit length
    modifier takes the low 32 bits of an integer argument ("%08x" of a 64-bit
    value prints its low word). A missing argument prints as 0 or an empty
    text; an unknown conversion is copied as it stands.

        QString s = ZEPStringWithFormat("%@ has %ld channels", name, count);

    Thread-safe; allocates (never call it on the render thread).
*/
class ZEPFormatArgument
{
public:
    enum class Kind
    {
        Text,
        Signed,
        Unsigned,
        Real,
        Pointer
    };

    ZEPFormatArgument(const QString &text) : kind_(Kind::Text), text_(text) {}
    ZEPFormatArgument(const char *text) : kind_(Kind::Text), text_(QString::fromUtf8(text)) {}
    ZEPFormatArgument(QLatin1String text) : kind_(Kind::Text), text_(text) {}
    ZEPFormatArgument(const QVariant &value);
    ZEPFormatArgument(bool value) : kind_(Kind::Signed), signed_(value ? 1 : 0) {}
    ZEPFormatArgument(QChar value) : kind_(Kind::Unsigned), unsigned_(value.unicode()) {}
    ZEPFormatArgument(const void *pointer) : kind_(Kind::Pointer), pointer_(pointer) {}

    template <typename T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T>, int> = 0>
    ZEPFormatArgument(T value) : kind_(Kind::Signed), signed_(static_cast<qint64>(value))
    {
    }

    template <typename T,
              std::enable_if_t<std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, bool>, int> = 0>
    ZEPFormatArgument(T value) : kind_(Kind::Unsigned), unsigned_(static_cast<quint64>(value))
    {
    }

    template <typename T, std::enable_if_t<std::is_floating_point_v<T>, int> = 0>
    ZEPFormatArgument(T value) : kind_(Kind::Real), real_(static_cast<double>(value))
    {
    }

    Kind kind() const noexcept { return kind_; }

    // The value as "%@" shows it: texts as they are, numbers in their
    // shortest exact form.
    QString text() const;
    qint64 signedValue() const noexcept;
    quint64 unsignedValue() const noexcept;
    double realValue() const noexcept;
    const void *pointer() const noexcept { return kind_ == Kind::Pointer ? pointer_ : nullptr; }

private:
    Kind kind_;
    QString text_;
    union
    {
        qint64 signed_;
        quint64 unsigned_;
        double real_;
        const void *pointer_ = nullptr;
    };
};

// Formats with the arguments in order (see above).
QString ZEPFormat(const QString &format, std::initializer_list<ZEPFormatArgument> arguments);

template <typename... Arguments>
QString ZEPStringWithFormat(const QString &format, const Arguments &...arguments)
{
    return ZEPFormat(format, {ZEPFormatArgument(arguments)...});
}
