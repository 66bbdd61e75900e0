#pragma once

#include "devices/ZEPAudioHardwareTypes.h"
#include "foundation/system/ZEPError.h"

#include <QString>

#include <memory>

/*
    One selectable data source of a device (a microphone or line input of a
    built-in input, say), made by ZEPAudioDevice::sourcesForScope. Holds the
    device's identifier, the scope (input or output), the source identifier
    and its display name; `enabled` asks the layer afresh.

    Failures are ZEPAudioDeviceErrors (code: the layer's status). Any thread
    but the render thread.
*/
class ZEPAudioDeviceSource
{
public:
    // An empty source (all fields zero, no title).
    static std::shared_ptr<ZEPAudioDeviceSource> source();

    ZEPAudioDeviceSource() = default;
    ZEPAudioDeviceSource(ZEPAudioObjectID deviceID, ZEPAudioObjectPropertyScope scope, quint64 sourceID,
                         const QString &title = QString());

    ZEPAudioObjectID deviceID() const noexcept { return deviceID_; }
    void setDeviceID(ZEPAudioObjectID deviceID) noexcept { deviceID_ = deviceID; }
    ZEPAudioObjectPropertyScope scope() const noexcept { return scope_; }
    void setScope(ZEPAudioObjectPropertyScope scope) noexcept { scope_ = scope; }
    quint64 sourceID() const noexcept { return sourceID_; }
    void setSourceID(quint64 sourceID) noexcept { sourceID_ = sourceID; }
    const QString &title() const noexcept { return title_; }
    void setTitle(const QString &title) { title_ = title; }

    // Whether the source is among the device's selected sources of its
    // scope; false when none is selected or the selection cannot be read.
    bool enabled() const;

    // Adds the source to the selection or takes it out, writing the
    // selection back in ascending order.
    [[nodiscard]] bool setEnabled(bool enabled, ZEPErrorRef *error = nullptr);

    // Equal when device, scope and source identifier are.
    friend bool operator==(const ZEPAudioDeviceSource &a, const ZEPAudioDeviceSource &b) noexcept
    {
        return a.deviceID_ == b.deviceID_ && a.scope_ == b.scope_ && a.sourceID_ == b.sourceID_;
    }

    // "ZEPAudioDeviceSource: <title> [<source identifier>]".
    QString description() const;

private:
    ZEPAudioObjectID deviceID_ = 0;
    ZEPAudioObjectPropertyScope scope_ = 0;
    quint64 sourceID_ = 0;
    QString title_;
};
