/*
 * Sorts Qt values into property-list kinds and keeps the running totals and the first fault of one
 * write. A derived writer calls admit for a value before writing it and admitBytes as its output
 * grows. A false from either has already stored the fault, so callers only have to pass the false
 * up to where report is called. The totals have no reset, so each pass over a value needs a fresh
 * object.
 */
#include "foundation/archives/ZEPPropertyListWriter.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/text/ZEPFormat.h"

#include <cmath>

ZEPPropertyListWriter::Kind ZEPPropertyListWriter::kindOf(const QVariant &value) noexcept
{
    if (value.typeId() == qMetaTypeId<ZEPPropertyListUID>())
        return Kind::UID;
    if (ZEPPlist::isBoolean(value))
        return Kind::Boolean;
    if (ZEPPlist::isSignedInteger(value))
        return Kind::SignedInteger;
    if (ZEPPlist::isUnsignedInteger(value))
        return Kind::UnsignedInteger;
    if (ZEPPlist::isReal(value))
        return Kind::Real;
    switch (value.typeId()) {
    case QMetaType::QString:
        return Kind::String;
    case QMetaType::QByteArray:
        return Kind::Data;
    case QMetaType::QDateTime:
        return Kind::Date;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return Kind::Array;
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return Kind::Dictionary;
    default:
        return Kind::None;
    }
}

bool ZEPPropertyListWriter::admit(int depth) noexcept
{
    if (fault_ != 0)
        return false;
    if (depth > ZEPPropertyList::MaximumNestingDepth)
        return fail(ZEPPropertyList::WriteInvalidError);
    // Incremented before the comparison, so exactly MaximumObjectCount values pass and the next
    // one fails.
    if (++values_ > ZEPPropertyList::MaximumObjectCount)
        return fail(ZEPPropertyList::TooManyObjectsError);
    return true;
}

bool ZEPPropertyListWriter::admitBytes(qint64 count)
{
    bytes_ += count;
    if (bytes_ <= ZEPPropertyList::MaximumFileSize)
        return true;
    return fail(ZEPPropertyList::WriteInvalidError,
                ZEPStringWithFormat(ZEPLocalizedString(QStringLiteral("ZEPPropertyList_failureReason_tooLarge")),
                                    ZEPPropertyList::MaximumFileSize));
}

bool ZEPPropertyListWriter::fail(qint64 code) noexcept
{
    if (fault_ == 0)
        fault_ = code;
    return false;
}

bool ZEPPropertyListWriter::fail(qint64 code, const QString &reason)
{
    // The reason must be stored before fail(code) sets fault_. A later failure finds fault_ set
    // and so cannot put its own reason beside the first code.
    if (fault_ == 0)
        reason_ = reason;
    return fail(code);
}

QByteArray ZEPPropertyListWriter::report(ZEPErrorRef *error) const
{
    const qint64 code = fault_ != 0 ? fault_ : ZEPPropertyList::WriteInvalidError;
    if (error && !reason_.isEmpty())
        *error = ZEPError::errorWithReason<ZEPCocoaError>(
            code, ZEPLocalizedString(QStringLiteral("ZEPPropertyList_action_writing")), reason_);
    else
        ZEPCocoaError::report(error, code, "ZEPPropertyList_action_writing");
    return {};
}

QVariantMap ZEPPropertyListWriter::dictionaryOf(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantHash)
        return value.toMap();
    // QVariantMap sorts by key, so the hash's arbitrary order does not reach the written form.
    QVariantMap map;
    const QVariantHash hash = value.toHash();
    for (auto it = hash.cbegin(); it != hash.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

std::optional<double> ZEPPropertyListWriter::secondsOfDate(const QDateTime &date)
{
    // msecsTo gives 0 for an invalid date, which would then pass for the reference date itself.
    if (!date.isValid())
        return std::nullopt;
    // The fraction is kept: 1500 ms after the reference date gives 1.5 and 1500 ms before it gives
    // -1.5, hence the absolute value in the range test.
    const double seconds = double(ZEPPropertyList::referenceDate().msecsTo(date)) / 1000.0;
    if (std::fabs(seconds) > ZEPPropertyList::MaximumDateSeconds)
        return std::nullopt;
    return seconds;
}
