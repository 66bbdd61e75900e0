/*
 * Manages equally sized byte buffers, one per channel, described by an AudioBufferList record that
 * is either allocated here or borrowed from the caller. create() and wrap() each run an init
 * method that checks its input before the list is handed out. The copy methods all end in the one
 * copyRange() overload that checks indexes and bounds, and the clear methods end in the
 * single-buffer clearRange(), which clips instead of failing. A set ownedRecord_ marks memory that
 * the list must free, while capacity_ keeps the size from the start as the limit for setLength().
 */
#include "audio/ZEPBufferList.h"

#include "foundation/text/ZEPFormat.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Byte sizes are stored in the record's 32-bit mDataByteSize, so a larger buffer could not be
// described.
constexpr quint64 largestByteSize = std::numeric_limits<quint32>::max();

// True when [location, location + length) lies inside {0, total}, without
// overflowing on huge values.
bool fitsInside(quint64 location, quint64 length, quint64 total) noexcept
{
    // The length is tested first so that the subtraction cannot wrap below zero. With location 8,
    // length 4 and total 10, the test 8 <= 6 fails.
    return length <= total && location <= total - length;
}

} // namespace

void ZEPAudioBufferListDeleter::operator()(AudioBufferList *record) const noexcept
{
    // Pairs with the calloc in ZEPMakeAudioBufferList() and frees the record alone. The sample
    // memory its buffers point to is released by freeOwnedBuffers().
    std::free(record);
}

ZEPAudioBufferListRecord ZEPMakeAudioBufferList(quint32 count) noexcept
{
    // The zeroed memory matters: every mData starts null, so a list that is only partly filled can
    // be freed buffer by buffer. On failure the returned holder is empty.
    auto *record = static_cast<AudioBufferList *>(std::calloc(1, ZEPAudioBufferListSize(count)));
    if (record)
        record->mNumberBuffers = count;
    return ZEPAudioBufferListRecord(record);
}

std::shared_ptr<ZEPBufferList> ZEPBufferList::create(quint64 count, quint64 capacity, ZEPErrorRef *error)
{
    std::shared_ptr<ZEPBufferList> list(new ZEPBufferList);
    // When init fails, the local pointer is the last owner, so the half-made list is destroyed
    // here and its destructor releases whatever it still owns.
    return list->initWithNumberOfBuffers(count, capacity, error) ? list : nullptr;
}

// The caller keeps ownership of the record and its sample memory, and both must outlive the list.
// Nothing is copied, so changes made through the list show up in the caller's record.
std::shared_ptr<ZEPBufferList> ZEPBufferList::wrap(AudioBufferList *bufferList, ZEPErrorRef *error)
{
    std::shared_ptr<ZEPBufferList> list(new ZEPBufferList);
    return list->initWithBufferList(bufferList, error) ? list : nullptr;
}

ZEPBufferList::~ZEPBufferList()
{
    freeOwnedBuffers();
}

void ZEPBufferList::freeOwnedBuffers() noexcept
{
    // A wrapping list has no owned record and leaves here, so the caller's memory is not touched.
    if (!ownedRecord_)
        return;
    // The samples go before the record, because the record holds the pointers needed to free them.
    for (quint32 i = 0; i < ownedRecord_->mNumberBuffers; ++i) {
        std::free(ownedRecord_->mBuffers[i].mData);
        ownedRecord_->mBuffers[i].mData = nullptr;
    }
    ownedRecord_.reset();
    bufferList_ = nullptr;
}

bool ZEPBufferList::initWithNumberOfBuffers(quint64 count, quint64 capacity, ZEPErrorRef *error)
{
    static const char *action = "ZEPBufferList_action_create";
    if (count == 0)
        return ZEPBufferListError::report(error, ZEPBufferListError::NoChannels, action);
    if (capacity == 0)
        return ZEPBufferListError::report(error, ZEPBufferListError::NoSamples, action);
    // The record counts buffers and bytes in 32 bits: larger lists cannot
    // be described, so they cannot be made.
    if (count > std::numeric_limits<quint32>::max())
        return ZEPBufferListError::report(error, ZEPBufferListError::NoMemoryForChannels, action);
    if (capacity > largestByteSize)
        return ZEPBufferListError::report(error, ZEPBufferListError::NoMemoryForBuffer, action);

    ownedRecord_ = ZEPMakeAudioBufferList(static_cast<quint32>(count));
    if (!ownedRecord_)
        return ZEPBufferListError::report(error, ZEPBufferListError::NoMemoryForChannels, action);
    // Each channel gets its own zeroed block, so a new list starts as silence with its full
    // capacity in use.
    for (quint32 i = 0; i < ownedRecord_->mNumberBuffers; ++i) {
        AudioBuffer &buffer = ownedRecord_->mBuffers[i];
        buffer.mNumberChannels = 1;
        buffer.mDataByteSize = static_cast<quint32>(capacity);
        buffer.mData = std::calloc(capacity, 1);
        if (!buffer.mData) {
            // If the third of four blocks fails, the first two are freed and the others are still
            // null, which free() accepts.
            freeOwnedBuffers();
            return ZEPBufferListError::report(error, ZEPBufferListError::NoMemoryForBuffer, action);
        }
    }
    // Set only after every allocation has succeeded, so a failed init leaves no pointer to a freed
    // record.
    bufferList_ = ownedRecord_.get();
    capacity_ = capacity;
    return true;
}

bool ZEPBufferList::initWithBufferList(AudioBufferList *bufferList, ZEPErrorRef *error)
{
    static const char *action = "ZEPBufferList_action_create";
    if (!bufferList)
        return ZEPBufferListError::report(error, ZEPBufferListError::NoBuffersGiven, action);
    if (bufferList->mNumberBuffers == 0)
        return ZEPBufferListError::report(error, ZEPBufferListError::RecordHoldsNoBuffers, action);
    // The first buffer's size is the reference for all the others, so the single test for 0 after
    // the loop covers every buffer.
    const quint32 byteSize = bufferList->mBuffers[0].mDataByteSize;
    for (quint32 i = 0; i < bufferList->mNumberBuffers; ++i) {
        const AudioBuffer &buffer = bufferList->mBuffers[i];
        if (buffer.mNumberChannels != 1)
            return ZEPBufferListError::report(error, ZEPBufferListError::BufferNotMono, action);
        if (buffer.mDataByteSize != byteSize)
            return ZEPBufferListError::report(error, ZEPBufferListError::BufferSizesDiffer, action);
        if (!buffer.mData)
            return ZEPBufferListError::report(error, ZEPBufferListError::BufferWithoutMemory, action);
    }
    if (byteSize == 0)
        return ZEPBufferListError::report(error, ZEPBufferListError::BuffersEmpty, action);
    bufferList_ = bufferList;
    // The size at the time of wrapping becomes the limit. A record wrapped at 512 bytes cannot be
    // grown beyond 512 through this list, even if its memory is larger.
    capacity_ = byteSize;
    return true;
}

std::shared_ptr<ZEPBufferList> ZEPBufferList::copy() const
{
    // The copy gets the full capacity, not just the current length, so it can later grow as far as
    // the original. It owns its memory even when this list only wraps a record.
    std::shared_ptr<ZEPBufferList> list = create(numberOfBuffers(), capacity_);
    if (!list)
        return nullptr;
    // Only the bytes in use are copied; those beyond them stay zero from the allocation.
    const quint64 bytes = length();
    for (quint64 i = 0; i < numberOfBuffers(); ++i)
        std::memcpy(list->bufferAtIndex(i), bufferAtIndex(i), bytes);
    list->setRange(range_);
    return list;
}

QString ZEPBufferList::description() const
{
    return ZEPStringWithFormat(QStringLiteral("ZEPBufferList: %d buffers, length = %d, maxLength = %lu"),
                               numberOfBuffers(), length(), capacity_);
}

// Reaches only the current length. Bytes between it and the capacity keep their content and can
// reappear when setLength() grows the list.
void ZEPBufferList::clear() noexcept
{
    for (quint64 i = 0; i < numberOfBuffers(); ++i)
        clearBufferAtIndex(i);
}

void ZEPBufferList::clearRange(_NSLongRange range) noexcept
{
    for (quint64 i = 0; i < numberOfBuffers(); ++i)
        clearRange(range, i);
}

void ZEPBufferList::clearBufferAtIndex(quint64 index) noexcept
{
    clearRange(_NSLongRange{0, length()}, index);
}

void ZEPBufferList::clearRange(_NSLongRange range, quint64 index) noexcept
{
    auto *bytes = static_cast<char *>(bufferAtIndex(index));
    // A range that runs past the end is cut, not refused: {900, 200} on a length of 1000 clears
    // bytes 900 to 999. A range wholly outside becomes empty, and an index that does not exist
    // gives a null pointer; both do nothing.
    const _NSLongRange clipped = clippedToLength(range);
    if (bytes && clipped.length > 0)
        std::memset(bytes + clipped.location, 0, clipped.length);
}

_NSLongRange ZEPBufferList::clippedToLength(_NSLongRange range) const noexcept
{
    return NSIntersectionLongRange(range, _NSLongRange{0, length()});
}

bool ZEPBufferList::copyBufferList(const ZEPBufferList &source, ZEPErrorRef *error)
{
    if (source.numberOfBuffers() != numberOfBuffers())
        return ZEPBufferListError::report(error, ZEPBufferListError::ChannelCountsDiffer,
                                          "ZEPBufferList_action_copyRange");
    // Equal lengths make each full-length copy below fit, so the bounds tests in copyRange() pass
    // for every buffer.
    if (source.length() != length())
        return ZEPBufferListError::report(error, ZEPBufferListError::LengthsDiffer, "ZEPBufferList_action_copyBuffer");
    for (quint64 i = 0; i < numberOfBuffers(); ++i) {
        if (!copyRange(_NSLongRange{0, source.length()}, i, source, 0, i, error))
            return false;
    }
    return true;
}

bool ZEPBufferList::copyRange(_NSLongRange range, const ZEPBufferList &source, quint64 position, ZEPErrorRef *error)
{
    if (source.numberOfBuffers() != numberOfBuffers())
        return ZEPBufferListError::report(error, ZEPBufferListError::ChannelCountsDiffer,
                                          "ZEPBufferList_action_copyRange");
    // Bounds depend on the two lists and not on the channel, so a range that does not fit fails at
    // the first buffer, before anything is written. Failing on a source buffer without memory can
    // come later and leaves the earlier channels copied.
    for (quint64 i = 0; i < numberOfBuffers(); ++i) {
        if (!copyRange(range, i, source, position, i, error))
            return false;
    }
    return true;
}

bool ZEPBufferList::copyBufferAtIndex(quint64 sourceIndex, const ZEPBufferList &source, quint64 destinationIndex,
                                      ZEPErrorRef *error)
{
    // Only the lengths are compared here; both indexes are tested by copyRange().
    if (source.length() != length())
        return ZEPBufferListError::report(error, ZEPBufferListError::LengthsDiffer, "ZEPBufferList_action_copyBuffer");
    return copyRange(_NSLongRange{0, source.length()}, sourceIndex, source, 0, destinationIndex, error);
}

// All positions count bytes. The range selects the part of the source, and position says where it
// goes in this list. Every test comes before the move, so a refused copy changes nothing.
bool ZEPBufferList::copyRange(_NSLongRange range, quint64 sourceIndex, const ZEPBufferList &source, quint64 position,
                              quint64 destinationIndex, ZEPErrorRef *error)
{
    static const char *action = "ZEPBufferList_action_copyBuffers";
    if (destinationIndex >= numberOfBuffers())
        return ZEPBufferListError::report(error, ZEPBufferListError::NoDestinationChannel, action);
    if (sourceIndex >= source.numberOfBuffers())
        return ZEPBufferListError::report(error, ZEPBufferListError::NoSourceChannel, action);
    // With a length of 100, copying 30 bytes to position 80 is refused, as 80 is more than 100 -
    // 30. Position 70 is the last that fits.
    if (!fitsInside(position, range.length, length()))
        return ZEPBufferListError::report(error, ZEPBufferListError::PartExceedsDestination, action);
    if (!fitsInside(range.location, range.length, source.length()))
        return ZEPBufferListError::report(error, ZEPBufferListError::PartBeyondSourceEnd, action);
    const auto *from = static_cast<const char *>(source.bufferAtIndex(sourceIndex));
    if (!from)
        return ZEPBufferListError::report(error, ZEPBufferListError::NoRoom, action);
    // memmove: a list may copy inside one of its own buffers.
    std::memmove(static_cast<char *>(bufferAtIndex(destinationIndex)) + position, from + range.location, range.length);
    return true;
}

void *ZEPBufferList::bufferAtIndex(quint64 index) noexcept
{
    // An index past the end gives null instead of reading outside the record; clearRange() relies
    // on this to skip such a buffer.
    return index < numberOfBuffers() ? bufferList_->mBuffers[index].mData : nullptr;
}

const void *ZEPBufferList::bufferAtIndex(quint64 index) const noexcept
{
    return index < numberOfBuffers() ? bufferList_->mBuffers[index].mData : nullptr;
}

bool ZEPBufferList::setLength(quint64 length, ZEPErrorRef *error)
{
    // Tested before the loop, so a refused length leaves every buffer as it was. A length of 0 is
    // accepted.
    if (length > capacity_)
        return ZEPBufferListError::report(error, ZEPBufferListError::NoRoom, "ZEPBufferList_action_setLength");
    // Only the recorded sizes change, the same for all buffers; memory is neither moved nor
    // cleared. The cast loses nothing, as capacity_ itself fits in 32 bits. For a wrapping list
    // this writes to the caller's record.
    for (quint64 i = 0; i < numberOfBuffers(); ++i)
        bufferList_->mBuffers[i].mDataByteSize = static_cast<quint32>(length);
    return true;
}
