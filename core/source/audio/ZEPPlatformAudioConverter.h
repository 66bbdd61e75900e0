#pragma once

#include "audio/ZEPAudioStreamDescription.h"
#include "audio/ZEPBufferList.h"

/*
    The audio-converter service ZEPAudioConverter stands on: one converter
    between two formats, driven through C-style calls that return a status
    (0 for success) and keep no lock of their own.

    Formats: every layout ZEPLinearPCMCodec handles, on either side.
    Channels: output channel c takes input channel c; a mono input feeds
    every output channel; output channels beyond the input's are silent.
    Sample rates: equal rates (or a rate of 0 on either side) convert frame
    for frame; different rates go through libsoxr, in the pull call
    (AudioConverterFillComplexBuffer) only.

    AudioConverterNew allocates everything a converter needs (work buffers,
    the resampler); the conversions then allocate nothing of their own
    (libsoxr may grow its queues on the first calls), so they may run on the
    disk and render threads. One thread at a time per converter; the
    property reads may come from any thread.
*/
using OSStatus = qint32;
struct OpaqueAudioConverter;
using AudioConverterRef = OpaqueAudioConverter *;
using AudioConverterPropertyID = quint32;

// Statuses.
inline constexpr OSStatus kAudio_ParamError = -50;
inline constexpr OSStatus kAudio_MemFullError = -108;
inline constexpr OSStatus kAudioConverterErr_FormatNotSupported = OSStatus(ZEPFourCharCode("fmt?"));
inline constexpr OSStatus kAudioConverterErr_OperationNotSupported = OSStatus(ZEPFourCharCode("op??"));
inline constexpr OSStatus kAudioConverterErr_PropertyNotSupported = OSStatus(ZEPFourCharCode("prop"));
inline constexpr OSStatus kAudioConverterErr_InvalidInputSize = OSStatus(ZEPFourCharCode("insz"));
inline constexpr OSStatus kAudioConverterErr_InvalidOutputSize = OSStatus(ZEPFourCharCode("otsz"));
inline constexpr OSStatus kAudioConverterErr_BadPropertySizeError = OSStatus(ZEPFourCharCode("!siz"));

// Properties (all 32-bit values unless noted).
inline constexpr AudioConverterPropertyID kAudioConverterSampleRateConverterQuality = ZEPFourCharCode("srcq");
inline constexpr AudioConverterPropertyID kAudioConverterEncodeBitRate = ZEPFourCharCode("brat");
inline constexpr AudioConverterPropertyID kAudioConverterPropertyDithering = ZEPFourCharCode("dith");
inline constexpr AudioConverterPropertyID kAudioConverterPropertyDitherBitDepth = ZEPFourCharCode("dbit");
inline constexpr AudioConverterPropertyID kAudioConverterPropertyMaximumOutputPacketSize = ZEPFourCharCode("xops");
// Bytes of any size.
inline constexpr AudioConverterPropertyID kAudioConverterCompressionMagicCookie = ZEPFourCharCode("cmgc");
inline constexpr AudioConverterPropertyID kAudioConverterDecompressionMagicCookie = ZEPFourCharCode("dmgc");
// An AudioStreamBasicDescription; read only.
inline constexpr AudioConverterPropertyID kAudioConverterCurrentInputStreamDescription = ZEPFourCharCode("acid");
inline constexpr AudioConverterPropertyID kAudioConverterCurrentOutputStreamDescription = ZEPFourCharCode("acod");

// Sample-rate converter qualities: each maps to a libsoxr recipe (Min:
// quick, Low, Medium, High (the default), Max: very high). Values between
// take the next lower one.
inline constexpr quint32 kAudioConverterQuality_Max = 0x7F;
inline constexpr quint32 kAudioConverterQuality_High = 0x60;
inline constexpr quint32 kAudioConverterQuality_Medium = 0x40;
inline constexpr quint32 kAudioConverterQuality_Low = 0x20;
inline constexpr quint32 kAudioConverterQuality_Min = 0;

// Dither algorithms: none (0) or triangular noise (1); others are refused.
// The dither bit depth (0: the output's) is 0 to 32.
inline constexpr quint32 kDitherAlgorithm_None = 0;
inline constexpr quint32 kDitherAlgorithm_TPDF = 1;

// Supplies input to AudioConverterFillComplexBuffer: asked for
// *ioNumberDataPackets packets, it points the entries of ioData (as many as
// the input format has buffers) at its memory, sets their byte sizes, and
// sets *ioNumberDataPackets to the packets given; 0 packets ends the input.
// The memory must stay valid until the next call. A non-zero status ends the
// fill call with that status.
using AudioConverterComplexInputDataProc = OSStatus (*)(AudioConverterRef converter, quint32 *ioNumberDataPackets,
                                                        AudioBufferList *ioData, void *userData);

// A converter from one format to another in *outConverter; 'fmt?' when
// either format cannot be converted, -108 when memory is short.
[[nodiscard]] OSStatus AudioConverterNew(const AudioStreamBasicDescription *inSourceFormat,
                                         const AudioStreamBasicDescription *inDestinationFormat,
                                         AudioConverterRef *outConverter);
[[nodiscard]] OSStatus AudioConverterDispose(AudioConverterRef converter);
// Drops buffered input and resampler state.
[[nodiscard]] OSStatus AudioConverterReset(AudioConverterRef converter);

// Property size and writability; then reading and writing (ioPropertyDataSize
// in: the room, out: the bytes written). 'prop' for properties this
// converter does not have, '!siz' for wrong sizes, -50 for refused values.
[[nodiscard]] OSStatus AudioConverterGetPropertyInfo(AudioConverterRef converter, AudioConverterPropertyID property,
                                                     quint32 *outSize, bool *outWritable);
[[nodiscard]] OSStatus AudioConverterGetProperty(AudioConverterRef converter, AudioConverterPropertyID property,
                                                 quint32 *ioPropertyDataSize, void *outPropertyData);
[[nodiscard]] OSStatus AudioConverterSetProperty(AudioConverterRef converter, AudioConverterPropertyID property,
                                                 quint32 inPropertyDataSize, const void *inPropertyData);

// One contiguous block to another, frame for frame (formats of one buffer
// each, same rate): the whole input frames (a trailing part frame is left
// alone); 'otsz' when the output cannot hold them; *ioOutputDataSize
// becomes the bytes written. Input and output may be the same memory.
[[nodiscard]] OSStatus AudioConverterConvertBuffer(AudioConverterRef converter, quint32 inInputDataSize,
                                                   const void *inInputData, quint32 *ioOutputDataSize,
                                                   void *outOutputData);

// inNumberPCMFrames frames from the input record to the output record
// (same rate). Only the whole frames the input buffers hold are read; the
// output frames beyond them are set to silence. 'otsz' when an output buffer
// cannot hold the frames; -50 for missing buffers.
[[nodiscard]] OSStatus AudioConverterConvertComplexBuffer(AudioConverterRef converter, quint32 inNumberPCMFrames,
                                                          const AudioBufferList *inInputData,
                                                          AudioBufferList *outOutputData);

// Pulls input through the procedure until *ioOutputDataPacketSize packets
// are made or the input ends; *ioOutputDataPacketSize becomes the packets
// made and every output buffer's byte size their bytes. The request is
// limited to what the output buffers hold. With a rate change, the input's
// end flushes the resampler; later calls give no more until a reset.
[[nodiscard]] OSStatus AudioConverterFillComplexBuffer(AudioConverterRef converter,
                                                       AudioConverterComplexInputDataProc inInputDataProc,
                                                       void *inInputDataProcUserData, quint32 *ioOutputDataPacketSize,
                                                       AudioBufferList *outOutputData);
