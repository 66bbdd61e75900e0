#include "ui/settings/ZEPSettingNumberText.h"

#include <QLocale>

#include <cmath>

namespace {

// Group separators are neither shown nor read: "1.500" in a German locale
// is then read as the C locale's 1.5, never silently as 1500.
QLocale withoutGroups(QLocale locale)
{
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

std::optional<double> finiteNumber(const QLocale &locale, const QString &text)
{
    bool ok = false;
    const double value = withoutGroups(locale).toDouble(text, &ok);
    return ok && std::isfinite(value) ? std::optional(value) : std::nullopt;
}

} // namespace

std::optional<double> ZEPSettingNumberText::parse(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (auto value = finiteNumber(QLocale(), trimmed))
        return value;
    return finiteNumber(QLocale::c(), trimmed);
}

QString ZEPSettingNumberText::format(double value, int significantDigits)
{
    return withoutGroups(QLocale()).toString(value, 'g', significantDigits);
}
