/*
 * Turns an endpoint's identity into a plain map and back; reading checks the name and the ID but
 * not `$class`.
 */
#include "midi/ZEPMIDIEndpointDescriptor.h"

#include <limits>

QVariantMap ZEPMIDIEndpointDescriptor::archivedValue() const
{
    return {{QStringLiteral("$class"), QStringLiteral("ZEPMIDIEndpointDescriptor")},
            {QStringLiteral("name"), name_},
            {QStringLiteral("uniqueID"), qint64(uniqueID_)}};
}

std::optional<ZEPMIDIEndpointDescriptor>
ZEPMIDIEndpointDescriptor::descriptorWithArchivedValue(const QVariantMap &value)
{
    const QVariant name = value.value(QStringLiteral("name"));
    const QVariant uniqueID = value.value(QStringLiteral("uniqueID"));
    bool isNumber = false;
    const qint64 number = uniqueID.toLongLong(&isNumber);
    // A string such as "42" would convert to a number, so that type is refused separately. Reading
    // 64 bits first lets 2147483648 be seen as out of range instead of wrapping.
    if (name.typeId() != QMetaType::QString || !isNumber || uniqueID.typeId() == QMetaType::QString
        || number < std::numeric_limits<qint32>::min() || number > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return ZEPMIDIEndpointDescriptor(name.toString(), qint32(number));
}
