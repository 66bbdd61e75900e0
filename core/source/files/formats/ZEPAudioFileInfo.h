#pragma once

#include "foundation/system/ZEPError.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class ZEPFileReader;

ZEP_DECLARE_ERROR_WITH_CODES(ZEPAudioFileInfoError, FileTooSmallError = 1, UndescribableFileError = 2)

/*
    A quick description of an audio file (format name, encoding, channels,
    frames, bit depth, sample rate, bit rate, duration, size, display name,
    modification date) from its header alone, without a format content or
    any decoding.

    The file is recognised by its first four bytes (Wave64, WAVE, AIFF,
    Sound Designer I, AU, FLAC, Ogg Vorbis, CAF), its extension (exactly
    "vox") or its resource fork (Sound Designer II), and each of these has a
    small header parser of its own here (CAF's reads the chunks its format
    reader reads, through ZEPCAFHeader, so a packet table the file cannot
    hold is refused as that reader refuses it). The chunk walks read at most
    ZEPAudioFileChunkList::maximumChunks headers. A file none of them
    describes goes to the decoder probe (FFmpeg's demuxers, limited to MP3,
    AC-3 and MPEG-4 audio; a CAF file never reaches it). A parser's own
    failure is never reported; only when the probe fails too is the file
    undescribable (UndescribableFileError).

    Every field a parser does not set stays 0 (empty strings, null date).
    A header that would make a parser divide by a channel count of 0 or by
    a bit depth below 8 leaves that parser undescribed.

        ZEPErrorRef error;
        auto info = ZEPAudioFileInfo::infoWithURL(url, &error);
        if (info) qDebug() << info->format() << info->length();

    Any thread; one object per call.
*/
class ZEPAudioFileInfo
{
public:
    // Describes the file; null with the error when its size cannot be read
    // (the file error), it holds 3 bytes or less (FileTooSmallError), it
    // cannot be opened (the file error) or nothing describes it
    // (UndescribableFileError).
    [[nodiscard]] static std::unique_ptr<ZEPAudioFileInfo> infoWithURL(const QUrl &url, ZEPErrorRef *error = nullptr);
    // The same over a reader the caller made (bytes in memory, for the fuzz
    // entry): the reader's URL gives the display name and extension, its
    // length the size; the decoder probe runs only for a reader on a file.
    [[nodiscard]] static std::unique_ptr<ZEPAudioFileInfo> infoWithReader(ZEPFileReader &reader,
                                                                          ZEPErrorRef *error = nullptr);

    const QString &displayName() const noexcept { return displayName_; }
    void setDisplayName(const QString &name) { displayName_ = name; }
    const QDateTime &modificationDate() const noexcept { return modificationDate_; }
    void setModificationDate(const QDateTime &date) { modificationDate_ = date; }
    const QString &format() const noexcept { return format_; }
    quint32 encoding() const noexcept { return encoding_; }
    quint64 fileSize() const noexcept { return fileSize_; }
    quint64 numberOfChannels() const noexcept { return numberOfChannels_; }
    quint64 frames() const noexcept { return frames_; }
    quint64 bitDepth() const noexcept { return bitDepth_; }
    bool isFloatingPoint() const noexcept { return floatingPoint_; }
    quint64 bitrate() const noexcept { return bitrate_; }
    double sampleRate() const noexcept { return sampleRate_; }
    // frames ÷ sampleRate in seconds; 0 without a rate.
    double length() const noexcept { return length_; }

private:
    ZEPAudioFileInfo() = default;

    // Recognises the file and runs its parser, then the probe when that
    // fails; false when neither describes it.
    [[nodiscard]] bool describe(ZEPFileReader &reader, const QUrl &url);
    // The header parsers; each returns whether it described the file.
    [[nodiscard]] bool parseWAV64(ZEPFileReader &reader);
    [[nodiscard]] bool parseWAVE(ZEPFileReader &reader);
    [[nodiscard]] bool parseAIFF(ZEPFileReader &reader);
    [[nodiscard]] bool parseSFIL(ZEPFileReader &reader);
    [[nodiscard]] bool parseAU(ZEPFileReader &reader);
    [[nodiscard]] bool parseVOX(ZEPFileReader &reader);
    [[nodiscard]] bool parseFLAC(ZEPFileReader &reader);
    [[nodiscard]] bool parseVorbis(ZEPFileReader &reader);
    [[nodiscard]] bool parseCAF(ZEPFileReader &reader);
    [[nodiscard]] bool parseSDII(ZEPFileReader &reader);
    // What a chunk walk does after a chunk.
    enum class WalkStep
    {
        next, // goes on with the next chunk
        stop, // ends the walk: the file is described so far
        fail, // the parser fails
    };
    // Walks the chunks of a WAVE (little-endian sizes) or AIFF file from
    // offset 12, giving `visit` each chunk's code, body position and size.
    // The list ends where the program's chunk lists end it: at a code that
    // is not four printable characters (the zeros a recorder that stopped
    // mid-file leaves; looked for once more one byte earlier after an odd
    // size whose pad byte a writer left out), after
    // ZEPAudioFileChunkList::maximumChunks chunks, or at the end of the
    // file. False when a header cannot be read or `visit` fails.
    [[nodiscard]] bool walkChunks(ZEPFileReader &reader, qint64 byteOrder,
                                  const std::function<WalkStep(quint32, quint64, quint64)> &visit) const;
    // The decoder probe of a file on disk (the platform's audio file
    // service in other systems' terms).
    [[nodiscard]] bool parseFileWithCoreAudio(const QUrl &url);

    // The 16 bytes of a WAVE or Wave64 format chunk's body at `position`
    // (and, for the extensible tag, its sub-format); false for a tag the
    // parsers do not accept or a layout they cannot divide by.
    [[nodiscard]] bool readWaveFormat(ZEPFileReader &reader, quint64 position, quint64 bodyLength);
    // frames = whole frames of `bytes` at the current depth and channels;
    // unchanged while either is unknown.
    void setFramesFromBytes(quint64 bytes) noexcept;
    // Whether depth and channels are ones a frame count can divide by.
    bool hasDivisibleLayout() const noexcept { return bitDepth_ >= 8 && numberOfChannels_ != 0; }

    QString displayName_;
    QDateTime modificationDate_;
    QString format_;
    quint32 encoding_ = 0;
    quint64 fileSize_ = 0;
    quint64 numberOfChannels_ = 0;
    quint64 frames_ = 0;
    quint64 bitDepth_ = 0;
    bool floatingPoint_ = false;
    quint64 bitrate_ = 0;
    double sampleRate_ = 0.0;
    double length_ = 0.0;
};
