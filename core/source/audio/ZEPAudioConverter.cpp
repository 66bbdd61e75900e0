/*
 * Wraps one platform audio converter handle, from its creation by converterWithSourceFormat() to
 * its disposal in the destructor. Conversions take one of three routes: block to block through
 * AudioConverterConvertBuffer, buffer lists of equal frame count through convertComplex(), and
 * pulling through fill(), which has an input procedure supply the data. The public overloads work
 * out sizes and records before joining one of these routes. lock_ is not recursive, so it is taken
 * only around the platform call, and no method calls another locking one while holding it.
 */
#include "audio/ZEPAudioConverter.h"

#include <algorithm>
#include <limits>

namespace {

// The converter's interface takes 32-bit counts. The methods below compare their 64-bit byte and
// packet counts with this before narrowing them, since a plain cast of 2^32 + 16 would give 16.
constexpr quint64 largestByteCount = std::numeric_limits<quint32>::max();

bool reportStatus(ZEPErrorRef *error, OSStatus status, const char *actionKey)
{
    return ZEPAudioConverterError::report(error, qint64(status), actionKey);
}

// The input procedure of convertAudioBuffer(): hands over the whole source
// (its memory, not a copy) on every call and keeps no position.
OSStatus supplyWholeSource(AudioConverterRef converter, quint32 *ioNumberDataPackets, AudioBufferList *ioData,
                           void *userData)
{
    // Runs inside fill(), with lock_ held, so it must call the platform functions directly: a
    // locking method of the same ZEPAudioConverter would deadlock here.
    const auto *source = static_cast<const ZEPAudioBufferList *>(userData);
    const AudioBufferList *record = source->audioBufferList();
    const quint32 count = std::min(record->mNumberBuffers, ioData->mNumberBuffers);
    for (quint32 b = 0; b < count; ++b)
        ioData->mBuffers[b] = record->mBuffers[b];
    AudioStreamBasicDescription format{};
    quint32 size = sizeof format;
    if (const OSStatus status =
            AudioConverterGetProperty(converter, kAudioConverterCurrentInputStreamDescription, &size, &format))
        return status;
    // A length() of 4096 with 4 bytes a packet gives 1024 packets. Formats with variable packet
    // sizes have mBytesPerPacket 0; they get 0 packets, which the converter takes as the end of
    // the input.
    const quint64 packets = format.mBytesPerPacket ? source->length() / format.mBytesPerPacket : 0;
    *ioNumberDataPackets = quint32(std::min<quint64>(packets, largestByteCount));
    return 0;
}

} // namespace

std::shared_ptr<ZEPAudioConverter>
ZEPAudioConverter::converterWithSourceFormat(const ZEPAudioStreamDescription &source,
                                             const ZEPAudioStreamDescription &destination, ZEPErrorRef *error)
{
    AudioConverterRef converter = nullptr;
    if (const OSStatus status = AudioConverterNew(source.description(), destination.description(), &converter)) {
        reportStatus(error, status, "ZEPAudioConverter_action_creating");
        return nullptr;
    }
    // The new object owns the handle and disposes of it in its destructor. The constructor is
    // private, so std::make_shared cannot be used.
    return std::shared_ptr<ZEPAudioConverter>(new ZEPAudioConverter(converter));
}

ZEPAudioConverter::~ZEPAudioConverter()
{
    std::lock_guard guard(lock_);
    (void)AudioConverterDispose(converter_); // a destructor has nobody to tell
}

bool ZEPAudioConverter::isEqual(const ZEPAudioConverter *other) const
{
    if (other == this)
        return true;
    return other && isEqualToConverter(*other);
}

bool ZEPAudioConverter::isEqualToConverter(const ZEPAudioConverter &other) const
{
    return inputDescription().isEqualToDescription(other.inputDescription());
}

ZEPAudioStreamDescription ZEPAudioConverter::description(AudioConverterPropertyID property) const
{
    AudioStreamBasicDescription format{};
    quint32 size = sizeof format;
    // A failed read leaves the format zeroed: an empty description.
    (void)AudioConverterGetProperty(converter_, property, &size, &format);
    return ZEPAudioStreamDescription(format);
}

ZEPAudioStreamDescription ZEPAudioConverter::inputDescription() const
{
    return description(kAudioConverterCurrentInputStreamDescription);
}

ZEPAudioStreamDescription ZEPAudioConverter::outputDescription() const
{
    return description(kAudioConverterCurrentOutputStreamDescription);
}

quint32 ZEPAudioConverter::propertyValue(AudioConverterPropertyID property) const noexcept
{
    quint32 value = 0;
    quint32 size = sizeof value;
    // A failed read and a setting that really is 0 look the same to the caller.
    if (AudioConverterGetProperty(converter_, property, &size, &value) != 0)
        return 0;
    return value;
}

bool ZEPAudioConverter::setPropertyValue(AudioConverterPropertyID property, quint32 value, const char *actionKey,
                                         ZEPErrorRef *error)
{
    // Keeps a setting from changing in the middle of a conversion on another thread.
    std::lock_guard guard(lock_);
    if (const OSStatus status = AudioConverterSetProperty(converter_, property, sizeof value, &value))
        return reportStatus(error, status, actionKey);
    return true;
}

quint32 ZEPAudioConverter::quality() const noexcept
{
    return propertyValue(kAudioConverterSampleRateConverterQuality);
}

bool ZEPAudioConverter::setQuality(quint32 quality, ZEPErrorRef *error)
{
    return setPropertyValue(kAudioConverterSampleRateConverterQuality, quality,
                            "ZEPAudioConverter_action_settingQuality", error);
}

quint32 ZEPAudioConverter::bitrate() const noexcept
{
    return propertyValue(kAudioConverterEncodeBitRate);
}

bool ZEPAudioConverter::setBitrate(quint32 bitrate, ZEPErrorRef *error)
{
    return setPropertyValue(kAudioConverterEncodeBitRate, bitrate, "ZEPAudioConverter_action_settingBitRate", error);
}

quint32 ZEPAudioConverter::ditherType() const noexcept
{
    return propertyValue(kAudioConverterPropertyDithering);
}

bool ZEPAudioConverter::setDitherType(quint32 ditherType, ZEPErrorRef *error)
{
    return setPropertyValue(kAudioConverterPropertyDithering, ditherType, "ZEPAudioConverter_action_settingDitherType",
                            error);
}

quint32 ZEPAudioConverter::ditherBitDepth() const noexcept
{
    return propertyValue(kAudioConverterPropertyDitherBitDepth);
}

bool ZEPAudioConverter::setDitherBitDepth(quint32 ditherBitDepth, ZEPErrorRef *error)
{
    return setPropertyValue(kAudioConverterPropertyDitherBitDepth, ditherBitDepth,
                            "ZEPAudioConverter_action_settingDitherBitDepth", error);
}

quint32 ZEPAudioConverter::maximumOutputPacketSize() const noexcept
{
    return propertyValue(kAudioConverterPropertyMaximumOutputPacketSize);
}

QByteArray ZEPAudioConverter::magicCookie() const
{
    quint32 size = 0;
    // Cookies differ in length, so the size is asked for first and the data then read into a
    // buffer of that size. Both steps share one status and one error branch.
    OSStatus status = AudioConverterGetPropertyInfo(converter_, kAudioConverterCompressionMagicCookie, &size, nullptr);
    QByteArray cookie;
    if (status == 0) {
        cookie = QByteArray(qsizetype(size), '\0');
        status = AudioConverterGetProperty(converter_, kAudioConverterCompressionMagicCookie, &size, cookie.data());
    }
    if (status != 0) {
        ZEPAudioConverterError::errorWithCode(
            qint64(status), ZEPLocalizedString(QStringLiteral("ZEPAudioConverter_action_gettingMagicCookie")))
            ->alert();
        return QByteArray();
    }
    // The read updates size to the bytes actually written. If 64 were announced and 40 written,
    // the cookie is cut to 40 and has no padding zeros at its end.
    cookie.truncate(qsizetype(size));
    return cookie;
}

bool ZEPAudioConverter::setMagicCookie(const QByteArray &cookie, ZEPErrorRef *error)
{
    if (cookie.isEmpty())
        return true;
    if (quint64(cookie.size()) > largestByteCount)
        return reportStatus(error, kAudioConverterErr_BadPropertySizeError,
                            "ZEPAudioConverter_action_settingMagicCookie");
    std::lock_guard guard(lock_);
    if (const OSStatus status = AudioConverterSetProperty(converter_, kAudioConverterDecompressionMagicCookie,
                                                          quint32(cookie.size()), cookie.constData()))
        return reportStatus(error, status, "ZEPAudioConverter_action_settingMagicCookie");
    return true;
}

bool ZEPAudioConverter::reset(ZEPErrorRef *error)
{
    std::lock_guard guard(lock_);
    if (const OSStatus status = AudioConverterReset(converter_))
        return reportStatus(error, status, "ZEPAudioConverter_action_resetting");
    return true;
}

// userData must stay valid until the last convertToAudioBuffer() call that uses it has returned. A
// null callback makes that method fail with kAudio_ParamError.
void ZEPAudioConverter::setCallback(AudioConverterComplexInputDataProc callback, void *userData) noexcept
{
    callback_ = callback;
    userData_ = userData;
}

bool ZEPAudioConverter::convertInput(const void *input, quint64 inBytes, void *output, quint64 outBytes,
                                     ZEPErrorRef *error)
{
    // Too much input is refused, because cutting it would silently lose data. Too much output room
    // is only clamped below, since it is just an upper limit for the converter.
    if (inBytes > largestByteCount)
        return reportStatus(error, kAudioConverterErr_InvalidInputSize, "ZEPAudioConverter_action_converting");
    quint32 outputSize = quint32(std::min(outBytes, largestByteCount));
    std::lock_guard guard(lock_);
    if (const OSStatus status = AudioConverterConvertBuffer(converter_, quint32(inBytes), input, &outputSize, output))
        return reportStatus(error, status, "ZEPAudioConverter_action_converting");
    return true;
}

bool ZEPAudioConverter::convertInput(const float *input, quint64 inFrames, float *output, quint64 outFrames,
                                     ZEPErrorRef *error)
{
    // Frame counts too large for a byte count stay too large.
    constexpr quint64 largestFrames = std::numeric_limits<quint64>::max() / sizeof(float);
    // 480 frames become 1920 bytes. The clamp stops the product from wrapping: 2^62 frames would
    // give 0 bytes and pass as an empty block, whereas the clamped count gives 2^64 - 4 bytes,
    // which the byte method refuses as input.
    return convertInput(static_cast<const void *>(input), std::min(inFrames, largestFrames) * sizeof(float),
                        static_cast<void *>(output), std::min(outFrames, largestFrames) * sizeof(float), error);
}

bool ZEPAudioConverter::convertInPlace(float *buffer, quint64 frames, ZEPErrorRef *error)
{
    // Input and output are the same memory with the same size, so this suits only conversions
    // whose output takes no more bytes than the input.
    return convertInput(buffer, frames, buffer, frames, error);
}

bool ZEPAudioConverter::convertBuffer(const ZEPBufferList &source, ZEPBufferList &destination, ZEPErrorRef *error)
{
    if (source.numberOfBuffers() != destination.numberOfBuffers())
        return false;
    // Each buffer is a conversion of its own and takes the lock separately. If the third one
    // fails, the first two are already converted and stay so in the destination.
    for (quint64 i = 0; i < source.numberOfBuffers(); ++i)
        if (!convertInput(source.bufferAtIndex(i), source.length(), destination.bufferAtIndex(i), destination.length(),
                          error))
            return false;
    return true;
}

bool ZEPAudioConverter::convertBufferInPlace(ZEPBufferList &buffer, ZEPErrorRef *error)
{
    return convertBuffer(buffer, buffer, error);
}

// One frame count serves both sides, so this route fits only linear PCM formats with equal sample
// rates.
bool ZEPAudioConverter::convertComplex(quint32 frames, const AudioBufferList &input, ZEPAudioBufferList &destination,
                                       ZEPErrorRef *error)
{
    std::lock_guard guard(lock_);
    if (const OSStatus status =
            AudioConverterConvertComplexBuffer(converter_, frames, &input, destination.audioBufferList()))
        return reportStatus(error, status, "ZEPAudioConverter_action_converting");
    return true;
}

bool ZEPAudioConverter::convertInput(const void *input, quint64 inBytes, ZEPAudioBufferList &destination,
                                     ZEPErrorRef *error)
{
    if (inBytes > largestByteCount)
        return reportStatus(error, kAudioConverterErr_InvalidInputSize, "ZEPAudioConverter_action_converting");
    // Describes the block as one interleaved buffer with the destination's channel count: 1024
    // stereo frames of 16-bit samples are 4096 bytes. The cast is needed because AudioBuffer has
    // no const data pointer; the block is passed on as input.
    const AudioBufferList record{
        1, {AudioBuffer{quint32(destination.numberOfChannels()), quint32(inBytes), const_cast<void *>(input)}}};
    return convertComplex(quint32(destination.frames()), record, destination, error);
}

bool ZEPAudioConverter::convertBuffer(const ZEPBufferList &source, ZEPAudioBufferList &destination, ZEPErrorRef *error)
{
    // The source's record goes on unchanged, so its buffers must already have the layout of the
    // converter's input format.
    return convertComplex(quint32(destination.frames()), *source.audioBufferList(), destination, error);
}

quint32 ZEPAudioConverter::fill(AudioConverterComplexInputDataProc callback, void *userData, quint64 packets,
                                AudioBufferList &output, ZEPErrorRef *error)
{
    // In and out: the packets wanted, then the packets made, which are fewer when the input runs
    // out first.
    quint32 made = quint32(std::min(packets, largestByteCount));
    std::lock_guard guard(lock_);
    if (const OSStatus status = AudioConverterFillComplexBuffer(converter_, callback, userData, &made, &output)) {
        reportStatus(error, status, "ZEPAudioConverter_action_converting");
        return 0;
    }
    return made;
}

quint32 ZEPAudioConverter::convertAudioBuffer(const ZEPAudioBufferList &source, ZEPBufferList &destination,
                                              ZEPErrorRef *error)
{
    // Asks for one output packet per source frame. fill() takes and releases lock_ itself, so the
    // lock for the reset can be taken only afterwards. The const_cast serves the void pointer;
    // supplyWholeSource() turns it back into a pointer to const.
    const quint32 made = fill(supplyWholeSource, const_cast<ZEPAudioBufferList *>(&source), source.frames(),
                              *destination.audioBufferList(), error);
    // Input the destination had no room for still points into the caller's
    // source; it must not outlive this call.
    std::lock_guard guard(lock_);
    (void)AudioConverterReset(converter_); // fails only for a converter that does not exist
    return made;
}

quint32 ZEPAudioConverter::convertToAudioBuffer(ZEPAudioBufferList &destination, ZEPErrorRef *error)
{
    if (!callback_) {
        reportStatus(error, kAudio_ParamError, "ZEPAudioConverter_action_converting");
        return 0;
    }
    // Fewer packets than asked for is no failure, and 0 can mean either a failure or an input that
    // had already ended.
    return fill(callback_, userData_, destination.frames(), *destination.audioBufferList(), error);
}
