/*
 * Implements the AudioConverter C functions for linear PCM. Samples pass through interleaved
 * doubles in chunks: decoded, mapped to the output's channels, resampled when the rates differ,
 * then encoded with optional dither. The two Convert functions work on buffers handed over whole
 * and refuse to resample, while AudioConverterFillComplexBuffer pulls input through the caller's
 * procedure and keeps what is left over for its next call. That leftover state lives in the
 * converter until it is used up or AudioConverterReset drops it.
 */
#include "audio/ZEPPlatformAudioConverter.h"

#include "audio/ZEPLinearPCMCodec.h"

#include <soxr.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Frames converted per step through the work buffers.
constexpr quint32 chunkFrames = 1024;

// A rate of 0 passes, since ratesDiffer takes it to match whatever the other side has; negative,
// infinite and NaN rates do not.
bool isUsableRate(double rate) noexcept
{
    return std::isfinite(rate) && rate >= 0.0;
}

// 44100 against 48000 differs, but 0 against 48000 does not, so frames then go one for one.
bool ratesDiffer(const AudioStreamBasicDescription &a, const AudioStreamBasicDescription &b) noexcept
{
    return a.mSampleRate != 0.0 && b.mSampleRate != 0.0 && a.mSampleRate != b.mSampleRate;
}

// The levels are lower bounds: a value between two of them takes the recipe of the lower one, and
// anything below Low gets the quick recipe.
unsigned long soxrRecipe(quint32 quality) noexcept
{
    if (quality >= kAudioConverterQuality_Max)
        return SOXR_VHQ;
    if (quality >= kAudioConverterQuality_High)
        return SOXR_HQ;
    if (quality >= kAudioConverterQuality_Medium)
        return SOXR_MQ;
    if (quality >= kAudioConverterQuality_Low)
        return SOXR_LQ;
    return SOXR_QQ;
}

struct SoxrDeleter
{
    void operator()(soxr *resampler) const noexcept { soxr_delete(resampler); }
};
using Resampler = std::unique_ptr<soxr, SoxrDeleter>;

// Copies bytes, so the caller's pointer need not be aligned for T. The size must match exactly; a
// larger one is refused too.
template <typename T>
bool readValue(const void *data, quint32 size, T &value) noexcept
{
    if (!data || size != sizeof(T))
        return false;
    std::memcpy(&value, data, sizeof(T));
    return true;
}

} // namespace

// One converter: the two formats with their codecs, the settings, the work buffers and the pull
// state between fills. The formats and codecs are const because the buffer sizes and the resampler
// are derived from them.
struct OpaqueAudioConverter
{
    OpaqueAudioConverter(const AudioStreamBasicDescription &inputFormat,
                         const AudioStreamBasicDescription &outputFormat, const ZEPLinearPCMCodec &inputCodec,
                         const ZEPLinearPCMCodec &outputCodec)
        : input(inputFormat),
          output(outputFormat),
          decoder(inputCodec),
          encoder(outputCodec),
          resampling(ratesDiffer(inputFormat, outputFormat))
    {
    }

    // Allocates the work buffers and the resampler; false when memory is short.
    bool prepare()
    {
        // Exceptions from the vectors end here and become a false result, which AudioConverterNew
        // reports as a status.
        try {
            decoded.assign(std::size_t(chunkFrames) * decoder.numberOfChannels(), 0.0);
            mapped.assign(std::size_t(chunkFrames) * encoder.numberOfChannels(), 0.0);
            if (resampling)
                resampled.assign(std::size_t(chunkFrames) * encoder.numberOfChannels(), 0.0);
        } catch (const std::exception &) {
            return false;
        }
        // The record gets as many buffers as the decoder reads; fetchInput reuses it for each
        // request, so pulling input needs no new one.
        pending = ZEPMakeAudioBufferList(decoder.numberOfBuffers());
        return pending && (!resampling || makeResampler(quality.load()));
    }

    // Builds a resampler for the output's channel count, because channels are mapped before
    // resampling. The member is replaced only after success, so a failure leaves the old resampler
    // working. A new one starts without history: whatever the old one still held is dropped.
    bool makeResampler(quint32 newQuality)
    {
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
        const soxr_quality_spec_t recipe = soxr_quality_spec(soxrRecipe(newQuality), 0);
        // One thread: the converter runs on the caller's thread only.
        const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        soxr_error_t failure = nullptr;
        Resampler made(soxr_create(input.mSampleRate, output.mSampleRate, encoder.numberOfChannels(), &failure, &io,
                                   &recipe, &runtime));
        if (failure || !made)
            return false;
        resampler = std::move(made);
        return true;
    }

    // Brings the dither in line with the stored settings; call it after a change to either. Dither
    // applies to integer output alone. A depth of 0 means the encoder's own, and a larger one is
    // capped: 24 asked of a 16-bit output gives 16.
    void configureDither() noexcept
    {
        if (dithering.load() != kDitherAlgorithm_TPDF || !encoder.isInteger()) {
            dither.disable();
            return;
        }
        const quint32 depth = ditherBitDepth.load();
        dither.configure(depth == 0 ? encoder.bitDepth() : std::min(depth, encoder.bitDepth()));
    }

    // The decoded frames in the output's channels: channel c from input
    // channel c, from the only channel of a mono input, or silent.
    const double *mapChannels(quint32 frames) noexcept
    {
        // With equal counts the decoded buffer itself is returned, without a copy, so the result
        // stays valid only until the next decode or mapping. Stereo to mono keeps channel 0 and
        // drops channel 1; stereo to four channels leaves the last two silent.
        const quint32 inChannels = decoder.numberOfChannels();
        const quint32 outChannels = encoder.numberOfChannels();
        if (inChannels == outChannels)
            return decoded.data();
        for (quint32 f = 0; f < frames; ++f) {
            const double *from = decoded.data() + std::size_t(f) * inChannels;
            double *to = mapped.data() + std::size_t(f) * outChannels;
            for (quint32 c = 0; c < outChannels; ++c)
                to[c] = c < inChannels ? from[c] : (inChannels == 1 ? from[0] : 0.0);
        }
        return mapped.data();
    }

    // Frames of one record to another in work-buffer steps, from the last
    // step to the first when asked (an in-place conversion to larger frames
    // must not overwrite input it has yet to read).
    void convertFrames(const AudioBufferList &from, quint64 fromFrame, quint64 frames, AudioBufferList &to,
                       quint64 toFrame, bool backwards) noexcept
    {
        // Rounded up so that a partial step counts: 2500 frames make 3 steps, the last of 452
        // frames.
        const quint64 steps = (frames + chunkFrames - 1) / chunkFrames;
        for (quint64 i = 0; i < steps; ++i) {
            const quint64 step = backwards ? steps - 1 - i : i;
            const quint64 start = step * chunkFrames;
            const quint32 n = quint32(std::min<quint64>(chunkFrames, frames - start));
            // The whole step is read into doubles before any of it is written, so only the order
            // of the steps matters when input and output share memory.
            decoder.decode(from, fromFrame + start, n, decoded.data());
            encoder.encode(mapChannels(n), n, to, toFrame + start, &dither);
        }
    }

    // Writes zeros in chunks without dither. It clears the mapping buffer to do so, which means it
    // must not run between mapChannels and the encode that uses its result. With 0 frames nothing
    // is written.
    void encodeSilence(AudioBufferList &to, quint64 toFrame, quint64 frames) noexcept
    {
        std::fill(mapped.begin(), mapped.end(), 0.0);
        for (quint64 start = 0; start < frames; start += chunkFrames) {
            const quint32 n = quint32(std::min<quint64>(chunkFrames, frames - start));
            encoder.encode(mapped.data(), n, to, toFrame + start, nullptr);
        }
    }

    // Asks the procedure for input; afterwards `pendingFrames` frames
    // (bounded by what its buffers hold) wait in `pending`.
    OSStatus fetchInput(AudioConverterComplexInputDataProc proc, void *userData, quint64 wanted) noexcept
    {
        // Set afresh for each request, because the procedure may have changed the buffer count,
        // sizes and pointers last time.
        pending->mNumberBuffers = decoder.numberOfBuffers();
        for (quint32 b = 0; b < decoder.numberOfBuffers(); ++b)
            pending->mBuffers[b] = AudioBuffer{1, 0, nullptr};
        // At least one packet is requested, and at most a chunk.
        quint32 packets = quint32(std::clamp<quint64>(wanted, 1, chunkFrames));
        // Cleared before the call, so that a failing procedure leaves no stale frames to be read.
        pendingFrames = 0;
        pendingOffset = 0;
        if (const OSStatus status = proc(this, &packets, pending.get(), userData))
            return status;
        // No packets and no error mean the end of input; callers recognise it by pendingFrames
        // still being 0.
        if (packets == 0)
            return 0;
        // The smaller count wins: 512 packets announced with room for 400 frames in the buffers
        // gives 400. Packets announced without a single whole frame are an error, so that they are
        // not taken for the end of input.
        pendingFrames = std::min<quint64>(packets, decoder.framesInRecord(pending.get()));
        return pendingFrames == 0 ? kAudio_ParamError : 0;
    }

    // Converts without resampling, using up pending input before asking for more. Frames beyond
    // what is wanted stay pending for the next call. The count goes out through `produced`, so it
    // is right even when the procedure fails part way.
    OSStatus fillFrameForFrame(AudioConverterComplexInputDataProc proc, void *userData, AudioBufferList &out,
                               quint64 wanted, quint64 &produced) noexcept
    {
        while (produced < wanted) {
            if (pendingFrames == 0) {
                if (const OSStatus status = fetchInput(proc, userData, wanted - produced))
                    return status;
                // The end is not remembered here: the next call asks the procedure again.
                if (pendingFrames == 0)
                    break;
            }
            const quint64 n = std::min(pendingFrames, wanted - produced);
            convertFrames(*pending, pendingOffset, n, out, produced, false);
            pendingOffset += n;
            pendingFrames -= n;
            produced += n;
        }
        return 0;
    }

    // Each round does one of three things: writes out resampled frames left over, drains the
    // resampler once input has ended, or feeds it more input. The last two only refill the
    // resampled buffer; the writing happens in the round after.
    OSStatus fillResampled(AudioConverterComplexInputDataProc proc, void *userData, AudioBufferList &out,
                           quint64 wanted, quint64 &produced) noexcept
    {
        const quint32 outChannels = encoder.numberOfChannels();
        const double ratio = input.mSampleRate / output.mSampleRate;
        while (produced < wanted) {
            if (resampledFrames > 0) {
                const quint64 n = std::min(resampledFrames, wanted - produced);
                // These frames already have the output's channels, so they go to the encoder
                // without mapping.
                encoder.encode(resampled.data() + resampledOffset * outChannels, quint32(n), out, produced, &dither);
                resampledOffset += n;
                resampledFrames -= n;
                produced += n;
                continue;
            }
            std::size_t made = 0;
            // Once set, this stays set across calls until a reset, and the procedure is not asked
            // again.
            if (inputEnded) {
                // No more input: drain what the filter still holds.
                if (soxr_process(resampler.get(), nullptr, 0, nullptr, resampled.data(), chunkFrames, &made))
                    return kAudioConverterErr_OperationNotSupported;
                if (made == 0)
                    break;
            } else {
                if (pendingFrames == 0) {
                    // Output frames still missing, expressed in input frames: for 44100 to 48000
                    // the ratio is 0.91875, so 512 frames need 470.4, rounded up to 471. This is
                    // only an estimate, as the filter holds some back; the loop asks again if it
                    // falls short.
                    const auto needed = quint64(std::ceil(double(wanted - produced) * ratio));
                    if (const OSStatus status = fetchInput(proc, userData, needed))
                        return status;
                    if (pendingFrames == 0) {
                        // The next round enters the draining branch, since no resampled frames are
                        // left at this point.
                        inputEnded = true;
                        continue;
                    }
                }
                // The decoded buffer holds one chunk, while more frames than that may be pending.
                const quint32 n = quint32(std::min<quint64>(pendingFrames, chunkFrames));
                decoder.decode(*pending, pendingOffset, n, decoded.data());
                std::size_t taken = 0;
                if (soxr_process(resampler.get(), mapChannels(n), n, &taken, resampled.data(), chunkFrames, &made))
                    return kAudioConverterErr_OperationNotSupported;
                // The resampler may take fewer frames than offered: if 300 of 471 are taken, 171
                // stay pending and are decoded again next round from the new offset.
                pendingOffset += taken;
                pendingFrames -= taken;
                // Neither input taken nor output made means no progress; without this check the
                // loop could run forever.
                if (taken == 0 && made == 0)
                    return kAudioConverterErr_OperationNotSupported;
            }
            // Overwriting the count and offset loses nothing, because this point is reached only
            // with the previous frames all written.
            resampledFrames = made;
            resampledOffset = 0;
        }
        return 0;
    }

    const AudioStreamBasicDescription input;
    const AudioStreamBasicDescription output;
    const ZEPLinearPCMCodec decoder;
    const ZEPLinearPCMCodec encoder;
    const bool resampling;

    // Read without the caller's lock from other threads, hence atomic.
    std::atomic<quint32> quality{kAudioConverterQuality_High};
    std::atomic<quint32> dithering{kDitherAlgorithm_None};
    std::atomic<quint32> ditherBitDepth{0};
    // Passed to the encoder by address with each converted chunk, so it lives in the converter and
    // carries on from one call to the next.
    ZEPLinearPCMDither dither;

    std::vector<double> decoded; // input channels, interleaved
    std::vector<double> mapped; // output channels, interleaved
    std::vector<double> resampled; // output channels, interleaved
    // Null when the rates do not differ.
    Resampler resampler;

    // Pull state: input handed over by the procedure and not yet used, and
    // resampled frames not yet written.
    ZEPAudioBufferListRecord pending;
    // Counts frames in the memory the procedure pointed `pending` at. That memory must stay valid
    // until the procedure is called again, even after a fill has returned.
    quint64 pendingFrames = 0;
    quint64 pendingOffset = 0;
    bool inputEnded = false;
    quint64 resampledFrames = 0;
    quint64 resampledOffset = 0;
};

// Checks both formats before allocating anything. The caller's handle is nulled first, so it is
// null after a failure in the formats or in memory. On success the caller owns the converter and
// ends it with AudioConverterDispose.
OSStatus AudioConverterNew(const AudioStreamBasicDescription *inSourceFormat,
                           const AudioStreamBasicDescription *inDestinationFormat, AudioConverterRef *outConverter)
{
    if (!inSourceFormat || !inDestinationFormat || !outConverter)
        return kAudio_ParamError;
    *outConverter = nullptr;
    const auto decoder = ZEPLinearPCMCodec::codecForDescription(*inSourceFormat);
    const auto encoder = ZEPLinearPCMCodec::codecForDescription(*inDestinationFormat);
    if (!decoder || !encoder || !isUsableRate(inSourceFormat->mSampleRate)
        || !isUsableRate(inDestinationFormat->mSampleRate))
        return kAudioConverterErr_FormatNotSupported;
    auto converter = std::unique_ptr<OpaqueAudioConverter>(
        new (std::nothrow) OpaqueAudioConverter(*inSourceFormat, *inDestinationFormat, *decoder, *encoder));
    // A resampler that cannot be made is reported as a lack of memory too. Until release, the
    // unique_ptr frees the half-built converter on this path.
    if (!converter || !converter->prepare())
        return kAudio_MemFullError;
    *outConverter = converter.release();
    return 0;
}

OSStatus AudioConverterDispose(AudioConverterRef converter)
{
    if (!converter)
        return kAudio_ParamError;
    delete converter;
    return 0;
}

// Makes the converter ready for a new, unrelated stream: pending input, resampled frames and the
// resampler's history go, while the quality and dither settings stay. After the end of input a
// resampling converter needs this before it will ask for input again.
OSStatus AudioConverterReset(AudioConverterRef converter)
{
    if (!converter)
        return kAudio_ParamError;
    converter->pendingFrames = 0;
    converter->pendingOffset = 0;
    converter->inputEnded = false;
    converter->resampledFrames = 0;
    converter->resampledOffset = 0;
    if (converter->resampler && soxr_clear(converter->resampler.get()))
        return kAudioConverterErr_OperationNotSupported;
    return 0;
}

// The one list of supported properties. The getter and the setter both call it first, so a
// property added here must be handled in them as well, where their default branches would
// otherwise catch it. Either result pointer may be null.
OSStatus AudioConverterGetPropertyInfo(AudioConverterRef converter, AudioConverterPropertyID property, quint32 *outSize,
                                       bool *outWritable)
{
    if (!converter)
        return kAudio_ParamError;
    quint32 size = sizeof(quint32);
    bool writable = true;
    switch (property) {
    case kAudioConverterSampleRateConverterQuality:
    case kAudioConverterPropertyDithering:
    case kAudioConverterPropertyDitherBitDepth:
        break;
    case kAudioConverterPropertyMaximumOutputPacketSize:
        writable = false;
        break;
    case kAudioConverterCurrentInputStreamDescription:
    case kAudioConverterCurrentOutputStreamDescription:
        size = sizeof(AudioStreamBasicDescription);
        writable = false;
        break;
    default:
        // Bit rates and magic cookies belong to compressed formats.
        return kAudioConverterErr_PropertyNotSupported;
    }
    if (outSize)
        *outSize = size;
    if (outWritable)
        *outWritable = writable;
    return 0;
}

OSStatus AudioConverterGetProperty(AudioConverterRef converter, AudioConverterPropertyID property,
                                   quint32 *ioPropertyDataSize, void *outPropertyData)
{
    quint32 size = 0;
    if (const OSStatus status = AudioConverterGetPropertyInfo(converter, property, &size, nullptr))
        return status;
    if (!ioPropertyDataSize || !outPropertyData)
        return kAudio_ParamError;
    // A larger buffer is accepted; the size actually written is reported back at the end.
    if (*ioPropertyDataSize < size)
        return kAudioConverterErr_BadPropertySizeError;
    quint32 value = 0;
    switch (property) {
    case kAudioConverterCurrentInputStreamDescription:
        std::memcpy(outPropertyData, &converter->input, size);
        break;
    case kAudioConverterCurrentOutputStreamDescription:
        std::memcpy(outPropertyData, &converter->output, size);
        break;
    default:
        // The last alternative is the maximum output packet size, the one remaining property that
        // the list lets through.
        value = property == kAudioConverterSampleRateConverterQuality ? converter->quality.load()
                : property == kAudioConverterPropertyDithering        ? converter->dithering.load()
                : property == kAudioConverterPropertyDitherBitDepth   ? converter->ditherBitDepth.load()
                                                                      : converter->output.mBytesPerPacket;
        std::memcpy(outPropertyData, &value, size);
    }
    *ioPropertyDataSize = size;
    return 0;
}

OSStatus AudioConverterSetProperty(AudioConverterRef converter, AudioConverterPropertyID property,
                                   quint32 inPropertyDataSize, const void *inPropertyData)
{
    quint32 size = 0;
    bool writable = false;
    if (const OSStatus status = AudioConverterGetPropertyInfo(converter, property, &size, &writable))
        return status;
    // Rejecting read-only properties here is what leaves the default branch below with the dither
    // bit depth alone.
    if (!writable)
        return kAudioConverterErr_PropertyNotSupported;
    quint32 value = 0;
    if (!readValue(inPropertyData, inPropertyDataSize, value))
        return kAudioConverterErr_BadPropertySizeError;
    switch (property) {
    case kAudioConverterSampleRateConverterQuality:
        // The resampler is rebuilt before the value is stored, so after a failure the old quality
        // and the old resampler still belong together. Without resampling the value is merely
        // kept.
        if (converter->resampling && !converter->makeResampler(value))
            return kAudio_MemFullError;
        converter->quality.store(value);
        break;
    case kAudioConverterPropertyDithering:
        if (value != kDitherAlgorithm_None && value != kDitherAlgorithm_TPDF)
            return kAudio_ParamError;
        converter->dithering.store(value);
        break;
    default: // the dither bit depth
        // 0 is allowed and stands for the encoder's own depth.
        if (value > 32)
            return kAudio_ParamError;
        converter->ditherBitDepth.store(value);
    }
    // The algorithm and the depth both feed the dither, so it is set up again whichever of them
    // changed.
    converter->configureDither();
    return 0;
}

// Converts one buffer to another frame for frame, possibly in place. Resampling is refused because
// the output length would no longer follow from the input length, and so are formats spread over
// several buffers.
OSStatus AudioConverterConvertBuffer(AudioConverterRef converter, quint32 inInputDataSize, const void *inInputData,
                                     quint32 *ioOutputDataSize, void *outOutputData)
{
    if (!converter || !inInputData || !ioOutputDataSize || !outOutputData)
        return kAudio_ParamError;
    if (converter->resampling || converter->decoder.numberOfBuffers() != 1 || converter->encoder.numberOfBuffers() != 1)
        return kAudioConverterErr_OperationNotSupported;
    // A trailing partial frame is ignored: 1026 bytes at 4 bytes a frame give 256 frames.
    const quint64 frames = inInputDataSize / converter->decoder.bytesPerFrame();
    const quint64 outputBytes = frames * converter->encoder.bytesPerFrame();
    // Checked before anything is written, so a short output buffer is left untouched.
    if (outputBytes > *ioOutputDataSize)
        return kAudioConverterErr_InvalidOutputSize;
    // The record has no const data pointer, hence the cast; the decoder receives the record as
    // const.
    AudioBufferList from{1, {AudioBuffer{1, inInputDataSize, const_cast<void *>(inInputData)}}};
    AudioBufferList to{1, {AudioBuffer{1, *ioOutputDataSize, outOutputData}}};
    // Going from 2 to 4 bytes a frame in place, output frame 1 covers bytes 4 to 7, where input
    // frames 2 and 3 lie. The steps therefore run from the end.
    const bool growing = converter->encoder.bytesPerFrame() > converter->decoder.bytesPerFrame();
    converter->convertFrames(from, 0, frames, to, 0, growing);
    *ioOutputDataSize = quint32(outputBytes);
    return 0;
}

// Converts a given number of frames between buffer lists, filling up with silence. Lists with more
// buffers than the formats need are accepted, ones with fewer are refused.
OSStatus AudioConverterConvertComplexBuffer(AudioConverterRef converter, quint32 inNumberPCMFrames,
                                            const AudioBufferList *inInputData, AudioBufferList *outOutputData)
{
    if (!converter || !inInputData || !outOutputData)
        return kAudio_ParamError;
    if (converter->resampling)
        return kAudioConverterErr_OperationNotSupported;
    const ZEPLinearPCMCodec &encoder = converter->encoder;
    if (outOutputData->mNumberBuffers < encoder.numberOfBuffers()
        || inInputData->mNumberBuffers < converter->decoder.numberOfBuffers())
        return kAudio_ParamError;
    // The output must have room for the full count, including any frames that will be silence.
    if (encoder.framesInRecord(outOutputData) < inNumberPCMFrames)
        return kAudioConverterErr_InvalidOutputSize;
    // A short input (the last block of a file) is read only as far as it
    // goes; the frames it lacks become silence.
    const quint64 available = std::min<quint64>(inNumberPCMFrames, converter->decoder.framesInRecord(inInputData));
    // With 1024 frames asked and 700 available, frames 0 to 699 are converted and the remaining
    // 324 are silent.
    converter->convertFrames(*inInputData, 0, available, *outOutputData, 0, false);
    converter->encodeSilence(*outOutputData, available, inNumberPCMFrames - available);
    return 0;
}

// Fills the output by pulling input as needed. A status of 0 with fewer packets than the output
// had room for means that the input has ended.
OSStatus AudioConverterFillComplexBuffer(AudioConverterRef converter,
                                         AudioConverterComplexInputDataProc inInputDataProc,
                                         void *inInputDataProcUserData, quint32 *ioOutputDataPacketSize,
                                         AudioBufferList *outOutputData)
{
    if (!converter || !inInputDataProc || !ioOutputDataPacketSize || !outOutputData)
        return kAudio_ParamError;
    const ZEPLinearPCMCodec &encoder = converter->encoder;
    if (outOutputData->mNumberBuffers < encoder.numberOfBuffers())
        return kAudio_ParamError;
    // The request is capped by the room in the buffers, so the fill functions need not check it
    // again.
    const quint64 wanted = std::min<quint64>(*ioOutputDataPacketSize, encoder.framesInRecord(outOutputData));
    quint64 produced = 0;
    const OSStatus status =
        converter->resampling
            ? converter->fillResampled(inInputDataProc, inInputDataProcUserData, *outOutputData, wanted, produced)
            : converter->fillFrameForFrame(inInputDataProc, inInputDataProcUserData, *outOutputData, wanted, produced);
    // Sizes and packet count are set even when the fill failed, so the caller can use the frames
    // written before the error.
    for (quint32 b = 0; b < encoder.numberOfBuffers(); ++b)
        outOutputData->mBuffers[b].mDataByteSize = quint32(produced * encoder.bytesPerFrame());
    *ioOutputDataPacketSize = quint32(produced);
    return status;
}
