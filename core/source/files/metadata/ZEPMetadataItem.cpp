/*
 * Compares an item, formats it for display and converts it to and from a property map, where the
 * three entry names below are the contract between properties() and setProperties().
 */
#include "files/metadata/ZEPMetadataItem.h"

#include "foundation/text/ZEPLocalizedString.h"

namespace {

const QString classKey = QStringLiteral("class");
const QString keyKey = QStringLiteral("key");
const QString valueKey = QStringLiteral("value");

} // namespace

bool ZEPMetadataItem::isEqual(const ZEPMetadataItem &other) const
{
    return key_ == other.key_ && value_ == other.value_;
}

QString ZEPMetadataItem::description() const
{
    return key_ + QStringLiteral(" = ") + value_.toString();
}

QString ZEPMetadataItem::title() const
{
    return ZEPLocalizedString(QStringLiteral("ZEPMetadataItem_") + key_);
}

QVariantMap ZEPMetadataItem::properties() const
{
    QVariantMap properties{{classKey, className()}};
    // Only a null key stops here; an empty but non-null key is still written.
    if (key_.isNull())
        return properties;
    properties.insert(keyKey, key_);
    if (value_.isValid())
        properties.insert(valueKey, value_);
    return properties;
}

void ZEPMetadataItem::setProperties(const QVariantMap &properties)
{
    const QVariant key = properties.value(keyKey);
    // A "key" entry of another type than text gives a null key. The value is still taken, but
    // properties() then leaves it out.
    key_ = key.typeId() == QMetaType::QString ? key.toString() : QString();
    value_ = properties.value(valueKey);
}
