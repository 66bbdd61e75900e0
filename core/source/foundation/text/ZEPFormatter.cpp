/*
 * Supplies the defaults and number helpers that concrete formatters build on. A formatter that
 * overrides only the display function refuses to parse, and objectValueForString() routes through
 * the virtual getObjectValue(), so it follows what the subclass does.
 */
#include "foundation/text/ZEPFormatter.h"

#include <cmath>
#include <cstdlib>
#include <limits>

ZEPFormatter::~ZEPFormatter() = default;

bool ZEPFormatter::getObjectValue(QVariant &, const QString &, QString *) const
{
    return false;
}

bool ZEPFormatter::isPartialStringValid(const QString &, QString *, QString *) const
{
    return true;
}

QVariant ZEPFormatter::objectValueForString(const QString &string) const
{
    QVariant value;
    // Whatever a failed parse left in value is dropped.
    if (!getObjectValue(value, string))
        return {};
    return value;
}

std::optional<double> ZEPFormatter::numberValue(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    bool ok = false;
    const double number = value.toDouble(&ok);
    // A text that reads as a number passes, while "abc" gives none rather than 0.
    if (!ok)
        return std::nullopt;
    return number;
}

double ZEPFormatter::leadingDouble(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // strtod reads the C locale's numbers only in the C locale; the program
    // never changes LC_NUMERIC, so "." is the decimal point here.
    return std::strtod(bytes.constData(), nullptr);
}

qint64 ZEPFormatter::leadingInteger(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // Stops at the first character that does not fit, so "-12 st" gives -12; a number out of range
    // is clamped to the nearest limit.
    const long long value = std::strtoll(bytes.constData(), nullptr, 10);
    return qint64(value);
}
