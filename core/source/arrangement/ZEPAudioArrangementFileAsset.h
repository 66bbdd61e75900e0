#pragma once

#include "arrangement/ZEPAudioArrangementAsset.h"

#include <QUrl>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class ZEPAudioConverter;
class ZEPFileReader;

/*
    An asset whose samples lie in a headerless file of the asset folder:
    raw mono PCM of 8, 16, 24 or 32-bit signed integers or 32 or 64-bit
    floats, little- or big-endian (`endian` 2), the first frame at byte 0.

        auto asset = std::make_shared<ZEPAudioArrangementFileAsset>();
        asset->setKey("take1");
        asset->setURL(folder.resolved(QUrl("take1")));
        asset->setSampleRate(48000); asset->setBitDepth(24);

    Each change of rate, depth, float flag or byte order rebuilds the
    converter to 32-bit float; a layout outside the list above leaves none,
    and reads then fail (NoConverter) until a later setter makes a working
    one. An unopenable file leaves no reader: reads fail, the length is 0.

    Threads: the setters belong to the controlling thread and must not run
    while another thread reads. Reads of several threads are serialised by
    the asset's lock (position, read and conversion together).
*/
class ZEPAudioArrangementFileAsset : public ZEPAudioArrangementAsset
{
public:
    ZEPAudioArrangementFileAsset();
    ~ZEPAudioArrangementFileAsset() override;

    QString key() const override { return key_; }
    void setKey(const QString &key) { key_ = key; }

    const QUrl &URL() const noexcept { return url_; }
    // Opens the file (the reader is none when it cannot be opened, or is
    // no regular file itself: a link is not followed out of the folder, a
    // FIFO never waited on).
    void setURL(const QUrl &url);
    // Reads `bytes` instead of a file (the fuzz entry's road).
    void setContents(const QByteArray &bytes);

    double sampleRate() const override { return sampleRate_; }
    void setSampleRate(double sampleRate);
    quint64 bitDepth() const noexcept { return bitDepth_; }
    void setBitDepth(quint64 bitDepth);
    bool isFloatingPoint() const noexcept { return floatingPoint_; }
    void setFloatingPoint(bool floatingPoint);
    qint64 endian() const noexcept { return endian_; }
    void setEndian(qint64 endian);
    static constexpr qint64 BigEndian = 2;

    // Whether the layout is one the asset reads (rate finite and positive,
    // depth and float flag as listed above).
    static bool isReadableLayout(double sampleRate, quint64 bitDepth, bool floatingPoint) noexcept;
    bool hasConverter() const noexcept { return converter_ != nullptr; }

    // bitDepth / 8 (0 for depths below 8).
    quint64 bytesPerFrame() const noexcept { return bitDepth_ / 8; }
    // Whole frames in the file.
    quint64 numberOfFrames() const;
    double length() const override;

    [[nodiscard]] bool getAudio(std::span<float> buffer, _NSDoubleRange range, ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool renderAudio(std::span<float> buffer, _NSDoubleRange range,
                                   std::span<std::byte> scratch) noexcept override;

private:
    void rebuildConverter();
    // Reads the placed frames through `scratch`.
    [[nodiscard]] bool readPlaced(std::span<float> buffer, const Placement &placed, std::span<std::byte> scratch,
                                  ZEPErrorRef *error);
    // Under the held lock; the bytes go through `scratch`, or through
    // `ownScratch` made to size when one is given.
    [[nodiscard]] bool read(std::span<float> buffer, _NSDoubleRange range, std::span<std::byte> scratch,
                            std::vector<std::byte> *ownScratch, ZEPErrorRef *error);

    QString key_;
    QUrl url_;
    std::unique_ptr<ZEPFileReader> reader_;
    quint64 fileLength_ = 0;
    double sampleRate_ = 0.0;
    quint64 bitDepth_ = 0;
    bool floatingPoint_ = false;
    qint64 endian_ = 0;
    std::shared_ptr<ZEPAudioConverter> converter_;
    std::mutex lock_;
};
