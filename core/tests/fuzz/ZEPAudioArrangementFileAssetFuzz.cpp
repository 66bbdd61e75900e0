// Fuzz target for headerless sample files read as file assets. The test
// binary runs it over deterministic inputs; with -DMIROVAN_FUZZ=ON it is a
// libFuzzer program (docs/FUZZING.md).
#include "arrangement/ZEPAudioArrangementFileAsset.h"
#include "fuzz/ZEPFuzzEntry.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// The first byte picks the layout (any depth up to 255 bits, float flag,
// byte order), the next four a start frame and a length for the reads;
// the rest is the file. Reads must stay inside their buffer, whose last
// frames are a guard the reads never reach.
int ZEPAudioArrangementFileAssetFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 5)
        return 0;
    constexpr std::size_t frames = 64;
    constexpr std::size_t guard = 8;
    constexpr float guardValue = 12345.0f;
    ZEPAudioArrangementFileAsset asset;
    asset.setSampleRate(1000.0);
    asset.setBitDepth(quint64(data[0] & 0x7F));
    asset.setFloatingPoint((data[0] & 0x80) != 0);
    asset.setEndian(data[1] & 1 ? ZEPAudioArrangementFileAsset::BigEndian : 0);
    asset.setContents(QByteArray(reinterpret_cast<const char *>(data) + 5, qsizetype(size - 5)));
    const double start = double(qint16(data[2] | (data[3] << 8))) / 1000.0;
    const double length = double(data[4]) / 1000.0;

    std::array<float, frames + guard> buffer{};
    buffer.fill(guardValue);
    (void)asset.getAudio(std::span<float>(buffer).first(frames), {start, length});
    std::array<std::byte, frames * ZEPAudioArrangementAsset::MaximumBytesPerFrame> scratch{};
    (void)asset.renderAudio(std::span<float>(buffer).first(frames), {start, length}, scratch);
    for (std::size_t i = frames; i < buffer.size(); ++i)
        if (buffer[i] != guardValue)
            std::abort();
    (void)asset.length();
    return 0;
}

ZEP_LIBFUZZER_ENTRY(ZEPAudioArrangementFileAssetFuzzOneInput)
