#pragma once

#include "audio/ZEPAudioBufferList.h"
#include "files/metadata/ZEPAudioLabel.h"
#include "foundation/system/ZEPClassRegistry.h"
#include "foundation/system/ZEPError.h"

#include <QUrl>
#include <QVariantMap>

#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class ZEPFileReader;

ZEP_DECLARE_ERROR_WITH_CODES(ZEPAudioFileContentError, ChannelCountMismatchError = 1, NoFormatError = 3)

/*
    One audio file of any format: either read (parse once, then serve float
    audio from any frame) or written (set the properties, labels and
    metadata; beginWrite, writeAudio per block, endWrite; then the caller
    moves the hidden temporary file at `URL` to its place with
    ZEPURLExtension::moveTo, which never replaces an existing file).

    The registry is the one plug point of the formats: a format class
    registers itself in its own .cpp with ZEP_REGISTER_AUDIO_FILE_CONTENT
    (display name, extension, its sniffing test), and sniffing asks the
    classes in the fixed order of `registryOrder`, where every format has
    its place (names without a class are skipped):

        const QString className = ZEPAudioFileContent::fileContentClassAtURL(url, &error);
        auto content = ZEPAudioFileContent::contentOfClass(className);
        content->setURL(url);
        if (!content->parse(&error)) ...

    Everything read from a file is checked before use; a header whose
    layout is beyond `hasPlausibleLayout` is refused by the formats.

    Threads: the registry is read-only after loading. A parsed content may
    be read from several threads (the formats serialise their file access);
    writing is driven by one thread.
*/
class ZEPAudioFileContent
{
public:
    // What the class side answers without an instance.
    struct ClassInfo
    {
        QString format; // display name ("WAVE File")
        QString extension; // without the dot; empty when none
        bool (*supportsURL)(const QUrl &url) = nullptr;
        // The other extensions files the class reads usually carry ("aiff",
        // "aifc"), in lower case, without the dot.
        QStringList otherExtensions = {};
    };
    using Registry = ZEPClassRegistry<ZEPAudioFileContent, ClassInfo>;

    // Limits on what a header may claim before anything is sized from it.
    static constexpr quint64 MaximumChannels = 1024;
    static constexpr double MaximumSampleRate = 1536000.0;
    // 64-bit floating point.
    static constexpr quint64 MaximumBitDepth = 64;

    // The sniffing order of the format classes.
    static const QStringList &registryOrder();
    // The first class in order whose sniffing test accepts the file; empty
    // with NoFormatError when none does.
    [[nodiscard]] static QString fileContentClassAtURL(const QUrl &url, ZEPErrorRef *error = nullptr);
    // The first class in order whose format name is exactly `format`.
    static QString fileContentClassForFormat(const QString &format);
    // A new content of a registered class; null for another name.
    static std::shared_ptr<ZEPAudioFileContent> contentOfClass(const QString &className);
    static QString formatOfClass(const QString &className);
    static QString extensionOfClass(const QString &className);
    // Every extension of the files the registered classes read, in lower
    // case, without the dot: each class's own, then its other ones, in the
    // sniffing order, none twice.
    static QStringList readExtensions();

    // Whether channels and rate are ones the formats read: 1 to
    // MaximumChannels channels, a finite rate from 1 Hz to
    // MaximumSampleRate.
    static bool hasPlausibleLayout(quint64 channels, double sampleRate) noexcept;

    ZEPAudioFileContent() = default;
    virtual ~ZEPAudioFileContent() = default;
    ZEPAudioFileContent(const ZEPAudioFileContent &) = delete;
    ZEPAudioFileContent &operator=(const ZEPAudioFileContent &) = delete;

    virtual QString className() const = 0;
    QString format() const { return formatOfClass(className()); }
    QString extension() const { return extensionOfClass(className()); }

    // ---- properties ----
    QUrl URL() const;
    void setURL(const QUrl &url);
    QUrl writingDirectory() const;
    void setWritingDirectory(const QUrl &url);
    quint64 fileSize() const noexcept { return fileSize_; }
    quint64 numberOfChannels() const noexcept { return numberOfChannels_; }
    void setNumberOfChannels(quint64 channels) noexcept { numberOfChannels_ = channels; }
    quint64 frames() const noexcept { return frames_; }
    double sampleRate() const noexcept { return sampleRate_; }
    void setSampleRate(double sampleRate) noexcept { sampleRate_ = sampleRate; }
    qint32 audioDataByteOrder() const noexcept { return audioDataByteOrder_; }
    void setAudioDataByteOrder(qint32 byteOrder) noexcept { audioDataByteOrder_ = byteOrder; }
    quint64 bitrate() const noexcept { return bitrate_; }
    void setBitrate(quint64 bitrate) noexcept { bitrate_ = bitrate; }
    float quality() const noexcept { return quality_; }
    void setQuality(float quality) noexcept { quality_ = quality; }
    bool isFloatingPoint() const noexcept { return floatingPoint_; }
    void setFloatingPoint(bool floatingPoint) noexcept { floatingPoint_ = floatingPoint; }
    quint32 encoding() const noexcept { return encoding_; }
    void setEncoding(quint32 encoding) noexcept { encoding_ = encoding; }
    quint64 bitDepth() const noexcept { return bitDepth_; }
    void setBitDepth(quint64 bitDepth) noexcept { bitDepth_ = bitDepth; }
    // The speakers of the file's channels as WAVE's channel mask names
    // them (bit 0 front left, 1 front right, 2 centre, 3 LFE, ...), the
    // channels in ascending bit order; 0 when the file does not say.
    quint32 channelMask() const noexcept { return channelMask_; }
    void setChannelMask(quint32 mask) noexcept { channelMask_ = mask; }
    // The speaker of each channel in the file's order, named by the same
    // bits, for formats whose order is not the mask's (Vorbis, CAF's
    // channel layouts); empty when the mask says it or nothing does.
    const std::vector<quint32> &channelSpeakers() const noexcept { return channelSpeakers_; }
    void setChannelSpeakers(std::vector<quint32> speakers) { channelSpeakers_ = std::move(speakers); }
    ZEPAudioLabels &labels() noexcept { return labels_; }
    const ZEPAudioLabels &labels() const noexcept { return labels_; }
    QVariantMap &metadata() noexcept { return metadata_; }
    const QVariantMap &metadata() const noexcept { return metadata_; }
    // Sets the property named `key` (the writing properties above:
    // "encoding", "sampleRate", "bitDepth", "numberOfChannels",
    // "isFloatingPoint", "audioDataByteOrder", "bitrate", "quality"); a
    // format adds its own, named as its accessor, and hands the other keys
    // on. False, changing nothing, for a key the format has no property of
    // or a value of another type or beyond the property's range: a rate of
    // 1 Hz to MaximumSampleRate, 1 to MaximumChannels channels, 1 to
    // MaximumBitDepth bits, a quality of 0 to 1, a byte order of 0 (the
    // format's own), 1 (little-endian) or 2 (big-endian).
    [[nodiscard]] virtual bool setValueForKey(const QVariant &value, const QString &key);

    // ---- reading ----
    // Opens `URL` and reads headers, labels and metadata: by default a
    // reader on the file (the system's cache off) for parseFromReader.
    [[nodiscard]] virtual bool parse(ZEPErrorRef *error = nullptr);
    // The same over a reader the caller made (a file, or bytes in memory);
    // the content keeps it.
    [[nodiscard]] virtual bool parseFromReader(std::unique_ptr<ZEPFileReader> reader, ZEPErrorRef *error = nullptr);
    // The reader the content reads its file through once parsed; null
    // when it has none.
    virtual ZEPFileReader *fileReader() const noexcept { return nullptr; }
    // Fills the buffer from `frame`: the buffer's channels must be the
    // file's; its frame count becomes the smaller of its capacity and the
    // frames left (at or past the end: unchanged, silent).
    [[nodiscard]] virtual bool getAudio(ZEPAudioBufferList &buffer, quint64 frame, ZEPErrorRef *error = nullptr);
    // Whether readFrames() reads any span at about the cost of its bytes
    // (no decoder to seek or prime): the read facade then reads large
    // spans straight into the caller's buffer instead of through its cache.
    virtual bool readsDirectly() const noexcept { return false; }
    // Frames [frame, frame + count) into the destination's frames from
    // `position`; its frame count stays. Both spans must lie inside (else
    // false with EINVAL). Only where readsDirectly(); elsewhere false.
    [[nodiscard]] virtual bool readFrames(ZEPAudioBufferList &destination, quint64 position, quint64 frame,
                                          quint64 count, ZEPErrorRef *error = nullptr);

    // ---- writing ----
    [[nodiscard]] virtual bool beginWrite(ZEPErrorRef *error = nullptr);
    [[nodiscard]] virtual bool writeAudio(const ZEPAudioBufferList &buffer, ZEPErrorRef *error = nullptr);
    [[nodiscard]] virtual bool endWrite(ZEPErrorRef *error = nullptr);

protected:
    void setFileSize(quint64 fileSize) noexcept { fileSize_ = fileSize; }
    void setFrames(quint64 frames) noexcept { frames_ = frames; }
    // The file's name with its extension, for the formats' action texts.
    QString fileName() const;

    // The first steps every format's getAudio shares: the buffer's channels
    // must be the file's (else ChannelCountMismatchError); an empty buffer
    // stays as it is; otherwise it is set to the frames left from `frame`
    // (at most its capacity) and those frames are cleared. `count` is the
    // number of frames to fill (0: nothing to read).
    [[nodiscard]] bool prepareReadBuffer(ZEPAudioBufferList &buffer, quint64 frame, quint64 &count,
                                         ZEPErrorRef *error) const;
    // The getAudio of a format that decodes: prepareReadBuffer's steps,
    // then, when there are frames to fill, `decode(count)` under the
    // format's read lock; its result is the read's.
    template <class Decode>
    [[nodiscard]] bool readDecoded(ZEPAudioBufferList &buffer, quint64 frame, std::mutex &lock, ZEPErrorRef *error,
                                   Decode &&decode) const
    {
        quint64 count = 0;
        if (!prepareReadBuffer(buffer, frame, count, error))
            return false;
        if (count == 0)
            return true;
        const std::lock_guard held(lock);
        return decode(count);
    }
    // The hidden "." + UUID name in the writing folder (the temporary
    // folder when that is not set or not writable), without creating
    // anything; empty with the error when there is no folder to write into.
    [[nodiscard]] QUrl temporaryItemURL(ZEPErrorRef *error) const;
    // The write protocol's file: a new file of that name, which becomes
    // `URL`.
    [[nodiscard]] bool createTemporaryFileURL(ZEPErrorRef *error);

    // The checked readings of a value set by key: none for a value of
    // another type or out of range. A flag is a bool; a number is an
    // integer or a real (no bool or text), finite; a count is a whole
    // number from 0 to 2^53; a choice is text, empty (the format's own
    // default) or one of `choices`.
    static std::optional<bool> flagValue(const QVariant &value);
    static std::optional<double> numberValue(const QVariant &value);
    static std::optional<quint64> countValue(const QVariant &value);
    static std::optional<QString> textValue(const QVariant &value);
    static std::optional<QString> choiceValue(const QVariant &value, std::initializer_list<QStringView> choices);
    // Stores a checked reading in `property`: false, storing nothing, for
    // none.
    template <typename T, typename Property>
    [[nodiscard]] static bool storeValue(const std::optional<T> &reading, Property &property)
    {
        if (!reading)
            return false;
        property = Property(*reading);
        return true;
    }

    // The labels of a type, in list order.
    ZEPAudioLabels labelsOfType(const QString &type) const;

    // Whether `url` names an existing file (not a folder) whose first four
    // bytes are `code`: the sniffing test of the formats that begin with a
    // magic code.
    static bool fileBeginsWithFourCharCode(const QUrl &url, quint32 code);
    // The same for any leading bytes.
    static bool fileBeginsWithBytes(const QUrl &url, const QByteArray &bytes);
    // A reader with caching off on an existing file (not a folder), for
    // sniffing; null otherwise.
    static std::unique_ptr<ZEPFileReader> uncachedReaderOfFile(const QUrl &url);

private:
    mutable std::mutex urlLock_;
    QUrl url_;
    QUrl writingDirectory_;
    quint64 fileSize_ = 0;
    quint64 numberOfChannels_ = 0;
    quint64 frames_ = 0;
    double sampleRate_ = 0.0;
    qint32 audioDataByteOrder_ = 0;
    quint32 channelMask_ = 0;
    std::vector<quint32> channelSpeakers_;
    quint64 bitrate_ = 0;
    float quality_ = 0.0f;
    bool floatingPoint_ = false;
    quint32 encoding_ = 0;
    quint64 bitDepth_ = 0;
    ZEPAudioLabels labels_;
    QVariantMap metadata_;
};

// Registers a format class (in its .cpp) under its class name, with its
// display name, extension and its static `supportsURL`; any further
// arguments are the other extensions of the files it reads ("aiff", "aifc").
#define ZEP_REGISTER_AUDIO_FILE_CONTENT(Class, formatName, extensionName, ...)                                         \
    ZEP_REGISTER_CLASS_INFO(                                                                                           \
        ZEPAudioFileContent, ZEPAudioFileContent::ClassInfo, Class,                                                    \
        {QStringLiteral(formatName), QStringLiteral(extensionName), &Class::supportsURL, QStringList{__VA_ARGS__}})

// The class-name operation every format class declares in its body.
#define ZEP_AUDIO_FILE_CONTENT_CLASS(Class)                                                                            \
public:                                                                                                                \
    QString className() const override                                                                                 \
    {                                                                                                                  \
        return QStringLiteral(#Class);                                                                                 \
    }
