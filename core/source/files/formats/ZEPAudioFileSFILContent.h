#pragma once

#include "files/formats/ZEPAudioFilePCMContent.h"

class ZEPAudioFileChunk;

ZEP_DECLARE_ERROR_WITH_CODES(ZEPAudioFileSFILContentError, UnsupportedLayoutError = 1)

/*
    Sound Designer I files: a 1336-byte big-endian header (rate, sample
    size, the sample data's size, ten named markers, two loops), then one
    channel of big-endian signed samples. Positions in the header are byte
    positions in the sample data.

    A header is checked before anything is sized from it: a rate within
    ZEPAudioFileContent's limits and a sample size of 8, 16, 24 or 32 bits
    (else UnsupportedLayoutError); the data size counts only the bytes the
    file holds after the header (a negative one counts none).

    Writing is always mono: a block of another channel count is refused
    (ZEPAudioFileContentError's channel mismatch), never mixed down.
*/
class ZEPAudioFileSFILContent : public ZEPAudioFilePCMContent
{
    ZEP_AUDIO_FILE_CONTENT_CLASS(ZEPAudioFileSFILContent)

public:
    static constexpr quint64 HeaderLength = 1336;
    static constexpr int MarkerCount = 10;

    ZEPAudioFileSFILContent();

    // An existing file whose first two bytes are 05 38 (the header size).
    static bool supportsURL(const QUrl &url);

    [[nodiscard]] bool parseFromReader(std::unique_ptr<ZEPFileReader> reader, ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool beginWrite(ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool endWrite(ZEPErrorRef *error = nullptr) override;

protected:
    quint32 sampleFormatFlags() const override { return kAudioFormatFlagIsBigEndian | kAudioFormatFlagIsSignedInteger; }
    bool reportFormatError(ZEPErrorRef *error, qint64 code, const char *actionKey) const override;
    qint64 tooLargeErrorCode() const override { return ZEPAudioFileSFILContentError::UnsupportedLayoutError; }
    // The data size is a signed 32-bit field.
    quint64 maximumAudioDataBytes() const override { return quint64(INT32_MAX); }

private:
    double secondsOfBytePosition(qint32 bytes) const;
    qint32 bytePositionOfSeconds(double seconds) const;
    void readLoop(const ZEPAudioFileChunk &header, quint64 start, quint64 typePosition);
    void appendLoop(ZEPAudioFileChunk &header, const ZEPAudioLabels &loops, qsizetype index) const;
};
