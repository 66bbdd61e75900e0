/*
 * Picks a rough phrase for a remaining time by walking up a chain of ranges whose edges meet, an
 * edge belonging to the range above it. The values that stand for an unknown time must be tested
 * first, or the largest ones would reach the hours phrase at the end.
 */
#include "foundation/text/ZEPTimeRemainingFormatter.h"

#include "foundation/text/ZEPFormat.h"
#include "foundation/text/ZEPLocalizedString.h"

#include <cmath>
#include <limits>

QString ZEPTimeRemainingFormatter::stringForObjectValue(const QVariant &value) const
{
    if (value.isNull())
        return {};
    const double seconds = numberValue(value).value_or(NAN);
    const auto phrase = [](const char *key) { return ZEPLocalizedString(QString::fromLatin1(key)); };
    // The float limit is tested too, since widened to double it differs from the double limit.
    if (seconds == 0.0 || seconds == std::numeric_limits<double>::max()
        || seconds == double(std::numeric_limits<float>::max()))
        return phrase("ZEPTimeRemainingFormatter_calculating");
    if (seconds > 0.0 && seconds < 1.0)
        return phrase("ZEPTimeRemainingFormatter_lessThanASecond");
    if (seconds >= 1.0 && seconds < 3.0)
        return phrase("ZEPTimeRemainingFormatter_about1Second");
    if (seconds >= 3.0 && seconds < 7.0)
        return phrase("ZEPTimeRemainingFormatter_about5Seconds");
    if (seconds >= 7.0 && seconds < 15.0)
        return phrase("ZEPTimeRemainingFormatter_about10Seconds");
    if (seconds >= 15.0 && seconds < 25.0)
        return phrase("ZEPTimeRemainingFormatter_about20Seconds");
    if (seconds >= 25.0 && seconds < 45.0)
        return phrase("ZEPTimeRemainingFormatter_about30Seconds");
    if (seconds >= 45.0 && seconds < 90.0)
        return phrase("ZEPTimeRemainingFormatter_about1Minute");
    // Adding half a minute before cutting rounds to the nearest one: 90 s gives 2, and 3299 s
    // gives 55.
    if (seconds >= 90.0 && seconds < 3300.0)
        return ZEPStringWithFormat(phrase("ZEPTimeRemainingFormatter_minutes"), std::trunc((seconds + 30.0) / 60.0));
    if (seconds >= 3300.0 && seconds < 5400.0)
        return phrase("ZEPTimeRemainingFormatter_about1Hour");
    // Rounded to the nearest hour in the same way: 5400 s gives 7200 / 3600 = 2.
    return ZEPStringWithFormat(phrase("ZEPTimeRemainingFormatter_hours"), std::trunc((seconds + 1800.0) / 3600.0));
}
