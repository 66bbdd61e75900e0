#pragma once

#include "graph/ZEPAudioGenerator.h"

#include <array>
#include <cstdint>
#include <vector>

/*
    Independent pink noise (power falling 3 dB per octave) on every output
    channel, by the Voss-McCartney method: 19 random rows, row k redrawn
    every 2^(k+1) samples, plus a white term. The output stays within
    about -2 to +2 (the sum of 20 signed 24-bit values over 10 x 2^23).

    One random generator serves every channel and every instance, seeded
    22222 when the framework loads and never reset, so successive runs
    differ; instances on different threads share it safely (their draws
    interleave). Render allocates nothing.
*/
class ZEPPinkNoiseAudioGenerator : public ZEPAudioGenerator
{
    ZEP_PROCESSOR_CLASS(ZEPPinkNoiseAudioGenerator)

public:
    static constexpr int rowCount = 19;
    static constexpr std::int32_t indexMask = (1 << rowCount) - 1;

    // One record per channel of the output connection, rows zeroed.
    // Always true.
    [[nodiscard]] bool initializeForRender(ZEPErrorRef *error = nullptr) override;
    // Releases the records. Always true.
    [[nodiscard]] bool uninitialize(ZEPErrorRef *error = nullptr) override;
    void render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &bus, ZEPAudioStreamRenderInfo &info) override;

    // The shared generator: advances the seed (x 196314165 + 907633515,
    // modulo 2^64) and answers its top 24 bits as a signed value. Any
    // thread.
    static std::int64_t randomPinkNumber() noexcept;
    // The seed the next draw advances.
    static std::uint64_t randomSeed() noexcept;

private:
    struct Channel
    {
        std::array<std::int64_t, rowCount> rows{};
        std::int64_t runningSum = 0;
        std::int32_t index = 0;
    };

    static float nextSample(Channel &channel) noexcept;

    std::vector<Channel> channels_;
};
