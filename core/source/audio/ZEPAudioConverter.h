#pragma once

#include "audio/ZEPAudioBufferList.h"
#include "audio/ZEPAudioStreamDescription.h"
#include "audio/ZEPPlatformAudioConverter.h"
#include "foundation/system/ZEPError.h"

#include <QByteArray>

#include <memory>
#include <mutex>

ZEP_DECLARE_ERROR(ZEPAudioConverterError)

/*
    One audio converter between a source and a destination format, in the
    shapes the audio file formats need: file bytes to the engine's float
    channels when reading, float channels to file bytes when writing, raw
    memory to raw memory, and a pull mode driven by a caller's input
    procedure.

        auto converter = ZEPAudioConverter::converterWithSourceFormat(fileFormat, engineFormat, &error);
        converter->convertInput(bytes, byteCount, *channels, &error);

    Every failure carries the converter's status as its code (see
    ZEPPlatformAudioConverter.h: 'fmt?', 'op??', 'prop', 'insz', 'otsz',
    '!siz', -50, -108). After a failed conversion, reset() before the next.

    Threads: a lock serialises the conversions and the setters, so the disk
    thread and the main thread may share a converter; conversions allocate
    nothing. The getters and setCallback() take no lock and are meant for
    set-up.
*/
class ZEPAudioConverter
{
public:
    // A new converter, or null with the error (the converter's status).
    [[nodiscard]] static std::shared_ptr<ZEPAudioConverter>
    converterWithSourceFormat(const ZEPAudioStreamDescription &source, const ZEPAudioStreamDescription &destination,
                              ZEPErrorRef *error = nullptr);
    ~ZEPAudioConverter();

    ZEPAudioConverter(const ZEPAudioConverter &) = delete;
    ZEPAudioConverter &operator=(const ZEPAudioConverter &) = delete;

    // True for the same object, false for null, else isEqualToConverter().
    bool isEqual(const ZEPAudioConverter *other) const;
    // True when both converters' input formats are equal (outputs are not compared).
    bool isEqualToConverter(const ZEPAudioConverter &other) const;

    // The converter's current formats.
    ZEPAudioStreamDescription inputDescription() const;
    ZEPAudioStreamDescription outputDescription() const;

    // Settings. Getters give 0 when the converter has no such property;
    // setters return false with the error.
    quint32 quality() const noexcept;
    [[nodiscard]] bool setQuality(quint32 quality, ZEPErrorRef *error = nullptr);
    quint32 bitrate() const noexcept;
    [[nodiscard]] bool setBitrate(quint32 bitrate, ZEPErrorRef *error = nullptr);
    quint32 ditherType() const noexcept;
    [[nodiscard]] bool setDitherType(quint32 ditherType, ZEPErrorRef *error = nullptr);
    quint32 ditherBitDepth() const noexcept;
    [[nodiscard]] bool setDitherBitDepth(quint32 ditherBitDepth, ZEPErrorRef *error = nullptr);
    quint32 maximumOutputPacketSize() const noexcept;

    // The compression magic cookie; on failure the error is shown to the
    // user (alert()) and a null QByteArray returned. Not the render thread.
    QByteArray magicCookie() const;
    // Sets the decompression magic cookie; empty data does nothing and
    // succeeds.
    [[nodiscard]] bool setMagicCookie(const QByteArray &cookie, ZEPErrorRef *error = nullptr);

    // Drops buffered input and resampler state.
    [[nodiscard]] bool reset(ZEPErrorRef *error = nullptr);

    // The input procedure (and its user data, not owned) of
    // convertToAudioBuffer(). Set before converting.
    void setCallback(AudioConverterComplexInputDataProc callback, void *userData) noexcept;

    AudioConverterRef converter() const noexcept { return converter_; }

    // One contiguous block to another, frame for frame; the output must
    // hold the converted input ('otsz'). Byte counts beyond 32 bits give
    // 'insz' / 'otsz'.
    [[nodiscard]] bool convertInput(const void *input, quint64 inBytes, void *output, quint64 outBytes,
                                    ZEPErrorRef *error = nullptr);
    // The same for float buffers: 4 bytes a frame.
    [[nodiscard]] bool convertInput(const float *input, quint64 inFrames, float *output, quint64 outFrames,
                                    ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool convertInPlace(float *buffer, quint64 frames, ZEPErrorRef *error = nullptr);
    // Buffer i to buffer i, source length to destination length; false
    // without an error when the buffer counts differ; stops at the first
    // failure.
    [[nodiscard]] bool convertBuffer(const ZEPBufferList &source, ZEPBufferList &destination,
                                     ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool convertBufferInPlace(ZEPBufferList &buffer, ZEPErrorRef *error = nullptr);

    // Reading: the destination's frames from one interleaved block of
    // inBytes bytes. Never reads past inBytes: frames the block lacks (a
    // short last block of a file) become silence.
    [[nodiscard]] bool convertInput(const void *input, quint64 inBytes, ZEPAudioBufferList &destination,
                                    ZEPErrorRef *error = nullptr);
    // The destination's frames from the source's buffers (same rule).
    [[nodiscard]] bool convertBuffer(const ZEPBufferList &source, ZEPAudioBufferList &destination,
                                     ZEPErrorRef *error = nullptr);
    // Writing: all the source's frames, handed over in one piece, into the
    // destination (whose length becomes the bytes made); the packets made,
    // 0 on failure.
    [[nodiscard]] quint32 convertAudioBuffer(const ZEPAudioBufferList &source, ZEPBufferList &destination,
                                             ZEPErrorRef *error = nullptr);
    // The pull mode with the procedure of setCallback(): up to the
    // destination's frames; the packets made, 0 on failure.
    [[nodiscard]] quint32 convertToAudioBuffer(ZEPAudioBufferList &destination, ZEPErrorRef *error = nullptr);

private:
    explicit ZEPAudioConverter(AudioConverterRef converter) noexcept : converter_(converter) {}

    quint32 propertyValue(AudioConverterPropertyID property) const noexcept;
    [[nodiscard]] bool setPropertyValue(AudioConverterPropertyID property, quint32 value, const char *actionKey,
                                        ZEPErrorRef *error);
    ZEPAudioStreamDescription description(AudioConverterPropertyID property) const;
    [[nodiscard]] bool convertComplex(quint32 frames, const AudioBufferList &input, ZEPAudioBufferList &destination,
                                      ZEPErrorRef *error);
    [[nodiscard]] quint32 fill(AudioConverterComplexInputDataProc callback, void *userData, quint64 packets,
                               AudioBufferList &output, ZEPErrorRef *error);

    AudioConverterRef converter_ = nullptr;
    mutable std::mutex lock_;
    AudioConverterComplexInputDataProc callback_ = nullptr;
    void *userData_ = nullptr;
};
