// Fuzz target for the Ogg Vorbis reader: vorbisfile's page, header and
// packet decoding through our byte source, chained links, the comments,
// seeking and reading. The test binary runs it over deterministic inputs;
// the sanitizer stage builds it as a libFuzzer program (docs/FUZZING.md).
#include "files/compressed/ZEPAudioFileVorbisContent.h"
#include "fuzz/ZEPAudioFileCodecFuzzCheck.h"
#include "fuzz/ZEPFuzzEntry.h"

int ZEPAudioFileVorbisContentFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    return ZEPAudioFileCodecFuzzCheck<ZEPAudioFileVorbisContent>(data, size);
}

ZEP_LIBFUZZER_ENTRY(ZEPAudioFileVorbisContentFuzzOneInput)
