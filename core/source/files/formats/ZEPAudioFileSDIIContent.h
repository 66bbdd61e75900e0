#pragma once

#include "files/bytes/ZEPResourceFork.h"
#include "files/formats/ZEPAudioFilePCMContent.h"

ZEP_DECLARE_ERROR_WITH_CODES(ZEPAudioFileSDIIContentError, UnsupportedLayoutError = 5)

/*
    Sound Designer II files, read only: the data part holds interleaved
    big-endian signed samples; the resource fork (ZEPResourceFork: the
    "._name" sidecar on Linux) holds the sample size, rate and channels as
    'STR ' 1000, 1001 and 1002, markers ('sdML'), regions ('ddRL') and loops
    ('sdLL').

    Checked before anything is sized from it: a sample size of 1 to 4
    bytes, channels and rate within ZEPAudioFileContent's limits (else
    UnsupportedLayoutError), and every marker, region and loop record
    lying wholly inside its resource (a record that does not ends the
    walk).
*/
class ZEPAudioFileSDIIContent : public ZEPAudioFilePCMContent
{
    ZEP_AUDIO_FILE_CONTENT_CLASS(ZEPAudioFileSDIIContent)

public:
    ZEPAudioFileSDIIContent();

    // An existing file whose resource fork holds at least one resource.
    static bool supportsURL(const QUrl &url);

    [[nodiscard]] bool parseFromReader(std::unique_ptr<ZEPFileReader> reader, ZEPErrorRef *error = nullptr) override;
    // The same with the resources given (the fuzz entry's seam: bytes in
    // memory have no fork).
    [[nodiscard]] bool parseWithResources(std::unique_ptr<ZEPFileReader> reader,
                                          const QList<ZEPFileResource> &resources, ZEPErrorRef *error = nullptr);

protected:
    quint32 sampleFormatFlags() const override { return kAudioFormatFlagIsBigEndian | kAudioFormatFlagIsSignedInteger; }
    bool reportFormatError(ZEPErrorRef *error, qint64 code, const char *actionKey) const override;
    qint64 tooLargeErrorCode() const override { return ZEPAudioFileSDIIContentError::UnsupportedLayoutError; }

private:
    void readMarkers(const QByteArray &data);
    void readRegions(const QByteArray &data);
    void readLoops(const QByteArray &data);
};
