/*
 * Feeds byte streams to a message reassembler as a socket would, and checks the steps, progress
 * and messages that come out. A message travels as a four-byte big-endian length followed by that
 * many payload bytes. A read asks for readSpace, copies in at most that much and reports the count
 * through didRead; after Step::Message the payload is fetched with takeMessage. Length limits,
 * block growth, random input and a budget shared by several reassemblers are covered as well.
 */
#include "network/ZEPNetworkMessageReassembler.h"

#include "network/ZEPNetworkConnectionBudget.h"

#include "support/FuzzInputs.h"

#include <QByteArray>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Step = ZEPNetworkMessageReassembler::Step;

// For example, "ab" becomes the bytes 00 00 00 02 61 62.
QByteArray reassemblerFrame(const QByteArray &payload)
{
    QByteArray frame(4, Qt::Uninitialized);
    qToBigEndian(quint32(payload.size()), frame.data());
    return frame + payload;
}

// The length alone lets a test announce a payload it never builds, such as one of 0xFFFFFFFF
// bytes.
QByteArray reassemblerLength(quint32 length)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(length, bytes.data());
    return bytes;
}

// What one read of at most `wanted` bytes from `stream` at `at` made, as a
// socket read would: never more than the reassembler's read space.
struct ReassemblerRead
{
    Step step;
    float progress;
    std::size_t taken;
};

ReassemblerRead reassemblerFeed(ZEPNetworkMessageReassembler &reassembler, const QByteArray &stream, std::size_t at,
                                std::size_t wanted)
{
    const ZEPNetworkMessageReassembler::Space space = reassembler.readSpace();
    // The smallest of three limits wins: with 100 wanted from a 12-byte stream, a new reassembler
    // offers only the 4 length bytes, so 4 are taken. The offset must not pass the stream's end,
    // or the unsigned subtraction wraps round.
    const std::size_t taken = std::min({wanted, space.length, std::size_t(stream.size()) - at});
    std::memcpy(space.bytes, stream.constData() + at, taken);
    const Step step = reassembler.didRead(taken);
    return {step, reassembler.progress(), taken};
}

} // namespace

TEST(ZEPNetworkMessageReassembler, ReportsProgressAndMessagesReadByRead)
{
    struct Row
    {
        const char *why;
        QByteArray stream;
        std::vector<std::size_t> reads;
        // Runs parallel to reads, with one expected step for each, since the loop indexes both
        // with the same number.
        std::vector<Step> steps;
        std::vector<float> progress; // after each Progress step
    };
    const Row rows[] = {
        {"a 10-byte payload arriving as 4 + 3 + 7 bytes",
         reassemblerFrame("0123456789"),
         {4, 3, 7},
         {Step::Progress, Step::Progress, Step::Message},
         {0.0f, 0.3f}},
        {"length bytes one at a time give no progress until all four are in",
         reassemblerFrame("ab"),
         {1, 1, 1, 1, 2},
         {Step::Incomplete, Step::Incomplete, Step::Incomplete, Step::Progress, Step::Message},
         {0.0f}},
        {"an empty message is delivered right after its length, without progress",
         reassemblerFrame(""),
         {4},
         {Step::Message},
         {}},
        {"a read never crosses into the next message",
         reassemblerFrame("xyz") + reassemblerFrame("q"),
         {100, 100, 100, 100},
         {Step::Progress, Step::Message, Step::Progress, Step::Message},
         {0.0f, 0.0f}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        ZEPNetworkMessageReassembler reassembler;
        std::size_t at = 0;
        std::vector<float> progress;
        QByteArray delivered;
        for (std::size_t index = 0; index < row.reads.size(); ++index) {
            const ReassemblerRead read = reassemblerFeed(reassembler, row.stream, at, row.reads[index]);
            at += read.taken;
            ASSERT_EQ(read.step, row.steps[index]) << "read " << index;
            if (read.step == Step::Progress)
                progress.push_back(read.progress);
            // Framing each message again makes the result comparable with the whole stream, so a
            // lost empty message or a shifted boundary shows too.
            if (read.step == Step::Message)
                delivered += reassemblerFrame(reassembler.takeMessage());
        }
        EXPECT_EQ(at, std::size_t(row.stream.size()));
        EXPECT_EQ(delivered, row.stream);
        ASSERT_EQ(progress.size(), row.progress.size());
        for (std::size_t index = 0; index < progress.size(); ++index)
            EXPECT_FLOAT_EQ(progress[index], row.progress[index]);
    }
}

TEST(ZEPNetworkMessageReassembler, RefusesALengthAboveTheMaximumBeforeAllocating)
{
    for (const quint32 length : {quint32(0xFFFFFFFF), ZEPNetworkMessageReassembler::defaultMaximumMessageLength + 1}) {
        ZEPNetworkMessageReassembler reassembler;
        EXPECT_EQ(reassemblerFeed(reassembler, reassemblerLength(length), 0, 4).step, Step::TooLong) << length;
        EXPECT_EQ(reassembler.readSpace().length, 0u) << "nothing more is read";
        EXPECT_EQ(reassembler.didRead(1), Step::TooLong);
    }
    // The maximum itself is still allowed: a length of 10 passes with a limit of 10.
    ZEPNetworkMessageReassembler atTheLimit(10);
    EXPECT_EQ(reassemblerFeed(atTheLimit, reassemblerLength(10), 0, 4).step, Step::Progress);
}

TEST(ZEPNetworkMessageReassembler, HoldsOnlyWhatThePeerSent)
{
    // Even when every length is allowed, a huge announced length makes a
    // first block of 64 KiB; the block grows as the bytes come.
    ZEPNetworkMessageReassembler reassembler(0xFFFFFFFF);
    ASSERT_EQ(reassemblerFeed(reassembler, reassemblerLength(0xFFFFFFFF), 0, 4).step, Step::Progress);
    EXPECT_EQ(reassembler.readSpace().length, ZEPNetworkMessageReassembler::firstBlockLength);
    const QByteArray block(qsizetype(ZEPNetworkMessageReassembler::firstBlockLength), 'x');
    ASSERT_EQ(reassemblerFeed(reassembler, block, 0, std::size_t(block.size())).step, Step::Progress);
    // The full 64 KiB block has become 128 KiB, of which half is used, so 64 KiB are free again.
    EXPECT_EQ(reassembler.readSpace().length, ZEPNetworkMessageReassembler::firstBlockLength) << "doubled";
}

TEST(ZEPNetworkMessageReassembler, GrowsItsBlockToALargeMessageIntact)
{
    QByteArray payload(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    // Multiplying by 7 alone repeats every 256 bytes. Adding index / 251 shifts the pattern, so
    // that byte 0 is 0 but byte 65536 is 5, and a block copied to the wrong place is noticed.
    for (qsizetype index = 0; index < payload.size(); ++index)
        payload[index] = char(index * 7 + index / 251);
    const QByteArray stream = reassemblerFrame(payload);
    ZEPNetworkMessageReassembler reassembler;
    std::size_t at = 0;
    Step step = Step::Incomplete;
    while (step != Step::Message && at < std::size_t(stream.size())) {
        // 50000 does not divide the block size, so reads also get cut at a block's edge: after the
        // 4 length bytes come 50000 and then only 15536, which fills the first 65536.
        const ReassemblerRead read = reassemblerFeed(reassembler, stream, at, 50000);
        ASSERT_GT(read.taken, 0u);
        at += read.taken;
        step = read.step;
    }
    ASSERT_EQ(step, Step::Message);
    EXPECT_EQ(reassembler.takeMessage(), payload);
}

int ZEPNetworkMessageReassemblerFuzzOneInput(const std::uint8_t *data, std::size_t size);

TEST(ZEPNetworkMessageReassembler, FuzzTargetSurvivesDeterministicRandomInput)
{
    // The last seed announces far more than the three bytes that follow its length; the others
    // hold complete frames.
    const QList<QByteArray> seeds = {
        QByteArray("\x10\x07", 2) + reassemblerFrame("hello") + reassemblerFrame("") + reassemblerFrame("abc"),
        QByteArray("\x01\x03", 2) + reassemblerFrame(QByteArray(17, 'x')),
        QByteArray("\xFF\x05", 2) + reassemblerLength(0xFFFFFFFF) + "abc",
    };
    FuzzInputs::run(seeds, 20000, 44, ZEPNetworkMessageReassemblerFuzzOneInput);
}

// Every block of a payload is reserved from the shared budget before it is
// allocated, the first and each grown one: the reassembler whose block does
// not fit stops for good; what a message held comes back when it is taken,
// dropped or its reassembler goes.
TEST(ZEPNetworkMessageReassembler, ReservesItsBlocksFromTheSharedBudget)
{
    const std::size_t block = ZEPNetworkMessageReassembler::firstBlockLength;
    // Room for three first blocks, 196608 bytes. The budget is declared before the reassemblers
    // and so outlives them, which it must because a reassembler gives its bytes back when
    // destroyed.
    ZEPNetworkConnectionBudget budget(qint64(3 * block));
    const QByteArray large = reassemblerLength(quint32(4 * block)) + QByteArray(qsizetype(block), 'x');
    ZEPNetworkMessageReassembler holder;
    holder.setBudget(&budget);
    // The first block is reserved as soon as the length is complete, before any payload byte, so
    // the budget has to be set before feeding starts.
    EXPECT_EQ(reassemblerFeed(holder, large, 0, 4).step, Step::Progress);
    EXPECT_EQ(budget.heldBytes(), qint64(block));
    // The first block is full: it grows to two, the budget's rest.
    EXPECT_EQ(reassemblerFeed(holder, large, 4, block).step, Step::Progress);
    EXPECT_EQ(budget.heldBytes(), qint64(2 * block));
    {
        ZEPNetworkMessageReassembler second;
        second.setBudget(&budget);
        const QByteArray small = reassemblerFrame("hi");
        EXPECT_EQ(reassemblerFeed(second, small, 0, 4).step, Step::Progress);
        // A small payload reserves only its own size, here 2 bytes and not a whole block.
        EXPECT_EQ(budget.heldBytes(), qint64(2 * block + 2));
    }
    EXPECT_EQ(budget.heldBytes(), qint64(2 * block)) << "given back by the reassembler that went";

    ZEPNetworkMessageReassembler refused;
    refused.setBudget(&budget);
    const QByteArray over = reassemblerLength(quint32(2 * block)) + QByteArray(qsizetype(block), 'y');
    EXPECT_EQ(reassemblerFeed(refused, over, 0, 4).step, Step::Progress);
    // Exactly full is still allowed: two blocks of holder and one of refused make three.
    EXPECT_EQ(budget.heldBytes(), qint64(3 * block));
    // Its grown block would pass the budget.
    EXPECT_EQ(reassemblerFeed(refused, over, 4, block).step, Step::OverBudget);
    EXPECT_EQ(refused.readSpace().length, 0u);
    EXPECT_EQ(refused.didRead(1), Step::OverBudget);
    // The two blocks of holder and whatever refused still has must all be given back for the count
    // to reach 0.
    refused.abandon();
    holder.abandon();
    EXPECT_EQ(budget.heldBytes(), 0);
}
