/*
 * Reads Ogg Vorbis through vorbisfile and writes it through the libvorbis encoder and libogg. For
 * reading, parseFromReader opens ovFile_ over the content's reader by way of the four callbacks,
 * and getAudio then decodes from the position that ovFile_ keeps, so both work under readLock_.
 * For writing the order is beginWrite, writeAudio as often as needed, then endWrite: samples pass
 * from the analysis to blocks, packets, Ogg pages and the file writer. The encoder state lives
 * from setUpEncoder to clearEncoder, with encoding_ telling whether there is any to free.
 */
#include "files/compressed/ZEPAudioFileVorbisContent.h"

#include "audio/ZEPAudioChannelOrder.h"
#include "files/bytes/ZEPFileReader.h"
#include "files/bytes/ZEPFileWriter.h"
#include "files/compressed/ZEPCodecByteSource.h"
#include "files/metadata/ZEPAudioMetadataKeyMap.h"
#include "files/metadata/ZEPVorbisComments.h"
#include "foundation/system/ZEPURLExtension.h"

#include <vorbis/vorbisenc.h>

#include <QFileInfo>
#include <QRandomGenerator>

#include <limits>

ZEP_REGISTER_AUDIO_FILE_CONTENT(ZEPAudioFileVorbisContent, "Ogg Vorbis Audio File", "ogg")

namespace {

// Vorbis fixes the speakers of its channel counts; 5.1 is the one whose
// order the player changes: front left, centre, front right, the rear
// surrounds, LFE.
std::vector<quint32> vorbisSpeakers(quint64 channels)
{
    using Speaker = ZEPAudioChannelOrder::Speaker;
    // An empty list stands for no reordering; writeAudio then copies each channel to the same
    // index.
    if (channels != 6)
        return {};
    return {Speaker::FrontLeft, Speaker::FrontCenter, Speaker::FrontRight,
            Speaker::BackLeft,  Speaker::BackRight,   Speaker::LowFrequency};
}

ZEPFileReader &vorbisReader(void *source) noexcept
{
    // The cast is valid because parseFromReader passes its own `this`, of exactly this type, as
    // the data source. The reader is fetched on each call, so fileReader_ must be set before
    // vorbisfile is opened.
    return *static_cast<ZEPAudioFileVorbisContent *>(source)->fileReader();
}

size_t vorbisRead(void *buffer, size_t size, size_t count, void *source)
{
    // Like fread, the result counts whole items, not bytes: 10 bytes read with a size of 4 give 2.
    // The test for 0 keeps the division defined.
    return size == 0 ? 0 : size_t(ZEPCodecByteSource::read(vorbisReader(source), buffer, quint64(size) * count) / size);
}

int vorbisSeek(void *source, ogg_int64_t offset, int whence)
{
    ZEPFileReader &reader = vorbisReader(source);
    reader.setCached(false);
    // Like fseek, success is 0 and not the new position. When vorbisfile gets -1 while opening, it
    // treats the stream as unseekable.
    return ZEPCodecByteSource::seek(reader, offset, whence) >= 0 ? 0 : -1;
}

long vorbisTell(void *source)
{
    quint64 position = 0;
    return vorbisReader(source).getPosition(position) ? long(position) : -1;
}

int vorbisCloseNothing(void *)
{
    return 0; // the content owns the reader
}

// The initialisers go by position: ov_callbacks declares read, seek, close and tell in this order.
const ov_callbacks vorbisCallbacks{vorbisRead, vorbisSeek, vorbisCloseNothing, vorbisTell};

} // namespace

ZEPAudioFileVorbisContent::ZEPAudioFileVorbisContent()
{
    setQuality(0.4f);
}

ZEPAudioFileVorbisContent::~ZEPAudioFileVorbisContent()
{
    // The decoder is cleared in the body, while fileReader_ still exists; members are destroyed
    // afterwards.
    std::lock_guard lock(readLock_);
    if (opened_)
        ov_clear(&ovFile_);
    clearEncoder();
}

bool ZEPAudioFileVorbisContent::supportsURL(const QUrl &url)
{
    // The suffix is compared without regard to case, so "A.OGG" passes. "OggS" starts any Ogg
    // page, whatever the codec; whether the stream is Vorbis is found out in parseFromReader.
    return QFileInfo(url.toLocalFile()).suffix().toLower() == u"ogg" && fileBeginsWithBytes(url, "OggS");
}

bool ZEPAudioFileVorbisContent::parseFromReader(std::unique_ptr<ZEPFileReader> reader, ZEPErrorRef *error)
{
    std::lock_guard lock(readLock_);
    if (opened_)
        ov_clear(&ovFile_);
    // Reset before the new open, so that after a failed one getAudio reports EBADF and nothing
    // clears ovFile_ a second time; vorbisfile has already cleaned up after its own failure.
    opened_ = false;
    fileReader_ = std::move(reader);
    setFileSize(fileReader_->length());
    if (ov_open_callbacks(this, &ovFile_, nullptr, 0, vorbisCallbacks) != 0)
        return ZEPAudioFileVorbisContentError::report(error, ZEPAudioFileVorbisContentError::NotVorbisError,
                                                      "ZEPAudioFileContent_action_parsing");
    // Set before the layout is checked: a rejected layout still leaves an open decoder, which the
    // next parse or the destructor must clear.
    opened_ = true;
    const vorbis_info *info = ov_info(&ovFile_, -1);
    // With -1 the total covers all links of a chained file, whereas ov_info gives the current
    // link, here the first. Layout and sample rate therefore come from the first link.
    const ogg_int64_t total = ov_pcm_total(&ovFile_, -1);
    // A negative channel count becomes 0 before the conversion, as it would otherwise wrap to a
    // huge unsigned number.
    if (!info || !hasPlausibleLayout(quint64(std::max(info->channels, 0)), double(info->rate)))
        return ZEPAudioFileVorbisContentError::report(error, ZEPAudioFileVorbisContentError::UnsupportedLayoutError,
                                                      "ZEPAudioFileContent_action_parsing");
    setNumberOfChannels(quint64(info->channels));
    setChannelSpeakers(vorbisSpeakers(numberOfChannels()));
    setSampleRate(double(info->rate));
    // An unseekable or damaged stream gives no total: nothing to read.
    setFrames(total > 0 ? quint64(total) : 0);
    // The nominal rate is a hint from the header and may be unset, as 0 or a negative number; both
    // are stored as 0.
    setBitrate(info->bitrate_nominal > 0 ? quint64(info->bitrate_nominal) : 0);
    if (const vorbis_comment *comments = ov_comment(&ovFile_, -1)) {
        if (comments->vendor)
            metadata().insert(QStringLiteral("vendor"), QString::fromLatin1(comments->vendor));
        const auto &map = ZEPAudioMetadataKeyMap::load();
        // Each comment is taken with its stored length, since the Vorbis format does not rely on a
        // terminating zero.
        for (int index = 0; index < comments->comments; ++index)
            if (comments->user_comments[index] && comments->comment_lengths[index] >= 0)
                ZEPVorbisComments::storeComment(
                    QByteArray(comments->user_comments[index], comments->comment_lengths[index]), map, metadata());
    }
    return true;
}

bool ZEPAudioFileVorbisContent::getAudio(ZEPAudioBufferList &buffer, quint64 frame, ZEPErrorRef *error)
{
    return readDecoded(buffer, frame, readLock_, error,
                       [&](quint64 count) { return decodeFrames(buffer, frame, count, error); });
}

bool ZEPAudioFileVorbisContent::decodeFrames(ZEPAudioBufferList &buffer, quint64 frame, quint64 count,
                                             ZEPErrorRef *error)
{
    // The one case that returns false. After a seek or decode failure the result is true and only
    // `error` tells of it, so a caller that needs every frame must look at both.
    if (!opened_)
        return ZEPFileError::report(error, EBADF, "ZEPFile_action_reading");
    // Failures below still return true: the frames not decoded stay silent.
    // A read that goes on from the last one decodes on without a seek (a
    // seek finds the page again and decodes into it anew).
    const bool inPlace = ov_pcm_tell(&ovFile_) == ogg_int64_t(frame);
    const int seek = inPlace ? 0 : ov_pcm_seek(&ovFile_, ogg_int64_t(frame));
    if (seek != 0) {
        ZEPAudioFileVorbisContentError::report(error, ZEPAudioFileVorbisContentError::SeekError,
                                               "ZEPAudioFileContent_action_seeking");
        return true;
    }
    quint64 done = 0;
    while (done < count) {
        float **pcm = nullptr;
        int link = 0;
        // One call yields at most what is already decoded, often far fewer frames than asked for,
        // hence the loop. The limit keeps the request within an int: 3000000 missing frames ask
        // for 1048576. `pcm` points into the decoder's own memory and holds until the next call,
        // so the samples are copied at once.
        const long read = ov_read_float(&ovFile_, &pcm, int(std::min<quint64>(count - done, 1 << 20)), &link);
        // Any negative result ends the read, a gap in the data (OV_HOLE) included; what was copied
        // before it stays in the buffer.
        if (read < 0) {
            ZEPAudioFileVorbisContentError::report(error, ZEPAudioFileVorbisContentError::DecodeError,
                                                   "ZEPAudioFileContent_action_reading");
            break;
        }
        // 0 is the end of the file, which is no error.
        if (read == 0)
            break;
        // A later link of a chained file may have more channels than the first.
        const vorbis_info *info = ov_info(&ovFile_, link);
        const quint64 frames = std::min<quint64>(quint64(read), count - done);
        // The smaller count wins: a link of 6 channels fills both channels of a stereo buffer from
        // its first two, and a mono link fills the first and leaves the second as it was.
        const quint64 channels =
            std::min<quint64>(info ? quint64(std::max(info->channels, 0)) : 0, buffer.numberOfChannels());
        for (quint64 channel = 0; channel < channels; ++channel)
            std::copy(pcm[channel], pcm[channel] + frames, buffer.channel(channel) + done);
        done += frames;
    }
    return true;
}

bool ZEPAudioFileVorbisContent::beginWrite(ZEPErrorRef *error)
{
    // The Vorbis identification header stores the channel count in one byte, hence 255.
    if (!hasPlausibleLayout(numberOfChannels(), sampleRate()) || numberOfChannels() > 255)
        return ZEPAudioFileVorbisContentError::report(error, ZEPAudioFileVorbisContentError::UnsupportedLayoutError,
                                                      "ZEPAudioFileContent_action_creating");
    // writeAudio adds up the frames from here.
    setFrames(0);
    // Reading takes bundle channel c from file channel sources[c]: writing
    // puts it there.
    fileChannels_ = ZEPAudioChannelOrder::bundleOrderForSpeakers(vorbisSpeakers(numberOfChannels())).sources();
    // Set-up can fail halfway. The encoder structures start out zeroed and each clear call zeroes
    // its own again, so clearEncoder copes with those not yet initialised.
    if (!setUpEncoder(error)) {
        clearEncoder();
        return false;
    }
    return true;
}

bool ZEPAudioFileVorbisContent::setUpEncoder(ZEPErrorRef *error)
{
    // The encoder takes bits per second as a long: a rate whose bits do not
    // fit would wrap round to some other rate.
    if (targetBitRate_ > quint64(std::numeric_limits<long>::max() / 1000))
        return ZEPAudioFileVorbisContentError::report(error, ZEPAudioFileVorbisContentError::EncoderSetupError,
                                                      "ZEPAudioFileContent_action_creating");
    vorbis_info_init(&ovInfo_);
    // Set as soon as ovInfo_ holds something to free, so that clearEncoder acts after a failure in
    // any later step.
    encoding_ = true;
    const long channels = long(numberOfChannels());
    const long rate = long(sampleRate());
    // From kbit/s to bits per second: 128 becomes 128000.
    const long target = long(targetBitRate_ * 1000);
    int status = 0;
    if (!method_.isEmpty() || targetBitRate_ != 0 || lowpassFilter_ != 0.0 || impulseBias_ != 0.0
        || minimumBitRate_ != 0 || maximumBitRate_ != 0) {
        // The three rates are maximum, nominal and minimum, and -1 leaves one open. A target of
        // 128 gives 128000 three times for "constant", but -1, 128000, -1 for "average".
        if (method_ == u"constant")
            status = vorbis_encode_setup_managed(&ovInfo_, channels, rate, target, target, target);
        else if (method_ == u"variable") {
            status = vorbis_encode_setup_managed(&ovInfo_, channels, rate, -1, target, -1);
            // A null argument switches rate management off, so the target merely selects the
            // matching quality mode and the rate is free to vary. This is what sets "variable"
            // apart from "average".
            if (status == 0)
                status = vorbis_encode_ctl(&ovInfo_, OV_ECTL_RATEMANAGE2_SET, nullptr);
        } else if (method_ == u"average")
            status = vorbis_encode_setup_managed(&ovInfo_, channels, rate, -1, target, -1);
        // The adjustments belong between the managed set-up and vorbis_encode_setup_init, which
        // fixes the settings for good.
        if (status == 0 && lowpassFilter_ != 0.0)
            status = vorbis_encode_ctl(&ovInfo_, OV_ECTL_LOWPASS_SET, &lowpassFilter_);
        if (status == 0 && impulseBias_ != 0.0)
            status = vorbis_encode_ctl(&ovInfo_, OV_ECTL_IBLOCK_SET, &impulseBias_);
        if (status == 0)
            status = vorbis_encode_setup_init(&ovInfo_);
    } else {
        // This call does both the set-up and the final initialisation, so no
        // vorbis_encode_setup_init follows.
        status = vorbis_encode_init_vbr(&ovInfo_, channels, rate, quality());
    }
    if (status != 0)
        return ZEPAudioFileVorbisContentError::report(error, ZEPAudioFileVorbisContentError::EncoderSetupError,
                                                      "ZEPAudioFileContent_action_creating");

    vorbis_comment comments;
    vorbis_comment_init(&comments);
    const auto &map = ZEPAudioMetadataKeyMap::load();
    for (const QByteArray &comment : ZEPVorbisComments::commentsToWrite(map, metadata())) {
        // Split at the first equals sign, so a value may contain more: "title=a=b" becomes TITLE
        // with "a=b".
        const qsizetype equals = comment.indexOf('=');
        vorbis_comment_add_tag(&comments, comment.left(equals).toUpper().constData(),
                               comment.mid(equals + 1).constData());
    }
    // The analysis state keeps a pointer to ovInfo_ and the block one to ovDSP_, so they are
    // initialised in this order and cleared in reverse.
    vorbis_analysis_init(&ovDSP_, &ovInfo_);
    vorbis_block_init(&ovDSP_, &ovBlock_);
    // The serial number marks the pages of one logical stream; a random one makes a clash unlikely
    // when files are chained. The mask keeps it from being negative.
    ogg_stream_init(&ovStream_, int(QRandomGenerator::global()->generate() & 0x7FFFFFFF));

    ogg_packet identification;
    ogg_packet comment;
    ogg_packet codebooks;
    vorbis_analysis_headerout(&ovDSP_, &comments, &identification, &comment, &codebooks);
    vorbis_comment_clear(&comments);
    // Vorbis requires these three packets first and in this order. libogg copies their data.
    ogg_stream_packetin(&ovStream_, &identification);
    ogg_stream_packetin(&ovStream_, &comment);
    ogg_stream_packetin(&ovStream_, &codebooks);

    // The file is created after the encoder has accepted the settings, so refused ones leave no
    // temporary file behind.
    if (!createTemporaryFileURL(error))
        return false;
    fileWriter_ = ZEPFileWriter::writerWithURL(URL(), error);
    if (!fileWriter_)
        return false;
    ogg_page page;
    // Flushing forces out pages that are not yet full, because the first audio packet must begin
    // on a fresh page.
    while (ogg_stream_flush(&ovStream_, &page) != 0)
        if (!writePage(page, error))
            return false;
    return true;
}

bool ZEPAudioFileVorbisContent::writePage(const ogg_page &page, ZEPErrorRef *error)
{
    return fileWriter_->writeBuffer(page.header, quint64(page.header_len), error)
           && fileWriter_->writeBuffer(page.body, quint64(page.body_len), error);
}

bool ZEPAudioFileVorbisContent::writeAudio(const ZEPAudioBufferList &buffer, ZEPErrorRef *error)
{
    if (buffer.numberOfChannels() != numberOfChannels())
        return ZEPAudioFileContentError::report(error, ZEPAudioFileContentError::ChannelCountMismatchError,
                                                "ZEPAudioFileContent_action_writing");
    if (!fileWriter_)
        return ZEPFileError::report(error, EBADF, "ZEPAudioFileContent_action_writing");
    // The analysis takes blocks of an int's count; split larger ones.
    for (quint64 done = 0; done < buffer.frames();) {
        // 150000 frames go in as 65536, 65536 and 18928. An empty buffer skips the loop, which
        // matters because a count of 0 given to writeOggFrames would end the stream.
        const int count = int(std::min<quint64>(buffer.frames() - done, 1 << 16));
        // The encoder owns this memory and has room for `count` frames per channel; the samples
        // must be in place before vorbis_analysis_wrote takes them.
        float **analysis = vorbis_analysis_buffer(&ovDSP_, count);
        for (quint64 channel = 0; channel < numberOfChannels(); ++channel)
            std::copy(buffer.channel(channel) + done, buffer.channel(channel) + done + quint64(count),
                      analysis[fileChannels_.empty() ? channel : fileChannels_[channel]]);
        if (!writeOggFrames(count, error))
            return false;
        done += quint64(count);
        setFrames(frames() + quint64(count));
    }
    return true;
}

bool ZEPAudioFileVorbisContent::writeOggFrames(int count, ZEPErrorRef *error)
{
    vorbis_analysis_wrote(&ovDSP_, count);
    bool ended = false;
    // A block comes out once enough samples have gathered, so a short write may produce no output
    // until a later call or endWrite.
    while (!ended && vorbis_analysis_blockout(&ovDSP_, &ovBlock_) == 1) {
        // No packet is asked for here: packets pass through the bitrate stage and are fetched by
        // vorbis_bitrate_flushpacket.
        vorbis_analysis(&ovBlock_, nullptr);
        vorbis_bitrate_addblock(&ovBlock_);
        ogg_packet packet;
        while (!ended && vorbis_bitrate_flushpacket(&ovDSP_, &packet) == 1) {
            ogg_stream_packetin(&ovStream_, &packet);
            ogg_page page;
            // Gives full pages and, at the end of the stream, the last partial one; other packets
            // wait in ovStream_.
            while (!ended && ogg_stream_pageout(&ovStream_, &page) != 0) {
                if (!writePage(page, error))
                    return false;
                ended = ogg_page_eos(&page) != 0;
            }
        }
    }
    return true;
}

bool ZEPAudioFileVorbisContent::endWrite(ZEPErrorRef *error)
{
    if (!fileWriter_)
        return ZEPFileError::report(error, EBADF, "ZEPAudioFileContent_action_finishing");
    // The 0 marks the end and drains the encoder. Writer and encoder are released whether or not
    // this succeeds, so another endWrite reports EBADF.
    const bool written = writeOggFrames(0, error) && fileWriter_->flush(error);
    fileWriter_.reset();
    clearEncoder();
    return written;
}

void ZEPAudioFileVorbisContent::clearEncoder() noexcept
{
    // Makes repeated calls harmless, such as the destructor's after endWrite.
    if (!encoding_)
        return;
    // The block and analysis states refer to ovInfo_, which is therefore cleared last.
    ogg_stream_clear(&ovStream_);
    vorbis_block_clear(&ovBlock_);
    vorbis_dsp_clear(&ovDSP_);
    vorbis_info_clear(&ovInfo_);
    encoding_ = false;
}

bool ZEPAudioFileVorbisContent::setValueForKey(const QVariant &value, const QString &key)
{
    if (key == u"method")
        return storeValue(choiceValue(value, {u"constant", u"variable", u"average"}), method_);
    if (key == u"targetBitRate")
        return storeValue(countValue(value), targetBitRate_);
    if (key == u"lowpassFilter")
        return storeValue(numberValue(value), lowpassFilter_);
    if (key == u"impulseBias")
        return storeValue(numberValue(value), impulseBias_);
    if (key == u"minimumBitRate")
        return storeValue(countValue(value), minimumBitRate_);
    if (key == u"maximumBitRate")
        return storeValue(countValue(value), maximumBitRate_);
    return ZEPAudioFileContent::setValueForKey(value, key);
}
