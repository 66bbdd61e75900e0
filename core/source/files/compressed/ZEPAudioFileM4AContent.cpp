/*
 * Reads AAC and Apple Lossless audio from MPEG-4 files and writes new ones, leaving container and
 * codec work to FFmpeg. Parsing opens the file in a short-lived Container, copies the layout,
 * packet table and tags out of it, and then makes a separate decoder over the same reader, which
 * later reads use under readLock_. Writing runs beginWrite, writeAudio as often as needed, then
 * endWrite: samples gather in pending_, leave it in frames of the encoder's size, and come back as
 * packets for the muxer. The FFmpeg objects of a write are members shared by these steps, and
 * closeEncoder releases them after a failed set-up, at the end of a write and on destruction.
 */
#include "files/compressed/ZEPAudioFileM4AContent.h"

#include "files/bytes/ZEPFileReader.h"
#include "files/compressed/ZEPCodecByteSource.h"
#include "files/metadata/ZEPAudioMetadataKeyMap.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

ZEP_REGISTER_AUDIO_FILE_CONTENT(ZEPAudioFileM4AContent, "M4A Audio File", "m4a")

namespace {

constexpr int ioBufferSize = 65536;
// No packet of either codec comes near this; a larger one is damage.
constexpr quint32 largestPacket = 1 << 20;
// The one demuxer and the two decoders that see a file's bytes.
constexpr const char *m4aDemuxer = "mov";
constexpr const char *m4aDecoders = "aac,alac";
// The format name the key map is asked with, in reading and in writing alike, so both directions
// use the same atoms.
const QString m4aKeyMapFormat = QStringLiteral("quicktime");
const QString m4aNumberOfTracksKey = QStringLiteral("numberOfTracks");

// The mp4 demuxer's names of the "ilst" atoms it reads.
const std::pair<const char *, const char *> atomForDemuxerKey[] = {
    {"title", "©nam"},     {"artist", "©ART"},  {"album", "©alb"},        {"composer", "©wrt"},
    {"genre", "©gen"},     {"date", "©day"},    {"track", "trkn"},        {"comment", "©cmt"},
    {"copyright", "cprt"}, {"encoder", "©too"}, {"album_artist", "aART"},
};

// The first box of an MPEG-4 file: "ftyp", or in files of QuickTime's
// older writers, which the demuxer reads as well, one of the top-level
// atoms they begin with.
constexpr std::array<const char *, 7> m4aFirstBoxTypes = {"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot"};

// Whether the file begins with a box of an MPEG-4 file: its 4-byte size,
// then its type. Only such a file is handed to FFmpeg, so detection does
// not load FFmpeg's libraries for a file of another format.
bool m4aBeginsWithFirstBox(ZEPFileReader &reader)
{
    // A file shorter than 8 bytes fails the size check and counts as no MPEG-4 file.
    QByteArray header;
    const bool read = reader.setPosition(0) && reader.getData(header, 8) && header.size() == 8;
    // The rewind stands first in the condition so that it happens even after a failed read: the
    // demuxer opened next on this reader has to start at byte 0.
    if (!reader.setPosition(0) || !read)
        return false;
    // Bytes 4 to 7 hold the type: a file starting 00 00 00 20 66 74 79 70 gives "ftyp". The size
    // in front of it is not checked.
    const QByteArray type = header.mid(4);
    return std::any_of(m4aFirstBoxTypes.begin(), m4aFirstBoxTypes.end(),
                       [&type](const char *known) { return type == known; });
}

// The demuxer's header of one file, freed with it.
struct Container
{
    // Null before open and again after a failed one, since avformat_open_input frees the context
    // it was given and clears the pointer. audioStream and the destructor both cope with null.
    AVFormatContext *format = nullptr;
    AVIOContext *io = nullptr;

    ~Container()
    {
        // The order matters: with AVFMT_FLAG_CUSTOM_IO closing the format leaves the byte source
        // alone, so that is freed afterwards. The buffer is taken from io because FFmpeg may have
        // replaced the one allocated in open, and avio_context_free releases the context without
        // its buffer.
        avformat_close_input(&format);
        if (io)
            av_freep(&io->buffer);
        avio_context_free(&io);
    }

    // Reads the header through the given reader, to which io keeps a plain pointer, so the reader
    // must outlive the Container. Call it once per Container: a second call would overwrite
    // pointers that are still owned.
    bool open(ZEPFileReader &reader)
    {
        ZEPFFmpegAudioDecoder::silenceLibraryLog();
        auto *buffer = static_cast<unsigned char *>(av_malloc(ioBufferSize));
        io = buffer ? avio_alloc_context(buffer, ioBufferSize, 0, &reader, ZEPCodecByteSource::readForFFmpeg, nullptr,
                                         ZEPCodecByteSource::seekForFFmpeg)
                    : nullptr;
        format = avformat_alloc_context();
        if (!io || !format) {
            // Once io exists the buffer belongs to it and the destructor frees both; a buffer that
            // got no context has no other owner and is freed here.
            av_free(io ? nullptr : buffer);
            return false;
        }
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        // Only the mp4 demuxer, only the two codecs: nothing else of
        // FFmpeg sees the file's bytes.
        format->format_whitelist = av_strdup(m4aDemuxer);
        format->codec_whitelist = av_strdup(m4aDecoders);
        // No path is passed because the bytes come through pb. Naming the demuxer skips FFmpeg's
        // probing of formats.
        return avformat_open_input(&format, nullptr, av_find_input_format(m4aDemuxer), nullptr) == 0;
    }

    // The first AAC or Apple Lossless stream, or null if there is none or the file did not open.
    // The stream belongs to the format context and dies with this Container.
    AVStream *audioStream() const
    {
        for (unsigned index = 0; format && index < format->nb_streams; ++index) {
            AVStream *stream = format->streams[index];
            const AVCodecID codec = stream->codecpar->codec_id;
            if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO
                && (codec == AV_CODEC_ID_AAC || codec == AV_CODEC_ID_ALAC)
                && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
                return stream;
        }
        return nullptr;
    }
};

} // namespace

ZEPAudioFileM4AContent::ZEPAudioFileM4AContent() = default;

ZEPAudioFileM4AContent::~ZEPAudioFileM4AContent()
{
    // A write that was begun but not ended is dropped here: its pending samples are not encoded
    // and no trailer is written.
    closeEncoder();
}

bool ZEPAudioFileM4AContent::supportsURL(const QUrl &url)
{
    auto reader = uncachedReaderOfFile(url);
    if (!reader)
        return false;
    // The cheap look at 8 bytes comes first; the demuxer then has to find a stream of one of the
    // two codecs. No decoder is made for this.
    if (!m4aBeginsWithFirstBox(*reader))
        return false;
    Container container;
    return container.open(*reader) && container.audioStream();
}

bool ZEPAudioFileM4AContent::parseFromReader(std::unique_ptr<ZEPFileReader> reader, ZEPErrorRef *error)
{
    // getAudio hands the same mutex to readDecoded, so a parse and a read do not use the reader
    // and decoder at once. The reader must not be null, as its length is asked right away.
    std::lock_guard lock(readLock_);
    fileReader_ = std::move(reader);
    setFileSize(fileReader_->length());
    // The table and decoder of an earlier parse go before the new header is read. If that fails
    // there is no decoder, and getAudio leaves silence.
    packets_.clear();
    decoder_.reset();
    return readContainer(error);
}

// Everything wanted from the header is copied out here, because the Container and its streams are
// gone on return. The steps build on each other: the layout gives the sample clock, the packet
// table bounds the length, and the length gives the average bit rate.
bool ZEPAudioFileM4AContent::readContainer(ZEPErrorRef *error)
{
    Container container;
    AVStream *stream =
        m4aBeginsWithFirstBox(*fileReader_) && container.open(*fileReader_) ? container.audioStream() : nullptr;
    if (!stream)
        return ZEPAudioFileM4AContentError::report(error, ZEPAudioFileM4AContentError::NotM4AError,
                                                   "ZEPAudioFileContent_action_parsing");
    const AVCodecParameters &codec = *stream->codecpar;
    const int channels = codec.ch_layout.nb_channels;
    // A negative channel count would become a huge unsigned number, so it is raised to 0 before
    // the check. The check comes before the rate is used as a time base and a divisor.
    if (!hasPlausibleLayout(quint64(std::max(channels, 0)), double(codec.sample_rate)))
        return ZEPAudioFileM4AContentError::report(error, ZEPAudioFileM4AContentError::NotM4AError,
                                                   "ZEPAudioFileContent_action_parsing");
    setNumberOfChannels(quint64(channels));
    setSampleRate(double(codec.sample_rate));
    const bool isAAC = codec.codec_id == AV_CODEC_ID_AAC;
    setEncoding(isAAC ? AACFormat : AppleLosslessFormat);
    // A bit depth is taken over for Apple Lossless alone; AAC data has no fixed sample width to
    // report.
    if (!isAAC && codec.bits_per_coded_sample > 0)
        setBitDepth(quint64(codec.bits_per_coded_sample));

    // The packet table, in samples of the file's rate.
    const AVRational samples{1, codec.sample_rate};
    const int entries = avformat_index_get_entries_count(stream);
    for (int index = 0; index < entries; ++index) {
        const AVIndexEntry *entry = avformat_index_get_entry(stream, index);
        // Entries that are empty, too large or reach past the end of the file are left out. The
        // position is tested for being negative before it is made unsigned. Packet numbers
        // therefore count the kept entries and can differ from the demuxer's index.
        if (!entry || entry->size <= 0 || quint32(entry->size) > largestPacket || entry->pos < 0
            || quint64(entry->pos) + quint64(entry->size) > fileSize())
            continue;
        // Converts the time stamp from the stream's clock to frames: 300 in units of 1/600 s is
        // half a second, so frame 22050 at 44100 Hz.
        const qint64 frame = av_rescale_q(entry->timestamp, stream->time_base, samples);
        // Keeps packets_ in ascending order of frame, which the binary search in packetForFrame
        // depends on. Equal frames are kept.
        if (!packets_.empty() && frame < packets_.back().frame)
            continue; // the table runs forward
        packets_.push_back({quint64(entry->pos), quint32(entry->size), frame});
    }
    // The last packet is as long as the longest before it (the codec's
    // packet length).
    qint64 packetLength = std::max(codec.frame_size, 1);
    // With packets at -1024, 0 and 1024 the longest step is 1024, so the last packet is taken to
    // end at 2048.
    for (std::size_t index = 1; index < packets_.size(); ++index)
        packetLength = std::max(packetLength, packets_[index].frame - packets_[index - 1].frame);
    const qint64 duration = stream->duration > 0 ? av_rescale_q(stream->duration, stream->time_base, samples) : 0;
    const qint64 lastPacketEnd = packets_.empty() ? 0 : packets_.back().frame + packetLength;
    // The stated duration counts, but not beyond the end of the last packet: with that end at
    // 2048, a duration of 1800 stays 1800 and one of 2500 becomes 2048. Without a duration the
    // table's end is the length, and without packets the length is 0.
    setFrames(
        quint64(std::clamp<qint64>(duration > 0 ? duration : lastPacketEnd, 0, std::max<qint64>(lastPacketEnd, 0))));
    const double seconds = double(frames()) / sampleRate();
    // Without a stated rate this is the average over the whole file, tags and cover included:
    // 1,000,000 bytes lasting 40 s give 200,000 bit/s. A file of no frames gets 0 instead of a
    // division by zero.
    setBitrate(codec.bit_rate > 0 ? quint64(codec.bit_rate)
                                  : (seconds > 0.0 ? quint64(double(fileSize()) * 8.0 / seconds) : 0));

    // Tags: the demuxer's names back to their atoms, then the key map.
    const auto &map = ZEPAudioMetadataKeyMap::load();
    const AVDictionaryEntry *tag = nullptr;
    // Handing the last entry back in makes av_dict_get go on from there.
    while ((tag = av_dict_get(container.format->metadata, "", tag, AV_DICT_IGNORE_SUFFIX))) {
        for (const auto &[key, atom] : atomForDemuxerKey) {
            if (qstrcmp(tag->key, key) != 0)
                continue;
            const QString value = QString::fromUtf8(tag->value);
            const QString atomName = QString::fromUtf8(atom);
            if (atomName == u"trkn") {
                const QStringList parts = value.split(QLatin1Char('/'));
                for (const auto &entry : map.entriesMatching(m4aKeyMapFormat, atomName))
                    metadata().insert(entry.key, parts[0].trimmed().toDouble());
                if (parts.size() >= 2 && !parts[1].trimmed().isEmpty())
                    metadata().insert(m4aNumberOfTracksKey, parts[1].trimmed().toDouble());
            } else {
                (void)map.storeValue(value, m4aKeyMapFormat, atomName, metadata()); // unmapped atoms store nothing
            }
        }
    }
    // Cover pictures appear as streams of their own. The QByteArray copies the bytes, which it
    // must, since the picture's data is freed with the container.
    for (unsigned index = 0; index < container.format->nb_streams; ++index) {
        const AVStream *picture = container.format->streams[index];
        if ((picture->disposition & AV_DISPOSITION_ATTACHED_PIC) && picture->attached_pic.size > 0)
            (void)map.storeValue(
                QByteArray(reinterpret_cast<const char *>(picture->attached_pic.data), picture->attached_pic.size),
                m4aKeyMapFormat, QStringLiteral("covr"), metadata());
    }

    // The packets are decoded through the same demuxer, by their table.
    decoder_ = ZEPFFmpegAudioDecoder::decoderWithReader(*fileReader_, m4aDemuxer, m4aDecoders, error);
    // Layout, length and tags are already set at this point, so after this failure they describe
    // the new file although the parse returns false.
    if (!decoder_)
        return false;
    // The decoder hands the channels on in its own order (AAC's 5.1 with
    // the LFE fourth).
    setChannelMask(decoder_->channelMask());
    return true;
}

// Finds the first packet that starts after the frame and steps back one. With packets at -1024, 0
// and 1024, frame 1023 gives packet 1 and frame 1500 gives packet 2. An empty table, or a frame
// before the first packet, gives 0.
quint64 ZEPAudioFileM4AContent::packetForFrame(quint64 frame) const noexcept
{
    // The frame is capped at INT64_MAX because packet starts are signed; a larger value would turn
    // negative in the conversion and land at the front.
    const auto after = std::upper_bound(packets_.begin(), packets_.end(), qint64(std::min<quint64>(frame, INT64_MAX)),
                                        [](qint64 value, const Packet &packet) { return value < packet.frame; });
    return after == packets_.begin() ? 0 : quint64(after - packets_.begin() - 1);
}

quint64 ZEPAudioFileM4AContent::frameAtPacket(quint64 packet) const noexcept
{
    // A number past the table is handed back unchanged, so it is then no frame position. Priming
    // packets, which start below 0, are reported as frame 0.
    if (packet >= packets_.size())
        return packet;
    return quint64(std::max<qint64>(packets_[packet].frame, 0));
}

bool ZEPAudioFileM4AContent::getAudio(ZEPAudioBufferList &buffer, quint64 frame, ZEPErrorRef *error)
{
    // readDecoded is given the mutex and the decoding step. The count it passes to the step is
    // ignored, because the decoder receives the whole buffer.
    return readDecoded(buffer, frame, readLock_, error, [&](quint64) {
        return !decoder_ || decoder_->read(buffer, frame, error); // without a decoder: silence
    });
}

qint64 ZEPAudioFileM4AContent::applicableAACBitRate(qint64 bitrate, int channels, int sampleRate) noexcept
{
    // FFmpeg's AAC encoder holds at most 6144 bits per channel in a
    // packet of 1024 frames.
    const qint64 lowest = 8000 * qint64(channels);
    // For stereo at 44100 Hz this gives 6144 x 2 x 44100 / 1024 = 529200 bit/s, with 16000 as the
    // lower bound.
    const qint64 highest = qint64(std::floor(6144.0 * double(channels) * double(sampleRate) / 1024.0));
    // Below about 1334 Hz the upper bound falls under the lower one, and std::clamp requires its
    // bounds in order; the inner max ensures that.
    return std::clamp(bitrate, lowest, std::max(lowest, highest));
}

bool ZEPAudioFileM4AContent::beginWrite(ZEPErrorRef *error)
{
    // An encoding of 0 means none was chosen; any other value than the two formats is refused
    // below.
    if (encoding() == 0)
        setEncoding(AACFormat);
    if ((encoding() != AACFormat && encoding() != AppleLosslessFormat) || numberOfChannels() > 8
        || !hasPlausibleLayout(numberOfChannels(), sampleRate()))
        return ZEPAudioFileM4AContentError::report(error, ZEPAudioFileM4AContentError::EncoderSetupError,
                                                   "ZEPAudioFileContent_action_creating");
    // writeAudio adds to this count, so it has to start from zero for each new file.
    setFrames(0);
    if (!createTemporaryFileURL(error))
        return false;
    // The encoder comes first because writeTags writes the file header, which needs the audio
    // stream's finished codec parameters. A failure in either leaves some objects allocated;
    // closeEncoder frees them and clears encoder_, so a later writeAudio is refused.
    if (!setUpEncoder(error) || !writeTags(error)) {
        closeEncoder();
        return false;
    }
    return true;
}

// Each object goes into its member as soon as it exists. An early return frees nothing itself and
// relies on beginWrite calling closeEncoder.
bool ZEPAudioFileM4AContent::setUpEncoder(ZEPErrorRef *error)
{
    const auto refuse = [error] {
        return ZEPAudioFileM4AContentError::report(error, ZEPAudioFileM4AContentError::EncoderSetupError,
                                                   "ZEPAudioFileContent_action_creating");
    };
    ZEPFFmpegAudioDecoder::silenceLibraryLog();
    const bool isAAC = encoding() == AACFormat;
    const AVCodec *codec = avcodec_find_encoder(isAAC ? AV_CODEC_ID_AAC : AV_CODEC_ID_ALAC);
    const QByteArray path = QFile::encodeName(URL().toLocalFile());
    // The muxer is named outright, so the extension of the path does not choose it.
    if (!codec || avformat_alloc_output_context2(&output_, nullptr, "ipod", path.constData()) < 0 || !output_)
        return refuse();
    encoder_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    stream_ = avformat_new_stream(output_, nullptr);
    if (!encoder_ || !frame_ || !packet_ || !stream_)
        return refuse();
    const int rate = int(sampleRate());
    const int channels = int(numberOfChannels());
    encoder_->sample_rate = rate;
    av_channel_layout_default(&encoder_->ch_layout, channels);
    // One tick is one frame, which lets encodePending use its running frame count as the time
    // stamp.
    encoder_->time_base = AVRational{1, rate};
    if (isAAC) {
        encoder_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        // A bit rate above 0 wins over the variable mode. With neither, nothing is set and the
        // encoder keeps its own default rate.
        if (bitrate() > 0) {
            encoder_->bit_rate = applicableAACBitRate(qint64(bitrate()), channels, rate);
        } else if (useVariableBitrate_) {
            // FFmpeg's AAC quality runs from 0.1 to 2.
            encoder_->flags |= AV_CODEC_FLAG_QSCALE;
            // FF_QP2LAMBDA is 118, so a quality of 0.5 becomes 118 x 1.05 = 123.9, cut to 123.
            encoder_->global_quality = int(FF_QP2LAMBDA * (0.1 + 1.9 * std::clamp(double(quality()), 0.0, 1.0)));
        }
    } else {
        // Depths up to 16, including an unset 0, are written as 16 bits and everything above as
        // 24. The property is set to the depth really used. FFmpeg has no 24-bit sample format, so
        // those samples travel in 32 bits and bits_per_raw_sample tells the encoder how many
        // count.
        const bool wide = bitDepth() > 16;
        setBitDepth(wide ? 24 : 16);
        encoder_->sample_fmt = wide ? AV_SAMPLE_FMT_S32P : AV_SAMPLE_FMT_S16P;
        encoder_->bits_per_raw_sample = int(bitDepth());
    }
    // Such a container keeps the codec's set-up data in its header and not in the packets. The
    // flag takes effect when the encoder is opened, so it must be set before that.
    if (output_->oformat->flags & AVFMT_GLOBALHEADER)
        encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Opening the encoder fills in its set-up data and frame size; the parameters are copied to
    // the stream afterwards so that they include them.
    if (avcodec_open2(encoder_, codec, nullptr) < 0 || avcodec_parameters_from_context(stream_->codecpar, encoder_) < 0)
        return refuse();
    // This is a request. The muxer may pick another time base when the header is written, which is
    // why sendFrame rescales each packet.
    stream_->time_base = encoder_->time_base;
    if (avio_open(&output_->pb, path.constData(), AVIO_FLAG_WRITE) < 0)
        return ZEPFileError::report(error, EIO, "ZEPAudioFileContent_action_creating");
    // One sample queue per channel, all of equal length from here on, and time stamps that restart
    // at 0.
    pending_.assign(std::size_t(channels), {});
    nextTimestamp_ = 0;
    return true;
}

// Collects the tags, adds a stream for the cover, writes the header and then the cover's packet.
// Streams and metadata have to be complete before the header, and the header has to be out before
// any packet.
bool ZEPAudioFileM4AContent::writeTags(ZEPErrorRef *error)
{
    const auto &map = ZEPAudioMetadataKeyMap::load();
    QByteArray cover;
    for (const auto &[atom, value] : map.itemsToWrite(m4aKeyMapFormat, metadata())) {
        if (atom == u"covr") {
            cover = value.toByteArray();
            continue;
        }
        // Numbers are handed over as text: 3.0 becomes "3", and with a total of 12 the track turns
        // into "3/12". The total is written just as part of a track number.
        QString text = value.typeId() == QMetaType::QString ? value.toString() : QString::number(value.toDouble());
        if (atom == u"trkn" && metadata().contains(m4aNumberOfTracksKey))
            text += QLatin1Char('/') + QString::number(metadata().value(m4aNumberOfTracksKey).toDouble());
        // The reading table used backwards, from atom to the muxer's key. Atoms it does not list,
        // and empty texts, are not written.
        for (const auto &[key, known] : atomForDemuxerKey)
            if (atom == QString::fromUtf8(known) && !text.isEmpty())
                av_dict_set(&output_->metadata, key, text.toUtf8().constData(), 0);
    }
    AVStream *picture = nullptr;
    if (!cover.isEmpty()) {
        // The cover travels as an attached picture: the muxer stores it as "covr".
        picture = avformat_new_stream(output_, nullptr);
        if (!picture)
            return ZEPFileError::report(error, ENOMEM, "ZEPAudioFileContent_action_creating");
        picture->disposition = AV_DISPOSITION_ATTACHED_PIC;
        picture->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        // The first four bytes decide: a PNG signature gives PNG, and any other data is labelled
        // JPEG.
        picture->codecpar->codec_id = cover.startsWith("\x89PNG") ? AV_CODEC_ID_PNG : AV_CODEC_ID_MJPEG;
        // The muxer wants dimensions of every picture stream, though "covr"
        // stores the picture's bytes alone.
        picture->codecpar->width = 1;
        picture->codecpar->height = 1;
    }
    if (avformat_write_header(output_, nullptr) < 0)
        return ZEPAudioFileM4AContentError::report(error, ZEPAudioFileM4AContentError::EncodeError,
                                                   "ZEPAudioFileContent_action_creating");
    if (picture) {
        if (av_new_packet(packet_, int(cover.size())) < 0)
            return ZEPFileError::report(error, ENOMEM, "ZEPAudioFileContent_action_creating");
        std::copy(cover.begin(), cover.end(), packet_->data);
        // The cover goes out ahead of the audio. av_interleaved_write_frame takes over the
        // packet's data and leaves packet_ blank, so sendFrame can use the same object.
        packet_->stream_index = picture->index;
        packet_->flags |= AV_PKT_FLAG_KEY;
        if (av_interleaved_write_frame(output_, packet_) < 0)
            return ZEPAudioFileM4AContentError::report(error, ZEPAudioFileM4AContentError::EncodeError,
                                                       "ZEPAudioFileContent_action_creating");
    }
    return true;
}

bool ZEPAudioFileM4AContent::writeAudio(const ZEPAudioBufferList &buffer, ZEPErrorRef *error)
{
    if (buffer.numberOfChannels() != numberOfChannels())
        return ZEPAudioFileContentError::report(error, ZEPAudioFileContentError::ChannelCountMismatchError,
                                                "ZEPAudioFileContent_action_writing");
    // There is an encoder between a successful beginWrite and endWrite; outside that span the call
    // is refused.
    if (!encoder_)
        return ZEPFileError::report(error, EBADF, "ZEPAudioFileContent_action_writing");
    for (std::size_t channel = 0; channel < pending_.size(); ++channel)
        pending_[channel].insert(pending_[channel].end(), buffer.channel(channel),
                                 buffer.channel(channel) + buffer.frames());
    // Counts the frames accepted, which can be ahead of those encoded: up to one encoder frame
    // less one sample waits in pending_.
    setFrames(frames() + buffer.frames());
    return encodePending(false, error);
}

bool ZEPAudioFileM4AContent::encodePending(bool final, ZEPErrorRef *error)
{
    // A frame size of 0 means the encoder takes any number of samples; blocks of 4096 are used
    // then.
    const std::size_t frameSize = encoder_->frame_size > 0 ? std::size_t(encoder_->frame_size) : 4096;
    std::size_t done = 0;
    const std::size_t available = pending_.empty() ? 0 : pending_[0].size();
    // With 2500 samples waiting and a frame size of 1024, a normal call encodes two frames and
    // keeps 452; the final call sends those 452 as one short frame. A short frame may come last
    // but not in between, hence the flag.
    while (available - done >= frameSize || (final && done < available)) {
        const std::size_t count = std::min(frameSize, available - done);
        // The encoder may still hold references to the previous buffer, so each round gets a new
        // one instead of overwriting it. Unreferencing also resets the fields, and count, format
        // and layout must be set again before av_frame_get_buffer, which sizes the buffer by them.
        av_frame_unref(frame_);
        frame_->nb_samples = int(count);
        frame_->format = encoder_->sample_fmt;
        frame_->sample_rate = encoder_->sample_rate;
        if (av_channel_layout_copy(&frame_->ch_layout, &encoder_->ch_layout) < 0 || av_frame_get_buffer(frame_, 0) < 0)
            return ZEPFileError::report(error, ENOMEM, "ZEPAudioFileContent_action_writing");
        for (std::size_t channel = 0; channel < pending_.size(); ++channel) {
            const float *in = pending_[channel].data() + done;
            // NaN would pass through std::clamp and has no defined integer value in lround, so it
            // is turned into 0.
            for (std::size_t index = 0; index < count; ++index) {
                // Lossless integers: full scale 2^(bits - 1), clipped.
                const double value = std::isnan(in[index]) ? 0.0 : std::clamp(double(in[index]), -1.0, 1.0);
                switch (encoder_->sample_fmt) {
                case AV_SAMPLE_FMT_FLTP:
                    reinterpret_cast<float *>(frame_->extended_data[channel])[index] = float(value);
                    break;
                // 0.5 becomes 16384 and -1.0 becomes -32768, while 1.0 would be 32768, one too
                // many for 16 bits, and is clipped to 32767.
                case AV_SAMPLE_FMT_S16P:
                    reinterpret_cast<qint16 *>(frame_->extended_data[channel])[index] =
                        qint16(std::clamp(std::lround(value * 32768.0), -32768L, 32767L));
                    break;
                // The 24-bit value goes into the upper bits of the 32-bit sample, hence the factor
                // 256: 0.5 gives 4194304 x 256 = 1073741824. Clipping comes before the
                // multiplication, so the product fits 32 bits.
                default:
                    reinterpret_cast<qint32 *>(frame_->extended_data[channel])[index] =
                        qint32(std::clamp(std::lround(value * 8388608.0), -8388608L, 8388607L) * 256);
                    break;
                }
            }
        }
        // The frame's position in the stream: with frames of 1024 the stamps run 0, 1024, 2048.
        frame_->pts = nextTimestamp_;
        nextTimestamp_ += qint64(count);
        done += count;
        if (!sendFrame(frame_, error))
            return false;
    }
    // The encoded samples are removed in one go after the loop, so the remainder is moved once per
    // call and not once per frame.
    for (auto &channel : pending_)
        channel.erase(channel.begin(), channel.begin() + qsizetype(done));
    return true;
}

// One frame in does not mean one packet out: the encoder may hold samples back or release several
// packets. Fetching until it has none left keeps it ready for the next frame. A null frame starts
// the final drain, after which the encoder takes no more input.
bool ZEPAudioFileM4AContent::sendFrame(AVFrame *frame, ZEPErrorRef *error)
{
    if (avcodec_send_frame(encoder_, frame) < 0)
        return ZEPAudioFileM4AContentError::report(error, ZEPAudioFileM4AContentError::EncodeError,
                                                   "ZEPAudioFileContent_action_writing");
    while (avcodec_receive_packet(encoder_, packet_) == 0) {
        // Packets carry the encoder's clock of one tick per frame, while the muxer expects the
        // time base the stream has after the header was written.
        av_packet_rescale_ts(packet_, encoder_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        if (av_interleaved_write_frame(output_, packet_) < 0)
            return ZEPAudioFileM4AContentError::report(error, ZEPAudioFileM4AContentError::EncodeError,
                                                       "ZEPAudioFileContent_action_writing");
    }
    return true;
}

bool ZEPAudioFileM4AContent::endWrite(ZEPErrorRef *error)
{
    if (!encoder_)
        return ZEPFileError::report(error, EBADF, "ZEPAudioFileContent_action_finishing");
    // The order is fixed: the leftover samples, then the drain that brings out the packets still
    // held, then the trailer, with which the mp4 muxer completes its packet table. A failure skips
    // the steps after it.
    bool finished = encodePending(true, error) && sendFrame(nullptr, error);
    if (finished && av_write_trailer(output_) < 0)
        finished = ZEPAudioFileM4AContentError::report(error, ZEPAudioFileM4AContentError::EncodeError,
                                                       "ZEPAudioFileContent_action_finishing");
    // Runs after failures as well, so the file is closed either way and a second endWrite is
    // refused.
    closeEncoder();
    return finished;
}

// Works on any partly built state and may be called repeatedly, since FFmpeg's free functions
// accept null and each pointer is null afterwards.
void ZEPAudioFileM4AContent::closeEncoder() noexcept
{
    if (output_) {
        // The file is closed first because avformat_free_context does not do it. The streams go
        // with the context, so stream_ is merely cleared.
        avio_closep(&output_->pb);
        avformat_free_context(output_);
    }
    output_ = nullptr;
    stream_ = nullptr;
    avcodec_free_context(&encoder_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    pending_.clear();
}

bool ZEPAudioFileM4AContent::setValueForKey(const QVariant &value, const QString &key)
{
    // setUpEncoder reads the flag, so a change during a write affects the next file.
    if (key == u"useVariableBitrate")
        return storeValue(flagValue(value), useVariableBitrate_);
    return ZEPAudioFileContent::setValueForKey(value, key);
}
