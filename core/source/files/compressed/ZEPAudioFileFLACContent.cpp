/*
 * Reads and writes FLAC audio through libFLAC, whose C callbacks are thin functions that cast
 * their client pointer back to the content object. Parsing takes over a reader and runs the
 * decoder to the end of the metadata, which fills in layout, comments and cover. A later read sets
 * a target buffer, a cursor and a count, and the write callback fills the buffer frame by frame.
 * Writing goes from beginWrite through calls of writeAudio to endWrite, which share one encoder,
 * its metadata blocks and integer sample buffers. Changing the comments of an existing file uses
 * neither coder but libFLAC's metadata chain.
 */
#include "files/compressed/ZEPAudioFileFLACContent.h"

#include "audio/ZEPAudioChannelOrder.h"
#include "audio/ZEPVector.h"
#include "files/bytes/ZEPFileReader.h"
#include "files/metadata/ZEPAudioMetadataKeyMap.h"
#include "files/metadata/ZEPID3Tag.h"
#include "files/metadata/ZEPVorbisComments.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cmath>

ZEP_REGISTER_AUDIO_FILE_CONTENT(ZEPAudioFileFLACContent, "FLAC Audio File", "flac")

namespace {

// Parsing stores the cover's bytes under this key and setUpEncoder looks for them there, so both
// must use the same one.
const QString flacImageDataKey = QStringLiteral("imageData");

// The largest integer of a sample of `bits` bits, full scale both ways.
double flacFullScale(unsigned bits) noexcept
{
    // The shift is done in 64 bits because `bits` may be 32, and 1 << 31 does not fit a signed
    // 32-bit integer. 16 bits give 32767, 32 bits give 2147483647.
    return double((qint64(1) << (bits - 1)) - 1);
}

// The speakers FLAC assigns to one to eight channels, as a WAVE channel
// mask (its channels stand in ascending bit order too).
quint32 flacChannelMask(unsigned channels) noexcept
{
    // Each entry has as many bits set as the channel count it stands for: 6 channels pick
    // masks[5], 0x3F, with six bits. A count outside 1 to 8 gives 0, a mask that names no speaker.
    constexpr quint32 masks[] = {0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x70F, 0x63F};
    return channels >= 1 && channels <= 8 ? masks[channels - 1] : 0;
}

ZEPAudioFileFLACContent &flacContent(void *client) noexcept
{
    // The cast holds because parseFromReader passes `this` as the client data when it starts the
    // decoder.
    return *static_cast<ZEPAudioFileFLACContent *>(client);
}

FLAC__StreamDecoderReadStatus flacRead(const FLAC__StreamDecoder *, FLAC__byte buffer[], size_t *bytes, void *client)
{
    ZEPFileReader *reader = flacContent(client).fileReader();
    if (*bytes == 0 || reader->isPositionAtEnd()) {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    quint64 length = *bytes;
    const bool complete = reader->getBuffer(buffer, length);
    *bytes = size_t(length);
    if (complete)
        return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    // A short read is an error unless the reader has come to its end. There the bytes that were
    // still obtained go on as a normal block, and the end is reported only when there were none.
    if (!reader->isPositionAtEnd())
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    return length == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderSeekStatus flacSeek(const FLAC__StreamDecoder *, FLAC__uint64 offset, void *client)
{
    return flacContent(client).fileReader()->setPosition(offset) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                                 : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
}

FLAC__StreamDecoderTellStatus flacTell(const FLAC__StreamDecoder *, FLAC__uint64 *offset, void *client)
{
    quint64 position = 0;
    if (!flacContent(client).fileReader()->getPosition(position))
        return FLAC__STREAM_DECODER_TELL_STATUS_ERROR;
    *offset = position;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus flacLength(const FLAC__StreamDecoder *, FLAC__uint64 *length, void *client)
{
    *length = flacContent(client).fileReader()->length();
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool flacIsAtEnd(const FLAC__StreamDecoder *, void *client)
{
    return flacContent(client).fileReader()->isPositionAtEnd();
}

FLAC__StreamDecoderWriteStatus flacWrite(const FLAC__StreamDecoder *, const FLAC__Frame *frame,
                                         const FLAC__int32 *const samples[], void *client)
{
    // didDecode refuses a frame when no read is waiting for samples, and that stops the decoder.
    return flacContent(client).didDecode(frame, samples) ? FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE
                                                         : FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
}

void flacMetadata(const FLAC__StreamDecoder *, const FLAC__StreamMetadata *block, void *client)
{
    flacContent(client).readFlacMetadata(block);
}

void flacError(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus, void *)
{
    // libFLAC resynchronises by itself; a damaged frame reads as silence.
    qDebug("FLAC decoder error");
}

// A Vorbis comment block of the metadata's mapped comments, vendor
// string libFLAC's own; null when libFLAC cannot make it.
FLAC__StreamMetadata *flacCommentBlock(const QVariantMap &metadata)
{
    // The caller owns the block: setUpEncoder leaves it to deleteEncoder, modifyWithMetadata to a
    // unique_ptr.
    FLAC__StreamMetadata *block = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    if (!block)
        return nullptr;
    const auto &map = ZEPAudioMetadataKeyMap::load();
    for (const QByteArray &comment : ZEPVorbisComments::commentsToWrite(map, metadata)) {
        // The entry only borrows the comment's bytes. The `true` passed with it below makes
        // libFLAC copy them, so the block outlives the list of comments.
        FLAC__StreamMetadata_VorbisComment_Entry entry{
            quint32(comment.size()), reinterpret_cast<FLAC__byte *>(const_cast<char *>(comment.data()))};
        if (!FLAC__metadata_object_vorbiscomment_append_comment(block, entry, true)) {
            FLAC__metadata_object_delete(block);
            return nullptr;
        }
    }
    return block;
}

} // namespace

ZEPAudioFileFLACContent::ZEPAudioFileFLACContent()
{
    setQuality(0.625f);
    // A failed allocation is not noticed here; parseFromReader reports ENOMEM when the decoder is
    // null.
    decoder_ = FLAC__stream_decoder_new();
}

ZEPAudioFileFLACContent::~ZEPAudioFileFLACContent()
{
    {
        // The lock covers the decoder only; the encoder's state is not guarded by it, so
        // deleteEncoder runs after the block.
        std::lock_guard lock(readLock_);
        if (decoder_) {
            FLAC__stream_decoder_finish(decoder_);
            FLAC__stream_decoder_delete(decoder_);
        }
    }
    deleteEncoder();
}

bool ZEPAudioFileFLACContent::supportsURL(const QUrl &url)
{
    if (QFileInfo(url.toLocalFile()).suffix().toLower() != u"flac")
        return false;
    auto reader = uncachedReaderOfFile(url);
    if (!reader)
        return false;
    QByteArray start;
    if (!reader->getData(start, 4))
        return false;
    if (start.startsWith("ID3")) {
        // The marker is read again from just behind the tag. A length of 0 is refused, as it would
        // lead back to the same "ID3" bytes.
        const quint64 tagLength = ZEPID3Tag::tagLengthAtPosition(*reader, 0);
        if (tagLength == 0 || !reader->setPosition(tagLength) || !reader->getData(start, 4))
            return false;
    }
    return start == "fLaC";
}

bool ZEPAudioFileFLACContent::parseFromReader(std::unique_ptr<ZEPFileReader> reader, ZEPErrorRef *error)
{
    std::lock_guard lock(readLock_);
    if (!decoder_)
        return ZEPFileError::report(error, ENOMEM, "ZEPAudioFileContent_action_parsing");
    // Set before the decoder starts, since the callbacks read, seek and ask for the length through
    // this reader.
    fileReader_ = std::move(reader);
    setFileSize(fileReader_->length());
    // A position in the former stream means nothing in this one; if kept, it could let the next
    // read go on without a seek.
    decodedTo_.reset();
    // A decoder can be initialised only from its uninitialised state, to which this returns it
    // after an earlier parse. It also puts the decoder's settings back to their defaults, so the
    // choice of metadata blocks has to follow it.
    FLAC__stream_decoder_finish(decoder_);
    // Only the blocks read below are kept: libFLAC skips the others
    // (application data, cue sheets, unknown kinds) instead of first
    // allocating as much as their headers claim.
    FLAC__stream_decoder_set_metadata_ignore_all(decoder_);
    for (const FLAC__MetadataType kept :
         {FLAC__METADATA_TYPE_STREAMINFO, FLAC__METADATA_TYPE_VORBIS_COMMENT, FLAC__METADATA_TYPE_PICTURE})
        FLAC__stream_decoder_set_metadata_respond(decoder_, kept);
    if (FLAC__stream_decoder_init_stream(decoder_, flacRead, flacSeek, flacTell, flacLength, flacIsAtEnd, flacWrite,
                                         flacMetadata, flacError, this)
        != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return ZEPAudioFileFLACContentError::report(error, ZEPAudioFileFLACContentError::SeekError,
                                                    "ZEPAudioFileContent_action_parsing");
    // A stream whose metadata does not decode keeps its layout at 0 and
    // is refused below.
    (void)FLAC__stream_decoder_process_until_end_of_metadata(decoder_);
    if (!hasPlausibleLayout(numberOfChannels(), sampleRate()) || bitDepth() < 4 || bitDepth() > 32)
        return ZEPAudioFileFLACContentError::report(error, ZEPAudioFileFLACContentError::UnsupportedLayoutError,
                                                    "ZEPAudioFileContent_action_parsing");
    const double seconds = double(frames()) / sampleRate();
    // An average over the whole file, metadata included: 1,000,000 bytes lasting 10 seconds give
    // 800,000 bits per second. FLAC writes a total of 0 samples when the length is unknown; the
    // bitrate is then 0 instead of a division by zero.
    setBitrate(seconds > 0.0 ? quint64(double(fileSize()) * 8.0 / seconds) : 0);
    return true;
}

// Called by libFLAC for each block kept while parseFromReader processes the metadata, so it
// already runs under readLock_ and must not take it again.
void ZEPAudioFileFLACContent::readFlacMetadata(const FLAC__StreamMetadata *block)
{
    switch (block->type) {
    case FLAC__METADATA_TYPE_STREAMINFO: {
        const auto &info = block->data.stream_info;
        setNumberOfChannels(info.channels);
        setChannelMask(flacChannelMask(info.channels));
        setSampleRate(info.sample_rate);
        setBitDepth(info.bits_per_sample);
        setFrames(info.total_samples);
        break;
    }
    case FLAC__METADATA_TYPE_VORBIS_COMMENT: {
        const auto &map = ZEPAudioMetadataKeyMap::load();
        const auto &comments = block->data.vorbis_comment;
        for (quint32 index = 0; index < comments.num_comments; ++index) {
            const auto &entry = comments.comments[index];
            // The QByteArray is a copy with the length given, needed because the block belongs to
            // libFLAC and is valid only during the callback.
            ZEPVorbisComments::storeComment(
                QByteArray(reinterpret_cast<const char *>(entry.entry), qsizetype(entry.length)), map, metadata());
        }
        break;
    }
    case FLAC__METADATA_TYPE_PICTURE:
        // The first picture is the cover; later ones are not kept.
        if (!hasPicture_) {
            const auto &picture = block->data.picture;
            metadata().insert(flacImageDataKey,
                              QByteArray(reinterpret_cast<const char *>(picture.data), qsizetype(picture.data_length)));
            // Set even when the picture holds no bytes, so a later one does not take its place.
            hasPicture_ = true;
        }
        break;
    default:
        break;
    }
}

// Nothing is clipped here. The lowest sample lies one step beyond full scale, so a 16-bit -32768
// divided by 32767 gives about -1.00003.
void ZEPAudioFileFLACContent::convertSamples(const qint32 *samples, quint64 count, unsigned bits, float *out) noexcept
{
    if (bits <= 24) {
        // A sample and its full scale are exact floats, so the float
        // quotient is the exact quotient rounded once.
        ZEPVector::divideIntegers(samples, float(flacFullScale(bits)), out, count);
        return;
    }
    // Wider samples are not exact floats: the quotient of the wider long
    // double, rounded to float once. (A rounded float reciprocal puts up
    // to 6 % of the samples a float step off.)
    const auto fullScale = static_cast<long double>(flacFullScale(bits));
    // As a float, the 32-bit full scale of 2147483647 would already have become 2147483648.
    for (quint64 index = 0; index < count; ++index)
        out[index] = float(static_cast<long double>(samples[index]) / fullScale);
}

bool ZEPAudioFileFLACContent::didDecode(const FLAC__Frame *frame, const FLAC__int32 *const samples[])
{
    // Null or zero outside decodeFrames, which sets both for the time of one read.
    if (framesToRead_ == 0 || !buffer_)
        return false;
    // The last frame may hold more than is wanted: with 1000 frames to read and a block of 4096,
    // 1000 are taken and the other 3096 dropped. wholeFrameEnd_ then stays empty, and the next
    // read has to seek to get them.
    const quint64 count = std::min<quint64>(framesToRead_, frame->header.blocksize);
    // The frame's own layout decides: a stream may change it between
    // frames, whatever its stream information said.
    const unsigned bits = frame->header.bits_per_sample;
    // Channels the frame has beyond the buffer's are left out, and channels the buffer has beyond
    // the frame's are not written to.
    const quint64 channels = std::min<quint64>(frame->header.channels, buffer_->numberOfChannels());
    if (bits >= 4 && bits <= 32)
        for (quint64 channel = 0; channel < channels; ++channel)
            convertSamples(samples[channel], count, bits, buffer_->channel(channel) + bufferCursor_);
    // Moves on even when the samples were passed over for their bit depth, so that later frames
    // keep their place in time.
    bufferCursor_ += count;
    framesToRead_ -= count;
    wholeFrameEnd_.reset();
    if (count == frame->header.blocksize && frame->header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER)
        wholeFrameEnd_ = frame->header.number.sample_number + count;
    return true;
}

bool ZEPAudioFileFLACContent::getAudio(ZEPAudioBufferList &buffer, quint64 frame, ZEPErrorRef *error)
{
    // decodeFrames takes no lock itself and relies on readLock_, which is handed to readDecoded
    // here, to keep the decoder and the cursor fields to one read at a time.
    return readDecoded(buffer, frame, readLock_, error,
                       [&](quint64 count) { return decodeFrames(buffer, frame, count, error); });
}

bool ZEPAudioFileFLACContent::decodeFrames(ZEPAudioBufferList &buffer, quint64 frame, quint64 count, ZEPErrorRef *error)
{
    // fileReader_ is set only after parseFromReader has found a decoder, so this test rules out a
    // null decoder_ as well.
    if (!fileReader_)
        return ZEPFileError::report(error, EBADF, "ZEPFile_action_reading");
    if (FLAC__stream_decoder_get_state(decoder_) == FLAC__STREAM_DECODER_SEEK_ERROR)
        (void)FLAC__stream_decoder_flush(decoder_); // libFLAC needs it before the next seek; a failure shows there
    // The target has to be in place before the seek, because libFLAC may deliver the first frame
    // to didDecode from within the seek itself.
    buffer_ = &buffer;
    bufferCursor_ = 0;
    framesToRead_ = count;
    wholeFrameEnd_.reset();
    // A read that goes on from the last one decodes on; any other seeks,
    // and libFLAC hands on the frame that holds the first sample from it.
    const bool goesOn =
        decodedTo_ == frame && FLAC__stream_decoder_get_state(decoder_) == FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC;
    // Cleared only after goesOn has used it, and before decoding, so that a read that fails or
    // ends early leaves no position behind and the next one seeks.
    decodedTo_.reset();
    if (goesOn || FLAC__stream_decoder_seek_absolute(decoder_, frame)) {
        // Each call decodes at most one frame: going on with 10000 frames in blocks of 4096 takes
        // three calls, for 4096, 4096 and 1808. At the end of the stream or on a failure the loop
        // stops with framesToRead_ above 0.
        while (framesToRead_ > 0 && FLAC__stream_decoder_get_state(decoder_) != FLAC__STREAM_DECODER_END_OF_STREAM)
            if (!FLAC__stream_decoder_process_single(decoder_))
                break;
        // Reading 4096 frames from 8192 that end with a whole frame gives 12288 on both sides, and
        // a read from 12288 can go on. If the stream's sample numbers jump, the two differ and the
        // next read seeks.
        if (framesToRead_ == 0 && wholeFrameEnd_ == frame + count)
            decodedTo_ = wholeFrameEnd_;
    } else if (error) {
        // The read still succeeds: what was not decoded stays silent.
        *error = ZEPAudioFileFLACContentError::errorWithCode(
            ZEPAudioFileFLACContentError::SeekError,
            ZEPLocalizedString(QStringLiteral("ZEPAudioFileContent_action_seeking")));
    }
    // The buffer belongs to the caller, so no pointer to it may stay behind after the read.
    buffer_ = nullptr;
    bufferCursor_ = 0;
    framesToRead_ = 0;
    return true;
}

unsigned ZEPAudioFileFLACContent::compressionLevelForQuality(float quality) noexcept
{
    // Written as a negated comparison so that NaN gives level 0 as well as zero and negative
    // qualities.
    if (!(quality > 0.0f))
        return 0;
    // The product is cut down, not rounded: 0.99 gives 7.92 and so level 7, while 1.0 gives 8. A
    // quality of 1.2 gives 9 and is held at 8.
    return std::min(8u, unsigned(quality * 8.0f));
}

bool ZEPAudioFileFLACContent::supportsMetadataKey(const QString &key)
{
    bool supported = false;
    const auto &map = ZEPAudioMetadataKeyMap::load();
    // The loop does not stop at a match, so if a key stands in several entries the last one
    // decides.
    for (const auto &entry : map.entries())
        if (entry.key == key)
            supported = entry.formats.contains(ZEPVorbisComments::keyMapFormat);
    return supported;
}

bool ZEPAudioFileFLACContent::beginWrite(ZEPErrorRef *error)
{
    if (!hasPlausibleLayout(numberOfChannels(), sampleRate()) || numberOfChannels() > FLAC__MAX_CHANNELS
        || bitDepth() < 4 || bitDepth() > 32)
        return ZEPAudioFileFLACContentError::report(error, ZEPAudioFileFLACContentError::UnsupportedLayoutError,
                                                    "ZEPAudioFileContent_action_creating");
    if (!createTemporaryFileURL(error))
        return false;
    // writeAudio counts the frames up from here as the encoder accepts them.
    setFrames(0);
    // Reading takes bundle channel c from file channel sources[c]: writing
    // puts it there.
    fileChannels_ = ZEPAudioChannelOrder::bundleOrderForChannelMask(flacChannelMask(unsigned(numberOfChannels())),
                                                                    numberOfChannels())
                        .sources();
    // setUpEncoder may fail halfway and leaves its encoder and finished metadata blocks in the
    // members; deleteEncoder releases whatever is there.
    if (!setUpEncoder(error)) {
        deleteEncoder();
        return false;
    }
    return true;
}

bool ZEPAudioFileFLACContent::setUpEncoder(ZEPErrorRef *error)
{
    encoder_ = FLAC__stream_encoder_new();
    if (!encoder_)
        return ZEPFileError::report(error, ENOMEM, "ZEPAudioFileContent_action_creating");
    FLAC__stream_encoder_set_channels(encoder_, unsigned(numberOfChannels()));
    FLAC__stream_encoder_set_bits_per_sample(encoder_, unsigned(bitDepth()));
    FLAC__stream_encoder_set_sample_rate(encoder_, unsigned(sampleRate()));
    // A compression level sets the stereo, precision and model search options all at once, so it
    // has to come before the overrides below, which it would otherwise undo.
    FLAC__stream_encoder_set_compression_level(encoder_, compressionLevelForQuality(quality()));
    // The setter takes any text, so it is checked here; an unknown one leaves the level's choice.
    // "adaptive" needs both switches on, since the loose mode is a variant of mid-side stereo.
    if (midSideEncoding_ == u"none" || midSideEncoding_ == u"enabled" || midSideEncoding_ == u"adaptive") {
        FLAC__stream_encoder_set_do_mid_side_stereo(encoder_, midSideEncoding_ != u"none");
        FLAC__stream_encoder_set_loose_mid_side_stereo(encoder_, midSideEncoding_ == u"adaptive");
    }
    // Any other text that is not empty turns the search off rather than leaving it to the level.
    // The same holds for orderModels_.
    if (!qlpPrecision_.isEmpty())
        FLAC__stream_encoder_set_do_qlp_coeff_prec_search(encoder_, qlpPrecision_ == u"evaluateNeighbors");
    if (!orderModels_.isEmpty())
        FLAC__stream_encoder_set_do_exhaustive_model_search(encoder_, orderModels_ == u"evaluateAll");
    // 20 becomes 15. Limiting the value before the cast also keeps a huge one from wrapping:
    // 4294967296 would turn into 0.
    if (maxOrder_ != 0)
        FLAC__stream_encoder_set_max_residual_partition_order(encoder_, unsigned(std::min<quint64>(maxOrder_, 15)));

    FLAC__StreamMetadata *comments = flacCommentBlock(metadata());
    if (!comments)
        return ZEPFileError::report(error, ENOMEM, "ZEPAudioFileContent_action_creating");
    // From here on deleteEncoder frees the block, so the error returns below need not.
    encoderMetadata_.push_back(comments);
    const QByteArray image = metadata().value(flacImageDataKey).toByteArray();
    if (!image.isEmpty()) {
        FLAC__StreamMetadata *picture = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PICTURE);
        if (!picture
            || !FLAC__metadata_object_picture_set_data(picture,
                                                       reinterpret_cast<FLAC__byte *>(const_cast<char *>(image.data())),
                                                       quint32(image.size()), true)) {
            // The picture is not in encoderMetadata_ yet, so deleteEncoder would not find it and
            // it has to be freed here.
            if (picture)
                FLAC__metadata_object_delete(picture);
            return ZEPFileError::report(error, ENOMEM, "ZEPAudioFileContent_action_creating");
        }
        // Readers such as ffmpeg pass over a picture whose type they are
        // not told.
        const QByteArray mime = ZEPID3Tag::recognizedImageMIMEType(image);
        if (!FLAC__metadata_object_picture_set_mime_type(picture, const_cast<char *>(mime.constData()), true)) {
            FLAC__metadata_object_delete(picture);
            return ZEPFileError::report(error, ENOMEM, "ZEPAudioFileContent_action_creating");
        }
        encoderMetadata_.push_back(picture);
    }
    // The encoder uses these blocks without owning them, so they have to live until it has
    // finished.
    FLAC__stream_encoder_set_metadata(encoder_, encoderMetadata_.data(), unsigned(encoderMetadata_.size()));
    const QByteArray path = QFile::encodeName(URL().toLocalFile());
    // All settings have to be made before this call, as libFLAC refuses changes once the encoder
    // is initialised.
    if (FLAC__stream_encoder_init_file(encoder_, path.constData(), nullptr, nullptr)
        != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        return ZEPAudioFileFLACContentError::report(error, ZEPAudioFileFLACContentError::EncoderError,
                                                    "ZEPAudioFileContent_action_creating");
    encoderChannels_.assign(numberOfChannels(), {});
    return true;
}

void ZEPAudioFileFLACContent::deleteEncoder() noexcept
{
    // The encoder goes before the blocks it points at. With the pointer nulled and the lists
    // cleared, a second call does nothing, so this also serves after a failed setup and in the
    // destructor.
    if (encoder_)
        FLAC__stream_encoder_delete(encoder_);
    encoder_ = nullptr;
    for (FLAC__StreamMetadata *block : encoderMetadata_)
        FLAC__metadata_object_delete(block);
    encoderMetadata_.clear();
    encoderChannels_.clear();
}

bool ZEPAudioFileFLACContent::writeAudio(const ZEPAudioBufferList &buffer, ZEPErrorRef *error)
{
    if (buffer.numberOfChannels() != numberOfChannels())
        return ZEPAudioFileContentError::report(error, ZEPAudioFileContentError::ChannelCountMismatchError,
                                                "ZEPAudioFileContent_action_writing");
    if (!encoder_)
        return ZEPFileError::report(error, EBADF, "ZEPAudioFileContent_action_writing");
    const quint64 count = buffer.frames();
    if (count == 0)
        return true;
    const double scale = flacFullScale(unsigned(bitDepth()));
    std::vector<const FLAC__int32 *> channels(encoderChannels_.size());
    for (std::size_t channel = 0; channel < encoderChannels_.size(); ++channel) {
        auto &samples = encoderChannels_[channel];
        // The vectors are kept between calls, so buffers of the same size need no new allocation.
        samples.resize(count);
        const float *in = buffer.channel(channel);
        for (quint64 index = 0; index < count; ++index) {
            // Beyond full scale is clipped; NaN is silence.
            const double value = std::isnan(in[index]) ? 0.0 : std::clamp(double(in[index]), -1.0, 1.0);
            // At 16 bits, 0.5 gives 16383.5 and is rounded away from zero to 16384. An input of
            // -1.0 gives -32767, so -32768 is never written.
            samples[index] = FLAC__int32(std::round(value * scale));
        }
        // In a 5.1 file the bundle's last channel, 5, goes to slot 3, the fourth.
        channels[fileChannels_.empty() ? channel : fileChannels_[channel]] = samples.data();
    }
    if (!FLAC__stream_encoder_process(encoder_, channels.data(), unsigned(count)))
        return ZEPAudioFileFLACContentError::report(error, ZEPAudioFileFLACContentError::EncoderError,
                                                    "ZEPAudioFileContent_action_writing");
    setFrames(frames() + count);
    return true;
}

bool ZEPAudioFileFLACContent::endWrite(ZEPErrorRef *error)
{
    if (!encoder_)
        return ZEPFileError::report(error, EBADF, "ZEPAudioFileContent_action_finishing");
    // Finishing encodes the samples still held back and completes the file, so its result decides
    // whether the write succeeded. The encoder is deleted either way, and a later writeAudio or
    // endWrite reports EBADF.
    const bool finished = FLAC__stream_encoder_finish(encoder_);
    deleteEncoder();
    if (!finished)
        return ZEPAudioFileFLACContentError::report(error, ZEPAudioFileFLACContentError::EncoderError,
                                                    "ZEPAudioFileContent_action_finishing");
    return true;
}

bool ZEPAudioFileFLACContent::modifyWithMetadata(const QVariantMap &changes, ZEPErrorRef *error)
{
    // The comment block is replaced as a whole, so it is built from the merged metadata and not
    // from the changes alone. The merge stays in the content even when the file cannot be
    // rewritten.
    for (auto change = changes.begin(); change != changes.end(); ++change)
        metadata().insert(change.key(), change.value());
    std::unique_ptr<FLAC__StreamMetadata, void (*)(FLAC__StreamMetadata *)> comments(flacCommentBlock(metadata()),
                                                                                     FLAC__metadata_object_delete);
    std::unique_ptr<FLAC__Metadata_Chain, void (*)(FLAC__Metadata_Chain *)> chain(FLAC__metadata_chain_new(),
                                                                                  FLAC__metadata_chain_delete);
    // Declared after the chain, so it is destroyed before the chain it walks.
    std::unique_ptr<FLAC__Metadata_Iterator, void (*)(FLAC__Metadata_Iterator *)> iterator(
        FLAC__metadata_iterator_new(), FLAC__metadata_iterator_delete);
    if (!comments || !chain || !iterator)
        return ZEPFileError::report(error, ENOMEM, "ZEPAudioFileFLACContent_action_readingMetadata");
    const QByteArray path = QFile::encodeName(URL().toLocalFile());
    if (!FLAC__metadata_chain_read(chain.get(), path.constData()))
        return ZEPAudioFileFLACContentError::report(error, ZEPAudioFileFLACContentError::MetadataChainError,
                                                    "ZEPAudioFileFLACContent_action_readingMetadata");
    // Neighbouring padding blocks become one, which gives longer comments more room. This has to
    // precede the iterator, as merging makes existing iterators invalid.
    FLAC__metadata_chain_merge_padding(chain.get());
    FLAC__metadata_iterator_init(iterator.get(), chain.get());
    do {
        // In a do-while loop `continue` goes to the condition, so the iterator still moves on to
        // the next block.
        if (FLAC__metadata_iterator_get_block_type(iterator.get()) != FLAC__METADATA_TYPE_VORBIS_COMMENT)
            continue;
        // The chain takes ownership of a block once it is set, so each place gets its own clone.
        // When setting fails the clone is still ours to delete.
        FLAC__StreamMetadata *copy = FLAC__metadata_object_clone(comments.get());
        if (!copy || !FLAC__metadata_iterator_set_block(iterator.get(), copy)) {
            if (copy)
                FLAC__metadata_object_delete(copy);
            return ZEPAudioFileFLACContentError::report(error, ZEPAudioFileFLACContentError::MetadataChainError,
                                                        "ZEPAudioFileFLACContent_action_settingMetadata");
        }
    } while (FLAC__metadata_iterator_next(iterator.get()));
    // The first `true` lets libFLAC use padding to take up a change in size, so the audio need not
    // be moved when it fits; the second keeps the file's times and other attributes.
    if (!FLAC__metadata_chain_write(chain.get(), true, true))
        return ZEPAudioFileFLACContentError::report(error, ZEPAudioFileFLACContentError::MetadataChainError,
                                                    "ZEPAudioFileFLACContent_action_settingMetadata");
    return true;
}

bool ZEPAudioFileFLACContent::setValueForKey(const QVariant &value, const QString &key)
{
    // Each key goes through its setter, as a caller setting it directly.
    const auto through = [](const auto &reading, auto setter) {
        // A value that cannot be read as the kind the key needs leaves the setting as it was and
        // returns false, without asking the base class.
        if (reading)
            setter(*reading);
        return reading.has_value();
    };
    if (key == u"midSideEncoding")
        return through(choiceValue(value, {u"none", u"enabled", u"adaptive"}),
                       [this](const QString &text) { setMidSideEncoding(text); });
    if (key == u"qlpPrecision")
        return through(textValue(value), [this](const QString &text) { setQlpPrecision(text); });
    if (key == u"orderModels")
        return through(textValue(value), [this](const QString &text) { setOrderModels(text); });
    if (key == u"maxOrder")
        return through(countValue(value), [this](quint64 order) { setMaxOrder(order); });
    return ZEPAudioFileContent::setValueForKey(value, key);
}
