#pragma once

#include <QString>

#include <optional>

/*
    How every settings control reads and writes numbers: in the user's
    locale, without group separators, so a number reads back as it was
    shown. Text in the C locale is accepted too ("1.5" where the user's
    decimal sign is a comma), since numbers are often pasted from elsewhere.
    Text that is no finite number is refused.
*/
namespace ZEPSettingNumberText {

// The number the text holds (surrounding spaces ignored); none for text
// that is no finite number in the user's locale or the C locale.
std::optional<double> parse(const QString &text);

// The number in the user's locale with up to `significantDigits` digits.
QString format(double value, int significantDigits);

} // namespace ZEPSettingNumberText
