#pragma once

#include <cstddef>

/*
    Counts heap allocations made on the calling thread while a counting
    scope is open (operator new and malloc alike, so Qt containers are
    caught too). Render-thread code must allocate nothing:

        AllocationCounter counter;
        driver.renderBlocks(100);
        EXPECT_EQ(counter.count(), 0u);
*/
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter &) = delete;
    AllocationCounter &operator=(const AllocationCounter &) = delete;

    std::size_t count() const;
    // The bytes those allocations asked for together (a reallocation counts
    // its new size): a bound on what the scope held at its peak.
    std::size_t bytes() const;

    // False in sanitizer builds, where malloc is not ours to replace and
    // every count is 0.
    static bool available();
};
