#pragma once

#include "files/formats/ZEPAudioFilePCMContent.h"

#include <limits>

/*
    Headerless sample files with the extension "vox" (exactly, in lower
    case): the bare samples from the first byte on, 8-bit µ-law at 8000 Hz,
    one channel. Nothing in a file tells its format, so every such file is
    read with those defaults (a frame is a byte), whatever the properties
    said before `parse`.

    Writing takes the caller's layout (the defaults unless set otherwise)
    and writes the samples alone: no header, no padding.
*/
class ZEPAudioFileVOXContent : public ZEPAudioFilePCMContent
{
    ZEP_AUDIO_FILE_CONTENT_CLASS(ZEPAudioFileVOXContent)

public:
    ZEPAudioFileVOXContent();

    // An existing file (not a folder) whose extension is "vox".
    static bool supportsURL(const QUrl &url);

    [[nodiscard]] bool parseFromReader(std::unique_ptr<ZEPFileReader> reader, ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool beginWrite(ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool endWrite(ZEPErrorRef *error = nullptr) override;

protected:
    quint32 sampleFormatFlags() const override { return 0; }
    bool reportFormatError(ZEPErrorRef *error, qint64 code, const char *actionKey) const override;
    qint64 tooLargeErrorCode() const override { return 0; }
    quint64 maximumAudioDataBytes() const override { return std::numeric_limits<quint64>::max(); }

private:
    void setDefaultLayout();
};
