#pragma once

#include <QtGlobal>

/*
    When a block was captured, is rendered or will be played: frames since
    the clock started (sample time) and CLOCK_MONOTONIC nanoseconds (host
    time), with the rate, word clock and SMPTE time that units may carry.
    `mFlags` says which fields hold a value. One type for the device layer
    and the units, so a time stamp passes between them as it is.
*/

struct ZEPSMPTETime
{
    qint16 mSubframes = 0;
    qint16 mSubframeDivisor = 0;
    quint32 mCounter = 0;
    quint32 mType = 0;
    quint32 mFlags = 0;
    qint16 mHours = 0;
    qint16 mMinutes = 0;
    qint16 mSeconds = 0;
    qint16 mFrames = 0;
};

struct ZEPAudioTimeStamp
{
    double mSampleTime = 0;
    quint64 mHostTime = 0;
    double mRateScalar = 0;
    quint64 mWordClockTime = 0;
    ZEPSMPTETime mSMPTETime;
    quint32 mFlags = 0;
    quint32 mReserved = 0;
};

// A time stamp that carries a sample time and a host time only.
constexpr ZEPAudioTimeStamp ZEPAudioTimeStampAt(double sampleTime, quint64 hostTime) noexcept
{
    ZEPAudioTimeStamp stamp;
    stamp.mSampleTime = sampleTime;
    stamp.mHostTime = hostTime;
    return stamp;
}
