/*
 * Decodes MP3 files with libmpg123 and encodes them with LAME, while ZEPID3Tag handles the ID3v2
 * tag on both sides. Parsing reads the tag, opens a decoder whose callbacks fetch bytes through
 * this object's fileReader_, and scans the stream for its length. Reads then either continue or
 * seek, depending on decoderFrame_, which records where the decoder stands. Writing runs
 * beginWrite, writeAudio and endWrite in that order: the tag goes into the file first, LAME's
 * output follows through fileWriter_, and the header frame is filled in at the end.
 */
#include "files/compressed/ZEPAudioFileMP3Content.h"

#include "files/bytes/ZEPFileReader.h"
#include "files/bytes/ZEPFileWriter.h"
#include "files/compressed/ZEPCodecByteSource.h"
#include "files/metadata/ZEPID3Tag.h"

#include <lame/lame.h>
#include <mpg123.h>

#include <QCoreApplication>
#include <QFileInfo>

#include <cmath>

ZEP_REGISTER_AUDIO_FILE_CONTENT(ZEPAudioFileMP3Content, "MP3 Audio File", "mp3")

namespace {

const QString mp3CommentsKey = QStringLiteral("comments");
constexpr long seekPreframes = 16;

// The handle is the `this` that openDecoder gives to mpg123_open_handle. The reader is looked up
// anew on each callback, so fileReader_ must be set before the decoder is opened and stay set
// while it is in use.
ZEPFileReader &mp3Reader(void *handle) noexcept
{
    return *static_cast<ZEPAudioFileMP3Content *>(handle)->fileReader();
}

// libmpg123 calls this and mp3Seek from inside its own functions, so they run under whatever lock
// the calling method holds and must not take readLock_ themselves.
ssize_t mp3Read(void *handle, void *buffer, size_t bytes)
{
    return ssize_t(ZEPCodecByteSource::read(mp3Reader(handle), buffer, bytes));
}

off_t mp3Seek(void *handle, off_t offset, int whence)
{
    return off_t(ZEPCodecByteSource::seek(mp3Reader(handle), qint64(offset), whence));
}

// The encoder's output for a block of `frames` frames fits this (LAME's
// own bound: 1.25 x frames + 7200 bytes).
std::size_t encodedBound(quint64 frames) noexcept
{
    // A block of 1152 frames gets 1152 + 288 + 7200 = 8640 bytes. For 0 frames 7200 remain, which
    // endWrite uses for the flush.
    return std::size_t(frames + frames / 4 + 7200);
}

} // namespace

ZEPAudioFileMP3Content::ZEPAudioFileMP3Content()
{
    // Starting values for a new file: 160 kbit/s, and a quality that lameQualityForQuality turns
    // into LAME's 2.
    setBitrate(160000);
    setQuality(0.8f);
}

ZEPAudioFileMP3Content::~ZEPAudioFileMP3Content()
{
    // An unfinished write is released without a flush, so samples LAME still holds are lost.
    std::lock_guard lock(readLock_);
    closeDecoder();
    closeEncoder();
}

bool ZEPAudioFileMP3Content::supportsURL(const QUrl &url)
{
    // The name is tested first, without regard to case, so files of other extensions are not
    // opened at all.
    if (QFileInfo(url.toLocalFile()).suffix().toLower() != u"mp3")
        return false;
    auto reader = uncachedReaderOfFile(url);
    if (!reader)
        return false;
    // The decoder's callbacks need a whole content object to read through, so a temporary one is
    // made. Its destructor closes the decoder before the reader goes away.
    ZEPAudioFileMP3Content content;
    content.fileReader_ = std::move(reader);
    if (!content.openDecoder(nullptr))
        return false;
    mpg123_frameinfo info{};
    return mpg123_info(content.decoder_, &info) == MPG123_OK && info.layer == 3;
}

// Needs fileReader_ set and standing at the start. It replaces any earlier decoder. After most
// failures the new handle remains in decoder_, and the next openDecoder or the destructor frees
// it.
bool ZEPAudioFileMP3Content::openDecoder(ZEPErrorRef *error)
{
    closeDecoder();
    decoder_ = mpg123_new(nullptr, nullptr);
    if (!decoder_)
        return ZEPFileError::report(error, ENOMEM, "ZEPAudioFileContent_action_parsing");
    // The ID3v2 tag is read by our own reader; libmpg123 only skips it
    // (parsing it, it would first allocate as much as the tag claims).
    mpg123_param(decoder_, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_FORCE_FLOAT | MPG123_QUIET | MPG123_SKIP_ID3V2,
                 0.0);
    // Frames decoded ahead of a seek's target: enough to refill the bit
    // reservoir of low-rate and variable streams, so a seek decodes the
    // very samples a read from the start gives.
    mpg123_param(decoder_, MPG123_PREFRAMES, seekPreframes, 0.0);
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    // The callbacks must be in place before the handle is opened. No clean-up callback is given,
    // because the reader stays owned by this object. mpg123_getformat then reads as far as the
    // first audio frame to learn rate and channels.
    if (mpg123_replace_reader_handle(decoder_, mp3Read, mp3Seek, nullptr) != MPG123_OK
        || mpg123_open_handle(decoder_, this) != MPG123_OK
        || mpg123_getformat(decoder_, &rate, &channels, &encoding) != MPG123_OK)
        return ZEPAudioFileMP3ContentError::report(error, ZEPAudioFileMP3ContentError::NotMPEGError,
                                                   "ZEPAudioFileContent_action_parsing");
    // A negative count is raised to 0 first, as it would otherwise become a huge unsigned number.
    if (!hasPlausibleLayout(quint64(std::max(channels, 0)), double(rate)))
        return ZEPAudioFileMP3ContentError::report(error, ZEPAudioFileMP3ContentError::UnsupportedLayoutError,
                                                   "ZEPAudioFileContent_action_parsing");
    // One output format for the whole stream: libmpg123 mixes frames of
    // another channel count into it.
    mpg123_format_none(decoder_);
    // With all other formats cleared, the output is 32-bit float at the stream's own rate, which
    // is what decodeFrames expects in decoded_.
    if (mpg123_format(decoder_, rate, channels, MPG123_ENC_FLOAT_32) != MPG123_OK)
        return ZEPAudioFileMP3ContentError::report(error, ZEPAudioFileMP3ContentError::UnsupportedLayoutError,
                                                   "ZEPAudioFileContent_action_parsing");
    setNumberOfChannels(quint64(channels));
    setSampleRate(double(rate));
    // A newly opened decoder stands at the first sample.
    decoderFrame_ = 0;
    return true;
}

void ZEPAudioFileMP3Content::closeDecoder() noexcept
{
    if (decoder_) {
        mpg123_close(decoder_);
        mpg123_delete(decoder_);
    }
    decoder_ = nullptr;
}

bool ZEPAudioFileMP3Content::parseFromReader(std::unique_ptr<ZEPFileReader> reader, ZEPErrorRef *error)
{
    // The same mutex guards getAudio, so no read runs while reader and decoder are replaced. The
    // reader must not be null.
    std::lock_guard lock(readLock_);
    fileReader_ = std::move(reader);
    setFileSize(fileReader_->length());
    ZEPID3Tag::parseID3Tag(*fileReader_, 0, metadata());
    // Reading the tag has moved the reader, so it goes back to the start before libmpg123 takes
    // over.
    if (!fileReader_->setPosition(0, error) || !openDecoder(error))
        return false;
    // The scan reads every frame header once: the exact length, and seek
    // points for sample-exact positioning.
    if (mpg123_scan(decoder_) != MPG123_OK)
        return ZEPAudioFileMP3ContentError::report(error, ZEPAudioFileMP3ContentError::DecodeError,
                                                   "ZEPAudioFileContent_action_parsing");
    // In gapless mode the length leaves out the encoder's delay and padding where the stream
    // states them. A negative result means an error and counts as no frames.
    const off_t length = mpg123_length(decoder_);
    setFrames(length > 0 ? quint64(length) : 0);
    // The scan has gone through the whole file, so the position is asked for and not assumed; a
    // wrong value would make the first read skip a seek it needs.
    decoderFrame_ = quint64(std::max<off_t>(mpg123_tell(decoder_), 0));
    mpg123_frameinfo info{};
    const double seconds = double(frames()) / sampleRate();
    // libmpg123 reports kbit/s, so 128 becomes 128000. Streams of varying rate get the average
    // over the file, tag included: 4,800,000 bytes lasting 240 s give 160,000. With no frames the
    // rate is 0.
    if (mpg123_info(decoder_, &info) == MPG123_OK && info.vbr == MPG123_CBR && info.bitrate > 0)
        setBitrate(quint64(info.bitrate) * 1000);
    else
        setBitrate(seconds > 0.0 ? quint64(double(fileSize()) * 8.0 / seconds) : 0);
    return true;
}

bool ZEPAudioFileMP3Content::getAudio(ZEPAudioBufferList &buffer, quint64 frame, ZEPErrorRef *error)
{
    return readDecoded(buffer, frame, readLock_, error,
                       [&](quint64 count) { return decodeFrames(buffer, frame, count, error); });
}

// Decodes up to `count` frames into the start of the buffer, which must have room for them. If the
// stream ends or breaks off sooner, the rest of the buffer is left as it was and the result is
// still true; `error` tells of the damage.
bool ZEPAudioFileMP3Content::decodeFrames(ZEPAudioBufferList &buffer, quint64 frame, quint64 count, ZEPErrorRef *error)
{
    if (!decoder_)
        return ZEPFileError::report(error, EBADF, "ZEPFile_action_reading");
    // A read that continues the last one goes on decoding; any other seeks.
    if (frame != decoderFrame_) {
        const off_t position = mpg123_seek(decoder_, off_t(frame), SEEK_SET);
        if (position < 0) {
            // The largest unsigned value matches no real frame, so the next read seeks again and
            // does not trust an unknown position.
            decoderFrame_ = quint64(-1);
            ZEPAudioFileMP3ContentError::report(error, ZEPAudioFileMP3ContentError::DecodeError,
                                                "ZEPAudioFileContent_action_seeking");
            return true; // the buffer stays silent
        }
        decoderFrame_ = quint64(position);
    }
    const quint64 channels = numberOfChannels();
    // Decoding goes through an interleaved buffer of at most 16384 frames: 40000 stereo frames use
    // 32768 floats and come in steps of 16384, 16384 and 7232.
    decoded_.resize(std::size_t(std::min<quint64>(count, 16384) * channels));
    quint64 done = 0;
    while (done < count) {
        const quint64 want = std::min<quint64>(count - done, decoded_.size() / channels);
        size_t bytes = 0;
        const int status = mpg123_read(decoder_, decoded_.data(), want * channels * sizeof(float), &bytes);
        // The samples are copied before the status is examined, because the call that reports the
        // end or an error can still have delivered some.
        const quint64 frames = std::min<quint64>(bytes / (channels * sizeof(float)), want);
        // Sorts the interleaved samples by channel: in stereo, frame 5 of channel 1 lies at 5 x 2
        // + 1 = 11.
        for (quint64 channel = 0; channel < channels; ++channel) {
            float *out = buffer.channel(channel) + done;
            for (quint64 index = 0; index < frames; ++index)
                out[index] = decoded_[std::size_t(index * channels + channel)];
        }
        done += frames;
        decoderFrame_ += frames;
        if (status == MPG123_DONE)
            break;
        if (status != MPG123_OK && status != MPG123_NEW_FORMAT) {
            ZEPAudioFileMP3ContentError::report(error, ZEPAudioFileMP3ContentError::DecodeError,
                                                "ZEPAudioFileContent_action_reading");
            decoderFrame_ = quint64(-1); // seek on the next read
            break;
        }
        // A success without samples would repeat forever, so it ends the loop. A notice of a new
        // format may come without samples and lets the loop go on.
        if (frames == 0 && status == MPG123_OK)
            break;
    }
    return true;
}

// LAME counts the other way round, with 0 as best and 9 as worst: 1.0 gives 0, 0.8 gives 9 - 7 =
// 2, and 0.0 gives 9. The clamp catches qualities outside 0 to 1.
int ZEPAudioFileMP3Content::lameQualityForQuality(float quality) noexcept
{
    return std::clamp(9 - int(std::lround(double(quality) * 9.0)), 0, 9);
}

bool ZEPAudioFileMP3Content::beginWrite(ZEPErrorRef *error)
{
    // LAME encodes one or two channels, so anything wider is refused before a file is created.
    if (numberOfChannels() < 1 || numberOfChannels() > 2 || !hasPlausibleLayout(numberOfChannels(), sampleRate()))
        return ZEPAudioFileMP3ContentError::report(error, ZEPAudioFileMP3ContentError::UnsupportedLayoutError,
                                                   "ZEPAudioFileContent_action_creating");
    setFrames(0);
    if (!createTemporaryFileURL(error))
        return false;
    fileWriter_ = ZEPFileWriter::writerWithURL(URL(), error);
    if (!fileWriter_)
        return false;
    // The encoder is set up before the first byte is written, so settings LAME rejects leave no
    // tag behind.
    if (!setUpEncoder(error)) {
        closeEncoder();
        return false;
    }
    // The tag first; LAME finds its end when it fills in its header.
    QVariantMap tagged = metadata();
    // The default comment goes into the copy; the object's own metadata stays as it was, and a
    // comment already present is kept.
    if (!tagged.contains(mp3CommentsKey))
        tagged.insert(mp3CommentsKey, QStringLiteral("Encoded with ") + QCoreApplication::applicationName());
    return fileWriter_->writeData(ZEPID3Tag::tagData(tagged), error);
}

bool ZEPAudioFileMP3Content::setUpEncoder(ZEPErrorRef *error)
{
    encoder_ = lame_init();
    if (!encoder_)
        return ZEPFileError::report(error, ENOMEM, "ZEPAudioFileContent_action_creating");
    // LAME wants whole kbit/s: 160000 gives 160, and 192500 is cut to 192.
    const int kilobits = int(qint32(bitrate()) / 1000);
    const int lameQuality = lameQualityForQuality(quality());
    lame_set_num_channels(encoder_, int(numberOfChannels()));
    lame_set_in_samplerate(encoder_, int(sampleRate()));
    lame_set_mode(encoder_, numberOfChannels() == 2 ? (useJointStereo_ ? JOINT_STEREO : STEREO) : MONO);
    if (method_ == u"vbr") {
        lame_set_VBR(encoder_, vbr_default);
        lame_set_VBR_q(encoder_, lameQuality);
        lame_set_quality(encoder_, lameQuality);
        // In this mode the bit rate is a floor and the quality decides the rest. The hard minimum
        // makes LAME hold that floor through silence too.
        lame_set_VBR_min_bitrate_kbps(encoder_, kilobits);
        lame_set_VBR_hard_min(encoder_, 1);
    } else if (method_ == u"abr") {
        // Here the bit rate is the average to aim for; the quality setting is not passed on.
        lame_set_VBR(encoder_, vbr_abr);
        lame_set_VBR_mean_bitrate_kbps(encoder_, kilobits);
    } else {
        lame_set_brate(encoder_, kilobits);
        lame_set_VBR(encoder_, vbr_off);
        lame_set_quality(encoder_, lameQuality);
    }
    // The tags are ours (ID3v2.4 in UTF-8); LAME writes none.
    lame_set_write_id3tag_automatic(encoder_, 0);
    // LAME reserves a frame at the start of its output for the header that endWrite fills in.
    lame_set_bWriteVbrTag(encoder_, 1);
    // Checks and applies the settings, so it has to follow all of them and precede the first
    // encoded block.
    if (lame_init_params(encoder_) < 0)
        return ZEPAudioFileMP3ContentError::report(error, ZEPAudioFileMP3ContentError::EncoderSetupError,
                                                   "ZEPAudioFileContent_action_creating");
    return true;
}

void ZEPAudioFileMP3Content::closeEncoder() noexcept
{
    if (encoder_)
        lame_close(encoder_);
    encoder_ = nullptr;
    encoded_.clear();
}

// Zero bytes is a normal result, as LAME holds samples back until a frame is full. Callers must
// have ruled out negative results, which would turn into a huge size here.
bool ZEPAudioFileMP3Content::writeEncoded(int bytes, ZEPErrorRef *error)
{
    return bytes == 0 || fileWriter_->writeBuffer(encoded_.data(), quint64(bytes), error);
}

bool ZEPAudioFileMP3Content::writeAudio(const ZEPAudioBufferList &buffer, ZEPErrorRef *error)
{
    if (buffer.numberOfChannels() != numberOfChannels())
        return ZEPAudioFileContentError::report(error, ZEPAudioFileContentError::ChannelCountMismatchError,
                                                "ZEPAudioFileContent_action_writing");
    if (!encoder_ || !fileWriter_)
        return ZEPFileError::report(error, EBADF, "ZEPAudioFileContent_action_writing");
    // LAME takes blocks of an int's count; split larger ones.
    for (quint64 done = 0; done < buffer.frames();) {
        // At most 1048576 frames go in at once, so 2,500,000 become blocks of 1048576, 1048576 and
        // 402848.
        const quint64 count = std::min<quint64>(buffer.frames() - done, 1 << 20);
        encoded_.resize(encodedBound(count));
        // For mono the right channel is null. The samples are floats with full scale at 1.0.
        const int bytes = lame_encode_buffer_ieee_float(encoder_, buffer.channel(0) + done,
                                                        numberOfChannels() > 1 ? buffer.channel(1) + done : nullptr,
                                                        int(count), encoded_.data(), int(encoded_.size()));
        if (bytes < 0)
            return ZEPAudioFileMP3ContentError::report(error, ZEPAudioFileMP3ContentError::EncodeError,
                                                       "ZEPAudioFileContent_action_writing");
        if (!writeEncoded(bytes, error))
            return false;
        done += count;
        // Counted block by block, so after a failure frames() covers the blocks that were written.
        setFrames(frames() + count);
    }
    return true;
}

bool ZEPAudioFileMP3Content::endWrite(ZEPErrorRef *error)
{
    if (!encoder_ || !fileWriter_)
        return ZEPFileError::report(error, EBADF, "ZEPAudioFileContent_action_finishing");
    encoded_.resize(encodedBound(0));
    // Brings out the frames LAME still holds; without it the end of the audio would be missing.
    const int bytes = lame_encode_flush(encoder_, encoded_.data(), int(encoded_.size()));
    bool finished = bytes >= 0;
    if (!finished)
        ZEPAudioFileMP3ContentError::report(error, ZEPAudioFileMP3ContentError::EncodeError,
                                            "ZEPAudioFileContent_action_finishing");
    // The writer is flushed first because LAME goes on to work on the same file directly, seeking
    // back to its header frame. The encoder must still be open then, as it holds the totals.
    finished = finished && writeEncoded(bytes, error) && fileWriter_->flush(error);
    if (finished)
        lame_mp3_tags_fid(encoder_, fileWriter_->file()); // the header frame with the gapless length
    // Encoder and writer are released after failures too, so a further writeAudio or endWrite is
    // refused.
    closeEncoder();
    fileWriter_.reset();
    return finished;
}

bool ZEPAudioFileMP3Content::setValueForKey(const QVariant &value, const QString &key)
{
    // Both settings are read in setUpEncoder, so they have to be made before beginWrite to affect
    // a file.
    if (key == u"useJointStereo")
        return storeValue(flagValue(value), useJointStereo_);
    // Any text other than "vbr" and "abr" is the constant bit rate.
    if (key == u"method")
        return storeValue(textValue(value), method_);
    return ZEPAudioFileContent::setValueForKey(value, key);
}
