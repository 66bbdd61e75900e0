#pragma once

#include "files/formats/ZEPAudioFilePCMContent.h"

#include <limits>

ZEP_DECLARE_ERROR_WITH_CODES(ZEPAudioFileAUContentError, UnsupportedEncodingError = 1, UnsupportedLayoutError = 2,
                             BadDataOffsetError = 3)

/*
    Sun/NeXT AU files: a big-endian header of six 32-bit fields (".snd",
    data offset, data size, encoding, rate, channels), then interleaved
    big-endian samples: 8- to 32-bit signed integer, 32-bit float, µ-law
    and A-law.

    The samples run from the data offset for the data size when the file
    holds that many bytes, else (0, 0xFFFFFFFF, a size past the end) to
    the end of the file. A header is checked before anything is
    sized from it: channels and rate within ZEPAudioFileContent's limits
    (else UnsupportedLayoutError), the data offset inside the file and past
    the header (else BadDataOffsetError).

    Writing takes the layout from the properties (µ-law and A-law as 8-bit,
    integer of 8, 16, 24 or 32 bits, float of 32 bits); another layout is
    refused with UnsupportedLayoutError rather than written with an
    encoding no reader knows. Odd sample data gets no pad byte. Sample data
    beyond what the size field holds leaves the field at 0xFFFFFFFF, the
    format's "unknown".
*/
class ZEPAudioFileAUContent : public ZEPAudioFilePCMContent
{
    ZEP_AUDIO_FILE_CONTENT_CLASS(ZEPAudioFileAUContent)

public:
    static constexpr quint64 HeaderLength = 24;

    ZEPAudioFileAUContent();

    // An existing file whose first four bytes are ".snd".
    static bool supportsURL(const QUrl &url);

    [[nodiscard]] bool parseFromReader(std::unique_ptr<ZEPFileReader> reader, ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool beginWrite(ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool endWrite(ZEPErrorRef *error = nullptr) override;

protected:
    quint32 sampleFormatFlags() const override;
    bool reportFormatError(ZEPErrorRef *error, qint64 code, const char *actionKey) const override;
    qint64 tooLargeErrorCode() const override { return ZEPAudioFileAUContentError::UnsupportedLayoutError; }
    quint64 maximumAudioDataBytes() const override { return std::numeric_limits<quint64>::max(); }

private:
    // The header's encoding code for the properties; 0 when the format
    // has none for them.
    quint32 encodingCode() const;
    // Sets encoding, depth and float from a header code; false for an
    // unknown one.
    bool setLayoutFromEncodingCode(quint32 code);
};
