#pragma once

#include "foundation/data/ZEPRange.h"
#include "foundation/system/ZEPError.h"

#include <QString>

#include <cstddef>
#include <memory>

/*
    The buffer-list record the audio-device and audio-unit layers exchange:
    a buffer count followed by that many entries, each with the number of
    interleaved channels it holds, its size in bytes and its memory. The
    record is variable-sized: mBuffers has mNumberBuffers entries; allocate
    it with ZEPMakeAudioBufferList.
*/
struct AudioBuffer
{
    quint32 mNumberChannels;
    quint32 mDataByteSize;
    void *mData;
};

struct AudioBufferList
{
    quint32 mNumberBuffers;
    AudioBuffer mBuffers[1];
};

// Bytes taken by a record with count entries.
constexpr std::size_t ZEPAudioBufferListSize(quint32 count) noexcept
{
    const std::size_t size = offsetof(AudioBufferList, mBuffers) + std::size_t(count) * sizeof(AudioBuffer);
    return size < sizeof(AudioBufferList) ? sizeof(AudioBufferList) : size;
}

// Frees a record made by ZEPMakeAudioBufferList (not the buffers' memory).
struct ZEPAudioBufferListDeleter
{
    void operator()(AudioBufferList *record) const noexcept;
};
using ZEPAudioBufferListRecord = std::unique_ptr<AudioBufferList, ZEPAudioBufferListDeleter>;

// A zeroed record for count entries (null memory pointers, sizes 0) with
// mNumberBuffers set; null when the memory cannot be had. Never on the
// render thread.
ZEPAudioBufferListRecord ZEPMakeAudioBufferList(quint32 count) noexcept;

// Why a buffer list refused; the strings tables key the reasons by number.
ZEP_DECLARE_ERROR_WITH_CODES(ZEPBufferListError, NoChannels = 1, NoSamples = 2, NoMemoryForChannels = 3,
                             NoMemoryForBuffer = 4, NoBuffersGiven = 5, RecordHoldsNoBuffers = 6, BufferNotMono = 7,
                             BufferSizesDiffer = 8, BufferWithoutMemory = 9, BuffersEmpty = 10,
                             ChannelCountsDiffer = 11, LengthsDiffer = 12, NoDestinationChannel = 13,
                             NoSourceChannel = 14, PartExceedsDestination = 15, PartBeyondSourceEnd = 16, NoRoom = 17)

/*
    N separate byte buffers of one common current length, held in an
    AudioBufferList record so the same memory can be handed to devices,
    audio units and converters. Every buffer is mono (channel count 1) and
    has the same byte size: the list's length, which may be anything from 0
    to the capacity fixed at creation.

    A list either owns its record and buffers (create: all zeroed, length =
    capacity) or wraps a record that belongs to someone else and must stay
    valid for the list's life (wrap: capacity = length = the buffers' common
    byte size). Lengths, positions and ranges here are in bytes;
    ZEPAudioBufferList adds the float-sample view.

        auto list = ZEPBufferList::create(2, 4096, &error);
        list->setLength(1024);
        list->clearRange({512, 512});

    Creation and copy() allocate; every other operation is allocation-free
    and may run on the render thread. No locking: one thread at a time, or
    a writer and readers that accept torn values.

    Error codes (ZEPBufferListError): creating 1 no buffers, 2 capacity 0,
    3 record not allocated (also more buffers than it can count), 4 buffer
    memory not allocated (also more bytes than it can count); wrapping 5 null record, 6 no buffers, 7 channel
    count not 1, 8 byte sizes differ, 9 null memory, 10 byte size 0;
    copying 11 buffer counts differ, 12 lengths differ, 13 bad destination
    buffer, 14 bad source buffer, 15 destination too short, 16 source too
    short, 17 source has no memory; setLength 17 beyond the capacity.
*/
class ZEPBufferList
{
public:
    // An owned list of count zeroed buffers of capacity bytes; null on
    // failure (codes 1-4).
    [[nodiscard]] static std::shared_ptr<ZEPBufferList> create(quint64 count, quint64 capacity,
                                                               ZEPErrorRef *error = nullptr);
    // A list over the caller's record, which it never frees; null on
    // failure (codes 5-10, checked buffer by buffer).
    [[nodiscard]] static std::shared_ptr<ZEPBufferList> wrap(AudioBufferList *bufferList, ZEPErrorRef *error = nullptr);

    virtual ~ZEPBufferList();

    ZEPBufferList(const ZEPBufferList &) = delete;
    ZEPBufferList &operator=(const ZEPBufferList &) = delete;

    // A new owned plain ZEPBufferList (also when called on a subclass) of the
    // same buffer count and capacity holding this list's first length bytes
    // of every buffer, with the same range; its length is its capacity.
    // Null when it cannot be made.
    std::shared_ptr<ZEPBufferList> copy() const;

    // "ZEPBufferList: <n> buffers, length = <length>, maxLength = <capacity>".
    QString description() const;

    // Zero the first length bytes of every buffer, of one buffer, or the
    // part of a range inside {0, length}. Out-of-range indexes and parts are
    // left alone.
    void clear() noexcept;
    void clearRange(_NSLongRange range) noexcept;
    void clearBufferAtIndex(quint64 index) noexcept;
    void clearRange(_NSLongRange range, quint64 index) noexcept;

    // Buffer i of the source, whole, to buffer i (codes 11, 12, 13-17).
    [[nodiscard]] bool copyBufferList(const ZEPBufferList &source, ZEPErrorRef *error = nullptr);
    // The source range of every source buffer i to the position of buffer i
    // (codes 11, 13-17). Stops at the first failing buffer.
    [[nodiscard]] bool copyRange(_NSLongRange range, const ZEPBufferList &source, quint64 position,
                                 ZEPErrorRef *error = nullptr);
    // One whole source buffer to position 0 of one buffer (codes 12, 13-17).
    [[nodiscard]] bool copyBufferAtIndex(quint64 sourceIndex, const ZEPBufferList &source, quint64 destinationIndex,
                                         ZEPErrorRef *error = nullptr);
    // The primitive every copy ends in: range of one source buffer to a
    // position of one buffer (codes 13-17, checked in that order). Source
    // and destination may be the same list, even overlapping parts.
    [[nodiscard]] bool copyRange(_NSLongRange range, quint64 sourceIndex, const ZEPBufferList &source, quint64 position,
                                 quint64 destinationIndex, ZEPErrorRef *error = nullptr);

    quint64 numberOfBuffers() const noexcept { return bufferList_->mNumberBuffers; }
    // The buffer's bytes; null beyond the last buffer.
    void *bufferAtIndex(quint64 index) noexcept;
    const void *bufferAtIndex(quint64 index) const noexcept;

    quint64 length() const noexcept { return bufferList_->mBuffers[0].mDataByteSize; }
    // Sets every buffer's byte size; code 17 beyond the capacity, and then
    // nothing changes.
    [[nodiscard]] bool setLength(quint64 length, ZEPErrorRef *error = nullptr);
    quint64 capacity() const noexcept { return capacity_; }

    // The record, to pass to the device and audio-unit layers.
    AudioBufferList *audioBufferList() noexcept { return bufferList_; }
    const AudioBufferList *audioBufferList() const noexcept { return bufferList_; }

    // A free annotation for the owner; the list never reads it.
    _NSLongRange range() const noexcept { return range_; }
    void setRange(_NSLongRange range) noexcept { range_ = range; }

protected:
    ZEPBufferList() = default;

    // The two initialisers the factories of this class and its subclasses
    // finish a new object with.
    [[nodiscard]] bool initWithNumberOfBuffers(quint64 count, quint64 capacity, ZEPErrorRef *error);
    [[nodiscard]] bool initWithBufferList(AudioBufferList *bufferList, ZEPErrorRef *error);

    // The part of a byte range inside {0, length}.
    _NSLongRange clippedToLength(_NSLongRange range) const noexcept;

private:
    void freeOwnedBuffers() noexcept;

    AudioBufferList *bufferList_ = nullptr;
    quint64 capacity_ = 0;
    _NSLongRange range_;
    // Set for an owned list only: the record whose buffers it frees.
    ZEPAudioBufferListRecord ownedRecord_;
};
