#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// A storable identity of an endpoint: its name and unique ID.
class ZEPMIDIEndpointDescriptor
{
public:
    ZEPMIDIEndpointDescriptor() = default;
    ZEPMIDIEndpointDescriptor(QString name, qint32 uniqueID) : name_(std::move(name)), uniqueID_(uniqueID) {}

    const QString &name() const noexcept { return name_; }
    qint32 uniqueID() const noexcept { return uniqueID_; }

    // "$class", "name" and "uniqueID".
    QVariantMap archivedValue() const;
    // None when the name is no string or the unique ID no 32-bit integer.
    static std::optional<ZEPMIDIEndpointDescriptor> descriptorWithArchivedValue(const QVariantMap &value);

    bool operator==(const ZEPMIDIEndpointDescriptor &other) const = default;

private:
    QString name_;
    qint32 uniqueID_ = 0;
};
