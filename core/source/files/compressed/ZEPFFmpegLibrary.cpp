/*
 * Gives the framework functions with FFmpeg's own names that pass each call on to the real
 * libraries, opened at run time. A forwarder's first call asks ZEPFFmpegLibrary::function for an
 * address, which opens the libraries if nobody has yet, and keeps that address in a static for
 * later calls. Loading happens once per process, whichever thread and whichever forwarder comes
 * first. A library or symbol that is missing ends the program, so a caller has only FFmpeg's own
 * return values to check. A newly used FFmpeg function needs its own line in the forwarder list.
 */
#include "files/compressed/ZEPFFmpegLibrary.h"

#include <QtGlobal>

#include <atomic>
#include <dlfcn.h>
#include <mutex>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
}

namespace {

// Kept apart from the once_flag in function(), which cannot be asked whether it has run. This flag
// lets isLoaded() answer without starting a load.
std::atomic<bool> ffmpegLoaded{false};

// Highest first: libavformat's handle also finds what it depends on.
const std::string ffmpegLibraryNames[] = {
    "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR),
    "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR),
    "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR),
};

// Written only by loadFFmpeg, inside the call_once, and only read after it, so no lock guards it.
// The handles are not closed again, because the forwarders keep addresses from these libraries in
// their statics, and closing a library could leave those pointing at unmapped code.
void *ffmpegHandles[std::size(ffmpegLibraryNames)] = {};

// Opens the libraries in the order of the name table and stores each handle at the same index. It
// has no protection of its own against running twice or on two threads; function() gives it that
// by calling it through call_once.
void loadFFmpeg()
{
    // Local binding: FFmpeg's symbols stay out of the process's global
    // scope, where they would meet this file's forwarders.
    for (std::size_t index = 0; index < std::size(ffmpegLibraryNames); ++index) {
        // RTLD_NOW resolves the library's undefined symbols during the dlopen, so an installation
        // with a missing or mismatched dependency fails here with a clear message rather than in
        // the middle of reading or writing a file. When a library is already in the process as a
        // dependency of an earlier one, dlopen returns a handle to that same copy.
        ffmpegHandles[index] = dlopen(ffmpegLibraryNames[index].c_str(), RTLD_NOW | RTLD_LOCAL);
        // qFatal does not return, so the loop goes on only with a valid handle. dlerror describes
        // the latest dl failure and clears it when read, so no other dl call may come between the
        // dlopen and this message.
        if (ffmpegHandles[index] == nullptr)
            qFatal("FFmpeg's %s could not be loaded: %s", ffmpegLibraryNames[index].c_str(), dlerror());
    }
    // Set after the whole loop, so the flag is not true while some handles are still null. The
    // release order makes the filled handles visible to a thread that reads true with acquire.
    ffmpegLoaded.store(true, std::memory_order_release);
}

} // namespace

// Asks each handle in turn for the symbol and returns the first address found, never null. The
// address is untyped: the caller must cast it to the function's exact signature, which the
// forwarders take from FFmpeg's header through decltype. The dlsym search is repeated on each
// call, so callers should keep the result.
void *ZEPFFmpegLibrary::function(const char *name)
{
    // Shared by all callers of this function, whatever name they ask for. Two different forwarders
    // have separate statics and can arrive here at the same moment.
    static std::once_flag once;
    // Threads that arrive during the load wait until it is finished; later calls go straight
    // through. The handles below are therefore filled before they are searched.
    std::call_once(once, loadFFmpeg);
    // dlsym on a handle also searches that library's dependencies, so the first handle may already
    // answer for libavcodec and libavutil. The later handles cover symbols that it does not reach.
    for (void *handle : ffmpegHandles) {
        // A null address counts as not found here, and the search moves on to the next handle.
        if (void *address = dlsym(handle, name))
            return address;
    }
    // Reached when none of the handles knows the name, for instance when the installed library
    // does not export a function that has a forwarder. No return follows, because qFatal ends the
    // process.
    qFatal("FFmpeg's function %s could not be found", name);
}

// Does not start a load itself. It says false while another thread is still loading, and once true
// it stays true, since nothing resets the flag.
bool ZEPFFmpegLibrary::isLoaded() noexcept
{
    // The acquire pairs with the release store at the end of loadFFmpeg.
    return ffmpegLoaded.load(std::memory_order_acquire);
}

// Each forwarder has the signature FFmpeg's header declares (the compiler
// refuses a mismatch) and is hidden, so the framework's own calls bind to
// it and no other library's calls do. The function's address is looked up
// once.
#define ZEP_FFMPEG_FORWARDER(result, name, parameters, arguments)                                                      \
    extern "C" __attribute__((visibility("hidden"))) result name parameters                                            \
    {                                                                                                                  \
        static const auto forwarded = reinterpret_cast<decltype(&(name))>(ZEPFFmpegLibrary::function(#name));          \
        return forwarded arguments;                                                                                    \
    }

// libavutil
ZEP_FFMPEG_FORWARDER(int, av_channel_layout_copy, (AVChannelLayout * dst, const AVChannelLayout *src), (dst, src))
ZEP_FFMPEG_FORWARDER(void, av_channel_layout_default, (AVChannelLayout * layout, int channels), (layout, channels))
ZEP_FFMPEG_FORWARDER(void, av_dict_free, (AVDictionary * *dictionary), (dictionary))
ZEP_FFMPEG_FORWARDER(AVDictionaryEntry *, av_dict_get,
                     (const AVDictionary *dictionary, const char *key, const AVDictionaryEntry *previous, int flags),
                     (dictionary, key, previous, flags))
ZEP_FFMPEG_FORWARDER(int, av_dict_set, (AVDictionary * *dictionary, const char *key, const char *value, int flags),
                     (dictionary, key, value, flags))
ZEP_FFMPEG_FORWARDER(AVFrame *, av_frame_alloc, (), ())
ZEP_FFMPEG_FORWARDER(void, av_frame_free, (AVFrame * *frame), (frame))
ZEP_FFMPEG_FORWARDER(int, av_frame_get_buffer, (AVFrame * frame, int align), (frame, align))
ZEP_FFMPEG_FORWARDER(int, av_frame_make_writable, (AVFrame * frame), (frame))
ZEP_FFMPEG_FORWARDER(void, av_frame_unref, (AVFrame * frame), (frame))
ZEP_FFMPEG_FORWARDER(void, av_free, (void *pointer), (pointer))
ZEP_FFMPEG_FORWARDER(void, av_freep, (void *pointer), (pointer))
ZEP_FFMPEG_FORWARDER(int, av_get_bytes_per_sample, (enum AVSampleFormat format), (format))
ZEP_FFMPEG_FORWARDER(enum AVSampleFormat, av_get_packed_sample_fmt, (enum AVSampleFormat format), (format))
ZEP_FFMPEG_FORWARDER(void, av_log_set_level, (int level), (level))
ZEP_FFMPEG_FORWARDER(void *, av_malloc, (size_t size), (size))
ZEP_FFMPEG_FORWARDER(int64_t, av_rescale_q, (int64_t value, AVRational from, AVRational to), (value, from, to))
ZEP_FFMPEG_FORWARDER(int, av_sample_fmt_is_planar, (enum AVSampleFormat format), (format))
ZEP_FFMPEG_FORWARDER(char *, av_strdup, (const char *text), (text))

// libavcodec
ZEP_FFMPEG_FORWARDER(int, av_get_bits_per_sample, (enum AVCodecID codec), (codec))
ZEP_FFMPEG_FORWARDER(int, av_new_packet, (AVPacket * packet, int size), (packet, size))
ZEP_FFMPEG_FORWARDER(AVPacket *, av_packet_alloc, (), ())
ZEP_FFMPEG_FORWARDER(void, av_packet_free, (AVPacket * *packet), (packet))
ZEP_FFMPEG_FORWARDER(void, av_packet_rescale_ts, (AVPacket * packet, AVRational from, AVRational to),
                     (packet, from, to))
ZEP_FFMPEG_FORWARDER(void, av_packet_unref, (AVPacket * packet), (packet))
ZEP_FFMPEG_FORWARDER(AVCodecContext *, avcodec_alloc_context3, (const AVCodec *codec), (codec))
ZEP_FFMPEG_FORWARDER(const AVCodec *, avcodec_find_encoder, (enum AVCodecID codec), (codec))
ZEP_FFMPEG_FORWARDER(const AVCodec *, avcodec_find_encoder_by_name, (const char *name), (name))
ZEP_FFMPEG_FORWARDER(void, avcodec_flush_buffers, (AVCodecContext * context), (context))
ZEP_FFMPEG_FORWARDER(void, avcodec_free_context, (AVCodecContext * *context), (context))
ZEP_FFMPEG_FORWARDER(int, avcodec_open2, (AVCodecContext * context, const AVCodec *codec, AVDictionary **options),
                     (context, codec, options))
ZEP_FFMPEG_FORWARDER(int, avcodec_parameters_from_context,
                     (AVCodecParameters * parameters, const AVCodecContext *context), (parameters, context))
ZEP_FFMPEG_FORWARDER(int, avcodec_parameters_to_context,
                     (AVCodecContext * context, const AVCodecParameters *parameters), (context, parameters))
ZEP_FFMPEG_FORWARDER(int, avcodec_receive_frame, (AVCodecContext * context, AVFrame *frame), (context, frame))
ZEP_FFMPEG_FORWARDER(int, avcodec_receive_packet, (AVCodecContext * context, AVPacket *packet), (context, packet))
ZEP_FFMPEG_FORWARDER(int, avcodec_send_frame, (AVCodecContext * context, const AVFrame *frame), (context, frame))
ZEP_FFMPEG_FORWARDER(int, avcodec_send_packet, (AVCodecContext * context, const AVPacket *packet), (context, packet))

// libavformat
ZEP_FFMPEG_FORWARDER(int, av_find_best_stream,
                     (AVFormatContext * context, enum AVMediaType type, int wanted, int related,
                      const AVCodec **decoder, int flags),
                     (context, type, wanted, related, decoder, flags))
ZEP_FFMPEG_FORWARDER(const AVInputFormat *, av_find_input_format, (const char *name), (name))
ZEP_FFMPEG_FORWARDER(int, av_index_search_timestamp, (AVStream * stream, int64_t timestamp, int flags),
                     (stream, timestamp, flags))
ZEP_FFMPEG_FORWARDER(int, av_interleaved_write_frame, (AVFormatContext * context, AVPacket *packet), (context, packet))
ZEP_FFMPEG_FORWARDER(int, av_read_frame, (AVFormatContext * context, AVPacket *packet), (context, packet))
ZEP_FFMPEG_FORWARDER(int, av_seek_frame, (AVFormatContext * context, int stream, int64_t timestamp, int flags),
                     (context, stream, timestamp, flags))
ZEP_FFMPEG_FORWARDER(int, av_write_trailer, (AVFormatContext * context), (context))
ZEP_FFMPEG_FORWARDER(AVFormatContext *, avformat_alloc_context, (), ())
ZEP_FFMPEG_FORWARDER(int, avformat_alloc_output_context2,
                     (AVFormatContext * *context, const AVOutputFormat *format, const char *formatName,
                      const char *fileName),
                     (context, format, formatName, fileName))
ZEP_FFMPEG_FORWARDER(void, avformat_close_input, (AVFormatContext * *context), (context))
ZEP_FFMPEG_FORWARDER(int, avformat_find_stream_info, (AVFormatContext * context, AVDictionary **options),
                     (context, options))
ZEP_FFMPEG_FORWARDER(void, avformat_free_context, (AVFormatContext * context), (context))
ZEP_FFMPEG_FORWARDER(int, avformat_index_get_entries_count, (const AVStream *stream), (stream))
ZEP_FFMPEG_FORWARDER(const AVIndexEntry *, avformat_index_get_entry, (AVStream * stream, int index), (stream, index))
ZEP_FFMPEG_FORWARDER(AVStream *, avformat_new_stream, (AVFormatContext * context, const AVCodec *codec),
                     (context, codec))
ZEP_FFMPEG_FORWARDER(int, avformat_open_input,
                     (AVFormatContext * *context, const char *url, const AVInputFormat *format, AVDictionary **options),
                     (context, url, format, options))
ZEP_FFMPEG_FORWARDER(int, avformat_write_header, (AVFormatContext * context, AVDictionary **options),
                     (context, options))
ZEP_FFMPEG_FORWARDER(AVIOContext *, avio_alloc_context,
                     (unsigned char *buffer, int size, int writable, void *opaque,
                      int (*readPacket)(void *, uint8_t *, int), int (*writePacket)(void *, uint8_t *, int),
                      int64_t (*seek)(void *, int64_t, int)),
                     (buffer, size, writable, opaque, readPacket, writePacket, seek))
ZEP_FFMPEG_FORWARDER(int, avio_closep, (AVIOContext * *context), (context))
ZEP_FFMPEG_FORWARDER(void, avio_context_free, (AVIOContext * *context), (context))
ZEP_FFMPEG_FORWARDER(int, avio_open, (AVIOContext * *context, const char *url, int flags), (context, url, flags))

#undef ZEP_FFMPEG_FORWARDER
