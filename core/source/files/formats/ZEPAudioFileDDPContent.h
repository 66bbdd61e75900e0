#pragma once

#include "files/formats/ZEPAudioFilePCMContent.h"

#include <functional>
#include <limits>
#include <optional>

ZEP_DECLARE_ERROR_WITH_CODES(ZEPAudioFileDDPContentError, BadIdentifierError = 1, BadMapError = 2,
                             BadPQDescriptorError = 3, StreamSizeMismatchError = 4, MissingStreamError = 5,
                             BadISRCError = 6, NoAudioImageError = 7, NoTracksError = 8, CDTextTooLongError = 9,
                             TooManyItemsError = 10)

/*
    A DDP 2.00 disc-image folder as one audio file: 16-bit stereo 44100 Hz
    little-endian audio in the audio image (from its pre-gap on), the
    tracks and indexes of the PQ descriptor as "track" and "index" labels
    (with "isrc", "scms" and "userText"), the identifier's UPC/EAN, master
    ID and user text, and the CD-TEXT file's texts as metadata and track
    values (ZEPCDText). Files are found by name in any case; the identifier
    (DDPID), the map (DDPMS, one 128-character packet per stream) and the
    PQ descriptor (64-character entries) are fixed-width ASCII.

    Reading opens regular files only, never waiting on one (a FIFO, a
    device or a folder in a file's place is a ZEPFileError), and reads each
    small file only up to what its format can hold (the map 4096 packets,
    the PQ descriptor the index points of 99 tracks, CD-TEXT 8 blocks of
    256 packs). It checks before it sizes anything: the identifier is 128
    characters (BadIdentifierError), the map whole packets (BadMapError),
    the PQ descriptor whole entries (BadPQDescriptorError), every file the
    map names exists (MissingStreamError) with the size the map gives
    (StreamSizeMismatchError), and one of them is the audio image
    (NoAudioImageError). The folder is listed once for all the names a
    parse looks up, and only when it holds at most 10,000 items, far more
    than any DDP image: one of more is no DDP image to `supportsURL` and
    refused by parsing (TooManyItemsError) before anything is read.

    Writing goes into a hidden folder: "image.dat" block by block (padded
    with silence to whole CD frames at the end), then the identifier, the
    PQ descriptor built from the track and index labels, the CD-TEXT file
    (`includeCDTEXT`), the map and the MD5 checksums `md5Method` asks for
    ("audioFileOnly", "allFiles", "masterFile"). An ISRC of other than 12
    characters (BadISRCError) is refused before anything is made; a disc
    without tracks (NoTracksError) or with more CD-TEXT than one block
    numbers (CDTextTooLongError) when it ends; every file write is checked.
*/
class ZEPAudioFileDDPContent : public ZEPAudioFilePCMContent
{
    ZEP_AUDIO_FILE_CONTENT_CLASS(ZEPAudioFileDDPContent)

public:
    static constexpr quint64 CDFrameBytes = 2352;
    static constexpr double CDFramesPerSecond = 75.0;
    static constexpr quint64 LeadOutTrackNumber = std::numeric_limits<qint64>::max();

    // The files of a folder as parsing reads them, by name in any case:
    // all bytes of a small file (none for a missing one; none with the
    // error for one that is no regular file of at most `limit` bytes), the
    // size of any, a reader on the image.
    struct Folder
    {
        std::function<std::optional<QByteArray>(const QString &name, qint64 limit, ZEPErrorRef *error)> contents;
        std::function<std::optional<quint64>(const QString &name)> size;
        std::function<std::unique_ptr<ZEPFileReader>(const QString &name, ZEPErrorRef *error)> reader;
    };

    ZEPAudioFileDDPContent();

    // An existing folder of at most 10,000 items holding one named "ddpid"
    // or "ddpms" (any case, any extension).
    static bool supportsURL(const QUrl &url);
    // The item of the folder `URL` whose name is `name` in any case; empty
    // when none (or the folder holds more than 10,000 items).
    QUrl URLForFilename(const QString &name) const;

    [[nodiscard]] bool parse(ZEPErrorRef *error = nullptr) override;
    // Parses a folder given by its files (the fuzz entry's bytes in memory).
    [[nodiscard]] bool parseFolder(const Folder &folder, ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool beginWrite(ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool endWrite(ZEPErrorRef *error = nullptr) override;

    // One 64-character PQ entry at `seconds` of disc time for the track
    // (none for the lead-in and lead-out), its number (LeadOutTrackNumber
    // for "AA") and index.
    QByteArray pqDescriptionForPosition(double seconds, const ZEPAudioLabel *track, quint64 trackNumber,
                                        quint64 indexNumber) const;

    // "includeCDTEXT" (a bool) and "md5Method" (one of its three texts) by
    // key as well.
    [[nodiscard]] bool setValueForKey(const QVariant &value, const QString &key) override;

    const QUrl &audioURL() const noexcept { return audioURL_; }
    quint64 cdFrames() const noexcept { return cdFrames_; }
    double pregapLength() const noexcept { return pregapLength_; }
    quint64 pregapFrames() const noexcept { return pregapFrames_; }
    bool includeCDTEXT() const noexcept { return includeCDTEXT_; }
    void setIncludeCDTEXT(bool include) noexcept { includeCDTEXT_ = include; }
    const QString &md5Method() const noexcept { return md5Method_; }
    void setMD5Method(const QString &method) { md5Method_ = method; }

protected:
    quint32 sampleFormatFlags() const override { return kAudioFormatFlagIsSignedInteger; }
    bool reportFormatError(ZEPErrorRef *error, qint64 code, const char *actionKey) const override;
    qint64 tooLargeErrorCode() const override { return ZEPAudioFileDDPContentError::StreamSizeMismatchError; }
    quint64 maximumAudioDataBytes() const override { return std::numeric_limits<qint64>::max(); }

private:
    void setFixedFormat();
    // The bytes of the small file `name` (none when the folder has none);
    // false with a file error naming it when it is there but cannot be read
    // within `limit`.
    [[nodiscard]] bool readSmallFile(const Folder &folder, const QString &name, qint64 limit,
                                     std::optional<QByteArray> &bytes, ZEPErrorRef *error) const;
    // Parsing once the map and the identifier are read.
    [[nodiscard]] bool parseFiles(const Folder &folder, const QByteArray &map, const QByteArray &identifier,
                                  ZEPErrorRef *error);
    void readIdentifier(const QByteArray &identifier);
    void readPQDescriptor(const QByteArray &descriptor);
    // The tracks in `location` order.
    ZEPAudioLabels sortedLabels(const QString &type) const;

    QByteArray identifierText() const;
    [[nodiscard]] std::optional<QByteArray> pqDescriptorText(ZEPErrorRef *error) const;
    QByteArray mapText(quint64 pqBytes, std::optional<quint64> cdTextBytes, quint64 imageBytes) const;
    // Writes a file of the folder and the checksum `md5Method` asks for.
    [[nodiscard]] bool writeFolderFile(const QString &name, const QByteArray &bytes, QByteArray &md5List,
                                       ZEPErrorRef *error) const;
    [[nodiscard]] bool writeChecksum(const QString &name, const QString &md5, QByteArray &md5List,
                                     ZEPErrorRef *error) const;

    QUrl audioURL_;
    QString md5Method_;
    quint64 cdFrames_ = 0;
    double pregapLength_ = 0.0;
    quint64 pregapFrames_ = 0;
    bool includeCDTEXT_ = false;
};
