#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

/*
    A key/value pair of descriptive metadata where metadata has to be a list
    of objects (a label's metadata). `key` is one of the framework's common
    metadata keys (see ZEPAudioMetadataKeyMap), `value` any property-list
    value.

    Plain value object; one thread at a time.
*/
class ZEPMetadataItem
{
public:
    ZEPMetadataItem() = default;
    ZEPMetadataItem(QString key, QVariant value) : key_(std::move(key)), value_(std::move(value)) {}
    virtual ~ZEPMetadataItem() = default;

    static std::shared_ptr<ZEPMetadataItem> metadataItemWithValue(const QVariant &value, const QString &key)
    {
        return std::make_shared<ZEPMetadataItem>(key, value);
    }

    virtual QString className() const { return QStringLiteral("ZEPMetadataItem"); }

    const QString &key() const noexcept { return key_; }
    void setKey(const QString &key) { key_ = key; }
    const QVariant &value() const noexcept { return value_; }
    void setValue(const QVariant &value) { value_ = value; }

    // Same key and equal value (an item of a subclass counts as an item).
    bool isEqual(const ZEPMetadataItem &other) const;
    // "key = value".
    QString description() const;
    // The localized "ZEPMetadataItem_<key>", for display.
    QString title() const;

    // {"class", "key", "value"}; an absent key leaves out both key and value,
    // an absent value its entry.
    QVariantMap properties() const;
    // Takes "key" and "value" (absent entries give none); "class" is for
    // whoever makes the item.
    void setProperties(const QVariantMap &properties);

private:
    QString key_;
    QVariant value_;
};
