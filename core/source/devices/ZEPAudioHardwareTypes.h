#pragma once

#include "audio/ZEPAudioTimeStamp.h"
#include "audio/ZEPBufferList.h"
#include "foundation/data/ZEPFourCharCode.h"

#include <QList>
#include <QtGlobal>

#include <functional>

/*
    The vocabulary of the audio-device layer: object identifiers, property
    scopes and selectors, status codes and the I/O procedure's signature.
    Statuses and codes are four-character codes, so error texts can be
    looked up by the code ("ZEPAudioDeviceError_failureReason_!dev").
*/

// Identifies an object of the layer: the system object or a device. Device
// identifiers are never 0 and never the system object's.
using ZEPAudioObjectID = quint32;
constexpr ZEPAudioObjectID kZEPAudioObjectUnknown = 0;
constexpr ZEPAudioObjectID kZEPAudioObjectSystemObject = 1;

// Result of every call of the layer: 0 when it worked, else a code below.
using ZEPAudioStatus = qint32;
constexpr ZEPAudioStatus kZEPAudioHardwareNoError = 0;
constexpr ZEPAudioStatus kZEPAudioHardwareNotRunningError = ZEPFourCharCode("stop");
constexpr ZEPAudioStatus kZEPAudioHardwareUnspecifiedError = ZEPFourCharCode("what");
constexpr ZEPAudioStatus kZEPAudioHardwareUnknownPropertyError = ZEPFourCharCode("who?");
constexpr ZEPAudioStatus kZEPAudioHardwareBadPropertySizeError = ZEPFourCharCode("!siz");
constexpr ZEPAudioStatus kZEPAudioHardwareIllegalOperationError = ZEPFourCharCode("nope");
constexpr ZEPAudioStatus kZEPAudioHardwareBadObjectError = ZEPFourCharCode("!obj");
constexpr ZEPAudioStatus kZEPAudioHardwareBadDeviceError = ZEPFourCharCode("!dev");
constexpr ZEPAudioStatus kZEPAudioHardwareUnsupportedOperationError = ZEPFourCharCode("unop");
constexpr ZEPAudioStatus kZEPAudioDeviceUnsupportedFormatError = ZEPFourCharCode("!dat");
constexpr ZEPAudioStatus kZEPAudioDevicePermissionsError = ZEPFourCharCode("!hog");
// Our own: the device is open in another program (ALSA's EBUSY).
constexpr ZEPAudioStatus kZEPAudioDeviceBusyError = ZEPFourCharCode("busy");

// Property scopes: the device as a whole, its input side, its output side.
using ZEPAudioObjectPropertyScope = quint32;
constexpr ZEPAudioObjectPropertyScope kZEPAudioObjectPropertyScopeGlobal = ZEPFourCharCode("glob");
constexpr ZEPAudioObjectPropertyScope kZEPAudioObjectPropertyScopeInput = ZEPFourCharCode("inpt");
constexpr ZEPAudioObjectPropertyScope kZEPAudioObjectPropertyScopeOutput = ZEPFourCharCode("outp");

// Selectors of the properties a listener can watch.
using ZEPAudioObjectPropertySelector = quint32;
// System object: the device list changed (devices added or gone).
constexpr ZEPAudioObjectPropertySelector kZEPAudioHardwarePropertyDevices = ZEPFourCharCode("dev#");
// System object: the devices that cannot be reached changed (a server
// whose client library does not answer).
constexpr ZEPAudioObjectPropertySelector kZEPAudioHardwarePropertyUnreachableDevices = ZEPFourCharCode("unr#");
// Device: its nominal sample rate changed.
constexpr ZEPAudioObjectPropertySelector kZEPAudioDevicePropertyNominalSampleRate = ZEPFourCharCode("nsrt");
// Device: its block size changed (a server's, which the device follows).
constexpr ZEPAudioObjectPropertySelector kZEPAudioDevicePropertyBufferFrameSize = ZEPFourCharCode("fsiz");
// Device: it came or went (after it is gone every query fails with '!dev').
constexpr ZEPAudioObjectPropertySelector kZEPAudioDevicePropertyDeviceIsAlive = ZEPFourCharCode("livn");
// Matches every selector when adding a listener.
constexpr ZEPAudioObjectPropertySelector kZEPAudioObjectPropertySelectorWildcard = ZEPFourCharCode("****");

// A closed range of values (sample rates, buffer sizes).
struct ZEPAudioValueRange
{
    double mMinimum = 0.0;
    double mMaximum = 0.0;

    friend bool operator==(const ZEPAudioValueRange &, const ZEPAudioValueRange &) = default;
};

// Identifies one registered I/O procedure; 0 means none.
using ZEPAudioDeviceIOProcID = quint32;

/*
    An I/O procedure, called once per block on the device's I/O thread of
    the direction that runs: with the captured input (non-interleaved
    float, one mono buffer per channel) or with the output to fill (same
    layout, zeroed before the call); the other list is null. It must be
    real-time safe: no allocation, no waiting lock, no logging. The return
    value is ignored.
*/
using ZEPAudioDeviceIOProc = std::function<ZEPAudioStatus(ZEPAudioObjectID device, const ZEPAudioTimeStamp &now,
                                                          const AudioBufferList *input, AudioBufferList *output)>;

// The directions an I/O procedure reads or writes: a device opens only the
// directions its running procedures use, so a device that only records
// plays nothing.
enum ZEPAudioDeviceIOProcUse : quint32
{
    kZEPAudioDeviceIOProcUsesInput = 1,
    kZEPAudioDeviceIOProcUsesOutput = 2,
    kZEPAudioDeviceIOProcUsesBoth = kZEPAudioDeviceIOProcUsesInput | kZEPAudioDeviceIOProcUsesOutput
};

// A listener's callback: the object and the selectors that changed. Called
// on the layer's one listener thread.
using ZEPAudioObjectPropertyListener =
    std::function<void(ZEPAudioObjectID object, const QList<ZEPAudioObjectPropertySelector> &changed)>;
using ZEPAudioPropertyListenerID = quint64;

// The not-found value of the device queries that return counts (channels,
// buffer frames, safety offset). It is never a usable size: test for it.
constexpr qint64 ZEPAudioDeviceNotFound = 9223372036854775807LL;
