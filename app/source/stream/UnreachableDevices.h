#pragma once

#include "foundation/system/ZEPError.h"

#include <QList>
#include <QStringList>

/*
    Tells the user when a device's server cannot be reached (its client
    library does not answer, ZEPAudioDevice::unreachableDeviceNames): once
    for each stretch, while the meters go on with the other sources.

        for (const ZEPErrorRef &error : unreachable.follow(ZEPAudioDevice::unreachableDeviceNames()))
            present(error);

    Main thread.
*/
class UnreachableDevices
{
public:
    // The devices that cannot be reached now; a StreamError for each that
    // could be reached before.
    [[nodiscard]] QList<ZEPErrorRef> follow(const QStringList &unreachable);

private:
    QStringList told_;
};
