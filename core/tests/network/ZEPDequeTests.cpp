#include "network/ZEPDeque.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

TEST(ZEPDeque, GrowsByDoublingItsPool)
{
    ZEPDeque<int> deque(1);
    EXPECT_EQ(deque.poolNodes(), 1u);
    // Pool sizes after each push: a chunk is added only when no node is free.
    const std::size_t expected[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    for (int pushed = 0; pushed < int(std::size(expected)); ++pushed) {
        deque.pushBack(pushed);
        EXPECT_EQ(deque.poolNodes(), expected[pushed]) << "after push " << pushed + 1;
    }
}

TEST(ZEPDeque, ReusesPoppedNodes)
{
    ZEPDeque<int> deque(4);
    for (int round = 0; round < 100; ++round) {
        for (int value = 0; value < 4; ++value)
            deque.pushBack(value);
        for (int value = 0; value < 4; ++value)
            EXPECT_EQ(deque.popFront(), value);
    }
    EXPECT_EQ(deque.poolNodes(), 4u);
}

TEST(ZEPDeque, PopsFromEitherEnd)
{
    ZEPDeque<std::string> deque;
    EXPECT_EQ(deque.popFront(), std::nullopt);
    EXPECT_EQ(deque.popBack(), std::nullopt);
    // Pushed at the front, popped at the back: push order.
    for (const char *text : {"a", "b", "c"})
        deque.pushFront(text);
    EXPECT_EQ(deque.popBack(), "a");
    EXPECT_EQ(deque.popBack(), "b");
    deque.pushBack("d");
    EXPECT_EQ(deque.popFront(), "c");
    EXPECT_EQ(deque.popFront(), "d");
    EXPECT_EQ(deque.popFront(), std::nullopt);
}

TEST(ZEPDeque, ReleasesWhatItStillHoldsWhenDestroyed)
{
    const auto shared = std::make_shared<int>(1);
    {
        ZEPDeque<std::shared_ptr<int>> deque(1);
        for (int count = 0; count < 5; ++count)
            deque.pushBack(shared);
        (void)deque.popFront(); // a popped element belongs to the caller
        EXPECT_EQ(shared.use_count(), 5);
    }
    EXPECT_EQ(shared.use_count(), 1);
}
