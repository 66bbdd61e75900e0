#pragma once

#include "audio/ZEPAudioTimeStamp.h"
#include "audio/ZEPBufferList.h"
#include "foundation/data/ZEPFourCharCode.h"

#include <QString>
#include <QtGlobal>

class QWidget;
class ZEPAudioComponentInstance;

/*
    The vocabulary of the audio-unit layer: statuses, scopes, property and
    parameter identifiers, and the records exchanged through properties.
    The numbers are the ones stored documents and hosts already use, so a
    stored unit state or parameter identifier means the same thing here.

    Properties are exchanged by pointer and size: the caller passes a
    pointer to a constructed value of the property's type and its size, and
    the unit assigns or reads that value. Records that hold Qt values
    (class info, host identifier, parameter info) are therefore never copied
    as raw bytes.
*/

using ZEPAudioUnitStatus = qint32;
using ZEPAudioUnitPropertyID = quint32;
using ZEPAudioUnitScope = quint32;
using ZEPAudioUnitElement = quint32;
using ZEPAudioUnitParameterID = quint32;
using ZEPAudioUnitRenderActionFlags = quint32;

namespace ZEPAudioUnit {

// Statuses.
constexpr ZEPAudioUnitStatus NoError = 0;
constexpr ZEPAudioUnitStatus ParameterError = -50;
constexpr ZEPAudioUnitStatus InvalidProperty = -10879;
constexpr ZEPAudioUnitStatus InvalidParameter = -10878;
constexpr ZEPAudioUnitStatus InvalidElement = -10877;
constexpr ZEPAudioUnitStatus NoConnection = -10876;
constexpr ZEPAudioUnitStatus FailedInitialization = -10875;
constexpr ZEPAudioUnitStatus TooManyFramesToProcess = -10874;
constexpr ZEPAudioUnitStatus FormatNotSupported = -10868;
constexpr ZEPAudioUnitStatus Uninitialized = -10867;
constexpr ZEPAudioUnitStatus InvalidScope = -10866;
constexpr ZEPAudioUnitStatus PropertyNotWritable = -10865;
constexpr ZEPAudioUnitStatus CannotDoInCurrentContext = -10863;
constexpr ZEPAudioUnitStatus InvalidPropertyValue = -10851;
constexpr ZEPAudioUnitStatus Initialized = -10849;
constexpr ZEPAudioUnitStatus ComponentNotFound = -66748;

// Scopes.
constexpr ZEPAudioUnitScope GlobalScope = 0;
constexpr ZEPAudioUnitScope InputScope = 1;
constexpr ZEPAudioUnitScope OutputScope = 2;

// Properties and the types of their values.
constexpr ZEPAudioUnitPropertyID ClassInfoProperty = 0; // QVariantMap
constexpr ZEPAudioUnitPropertyID ParameterListProperty = 3; // ZEPAudioUnitParameterID[]
constexpr ZEPAudioUnitPropertyID ParameterInfoProperty = 4; // ZEPAudioUnitParameterInfo
constexpr ZEPAudioUnitPropertyID StreamFormatProperty = 8; // ZEPAudioStreamBasicDescription
constexpr ZEPAudioUnitPropertyID LatencyProperty = 12; // double, seconds
constexpr ZEPAudioUnitPropertyID MaximumFramesPerSliceProperty = 14; // quint32
constexpr ZEPAudioUnitPropertyID SetRenderCallbackProperty = 23; // ZEPAURenderCallbackStruct
constexpr ZEPAudioUnitPropertyID RenderQualityProperty = 26; // quint32, 0..127
constexpr ZEPAudioUnitPropertyID HostIdentifierProperty = 46; // ZEPAUHostIdentifier
constexpr ZEPAudioUnitPropertyID SampleRateConverterComplexityProperty = 3014; // quint32 code
// Our own, in the range left to units: the in-process configuration view
// (replaces the platform's view bundle, which would load outside code),
// found in ZEPAudioUnitViewRegistry.
constexpr ZEPAudioUnitPropertyID ConfigurationViewProperty = 64000; // ZEPAudioUnitViewFactory

// Render action flags.
constexpr ZEPAudioUnitRenderActionFlags PreRenderFlag = 1u << 2;
constexpr ZEPAudioUnitRenderActionFlags PostRenderFlag = 1u << 3;
// Our own: the block does not follow the last one (a start, a stop, a jump
// of the upstream's time); a unit that holds upstream audio drops it.
constexpr ZEPAudioUnitRenderActionFlags DiscardHeldInputFlag = 1u << 16;

// Time-stamp flags.
constexpr quint32 SampleTimeValid = 1u << 0;

// Stream format.
constexpr quint32 LinearPCMFormat = ZEPFourCharCode("lpcm");
constexpr quint32 FormatFlagIsFloat = 1u << 0;
constexpr quint32 FormatFlagIsPacked = 1u << 3;
constexpr quint32 FormatFlagIsNonInterleaved = 1u << 5;

// Parameter units (the codes hosts map to labels) and info flags.
constexpr quint32 UnitGeneric = 0;
constexpr quint32 UnitIndexed = 1;
constexpr quint32 UnitBoolean = 2;
constexpr quint32 UnitPercent = 3;
constexpr quint32 UnitSeconds = 4;
constexpr quint32 UnitRate = 10;
constexpr quint32 UnitHertz = 8;
constexpr quint32 UnitCents = 9;
constexpr quint32 UnitDecibels = 13;
constexpr quint32 UnitOctaves = 21;
constexpr quint32 UnitMilliseconds = 24;
constexpr quint32 ParameterFlagCFNameRelease = 1u << 4;
constexpr quint32 ParameterFlagHasCFNameString = 1u << 27;
constexpr quint32 ParameterFlagIsReadable = 1u << 30;
constexpr quint32 ParameterFlagIsWritable = 1u << 31;

// Sample-rate converter complexities.
constexpr quint32 ComplexityLinear = ZEPFourCharCode("line");
constexpr quint32 ComplexityNormal = ZEPFourCharCode("norm");
constexpr quint32 ComplexityMastering = ZEPFourCharCode("bats");

// Component types, subtypes and the manufacturer of the built-in units.
constexpr quint32 TypeEffect = ZEPFourCharCode("aufx");
constexpr quint32 TypeFormatConverter = ZEPFourCharCode("aufc");
constexpr quint32 TypeGenerator = ZEPFourCharCode("augn");
constexpr quint32 ManufacturerBuiltIn = ZEPFourCharCode("appl");

} // namespace ZEPAudioUnit

struct ZEPAudioStreamBasicDescription
{
    double mSampleRate = 0;
    quint32 mFormatID = 0;
    quint32 mFormatFlags = 0;
    quint32 mBytesPerPacket = 0;
    quint32 mFramesPerPacket = 0;
    quint32 mBytesPerFrame = 0;
    quint32 mChannelsPerFrame = 0;
    quint32 mBitsPerChannel = 0;
    quint32 mReserved = 0;
};

// The engine's sample format: 32-bit float, one buffer per channel.
// `flags` is 0x29 (packed) or 0x21.
ZEPAudioStreamBasicDescription ZEPCanonicalStreamFormat(double sampleRate, quint32 channels, quint32 flags) noexcept;

// Where a unit pulls its input from; called on the rendering thread.
using ZEPAURenderCallback = ZEPAudioUnitStatus (*)(void *refCon, ZEPAudioUnitRenderActionFlags *actionFlags,
                                                   const ZEPAudioTimeStamp *timeStamp, quint32 busNumber,
                                                   quint32 numberOfFrames, AudioBufferList *data);

struct ZEPAURenderCallbackStruct
{
    ZEPAURenderCallback inputProc = nullptr;
    void *inputProcRefCon = nullptr;
};

struct ZEPAUHostIdentifier
{
    QString hostName;
    quint32 hostVersion = 0;
};

struct ZEPAudioUnitParameterInfo
{
    char name[52] = {};
    QString cfNameString;
    quint32 unit = ZEPAudioUnit::UnitGeneric;
    float minValue = 0;
    float maxValue = 0;
    float defaultValue = 0;
    quint32 flags = 0;
};

// Makes a unit's configuration view (a child of `parent`) on the main
// thread; the view edits the unit it was made for.
struct ZEPAudioUnitViewFactory
{
    QWidget *(*makeView)(ZEPAudioComponentInstance *unit, QWidget *parent) = nullptr;
};
