/*
 * Checks the range arithmetic and the multi-buffer audio memory built on it: creating, wrapping,
 * copying, resizing and clearing, with the error code for each refused call. Lists are filled with
 * a different letter per buffer, so a byte that lands in the wrong buffer or past the wrong end
 * shows up in the comparison. Many tests rest on the difference between capacity, the bytes
 * allocated per buffer, and length, the part in use, which can be set lower. Tables of cases also
 * fix the order in which several faults in one call are reported.
 */
#include "audio/ZEPAudioBufferList.h"
#include "audio/ZEPBufferList.h"
#include "foundation/data/ZEPRange.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr quint64 largest = std::numeric_limits<quint64>::max();

// A record over test-owned memory, for wrapping.
struct Record
{
    // Each buffer gets exactly one channel because wrapping refuses any other count. The record
    // keeps raw addresses into memory, so the vectors must not be resized afterwards.
    explicit Record(quint32 count, quint32 size = 16)
        : record(ZEPMakeAudioBufferList(count)), memory(count, std::vector<char>(size, 'x'))
    {
        for (quint32 i = 0; i < count; ++i)
            record->mBuffers[i] = AudioBuffer{1, size, memory[i].data()};
    }
    ZEPAudioBufferListRecord record;
    std::vector<std::vector<char>> memory;
};

// A list whose buffer i holds bytes 'a' + i.
std::shared_ptr<ZEPBufferList> filledList(quint64 count, quint64 capacity)
{
    auto list = ZEPBufferList::create(count, capacity);
    // The whole capacity is filled, so a test that later shortens the length can still see whether
    // the bytes beyond it were touched. The result of create is used unchecked: pass only a count
    // and capacity that it accepts.
    for (quint64 i = 0; i < count; ++i)
        std::memset(list->bufferAtIndex(i), 'a' + int(i), capacity);
    return list;
}

QByteArray bytesOf(const ZEPBufferList &list, quint64 index)
{
    // Reads up to the capacity, not the length, to expose the bytes past the length as well.
    return QByteArray(static_cast<const char *>(list.bufferAtIndex(index)), qsizetype(list.capacity()));
}

} // namespace

TEST(ZEPRange, LongRangeUnionAndIntersection)
{
    struct Case
    {
        // Ranges are {location, length}. The intersection runs from the larger start to the
        // smaller end: {0, 10} and {10, 5} give start 10 and end 10, so {10, 0}. With {20, 5} the
        // start 20 lies past the end 10, and the result is {0, 0} instead.
        _NSLongRange a, b, intersection, unionRange;
        const char *why;
    } cases[] = {
        {{0, 10}, {10, 5}, {10, 0}, {0, 15}, "touching ranges meet in an empty range at the joint"},
        {{0, 10}, {20, 5}, {0, 0}, {0, 25}, "apart: no intersection, union spans the gap"},
        {{5, 5}, {0, 2}, {0, 0}, {0, 10}, "union from the smaller location to the larger end"},
        {{2, 6}, {4, 10}, {4, 4}, {2, 12}, "overlap"},
        {{3, 2}, {0, 10}, {3, 2}, {0, 10}, "contained"},
        {{5, largest}, {0, 10}, {5, 5}, {0, largest}, "an end past 2^64 saturates instead of wrapping"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(NSIntersectionLongRange(c.a, c.b), c.intersection) << c.why;
        // The arguments are swapped to show that the order does not affect the intersection.
        EXPECT_EQ(NSIntersectionLongRange(c.b, c.a), c.intersection) << c.why;
        EXPECT_EQ(NSUnionLongRange(c.a, c.b), c.unionRange) << c.why;
    }
}

TEST(ZEPRange, DoubleRangeUnionAndIntersection)
{
    EXPECT_EQ(NSIntersectionDoubleRange({0, 1}, {2, 1}), (_NSDoubleRange{0, 0}));
    // The ends are 1.5 and 3, so the overlap runs from 1 to 1.5. All values here are exact in
    // binary, which is why no tolerance is needed.
    EXPECT_EQ(NSIntersectionDoubleRange({0.5, 1}, {1, 2}), (_NSDoubleRange{1, 0.5}));
    EXPECT_EQ(NSIntersectionDoubleRange({0, 1}, {1, 1}), (_NSDoubleRange{1, 0}));
    EXPECT_EQ(NSUnionDoubleRange({2, 1}, {0.25, 0.5}), (_NSDoubleRange{0.25, 2.75}));
}

TEST(ZEPBufferList, CreationFailuresGiveTheirCodes)
{
    struct Case
    {
        // The record stores its buffer count and byte sizes in 32 bits, so 2^32 is the first value
        // that no longer fits. Both rows must be refused before any narrowing, which would turn
        // 2^32 into 0.
        quint64 count, capacity;
        qint64 code;
        const char *why;
    } cases[] = {
        {0, 8, ZEPBufferListError::NoChannels, "no buffers"},
        {2, 0, ZEPBufferListError::NoSamples, "no bytes"},
        {quint64(1) << 32, 8, ZEPBufferListError::NoMemoryForChannels, "more buffers than the record can count"},
        {1, quint64(1) << 32, ZEPBufferListError::NoMemoryForBuffer, "a buffer larger than the record can describe"},
    };
    for (const Case &c : cases) {
        ZEPErrorRef error;
        EXPECT_FALSE(ZEPBufferList::create(c.count, c.capacity, &error)) << c.why;
        // ASSERT rather than EXPECT: it leaves the test before the null error would be
        // dereferenced below.
        ASSERT_TRUE(error) << c.why;
        EXPECT_EQ(error->code(), c.code) << c.why;
        EXPECT_EQ(error->className(), QStringLiteral("ZEPBufferListError"));
    }
}

TEST(ZEPBufferList, FailureTextsComeFromTheStringsTable)
{
    ZEPErrorRef error;
    EXPECT_FALSE(ZEPBufferList::create(0, 8, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(),
              QStringLiteral("Creating the audio buffer failed because it would hold no channels."));
}

TEST(ZEPBufferList, NewListIsZeroedAtFullLength)
{
    auto list = ZEPBufferList::create(3, 64);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->numberOfBuffers(), 3u);
    EXPECT_EQ(list->length(), 64u);
    EXPECT_EQ(list->capacity(), 64u);
    // The range is separate from the length: it starts out empty although the list already has its
    // full length.
    EXPECT_EQ(list->range(), (_NSLongRange{0, 0}));
    for (quint64 i = 0; i < 3; ++i) {
        EXPECT_EQ(bytesOf(*list, i), QByteArray(64, '\0'));
        EXPECT_EQ(list->audioBufferList()->mBuffers[i].mNumberChannels, 1u);
    }
    // An index equal to the count gives null, which callers have to check before using the memory.
    EXPECT_EQ(list->bufferAtIndex(3), nullptr);
    EXPECT_EQ(list->description(), QStringLiteral("ZEPBufferList: 3 buffers, length = 64, maxLength = 64"));
}

TEST(ZEPBufferList, WrappingChecksEveryBufferInOrder)
{
    struct Case
    {
        void (*spoil)(AudioBufferList &);
        qint64 code;
        const char *why;
    } cases[] = {
        {[](AudioBufferList &r) { r.mNumberBuffers = 0; }, ZEPBufferListError::RecordHoldsNoBuffers, "no buffers"},
        {[](AudioBufferList &r) {
             // Buffer 1 gets two faults at once, which fixes the order of the checks within a
             // buffer: channel count before size.
             r.mBuffers[1].mNumberChannels = 2;
             r.mBuffers[1].mDataByteSize = 8;
         },
         ZEPBufferListError::BufferNotMono, "two channels is reported before the differing size"},
        {[](AudioBufferList &r) { r.mBuffers[2].mDataByteSize = 8; }, ZEPBufferListError::BufferSizesDiffer,
         "sizes differ"},
        {[](AudioBufferList &r) { r.mBuffers[1].mData = nullptr; }, ZEPBufferListError::BufferWithoutMemory,
         "no memory"},
        {[](AudioBufferList &r) {
             // All three sizes must become 0 together. A single zero would be reported as a
             // differing size before the check for empty buffers is reached.
             for (quint32 i = 0; i < 3; ++i)
                 r.mBuffers[i].mDataByteSize = 0;
         },
         ZEPBufferListError::BuffersEmpty, "empty buffers, checked after all buffers passed"},
    };
    for (const Case &c : cases) {
        // A fresh record for each row, since spoil changes it in place.
        Record record(3);
        c.spoil(*record.record);
        ZEPErrorRef error;
        EXPECT_FALSE(ZEPBufferList::wrap(record.record.get(), &error)) << c.why;
        ASSERT_TRUE(error) << c.why;
        EXPECT_EQ(error->code(), c.code) << c.why;
    }
    ZEPErrorRef error;
    // A null record has its own code, distinct from that of a record whose buffer count is 0.
    EXPECT_FALSE(ZEPBufferList::wrap(nullptr, &error));
    EXPECT_EQ(error->code(), ZEPBufferListError::NoBuffersGiven);
}

TEST(ZEPBufferList, WrappedListUsesTheCallersMemoryAndItsCopySurvivesIt)
{
    std::shared_ptr<ZEPBufferList> copy;
    {
        // The inner block ends the life of the caller's memory before the copy is examined, so a
        // copy that still pointed into it would be caught.
        Record record(2, 12);
        auto wrapped = ZEPBufferList::wrap(record.record.get());
        ASSERT_TRUE(wrapped);
        EXPECT_EQ(wrapped->capacity(), 12u);
        EXPECT_EQ(wrapped->length(), 12u);
        EXPECT_EQ(wrapped->bufferAtIndex(1), record.memory[1].data());
        // The location 100 lies outside the 12 bytes; the range is carried along to the copy and
        // does not choose which bytes are copied.
        wrapped->setRange({100, 12});
        std::memcpy(wrapped->bufferAtIndex(1), "hello", 5);
        copy = wrapped->copy();
        // Destroying the wrapper must neither free nor clear memory that it does not own, which
        // the next check reads.
        wrapped.reset();
        // the wrapped list left the caller's memory alone
        EXPECT_EQ(record.memory[0], std::vector<char>(12, 'x'));
    }
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->numberOfBuffers(), 2u);
    EXPECT_EQ(copy->range(), (_NSLongRange{100, 12}));
    EXPECT_EQ(bytesOf(*copy, 1), QByteArray("helloxxxxxxx"));
}

TEST(ZEPBufferList, CopyIsAPlainFullLengthListOfTheFirstLengthBytes)
{
    auto audio = ZEPAudioBufferList::create(2, 4);
    audio->setValue(0.5f, 0, 1);
    audio->setValue(0.25f, 3, 1); // beyond the frames set below: not copied
    // Two frames of 4-byte floats make a length of 8 bytes out of a capacity of 16.
    EXPECT_TRUE(audio->setFrames(2));
    std::shared_ptr<ZEPBufferList> copy = audio->copy();
    ASSERT_TRUE(copy);
    // The copy has the base type even though the source is the derived audio list, so callers
    // cannot cast it back.
    EXPECT_EQ(dynamic_cast<ZEPAudioBufferList *>(copy.get()), nullptr);
    // The copy's length is the source's capacity, 4 * 4 = 16, not its current 8. Only the first 8
    // bytes carry data; frame 3, at bytes 12 to 15, is therefore zero rather than 0.25.
    EXPECT_EQ(copy->length(), 16u);
    const auto *samples = static_cast<const float *>(copy->bufferAtIndex(1));
    EXPECT_EQ(samples[0], 0.5f);
    EXPECT_EQ(samples[3], 0.0f);
}

TEST(ZEPBufferList, SetLengthUpToTheCapacity)
{
    auto list = ZEPBufferList::create(2, 32);
    EXPECT_TRUE(list->setLength(0));
    EXPECT_TRUE(list->setLength(32));
    ZEPErrorRef error;
    EXPECT_TRUE(list->setLength(10));
    // A refused length changes nothing: the 10 set just before is still in force below.
    EXPECT_FALSE(list->setLength(33, &error));
    EXPECT_EQ(error->code(), ZEPBufferListError::NoRoom);
    EXPECT_EQ(list->length(), 10u);
    // The length is also written into the record's buffers, so code that reads the raw record sees
    // the same size.
    EXPECT_EQ(list->audioBufferList()->mBuffers[1].mDataByteSize, 10u);
}

TEST(ZEPBufferList, ClearsTouchOnlyTheClippedPartOfTheLength)
{
    struct Case
    {
        _NSLongRange range;
        const char *expected; // buffer 0 after clearRange, '.' = zero
        const char *why;
    } cases[] = {
        {{2, 3}, "aa...aaaaaaa", "inside"},
        {{6, 100}, "aaaaaa..aaaa", "clipped at the length (8), bytes beyond it kept"},
        {{8, 4}, "aaaaaaaaaaaa", "starts at the length: nothing"},
        {{20, 4}, "aaaaaaaaaaaa", "starts beyond the length: nothing"},
        {{0, 0}, "aaaaaaaaaaaa", "empty"},
    };
    for (const Case &c : cases) {
        auto list = filledList(2, 12);
        // Length 8 within a capacity of 12: clearing may reach bytes 0 to 7 only. For {6, 100}
        // that leaves just bytes 6 and 7.
        EXPECT_TRUE(list->setLength(8));
        list->clearRange(c.range, 0);
        // Zeros become dots because the expected C string would otherwise end at its first zero
        // byte.
        EXPECT_EQ(bytesOf(*list, 0).replace('\0', '.'), QByteArray(c.expected)) << c.why;
        EXPECT_EQ(bytesOf(*list, 1), QByteArray(12, 'b')) << c.why;
    }
    auto list = filledList(2, 12);
    EXPECT_TRUE(list->setLength(8));
    // A buffer index out of range is ignored, with no error to report it.
    list->clearRange({2, 3}, 5); // no such buffer
    list->clearBufferAtIndex(1);
    EXPECT_EQ(bytesOf(*list, 1).replace('\0', '.'), QByteArray("........bbbb"));
    list->clear();
    EXPECT_EQ(bytesOf(*list, 0).replace('\0', '.'), QByteArray("........aaaa"));
}

TEST(ZEPBufferList, RangeCopyChecksInOrderAndCopiesOnSuccess)
{
    struct Case
    {
        _NSLongRange range;
        // Both indices count buffers, while position is a byte offset in the destination. In the
        // first row 4 + 4 = 8 just fits the length of 8; position 5 would end at 9.
        quint64 sourceIndex, position, destinationIndex;
        qint64 code; // 0: succeeds
        const char *why;
    } cases[] = {
        {{0, 4}, 0, 4, 1, 0, "destination position + length equals the length"},
        {{0, 4}, 0, 5, 1, ZEPBufferListError::PartExceedsDestination, "one byte more"},
        {{6, 2}, 1, 0, 0, 0, "source range ends at the source length"},
        {{7, 2}, 1, 0, 0, ZEPBufferListError::PartBeyondSourceEnd, "source range one byte beyond"},
        {{largest - 1, 4},
         0,
         0,
         0,
         ZEPBufferListError::PartBeyondSourceEnd,
         "a range whose end overflows is beyond, not wrapped"},
        {{0, 4},
         0,
         largest - 1,
         0,
         ZEPBufferListError::PartExceedsDestination,
         "a position whose end overflows is beyond"},
        {{0, 4}, 2, 9, 2, ZEPBufferListError::NoDestinationChannel, "bad destination index comes first"},
        {{0, 4}, 2, 9, 0, ZEPBufferListError::NoSourceChannel, "then the source index"},
        {{0, 4}, 0, 9, 0, ZEPBufferListError::PartExceedsDestination, "then the destination length"},
    };
    for (const Case &c : cases) {
        auto destination = filledList(2, 8);
        auto source = filledList(2, 8);
        // The destination's buffer 0 holds 'a', so without a different letter a partial copy made
        // before a refusal would go unnoticed.
        std::memset(source->bufferAtIndex(0), 'S', 8);
        ZEPErrorRef error;
        const bool copied =
            destination->copyRange(c.range, c.sourceIndex, *source, c.position, c.destinationIndex, &error);
        EXPECT_EQ(copied, c.code == 0) << c.why;
        // Success must leave the error unset, which counts as 0 here.
        EXPECT_EQ(error ? error->code() : 0, c.code) << c.why;
        if (!copied) {
            EXPECT_EQ(bytesOf(*destination, 0), QByteArray(8, 'a')) << c.why;
            EXPECT_EQ(bytesOf(*destination, 1), QByteArray(8, 'b')) << c.why;
        }
    }
    auto list = filledList(2, 8);
    std::memcpy(list->bufferAtIndex(0), "abcdefgh", 8);
    // Source and destination may be the same list; here bytes move between two of its buffers, so
    // they do not overlap.
    EXPECT_TRUE(list->copyRange({0, 4}, 0, *list, 4, 1));
    EXPECT_EQ(bytesOf(*list, 1), QByteArray("bbbbabcd"));
}

TEST(ZEPBufferList, WholeCopiesRequireMatchingShapes)
{
    ZEPErrorRef error;
    auto destination = filledList(2, 8);
    EXPECT_FALSE(destination->copyBufferList(*filledList(3, 8), &error));
    EXPECT_EQ(error->code(), ZEPBufferListError::ChannelCountsDiffer);
    // Without buffer indices the range is copied for every buffer, so the counts have to match
    // here too.
    EXPECT_FALSE(destination->copyRange({0, 2}, *filledList(1, 8), 0, &error));
    EXPECT_EQ(error->code(), ZEPBufferListError::ChannelCountsDiffer);
    EXPECT_FALSE(destination->copyBufferList(*filledList(2, 6), &error));
    EXPECT_EQ(error->code(), ZEPBufferListError::LengthsDiffer);
    EXPECT_FALSE(destination->copyBufferAtIndex(0, *filledList(1, 6), 0, &error));
    EXPECT_EQ(error->code(), ZEPBufferListError::LengthsDiffer);
    // The first index belongs to the source and the last to the destination, so it is the 2 that
    // is out of range.
    EXPECT_FALSE(destination->copyBufferAtIndex(0, *filledList(1, 8), 2, &error));
    EXPECT_EQ(error->code(), ZEPBufferListError::NoDestinationChannel);

    // Capacity 12 but length 8: the copy is accepted because lengths are compared, not capacities.
    auto source = filledList(2, 12);
    EXPECT_TRUE(source->setLength(8));
    std::memset(source->bufferAtIndex(1), 'z', 8);
    EXPECT_TRUE(destination->copyBufferList(*source));
    EXPECT_EQ(bytesOf(*destination, 0), QByteArray(8, 'a'));
    EXPECT_EQ(bytesOf(*destination, 1), QByteArray(8, 'z'));
    EXPECT_TRUE(destination->copyBufferAtIndex(1, *source, 0));
    EXPECT_EQ(bytesOf(*destination, 0), QByteArray(8, 'z'));
    // Bytes 2 to 4 of each source buffer go to position 5, ending exactly at 5 + 3 = 8. The 'z'
    // bytes before them are left from the copies above.
    EXPECT_TRUE(destination->copyRange({2, 3}, *filledList(2, 8), 5));
    EXPECT_EQ(bytesOf(*destination, 0), QByteArray("zzzzzaaa"));
    EXPECT_EQ(bytesOf(*destination, 1), QByteArray("zzzzzbbb"));
}
