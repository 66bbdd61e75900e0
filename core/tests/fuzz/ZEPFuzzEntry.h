#pragma once

#include <cstddef>
#include <cstdint>

// The libFuzzer entry of a fuzz target file: built with -DZEP_LIBFUZZER it
// hands every input to the file's `...FuzzOneInput`, which the normal test
// binary also runs over its own inputs.
#ifdef ZEP_LIBFUZZER
#define ZEP_LIBFUZZER_ENTRY(fuzzOneInput)                                                                              \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)                                  \
    {                                                                                                                  \
        return fuzzOneInput(data, size);                                                                               \
    }
#else
#define ZEP_LIBFUZZER_ENTRY(fuzzOneInput)
#endif
