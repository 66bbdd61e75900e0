/*
 * Reads a time range of raw PCM from a file or from bytes in memory and delivers it as 32-bit
 * floats. The layout setters rebuild the converter, while `setURL` and `setContents` replace the
 * reader and the byte length, so the two halves can be set in either order. Both `getAudio` and
 * `renderAudio` end in `read`, which needs both halves, places the range in the file and passes
 * the bytes through a scratch to the converter. They differ in how they take the lock and in who
 * supplies the scratch.
 */
#include "arrangement/ZEPAudioArrangementFileAsset.h"

#include "audio/ZEPAudioConverter.h"
#include "audio/ZEPAudioStreamDescription.h"
#include "files/bytes/ZEPFileReader.h"

#include <algorithm>
#include <cmath>
#include <vector>

ZEPAudioArrangementFileAsset::ZEPAudioArrangementFileAsset() = default;
ZEPAudioArrangementFileAsset::~ZEPAudioArrangementFileAsset() = default;

void ZEPAudioArrangementFileAsset::setURL(const QUrl &url)
{
    url_ = url;
    reader_ = ZEPFileReader::regularFileReaderWithURL(url);
    // Kept in bytes, so a later change of bit depth alters the frame count without reopening the
    // file.
    fileLength_ = reader_ ? reader_->length() : 0;
}

void ZEPAudioArrangementFileAsset::setContents(const QByteArray &bytes)
{
    reader_ = ZEPFileReader::readerWithData(bytes, url_);
    fileLength_ = reader_->length();
}

void ZEPAudioArrangementFileAsset::setSampleRate(double sampleRate)
{
    if (sampleRate == sampleRate_)
        return;
    sampleRate_ = sampleRate;
    // The rebuild reads the fields, so the new value is stored first. With the depth still 0 this
    // leaves no converter; the later `setBitDepth` makes one.
    rebuildConverter();
}

void ZEPAudioArrangementFileAsset::setBitDepth(quint64 bitDepth)
{
    if (bitDepth == bitDepth_)
        return;
    bitDepth_ = bitDepth;
    rebuildConverter();
}

void ZEPAudioArrangementFileAsset::setFloatingPoint(bool floatingPoint)
{
    if (floatingPoint == floatingPoint_)
        return;
    floatingPoint_ = floatingPoint;
    rebuildConverter();
}

void ZEPAudioArrangementFileAsset::setEndian(qint64 endian)
{
    if (endian == endian_)
        return;
    endian_ = endian;
    rebuildConverter();
}

bool ZEPAudioArrangementFileAsset::isReadableLayout(double sampleRate, quint64 bitDepth, bool floatingPoint) noexcept
{
    // The finite test is needed for NaN, which would pass the `<= 0.0` comparison.
    if (!std::isfinite(sampleRate) || sampleRate <= 0.0)
        return false;
    if (floatingPoint)
        return bitDepth == 32 || bitDepth == 64;
    return bitDepth == 8 || bitDepth == 16 || bitDepth == 24 || bitDepth == 32;
}

void ZEPAudioArrangementFileAsset::rebuildConverter()
{
    const std::lock_guard<std::mutex> locked(lock_);
    // Dropped before the layout check, so that an unreadable layout cannot leave the converter of
    // the previous one in use.
    converter_.reset();
    // A layout outside the list would make frames of no bytes, or samples
    // the converter cannot read: no converter, and reads fail.
    if (!isReadableLayout(sampleRate_, bitDepth_, floatingPoint_))
        return;
    ZEPAudioStreamDescription source;
    source.setSampleRate(sampleRate_);
    quint32 flags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsNonInterleaved;
    if (floatingPoint_)
        flags |= kAudioFormatFlagIsFloat;
    // Any other value of `endian_` leaves the flag off and reads as little-endian.
    if (endian_ == BigEndian)
        flags |= kAudioFormatFlagIsBigEndian;
    source.setFlags(flags);
    source.setBitDepth(bitDepth_);
    ZEPAudioStreamDescription destination;
    // Both sides have the same rate, so one frame in gives one frame out; `readPlaced` sizes its
    // output on that.
    destination.setSampleRate(sampleRate_);
    converter_ = ZEPAudioConverter::converterWithSourceFormat(source, destination);
}

quint64 ZEPAudioArrangementFileAsset::numberOfFrames() const
{
    const quint64 bytes = bytesPerFrame();
    // The division drops a partial last frame: 100 bytes at 24 bits are 33 frames.
    return bytes == 0 ? 0 : fileLength_ / bytes;
}

double ZEPAudioArrangementFileAsset::length() const
{
    // A rate of 0 (an asset not set up yet) has no length, not a division by zero.
    return sampleRate_ > 0.0 ? double(numberOfFrames()) / sampleRate_ : 0.0;
}

bool ZEPAudioArrangementFileAsset::getAudio(std::span<float> buffer, _NSDoubleRange range, ZEPErrorRef *error)
{
    // Declared before the lock, so its memory is freed after the lock is released.
    std::vector<std::byte> scratch;
    const std::lock_guard<std::mutex> locked(lock_);
    return read(buffer, range, {}, &scratch, error);
}

bool ZEPAudioArrangementFileAsset::renderAudio(std::span<float> buffer, _NSDoubleRange range,
                                               std::span<std::byte> scratch) noexcept
{
    // Never waits for another reader: when the lock is not obtained the call fails at once and the
    // buffer stays as it was.
    const std::unique_lock<std::mutex> locked(lock_, std::try_to_lock);
    if (!locked.owns_lock())
        return false;
    return read(buffer, range, scratch, nullptr, nullptr);
}

bool ZEPAudioArrangementFileAsset::read(std::span<float> buffer, _NSDoubleRange range, std::span<std::byte> scratch,
                                        std::vector<std::byte> *ownScratch, ZEPErrorRef *error)
{
    if (!converter_)
        return ZEPAudioArrangementAssetError::report(error, ZEPAudioArrangementAssetError::NoConverter,
                                                     "ZEPAudioArrangement_action_readingAsset");
    // A file that could not be opened reads as a failure, never as silence.
    if (!reader_)
        return ZEPFileError::report(error, ZEPFileError::NoSuchFileError, "ZEPAudioArrangement_action_readingAsset");
    // At least 1 here, since a converter exists only for a readable layout; the divisions below
    // rely on the converter check coming first.
    const quint64 bytes = bytesPerFrame();
    // A scratch handed in bounds the frames read as the buffer does.
    if (!ownScratch)
        buffer = buffer.first(std::min<std::size_t>(buffer.size(), scratch.size() / bytes));
    const Placement placed = placement(range, sampleRate_, fileLength_ / bytes, buffer.size());
    if (placed.afterEnd) {
        std::fill_n(buffer.begin(), placed.zeros, 0.0f);
        return true;
    }
    if (placed.count == 0)
        return true;
    if (ownScratch) {
        ownScratch->resize(placed.count * bytes);
        scratch = *ownScratch;
    }
    return readPlaced(buffer, placed, scratch, error);
}

bool ZEPAudioArrangementFileAsset::readPlaced(std::span<float> buffer, const Placement &placed,
                                              std::span<std::byte> scratch, ZEPErrorRef *error)
{
    const quint64 bytes = bytesPerFrame();
    quint64 delivered = placed.count * bytes;
    // Start frame 1000 at 24 bits seeks to byte 3000. The position is shared by all reads, so the
    // caller must hold the lock. A failed seek or read returns before `buffer` is touched.
    if (!reader_->setPosition(placed.start * bytes, error) || !reader_->getBuffer(scratch.data(), delivered, error))
        return false;
    return converter_->convertInput(scratch.data(), delivered, buffer.data() + placed.lead,
                                    placed.count * sizeof(float), error);
}
