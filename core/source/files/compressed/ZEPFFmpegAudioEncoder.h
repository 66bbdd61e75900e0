#pragma once

#include "audio/ZEPAudioBufferList.h"
#include "foundation/system/ZEPError.h"

#include <QByteArrayList>

#include <memory>
#include <optional>

ZEP_DECLARE_ERROR_WITH_CODES(ZEPFFmpegAudioEncoderError, OpeningError = 1, EncodingError = 2)

/*
    One of FFmpeg's audio encoders ("alac", "aac") fed float channels and
    giving packets, for a container the caller writes itself. Samples are
    gathered into the encoder's frame size; `finish` encodes the short last
    frame and drains the encoder. Floats beyond ±1 are clipped before they
    become integers.

        auto encoder = ZEPFFmpegAudioEncoder::encoderWithName("alac", {44100, 2, 16}, &error);
        QByteArrayList packets;
        encoder->encode(block, packets, &error);
        encoder->finish(packets, &error);

    Not thread-safe: one writing thread.
*/
class ZEPFFmpegAudioEncoder
{
public:
    struct Settings
    {
        double sampleRate = 44100.0;
        quint64 channels = 2;
        // 16- or 24-bit integer input where the encoder takes integers.
        quint64 bitDepth = 16;
        // Bits per second; 0 leaves the encoder's default.
        quint64 bitrate = 0;
        // A variable bit rate at this quality (FFmpeg's scale, 0.1 to 2)
        // instead of a bit rate.
        std::optional<double> variableQuality;
    };

    // Null with OpeningError when FFmpeg has no such encoder or it refuses
    // the settings.
    [[nodiscard]] static std::unique_ptr<ZEPFFmpegAudioEncoder>
    encoderWithName(const char *name, const Settings &settings, ZEPErrorRef *error = nullptr);
    ~ZEPFFmpegAudioEncoder();

    ZEPFFmpegAudioEncoder(const ZEPFFmpegAudioEncoder &) = delete;
    ZEPFFmpegAudioEncoder &operator=(const ZEPFFmpegAudioEncoder &) = delete;

    // The codec's configuration as FFmpeg gives it (its "extradata").
    QByteArray extradata() const;
    quint64 frameSize() const noexcept;
    // The frames the encoder puts before the first input frame.
    quint64 primingFrames() const noexcept;
    // The integer depth fed to the encoder (0 for float input).
    quint64 bitDepth() const noexcept;

    // Encodes the buffer's frames; finished packets are appended.
    [[nodiscard]] bool encode(const ZEPAudioBufferList &buffer, QByteArrayList &packets, ZEPErrorRef *error = nullptr);
    // Encodes what is gathered and drains the encoder.
    [[nodiscard]] bool finish(QByteArrayList &packets, ZEPErrorRef *error = nullptr);

private:
    struct State;
    explicit ZEPFFmpegAudioEncoder(std::unique_ptr<State> state);

    [[nodiscard]] bool sendGathered(QByteArrayList &packets, ZEPErrorRef *error);
    [[nodiscard]] bool receivePackets(QByteArrayList &packets, ZEPErrorRef *error);

    std::unique_ptr<State> state_;
};
