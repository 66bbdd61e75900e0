/*
 * Reads and changes whether one data source is selected on its device. No selection is kept here:
 * both operations fetch it from the shared ZEPAudioHardware, and a change writes the whole edited
 * list back. That layer reports an empty selection for a present device and accepts only an empty
 * one, so disabling succeeds there and enabling ends in a ZEPAudioDeviceError.
 */
#include "devices/ZEPAudioDeviceSource.h"

#include "devices/ZEPAudioDevice.h"
#include "devices/ZEPAudioHardware.h"
#include "foundation/text/ZEPFormat.h"

#include <set>

std::shared_ptr<ZEPAudioDeviceSource> ZEPAudioDeviceSource::source()
{
    return std::make_shared<ZEPAudioDeviceSource>();
}

ZEPAudioDeviceSource::ZEPAudioDeviceSource(ZEPAudioObjectID deviceID, ZEPAudioObjectPropertyScope scope,
                                           quint64 sourceID, const QString &title)
    : deviceID_(deviceID), scope_(scope), sourceID_(sourceID), title_(title)
{
}

bool ZEPAudioDeviceSource::enabled() const
{
    QList<quint32> selected;
    if (ZEPAudioHardware::shared().selectedDataSources(deviceID_, scope_, selected) != kZEPAudioHardwareNoError)
        return false;
    // The layer's identifiers have 32 bits: without the range test, 0x100000005 would narrow to 5
    // and match another source.
    return sourceID_ <= 0xFFFFFFFFu && selected.contains(quint32(sourceID_));
}

bool ZEPAudioDeviceSource::setEnabled(bool enabled, ZEPErrorRef *error)
{
    ZEPAudioHardware &hardware = ZEPAudioHardware::shared();
    QList<quint32> selected;
    ZEPAudioStatus status = hardware.selectedDataSources(deviceID_, scope_, selected);
    if (status != kZEPAudioHardwareNoError)
        return ZEPAudioDeviceError::report(error, status, "ZEPAudioDevice_action_retrievingSources");
    // The set sorts and drops duplicates: {3, 1} with 2 enabled is written as {1, 2, 3}, and
    // enabling 3 again adds nothing.
    std::set<quint32> ordered(selected.begin(), selected.end());
    if (enabled)
        ordered.insert(quint32(sourceID_));
    else
        ordered.erase(quint32(sourceID_));
    status = hardware.setSelectedDataSources(deviceID_, scope_, QList<quint32>(ordered.begin(), ordered.end()));
    if (status != kZEPAudioHardwareNoError)
        return ZEPAudioDeviceError::report(error, status, "ZEPAudioDevice_action_settingSourceEnabled");
    return true;
}

QString ZEPAudioDeviceSource::description() const
{
    return ZEPStringWithFormat(QStringLiteral("ZEPAudioDeviceSource: %@ [%lu]"), title_, sourceID_);
}
